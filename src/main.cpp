#include "host/DesktopHost.h"
#include "host/StartupPreload.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char* argv[]) {
    carvelo::StartupPreload preload;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("Carvelo"));
    // The desktop knows the program by its installed entry: the window's task-bar entry, its
    // progress and its notifications all match it.
    QGuiApplication::setDesktopFileName(carvelo::DesktopSignals::desktopEntry());
    // Qt's dialogs in the user's language; the program's own texts stay as they are.
    QTranslator qtTranslator;
    if (carvelo::loadQtTranslations(qtTranslator, QLocale()))
        QApplication::installTranslator(&qtTranslator);
    preload.wait();
    carvelo::DesktopHost host;
    carvelo::MainWindow window(host);
    window.Form_Load();
    window.show();

    // CARVELO_SCREENSHOT=file.png: save a picture of the window once it shows, then end.
    const QString screenshot = qEnvironmentVariable("CARVELO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, screenshot] {
            if (!carvelo::DesktopHost::saveScreenshot(window, screenshot))
                std::fprintf(stderr, "carvelo: could not save %s\n", qPrintable(screenshot));
            QApplication::quit();
        });
    }
    return app.exec();
}
