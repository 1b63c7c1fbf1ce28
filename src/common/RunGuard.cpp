/*
 * Counts live runs and busy-pointer holds on one guard; a close requested during a run is
 * remembered and carried out when the last run ends.
 */
#include "common/RunGuard.h"

#include <utility>

namespace carvelo {

RunGuard::RunGuard(std::function<void()> pointerChanged, std::function<void()> closeDue)
    : m_pointerChanged(std::move(pointerChanged)), m_closeDue(std::move(closeDue)) {}

bool RunGuard::requestClose() {
    if (!running())
        return true;
    m_closeRequested = true;
    return false;
}

RunGuard::Run::Run(RunGuard& guard) : m_guard(guard) {
    ++m_guard.m_runs;
}

RunGuard::Run::~Run() {
    --m_guard.m_runs;
    // Only the last run to end fires a held close, and the flag is cleared first, so one request
    // leads to one call.
    if (m_guard.running() || !m_guard.m_closeRequested)
        return;
    m_guard.m_closeRequested = false;
    if (m_guard.m_closeDue)
        m_guard.m_closeDue();
}

RunGuard::BusyPointer::BusyPointer(RunGuard& guard) : m_guard(guard) {
    ++m_guard.m_busyHolds;
    if (m_guard.m_pointerChanged)
        m_guard.m_pointerChanged();
}

RunGuard::BusyPointer::~BusyPointer() {
    --m_guard.m_busyHolds;
    if (m_guard.m_pointerChanged)
        m_guard.m_pointerChanged();
}

} // namespace carvelo
