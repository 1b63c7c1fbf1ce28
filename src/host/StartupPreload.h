#pragma once

#include <thread>

namespace carvelo {

// Start-up work that needs no QApplication, done on a second core while QApplication starts:
// loading Qt's platform plugin, reading the font configuration (the first text the window
// measures would wait for it) and mapping the toolkit's code into memory (each page would
// otherwise cost the window a fault as it is first run). Only speed depends on it: whatever it
// has not done yet is done on demand. When QApplication is to change the environment (a desktop's
// start-up notification), the font configuration is read before it starts instead.
class StartupPreload {
public:
    StartupPreload();
    ~StartupPreload();
    StartupPreload(const StartupPreload&) = delete;
    StartupPreload& operator=(const StartupPreload&) = delete;

    // Returns once the preload has ended; the window is built after this, so the font
    // configuration is read once, not by two threads at a time.
    void wait();

private:
    std::thread m_thread;
};

} // namespace carvelo
