#include "shell/LookAndFeel.h"

#include "shell/MainWindow.h"

namespace carvelo {

LookAndFeel::LookAndFeel(Host& host, MainWindow& window) : m_host(host), m_window(window) {}

void LookAndFeel::ApplySkin() {}

void LookAndFeel::pointerMoved(QWidget*) {}

} // namespace carvelo
