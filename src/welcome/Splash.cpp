#include "welcome/Splash.h"

namespace carvelo {

Splash::Splash(Host& host, QWidget* parent) : QWidget(parent), m_host(host) {}

void Splash::SplashShow() {}

} // namespace carvelo
