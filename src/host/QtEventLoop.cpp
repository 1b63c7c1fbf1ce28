#include "host/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace carvelo {

QtEventLoop::QtEventLoop() {
    m_sinceRepaint.start();
}

void QtEventLoop::yieldEvents() {
    // A scan yields once per name; handling events every 10 ms keeps the window just as live
    // while the scan itself runs at the speed of the disk.
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < 10)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.start();
}

void QtEventLoop::waitWithEvents(int ms) {
    // A timer on the monotonic clock ends the wait; the event loop runs meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void QtEventLoop::repaintWhileBusy() {
    // Often enough for the desktop to see a live window, rarely enough to cost nothing.
    if (m_sinceRepaint.elapsed() < 50)
        return;
    m_sinceRepaint.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace carvelo
