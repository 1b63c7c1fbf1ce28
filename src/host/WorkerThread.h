#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace carvelo {

// The one thread the file system's long calls (counts, copies, flushes) run on, so that no wait
// inside them, however long, ever holds the window's thread. It takes one call at a time and
// lives as long as its owner; it starts with the first call.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs work on the worker and returns once it has ended, throwing what it threw. Meanwhile
    // the calling thread, the window's, calls round: at once, every few milliseconds while the
    // work runs, and once more when it has ended. Called from inside a round, or where there is
    // no window to keep alive, the work runs here and now.
    void run(const std::function<void()>& work, const std::function<void()>& round);

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a call for the worker, or the end
    std::condition_variable m_ended; // the worker finished its call
    const std::function<void()>* m_work = nullptr;
    bool m_done = false;
    bool m_quit = false;
    bool m_running = false; // on the window's thread: a call is under way
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace carvelo
