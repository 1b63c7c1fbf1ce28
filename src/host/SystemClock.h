#pragma once

#include "host/Clock.h"

#include <QElapsedTimer>

#include <random>

namespace carvelo {

// The system's wall and monotonic clocks, and a random-number generator seeded afresh at start.
class SystemClock : public Clock {
public:
    SystemClock();

    double secondsSinceMidnight() override;
    double steadySeconds() override;
    void seedRandom(double seed) override;
    double nextRandom() override;

private:
    std::mt19937_64 m_random;
    QElapsedTimer m_steadyClock;
};

} // namespace carvelo
