#include "common/Main.h"

#include <QWidget>

#include <cmath>

namespace carvelo::Main {

void CenterForm(Desktop& desktop, QWidget& window, QSize outerTwips) {
    // Within the primary screen's available area, wherever it stands on the desktop.
    const QRect screen = desktop.screenAreaTwips();
    const double left = screen.left() + (screen.width() - outerTwips.width()) / 2.0;
    const double top = screen.top() + (screen.height() - outerTwips.height()) / 2.0;
    window.move(static_cast<int>(std::lround(left / 15.0)),
                static_cast<int>(std::lround(top / 15.0)));
}

bool FileExists(FileQueries& files, const QString& path) {
    try {
        return files.lastModified(path).isValid();
    } catch (const std::exception&) {
        return false;
    }
}

void MaybeOpenHomePage(Clock& clock, Desktop& desktop, const QString& address) {
    clock.seedRandom(clock.secondsSinceMidnight());
    const int n = static_cast<int>(clock.nextRandom() * 100) + 1;
    // Without a home page set at build time the draw opens nothing.
    if (n == 7 && !address.isEmpty())
        desktop.openWebAddress(address);
}

} // namespace carvelo::Main
