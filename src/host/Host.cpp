/*
 * Holds the parts of the host that need no platform code: message boxes and running long calls off
 * the window's thread. A message box is first logged as one line under the UI category, then
 * handed to the platform's showMessageBox. runWhileRepainting and runCopy give work to the owned
 * worker thread and pass it a callback for each round it waits; runWhileRepainting handles events
 * at most once per 20 ms, runCopy every round.
 */
#include "host/Host.h"

#include "host/UiLog.h"
#include "host/WorkerThread.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace carvelo {

int Host::messageBox(const QString& text, int flags, const QString& title) {
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    // One line per box: line breaks of any kind written as \n.
    QString flat = text;
    // "\r\n" must go first, or its two characters would become two "\n" marks.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    qCInfo(carveloUi).noquote() << shownTitle + QStringLiteral(": ") + flat;
    return showMessageBox(text, flags, shownTitle);
}

Host::Host() : m_worker(std::make_unique<WorkerThread>()) {}

Host::~Host() = default;

void Host::runWhileRepainting(const std::function<void()>& work,
                              const std::function<void()>& eachRound) {
    m_worker->run(work, [&] {
        if (eachRound)
            eachRound();
        // m_sinceEvents lives across calls, so many short counts in a row still handle events only
        // once per 20 ms, while eachRound runs every round.
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 20)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceEvents.start();
    });
}

void Host::runCopy(const std::function<void()>& copy, CopyProgress* progress) {
    m_worker->run(copy, [&] {
        if (progress)
            progress->show();
        repaintWhileBusy();
    });
}

} // namespace carvelo
