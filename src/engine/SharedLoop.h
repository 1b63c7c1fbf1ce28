#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace carvelo {

// Shares the rounds of a loop between the calling thread and a few helper threads. Looking at
// thousands of names is mostly the kernel's path lookups, which run side by side on every core.
// The helpers start at the first loop long enough to share and wait for the next one between
// loops.
class SharedLoop {
public:
    // helpers < 0: one less than the machine has cores, at most three.
    explicit SharedLoop(int helpers = -1);
    ~SharedLoop();
    SharedLoop(const SharedLoop&) = delete;
    SharedLoop& operator=(const SharedLoop&) = delete;

    // Calls body(i) once for every i below count, in any order and on any of the threads;
    // returns when every call has returned. body must not throw.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    void helperMain();
    void share();

    const unsigned m_helpers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void(std::size_t)>* m_body = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    unsigned m_round = 0;
    unsigned m_busy = 0;
    bool m_quit = false;
};

} // namespace carvelo
