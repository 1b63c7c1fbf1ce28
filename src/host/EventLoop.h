#pragma once

namespace carvelo {

// The window's event loop, for the program's long stretches of work on the window's thread.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    virtual void yieldEvents() = 0;          // handles pending events, then returns
    virtual void waitWithEvents(int ms) = 0; // runs the event loop for ms on a monotonic clock
    virtual void repaintWhileBusy() = 0;     // lets the windows repaint; user input stays queued

protected:
    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
};

} // namespace carvelo
