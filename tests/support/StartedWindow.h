#pragma once

#include "TestHost.h"
#include "shell/MainWindow.h"

namespace carvelo {

// The main window over a test host's services, started as the program starts it: start-up run
// and the skin, icon and hand pointer it queued in place. A window made to start later leaves
// start-up until start(), so that a case can first lay out what start-up reads.
class StartedWindow : public MainWindow {
public:
    enum class Start { Now, Later };

    explicit StartedWindow(TestHost& host, Start when = Start::Now);

    // Runs start-up, once, and waits for what it queued.
    void start();
    bool started() const { return m_started; }
    // Shows the window and waits until it is on screen, or also active; false if it never is.
    [[nodiscard]] bool showExposed();
    [[nodiscard]] bool showActive();

private:
    bool m_started = false;
};

} // namespace carvelo
