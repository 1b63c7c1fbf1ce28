#include "common/Main.h"

#include <QWidget>

#include <cmath>

namespace carvelo::Main {

void CenterForm(Host& host, QWidget& window, QSize outerTwips) {
    const QSize screen = host.screenSizeTwips();
    const double left = (screen.width() - outerTwips.width()) / 2.0;
    const double top = (screen.height() - outerTwips.height()) / 2.0;
    window.move(static_cast<int>(std::lround(left / 15.0)),
                static_cast<int>(std::lround(top / 15.0)));
}

bool FileExists(Host& host, const QString& path) {
    try {
        return host.lastModified(path).isValid();
    } catch (const std::exception&) {
        return false;
    }
}

void MaybeOpenHomePage(Host& host) {
    host.seedRandom(host.secondsSinceMidnight());
    const int n = static_cast<int>(host.nextRandom() * 100) + 1;
    if (n == 7)
        host.openWebAddress(QStringLiteral(CARVELO_HOME_PAGE));
}

} // namespace carvelo::Main
