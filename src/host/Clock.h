#pragma once

namespace carvelo {

// Time and random numbers.
class Clock {
public:
    virtual ~Clock() = default;

    virtual double secondsSinceMidnight() = 0;
    // Seconds on a clock that only moves forward (never set, no midnight): how long things take.
    virtual double steadySeconds() = 0;
    virtual void seedRandom(double seed) = 0;
    virtual double nextRandom() = 0; // 0 <= r < 1

protected:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
};

} // namespace carvelo
