#pragma once

#include "engine/CopyProgress.h"
#include "host/Clock.h"
#include "host/Desktop.h"
#include "host/EventLoop.h"

#include <atomic>

class QProgressBar;

namespace carvelo {

// How far a run has come, shown on ProgressBar1 and on the program's task-bar entry. The copies
// count bytes and files on their own thread, without a lock; the window's thread shows the count
// each round while it waits for them, and a copy made on the window's thread itself shows it at
// once. The task bar is told in whole percents, at most four times a second.
class RunProgress : public CopyProgress {
public:
    RunProgress(EventLoop& events, Clock& clock, Desktop& desktop, QProgressBar* bar);
    // Takes the task bar's progress away, if end() has not.
    ~RunProgress() override;
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // The bytes the run will copy; the task bar shows the run's progress from here on, unless
    // they could not be counted (0).
    void setTotal(qint64 total);

    void advance(qint64 bytes) override;
    void fileArrived() override;
    void show() override;

    // The files that arrived so far.
    qint64 filesArrived() const { return m_arrived.load(std::memory_order_relaxed); }
    // The copies are over: the task bar shows where they ended and then takes the progress away.
    void end();

private:
    // The share of the total written, 0 to 1.
    double fraction() const;
    void tellTaskbar(bool visible);

    EventLoop& m_events;
    Clock& m_clock;
    Desktop& m_desktop;
    QProgressBar* m_bar;
    qint64 m_total = 0;
    std::atomic<qint64> m_done = 0;
    std::atomic<qint64> m_arrived = 0;
    bool m_onTaskbar = false;
    int m_taskbarPercent = -1; // the percent the task bar shows
    double m_taskbarAt = 0.0;  // when it was told, on the steady clock
};

} // namespace carvelo
