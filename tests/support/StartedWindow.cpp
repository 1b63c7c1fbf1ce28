/*
 * Builds the main window over a test host's services and runs its start-up at most once, now or on
 * start(), polling until the window is decorated.
 */
#include "StartedWindow.h"

#include <QTest>

namespace carvelo {

StartedWindow::StartedWindow(TestHost& host, Start when) : MainWindow(host.services()) {
    if (when == Start::Now)
        start();
}

void StartedWindow::start() {
    if (m_started)
        return;
    m_started = true;
    Form_Load();
    QTRY_VERIFY(decorated());
}

bool StartedWindow::showExposed() {
    show();
    return QTest::qWaitForWindowExposed(this);
}

bool StartedWindow::showActive() {
    show();
    activateWindow();
    return QTest::qWaitForWindowActive(this);
}

} // namespace carvelo
