#include "host/Host.h"

#include "host/UiLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace carvelo {

int Host::messageBox(const QString& text, int flags, const QString& title) {
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    // One line per box: line breaks of any kind written as \n.
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    qCInfo(carveloUi).noquote() << shownTitle + QStringLiteral(": ") + flat;
    return showMessageBox(text, flags, shownTitle);
}

void Host::runWhileRepainting(const std::function<void()>& work) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work(); // no window to keep alive
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        ended.notify_one();
    });
    // A short wait between rounds: the window repaints at a steady pace and the end of the work
    // is seen at once.
    std::unique_lock lock(mutex);
    while (!done) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace carvelo
