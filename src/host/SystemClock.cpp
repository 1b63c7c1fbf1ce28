/*
 * Implements the clock with Qt's wall and monotonic timers and a 64-bit Mersenne Twister.
 */
#include "host/SystemClock.h"

#include <QTime>

#include <cstdint>

namespace carvelo {

SystemClock::SystemClock() {
    m_random.seed(std::random_device{}());
    m_steadyClock.start();
}

double SystemClock::secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double SystemClock::steadySeconds() {
    return double(m_steadyClock.nsecsElapsed()) / 1e9;
}

void SystemClock::seedRandom(double seed) {
    // The seed is scaled to thousandths and truncated, so 1.2345 and 1.2346 both seed 1234.
    m_random.seed(static_cast<std::uint64_t>(seed * 1000.0));
}

double SystemClock::nextRandom() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

} // namespace carvelo
