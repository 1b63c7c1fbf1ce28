/*
 * Runs a loop's rounds on the calling thread and on lazily started helper threads that hand out
 * blocks of eight indices through an atomic counter. forEach publishes the body, count and a new
 * round number under the mutex, wakes the helpers, works alongside them, then waits until each
 * helper has counted itself out. Between rounds the helpers sleep, and the destructor wakes them
 * to quit and joins them.
 */
#include "engine/SharedLoop.h"

#include <algorithm>

namespace carvelo {

namespace {

// Rounds taken at a time: few enough that the threads end together, enough that they seldom
// meet on the counter.
constexpr std::size_t Block = 8;
// Below this, waking a helper costs more than it saves.
constexpr std::size_t SharedFrom = 4 * Block;

// With 8 cores the default gives min(3, 7) = 3 helpers; with 1 core it gives 0, and forEach then
// runs every loop inline.
unsigned helpersFor(int asked) {
    if (asked >= 0)
        return unsigned(asked);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(3u, cores > 1 ? cores - 1 : 0u);
}

} // namespace

SharedLoop::SharedLoop(int helpers) : m_helpers(helpersFor(helpers)) {}

SharedLoop::~SharedLoop() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void SharedLoop::forEach(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (m_helpers == 0 || count < SharedFrom) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_threads.empty()) {
            for (unsigned i = 0; i < m_helpers; ++i)
                m_threads.emplace_back([this] { helperMain(); });
        }
        m_body = &body;
        m_count = count;
        m_next = 0;
        // Every helper must check out, even one that finds no block left, so the wait below cannot
        // end while a helper still calls body.
        m_busy = m_helpers;
        ++m_round;
    }
    m_wake.notify_all();
    share();
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_busy == 0; });
    m_body = nullptr;
}

void SharedLoop::helperMain() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // A helper acts only on a round number it has not seen, so a spurious wake never
            // repeats a round.
            m_wake.wait(lock, [&] { return m_quit || m_round != seen; });
            if (m_quit)
                return;
            seen = m_round;
        }
        share();
        {
            const std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_finished.notify_one();
    }
}

void SharedLoop::share() {
    for (;;) {
        // The counter may run past m_count; such a block is empty and ends the share. With count
        // 35 the blocks start at 0, 8, 16, 24 and 32, the last covering 32 to 34.
        const std::size_t first = m_next.fetch_add(Block);
        if (first >= m_count)
            return;
        const std::size_t end = std::min(m_count, first + Block);
        for (std::size_t i = first; i < end; ++i)
            (*m_body)(i);
    }
}

} // namespace carvelo
