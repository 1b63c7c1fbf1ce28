#pragma once

#include "host/Host.h"

class QWidget;

namespace carvelo {

class MainWindow;

// The skin and the pointer feedback of the main window.
class LookAndFeel {
public:
    LookAndFeel(Host& host, MainWindow& window);

    void ApplySkin();
    // The pointer moved over one of the window's hover areas.
    void pointerMoved(QWidget* area);

private:
    Host& m_host;
    MainWindow& m_window;
};

} // namespace carvelo
