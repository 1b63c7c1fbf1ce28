#pragma once

#include "host/Clock.h"
#include "host/Desktop.h"

#include <QString>

namespace carvelo {

class CommandWindow;
class RunProgress;
class Trap;

// What a run tells the person who has turned to another window: while the main window is not
// the active one, each of the run's messages (its reports, "Done.") makes the window ask for
// attention, and a run that took more than 10 seconds says with one desktop notification that it
// has ended, where the files went, and how many did not arrive.
class RunNotice {
public:
    // The run starts now; reports of its trap ask for attention from here on.
    RunNotice(Clock& clock, Desktop& desktop, CommandWindow& window, Trap& trap);
    ~RunNotice();
    RunNotice(const RunNotice&) = delete;
    RunNotice& operator=(const RunNotice&) = delete;

    // The run's closing message is about to show: the task bar's progress goes, and the person
    // is told. Once per run; later calls do nothing.
    void closing(RunProgress& progress, const QString& destination);

    // Longer than this, a run that ends unseen is worth a notification.
    static constexpr double kLongRunSeconds = 10.0;

    // The notification's texts. A folder text is shown without its last backslash (C:\ stays).
    static QString summary(bool withProblems);
    static QString body(const QString& destination, qint64 copied, qint64 notCopied);

private:
    void askForAttention();

    Clock& m_clock;
    Desktop& m_desktop;
    CommandWindow& m_window;
    Trap& m_trap;
    double m_startedAt;
    int m_reportsBefore;
    int m_notCopiedBefore;
    bool m_closed = false;
};

} // namespace carvelo
