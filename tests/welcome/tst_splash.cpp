/*
 * Tests the welcome window against a test host that records each picture load, each wait and each
 * setting. A test places files in the host's Splash folder and may store a setting. It posts a
 * probe with duringPause, then calls SplashShow, or Form_Load on the main window. Afterwards it
 * checks what the probe saw while the pause ran and what the host recorded. Layout is checked in
 * twips at 15 per pixel, next to the matching pixel geometry. The ShowAgain setting decides
 * whether the window and its pause happen at all, and only clicks on the check box write that
 * setting.
 */
#include "TestFiles.h"
#include "TestHost.h"
#include "shell/MainWindow.h"
#include "welcome/Splash.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace carvelo;

namespace {

// The welcome screen over the test host, which stands in for every service it takes.
class TestSplash : public Splash {
public:
    // All six service slots take the same host, so every call the splash makes lands in one
    // recorder.
    explicit TestSplash(TestHost& host) : Splash(host, host, host, host, host, host) {}
};

// The program's "Splash" folder in the test host, created on demand.
QString splashFolder(TestHost& host) {
    const QString folder = host.nativeApplicationPath() + QStringLiteral("/Splash");
    // mkpath also succeeds when the folder already exists, so calling this more than once in a
    // test does no harm.
    QDir().mkpath(folder);
    return folder;
}

// Runs an action in the middle of the pause: posted now, it is handled by the event loop
// that the pause runs.
void duringPause(QObject* context, std::function<void()> action) {
    // The queued lambda runs in the first event loop that handles posted events. When SplashShow
    // shows nothing, no loop runs and the lambda waits for the test's own processEvents call.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

// Converts twips to pixels at 15 twips per pixel, rounding to nearest. For a 270-pixel picture,
// h-95 is 4050-95=3955 twips, which is 263.67 and rounds to 264.
int px(int twips) {
    return qRound(twips / 15.0);
}

} // namespace

class SplashTest : public QObject {
    Q_OBJECT
private slots:
    void show_setting_decidesWhetherShown_data();
    void show_setting_decidesWhetherShown();
    void show_noUsablePicture_nothingShown_data();
    void show_noUsablePicture_nothingShown();
    void show_severalFiles_usesFirstOrdinaryFile();
    void show_pictureOfKnownSize_layoutFromItsSize_data();
    void show_pictureOfKnownSize_layoutFromItsSize();
    void check_clicksDuringPause_lastClickStored_data();
    void check_clicksDuringPause_lastClickStored();
    void pause_anyClock_waitsFullTimeThenHides_data();
    void pause_anyClock_waitsFullTimeThenHides();
    void startup_welcomeBetweenHomePageAndDrives_keptHidden();
};

void SplashTest::show_setting_decidesWhetherShown_data() {
    // Per the rows, only an absent key or text that reads as zero, including " 0.0 ", shows the
    // window. Any other number, a non-number or empty text keeps it hidden.
    QTest::addColumn<QString>("stored"); // "<absent>" leaves the key out
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << "<absent>" << true;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("0.0 with spaces") << " 0.0 " << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("fraction") << "0.5" << false;
    QTest::newRow("not a number") << "yes" << false;
    QTest::newRow("empty text") << "" << false;
}

void SplashTest::show_setting_decidesWhetherShown() {
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    TestHost host;
    // A valid picture is present in every row, so only the setting decides.
    writePicture(splashFolder(host) + "/welcome.png", QSize(40, 30));
    if (stored != "<absent>")
        host.writeSetting("ShowAgain", stored);
    TestSplash splash(host);
    bool visibleDuringPause = false;
    // The probe sees the window only if the pause's event loop runs while it is on screen.
    duringPause(&splash, [&] { visibleDuringPause = splash.isVisible(); });

    splash.SplashShow();

    QCOMPARE(visibleDuringPause, shown);
    QVERIFY(!splash.isVisible());
    // The host reports loads as backslash paths under C:\Carvelo, whatever the real test folder
    // is.
    QCOMPARE(host.picturesLoaded,
             shown ? QStringList{"C:\\Carvelo\\Splash\\welcome.png"} : QStringList{});
    QCOMPARE(host.waits, shown ? QList<int>{4000} : QList<int>{});
    // The title changes from Form2 only when the window is shown.
    QCOMPARE(splash.windowTitle(), shown ? QStringLiteral("Carvelo") : QStringLiteral("Form2"));
    // Showing or not, the setting is only ever written by the check box.
    QCOMPARE(host.readSetting("ShowAgain", "<absent>"), stored);
    QCoreApplication::processEvents(); // the posted check runs here when nothing was shown
}

void SplashTest::show_noUsablePicture_nothingShown_data() {
    QTest::addColumn<QStringList>("files"); // name=content; a name ending in / is a folder
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("no folder") << QStringList{} << false;
    QTest::newRow("empty folder") << QStringList{} << true;
    QTest::newRow("only a hidden picture") << QStringList{".welcome.png=png"} << true;
    QTest::newRow("only a subfolder") << QStringList{"pictures/"} << true;
    // Only the first ordinary file counts: a valid b.png after a bad a-file is never tried.
    QTest::newRow("first file is no picture") << QStringList{"a.txt=hello", "b.png=png"} << true;
    QTest::newRow("first file is empty") << QStringList{"a.png=", "b.png=png"} << true;
    QTest::newRow("truncated picture") << QStringList{"a.png=half"} << true;
}

void SplashTest::show_noUsablePicture_nothingShown() {
    QFETCH(QStringList, files);
    QFETCH(bool, folderExists);
    TestHost host;
    if (folderExists) {
        const QString folder = splashFolder(host);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A 20x10 image encoded as PNG gives the "png" content. "half" keeps the first half of
            // these bytes, so the file starts like a PNG but ends early.
            QImage(20, 10, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        for (const QString& entry : files) {
            if (entry.endsWith('/')) {
                QVERIFY(QDir().mkpath(folder + "/" + entry));
                continue;
            }
            // section splits at the first '=': "a.png=" gives the name a.png and empty content.
            const QString name = entry.section('=', 0, 0);
            const QString kind = entry.section('=', 1);
            const QByteArray content = kind == "png"    ? png
                                       : kind == "half" ? png.left(png.size() / 2)
                                                        : kind.toUtf8();
            writeFile(folder + "/" + name, content);
        }
    }
    TestSplash splash(host);
    bool visibleDuringPause = false;
    duringPause(&splash, [&] { visibleDuringPause = splash.isVisible(); });

    splash.SplashShow();

    QVERIFY(!visibleDuringPause);
    QVERIFY(host.waits.isEmpty());
    // Only a first file that is not a picture was tried, and nothing else after it.
    QVERIFY(host.picturesLoaded.size() <= 1);
    if (!host.picturesLoaded.isEmpty())
        QVERIFY(host.picturesLoaded.first().endsWith("\\Splash\\a.txt") ||
                host.picturesLoaded.first().endsWith("\\Splash\\a.png"));
    QCoreApplication::processEvents();
}

void SplashTest::show_severalFiles_usesFirstOrdinaryFile() {
    TestHost host;
    const QString folder = splashFolder(host);
    // The hidden file and the folder sort first yet are skipped. "C.png" comes before "b.png" by
    // byte order, but b.png is expected, so the order ignores case.
    writePicture(folder + "/.aaa.png", QSize(11, 11)); // hidden: never used
    QVERIFY(QDir().mkpath(folder + "/a_folder.png"));  // a folder: never used
    writePicture(folder + "/C.png", QSize(33, 33));
    writePicture(folder + "/b.png", QSize(22, 22));
    TestSplash splash(host);

    splash.SplashShow();

    QCOMPARE(host.picturesLoaded, QStringList{"C:\\Carvelo\\Splash\\b.png"});
    QCOMPARE(splash.Image1()->pixmap().size(), QSize(22, 22));
}

void SplashTest::show_pictureOfKnownSize_layoutFromItsSize_data() {
    QTest::addColumn<QSize>("picture"); // pixels
    QTest::addColumn<QRect>("screen");  // available area, twips
    // A 1920x1080 pixel screen in twips: 28800 by 16200.
    const QRect single(0, 0, 1920 * 15, 1080 * 15);
    QTest::newRow("welcome size") << QSize(480, 270) << single;
    QTest::newRow("small") << QSize(100, 40) << single;
    QTest::newRow("odd") << QSize(333, 7) << single;
    // The primary screen right of another one, below a top panel.
    QTest::newRow("primary screen not at 0,0")
        << QSize(480, 270) << QRect(1280 * 15, 32 * 15, 1920 * 15, 1048 * 15);
}

void SplashTest::show_pictureOfKnownSize_layoutFromItsSize() {
    QFETCH(QSize, picture);
    QFETCH(QRect, screen);
    TestHost host;
    host.screenTwips = screen;
    writePicture(splashFolder(host) + "/x.bmp.png", picture);
    TestSplash splash(host);
    // For a 480x270 picture this is 7200 by 4050 twips.
    const int w = picture.width() * 15;
    const int h = picture.height() * 15;
    splash.SplashShow();

    // The window adds 300 twips, or 20 pixels, below the picture.
    QCOMPARE(splash.sizeTwips(), QSize(w, h + 300));
    QCOMPARE(splash.size(), QSize(picture.width(), picture.height() + 20));
    QCOMPARE(splash.image1Twips(), QRect(0, 0, w, h + 300));
    QCOMPARE(splash.Image1()->pixmap().size(), picture); // natural size, not stretched
    QCOMPARE(splash.Image1()->geometry(), QRect(0, 0, picture.width(), picture.height() + 20));
    // The box is fixed at 120 twips from the left and 95 above the picture's bottom. In pixels
    // that is 120/15=8, 4215/15=281 and 375/15=25.
    QCOMPARE(splash.check1Twips(), QRect(120, h - 95, 4215, 375));
    QCOMPARE(splash.Check1()->geometry(), QRect(8, px(h - 95), 281, 25));
    // The box stands over the picture and the frame, so a click reaches it.
    const QPoint box = splash.Check1()->geometry().topLeft() + QPoint(3, 3);
    // A point 3 pixels inside the box must hit the box itself, not Image1 or a line, so the box is
    // stacked above them.
    QCOMPARE(splash.childAt(box), static_cast<QWidget*>(splash.Check1()));

    // Line coordinates in twips. The left and top lines run to 10000, past the window. The right
    // line sits at w-10 and the bottom line at h+290.
    const struct {
        int x1, y1, x2, y2;
    } lines[4] = {{0, 0, 0, 10000},
                  {0, 0, 10000, 0},
                  {w - 10, 0, w - 10, 10000},
                  {0, h + 290, 10000, h + 290}};
    for (int n = 1; n <= 4; ++n) {
        QWidget* line = splash.findChild<QWidget*>(QStringLiteral("Line%1").arg(n));
        QVERIFY(line);
        QCOMPARE(line, splash.Line(n));
        QCOMPARE(line->property("X1").toInt(), lines[n - 1].x1);
        QCOMPARE(line->property("Y1").toInt(), lines[n - 1].y1);
        QCOMPARE(line->property("X2").toInt(), lines[n - 1].x2);
        QCOMPARE(line->property("Y2").toInt(), lines[n - 1].y2);
    }
    // The right and bottom lines stand on the last column and row of the window.
    QCOMPARE(splash.Line(3)->x(), picture.width() - 1);
    QCOMPARE(splash.Line(4)->y(), picture.height() + 19);

    // Centred on the screen's available area with its own size.
    QCOMPARE(splash.pos(),
             QPoint(int(std::lround((screen.left() + (screen.width() - w) / 2.0) / 15.0)),
                    int(std::lround((screen.top() + (screen.height() - h - 300) / 2.0) / 15.0))));
    // Borderless, out of the task bar.
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    // Qt::SplashScreen keeps the window out of the task bar.
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
}

void SplashTest::check_clicksDuringPause_lastClickStored_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("stored");
    QTest::newRow("tick") << 1 << "1";
    QTest::newRow("tick then clear") << 2 << "0";
    QTest::newRow("tick, clear, tick") << 3 << "1";
}

void SplashTest::check_clicksDuringPause_lastClickStored() {
    QFETCH(int, clicks);
    QFETCH(QString, stored);
    TestHost host;
    writePicture(splashFolder(host) + "/welcome.png", QSize(400, 200));
    TestSplash splash(host);
    QStringList storedAfterEachClick;
    duringPause(&splash, [&] {
        for (int i = 0; i < clicks; ++i) {
            // Each click at 6,12 falls inside the box and toggles it, and the toggle writes the
            // setting at once.
            QTest::mouseClick(splash.Check1(), Qt::LeftButton, {}, QPoint(6, 12));
            storedAfterEachClick.append(host.readSetting("ShowAgain", "<absent>"));
        }
    });

    splash.SplashShow();

    QCOMPARE(storedAfterEachClick.size(), clicks);
    for (int i = 0; i < clicks; ++i) // written at once, by every click
        QCOMPARE(storedAfterEachClick.at(i), QString(i % 2 == 0 ? "1" : "0"));
    QCOMPARE(host.readSetting("ShowAgain", "<absent>"), stored);

    // The next start follows the last click.
    host.waits.clear();
    TestSplash next(host);
    next.SplashShow();
    QCOMPARE(host.waits, stored == "0" ? QList<int>{4000} : QList<int>{});
}

void SplashTest::pause_anyClock_waitsFullTimeThenHides_data() {
    QTest::addColumn<double>("clock");
    QTest::newRow("noon") << 43200.0;
    // The clock is in seconds of the day. 86398.5 leaves 1.5 seconds before 86400 wraps, yet one
    // full wait of 4000 is still expected.
    QTest::newRow("just before midnight") << 86398.5;
}

void SplashTest::pause_anyClock_waitsFullTimeThenHides() {
    QFETCH(double, clock);
    TestHost host;
    host.clockSeconds = clock;
    writePicture(splashFolder(host) + "/welcome.png", QSize(300, 100));
    TestSplash splash(host);
    // Ticked straight away: the pause still runs to its end.
    duringPause(&splash, [&] { splash.Check1()->click(); });

    splash.SplashShow();

    QCOMPARE(host.waits, QList<int>{4000});
    QVERIFY(splash.Check1()->isChecked());
    QCOMPARE(host.readSetting("ShowAgain", "<absent>"), QStringLiteral("1"));
    QVERIFY(!splash.isVisible());
    // Hiding does not delete the window, so it stays usable after SplashShow returns.
    QVERIFY(!splash.testAttribute(Qt::WA_DeleteOnClose));
}

void SplashTest::startup_welcomeBetweenHomePageAndDrives_keptHidden() {
    TestHost host;
    // One removable drive gives Combo1 exactly one line to fill once loading finishes.
    host.addDrive('E', DriveType::Removable, "CARD");
    writePicture(splashFolder(host) + "/welcome.png", QSize(200, 100));
    MainWindow window(host.services());
    int seedsDuringPause = -1;
    int cardLinesDuringPause = -1;
    bool mainVisibleDuringPause = true;
    // Form_Load starts the splash pause, and this probe records the main window's state from
    // inside it.
    duringPause(&window, [&] {
        seedsDuringPause = int(host.randomSeeds.size());
        cardLinesDuringPause = window.controls().Combo1->count();
        mainVisibleDuringPause = window.isVisible();
    });

    window.Form_Load();

    QCOMPARE(host.waits, QList<int>{4000});
    QCOMPARE(seedsDuringPause, 1);     // the home-page draw came first
    QCOMPARE(cardLinesDuringPause, 0); // the pickers are filled afterwards
    QVERIFY(!mainVisibleDuringPause);
    QCOMPARE(window.controls().Combo1->count(), 1);
    // The welcome window stays loaded and hidden.
    Splash* splash = nullptr;
    // The welcome window is found among top-level widgets by its object name.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "Splash")
            splash = qobject_cast<Splash*>(top);
    QVERIFY(splash);
    QVERIFY(splash->isHidden());
}

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot, feeding each
// one the rows from its _data slot.
QTEST_MAIN(SplashTest)
#include "tst_splash.moc"
