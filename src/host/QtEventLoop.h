#pragma once

#include "host/EventLoop.h"

#include <QElapsedTimer>

namespace carvelo {

// The application's Qt event loop, run in measured doses so that long work on the window's
// thread keeps the window alive without paying for it on every call.
class QtEventLoop : public EventLoop {
public:
    QtEventLoop();

    void yieldEvents() override;
    void waitWithEvents(int ms) override;
    void repaintWhileBusy() override;

private:
    QElapsedTimer m_sinceRepaint;
    QElapsedTimer m_sinceYield;
};

} // namespace carvelo
