#include "host/DesktopSession.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace carvelo {

DesktopSession::DesktopSession(DriveLetters& drives) : m_drives(drives) {}

void DesktopSession::shellOpen(const QString& file, const QString&, int) {
    QString path = file;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    // The desktop's file manager opens it; the outcome is not examined.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_drives.toNative(path)));
}

void DesktopSession::openWebAddress(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

void DesktopSession::endProgram() {
    // Settings are written as they change, so nothing is left to save: end at once, the task
    // bar's progress taken away first (a run's end already did, unless the program ends in one).
    m_signals.finish(300);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void DesktopSession::setTaskbarProgress(double fraction, bool visible) {
    m_signals.setProgress(fraction, visible);
}

void DesktopSession::notify(const QString& summary, const QString& body) {
    m_signals.notify(summary, body);
}

void DesktopSession::alertWindow(QWidget* window) {
    QApplication::alert(window);
}

QRect DesktopSession::screenAreaTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return QRect(area.topLeft() * 15, area.size() * 15);
}

} // namespace carvelo
