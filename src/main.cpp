#include "engine/FileCopier.h"
#include "host/DesktopSession.h"
#include "host/LocalFileSystem.h"
#include "host/MachineDrives.h"
#include "host/PictureLoader.h"
#include "host/QtEventLoop.h"
#include "host/SettingsStore.h"
#include "host/StartupPreload.h"
#include "host/SystemClock.h"
#include "host/WidgetDialogs.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"

#include <QApplication>
#include <QDir>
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
    // The operating system's services, each one object for the program's whole life.
    carvelo::FileCopier::raiseOpenFileLimit();
    carvelo::MachineDrives drives;
    carvelo::QtEventLoop events;
    carvelo::LocalFileSystem files(drives, events, QDir::homePath());
    carvelo::WidgetDialogs dialogs(drives.table());
    carvelo::SettingsStore settings;
    carvelo::DesktopSession desktop(drives);
    carvelo::SystemClock clock;
    carvelo::PictureLoader pictures(drives);
    carvelo::MainWindow window(
        {drives, files, files, dialogs, settings, desktop, events, clock, pictures});
    window.Form_Load();
    window.show();

    // CARVELO_SCREENSHOT=file.png: save a picture of the window once it shows, then end.
    const QString screenshot = qEnvironmentVariable("CARVELO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, screenshot] {
            if (!window.grab().save(screenshot, "PNG"))
                std::fprintf(stderr, "carvelo: could not save %s\n", qPrintable(screenshot));
            QApplication::quit();
        });
    }
    return app.exec();
}
