#include "host/WorkerThread.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace carvelo {

namespace {

// How often the window's thread takes a round while a call runs.
constexpr int RoundMs = 20;

} // namespace

WorkerThread::~WorkerThread() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WorkerThread::serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_work; });
        if (!m_work)
            return;
        const std::function<void()>& work = *m_work;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_work = nullptr;
        m_done = true;
        m_ended.notify_one();
    }
}

void WorkerThread::run(const std::function<void()>& work, const std::function<void()>& round) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (m_running || !app || QThread::currentThread() != app->thread()) {
        work(); // no window to keep alive, or already on its way
        return;
    }
    m_running = true;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { serve(); });
    std::unique_lock lock(m_mutex);
    m_work = &work;
    m_done = false;
    m_wake.notify_one();
    // A short wait between rounds: the window repaints at a steady pace and the end of the work
    // is seen at once.
    do {
        lock.unlock();
        round();
        lock.lock();
        m_ended.wait_for(lock, std::chrono::milliseconds(RoundMs), [this] { return m_done; });
    } while (!m_done);
    const std::exception_ptr failure = std::exchange(m_failure, nullptr);
    lock.unlock();
    m_running = false;
    round();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace carvelo
