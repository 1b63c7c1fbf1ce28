#include "copy/RunNotice.h"

#include "common/CommandWindow.h"
#include "common/Trap.h"
#include "copy/RunProgress.h"

namespace carvelo {

namespace {

QString files(qint64 count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

} // namespace

RunNotice::RunNotice(Clock& clock, Desktop& desktop, CommandWindow& window, Trap& trap)
    : m_clock(clock), m_desktop(desktop), m_window(window), m_trap(trap),
      m_startedAt(clock.steadySeconds()), m_reportsBefore(trap.reportCount()),
      m_notCopiedBefore(trap.filesNotCopied()) {
    // A report stops the run until it is answered: the person must see it.
    m_trap.setBeforeReport([this] { askForAttention(); });
}

RunNotice::~RunNotice() {
    m_trap.setBeforeReport({});
}

void RunNotice::closing(RunProgress& progress, const QString& destination) {
    if (m_closed)
        return;
    m_closed = true;
    progress.end();
    // Asked now, before the message box takes the focus.
    if (m_window.windowIsActive())
        return;
    askForAttention();
    if (m_clock.steadySeconds() - m_startedAt <= kLongRunSeconds)
        return;
    m_desktop.notify(
        summary(m_trap.reportCount() > m_reportsBefore),
        body(destination, progress.filesArrived(), m_trap.filesNotCopied() - m_notCopiedBefore));
}

void RunNotice::askForAttention() {
    if (!m_window.windowIsActive())
        m_desktop.alertWindow(m_window.dialogOwner());
}

QString RunNotice::summary(bool withProblems) {
    return withProblems ? QStringLiteral("Copy finished with problems")
                        : QStringLiteral("Copy finished");
}

QString RunNotice::body(const QString& destination, qint64 copied, qint64 notCopied) {
    QString folder = destination;
    if ((folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) &&
        !folder.endsWith(QStringLiteral(":\\")) && folder.size() > 1)
        folder.chop(1);
    // No full stop after the folder: it would read as part of its name.
    QString text = files(copied) + QStringLiteral(" copied to ") + folder;
    if (notCopied > 0)
        text += QLatin1Char('\n') + files(notCopied) + QStringLiteral(" not copied");
    return text;
}

} // namespace carvelo
