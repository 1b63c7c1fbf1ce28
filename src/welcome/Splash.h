#pragma once

#include "host/Host.h"

#include <QWidget>

namespace carvelo {

// The welcome screen shown at start-up.
class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(Host& host, QWidget* parent = nullptr);

    void SplashShow();

private:
    Host& m_host;
};

} // namespace carvelo
