#include "copy/RunProgress.h"

#include <QProgressBar>
#include <QThread>

#include <algorithm>

namespace carvelo {

namespace {

// The progress bar counts in thousandths of the run's bytes.
constexpr int kProgressSteps = 1000;
// The task bar: often enough to look alive, rarely enough to cost the desktop nothing.
constexpr double kTaskbarInterval = 0.25;

} // namespace

RunProgress::RunProgress(EventLoop& events, Clock& clock, Desktop& desktop, QProgressBar* bar)
    : m_events(events), m_clock(clock), m_desktop(desktop), m_bar(bar) {
    m_bar->setRange(0, kProgressSteps);
    m_bar->setValue(0);
}

RunProgress::~RunProgress() {
    end();
}

void RunProgress::setTotal(qint64 total) {
    m_total = total;
    if (m_total > 0 && !m_onTaskbar) {
        m_onTaskbar = true;
        tellTaskbar(true);
    }
}

void RunProgress::advance(qint64 bytes) {
    m_done.fetch_add(bytes, std::memory_order_relaxed);
    if (QThread::currentThread() != m_bar->thread())
        return;
    show();
    m_events.repaintWhileBusy();
}

void RunProgress::fileArrived() {
    m_arrived.fetch_add(1, std::memory_order_relaxed);
}

double RunProgress::fraction() const {
    if (m_total <= 0)
        return 0.0;
    const double done = double(m_done.load(std::memory_order_relaxed));
    return std::clamp(done / double(m_total), 0.0, 1.0);
}

void RunProgress::show() {
    if (m_total <= 0)
        return;
    const int value = int(fraction() * kProgressSteps);
    if (value != m_bar->value())
        m_bar->setValue(value);
    if (m_onTaskbar && m_clock.steadySeconds() - m_taskbarAt >= kTaskbarInterval &&
        int(fraction() * 100) != m_taskbarPercent)
        tellTaskbar(true);
}

void RunProgress::end() {
    if (!m_onTaskbar)
        return;
    m_onTaskbar = false;
    // One message: the last value, and the progress gone.
    tellTaskbar(false);
}

void RunProgress::tellTaskbar(bool visible) {
    m_taskbarPercent = int(fraction() * 100);
    m_taskbarAt = m_clock.steadySeconds();
    m_desktop.setTaskbarProgress(m_taskbarPercent / 100.0, visible);
}

} // namespace carvelo
