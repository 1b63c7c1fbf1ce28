#pragma once

#include <functional>

namespace carvelo {

// The window's hold while a copy runs: whether one runs, the close request that waits for its
// end, and the hourglass that stays over the run's last steps. The window says what happens when
// the pointer must change and when a held close is due.
class RunGuard {
public:
    RunGuard(std::function<void()> pointerChanged, std::function<void()> closeDue);
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool running() const { return m_runs > 0; }
    // While held, the hourglass shows whatever the pointer setting says.
    bool holdsBusyPointer() const { return m_busyHolds > 0; }
    // A request to close the window: true when it may close now. During a run it waits (no
    // half-written file is left behind) and the window is closed once the run has ended.
    bool requestClose();

    // Marks a copy run for as long as it lives.
    class Run {
    public:
        explicit Run(RunGuard& guard);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        RunGuard& m_guard;
    };

    // Keeps the hourglass showing for as long as it lives, also once the pointer setting is back
    // at the default (the flush before "Done." runs after the run has reset it).
    class BusyPointer {
    public:
        explicit BusyPointer(RunGuard& guard);
        ~BusyPointer();
        BusyPointer(const BusyPointer&) = delete;
        BusyPointer& operator=(const BusyPointer&) = delete;

    private:
        RunGuard& m_guard;
    };

private:
    std::function<void()> m_pointerChanged;
    std::function<void()> m_closeDue;
    int m_runs = 0;
    int m_busyHolds = 0;
    bool m_closeRequested = false;
};

} // namespace carvelo
