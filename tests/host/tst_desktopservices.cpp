/*
 * Runs the real services, assembled the way main() does, behind a MainWindow, with the settings
 * kept in a file the test chooses. One test blocks that file and checks that the window still
 * works while a single warning reaches standard error. A second checks that rewriting an unchanged
 * value never touches the file, while a changed value tries and reports. A third checks that
 * message boxes show their text as plain text. StandardErrorCapture redirects descriptor 2 into a
 * temporary file, and RealServices owns every service object and lends them to MainWindow through
 * services().
 */
#include "TestFiles.h"
#include "host/DesktopSession.h"
#include "host/LocalFileSystem.h"
#include "host/MachineDrives.h"
#include "host/PictureLoader.h"
#include "host/QtEventLoop.h"
#include "host/SettingsStore.h"
#include "host/SystemClock.h"
#include "host/WidgetDialogs.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace carvelo;

namespace {

// What the program writes to standard error while it lives.
class StandardErrorCapture {
public:
    // When the temporary file cannot be opened, m_saved stays -1 and nothing is redirected.
    // Pending stdio output is flushed before the swap so it is not captured.
    StandardErrorCapture() {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        // The saved copy of the real stderr is what restore() puts back. dup2 then sends
        // descriptor 2 into the temporary file.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    // restore() flushes and puts stderr back before the file is rewound and read, so the text
    // includes everything written up to this call.
    QString text() {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    // A negative m_saved means no redirection is active, so the destructor after text() does
    // nothing more.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The program's real services, as main() builds them, with the settings in the test's file.
struct RealServices {
    // Members are built in declaration order, not initializer order. drives and events are
    // declared before files and dialogs, so they already exist when files, dialogs, desktop and
    // pictures are handed them.
    explicit RealServices(const QString& settingsFile)
        : files(drives, events, QDir::homePath()), dialogs(drives.table()), settings(settingsFile),
          desktop(drives), pictures(drives) {}
    Services services() {
        // files fills two of the Services slots. The order of the braces must match the fields of
        // Services.
        return {drives, files, files, dialogs, settings, desktop, events, clock, pictures};
    }

    MachineDrives drives;
    QtEventLoop events;
    LocalFileSystem files;
    WidgetDialogs dialogs;
    SettingsStore settings;
    DesktopSession desktop;
    SystemClock clock;
    PictureLoader pictures;
};

} // namespace

// The real services' own logic: the settings store and the message boxes.
class DesktopServicesTest : public QObject {
    Q_OBJECT
private slots:
    void settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce_data();
    void settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce();
    void settings_unchangedText_storeLeftAlone();
    void messageBox_markupInText_shownAsTyped();
};

void DesktopServicesTest::settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce_data() {
    QTest::addColumn<QString>("blocker"); // what stands where the store would be
    QTest::newRow("a folder in place of Carvelo.conf") << "Carvelo.conf";
    QTest::newRow("a file in place of its folder") << "Orvane";
}

void DesktopServicesTest::settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce() {
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("Orvane/Carvelo.conf"));
    if (blocker == QLatin1String("Carvelo.conf")) {
        QVERIFY(QDir().mkpath(settingsFile));
    } else {
        // An empty file named after the blocker stands in the way.
        writeFile(dir.filePath(blocker), QByteArray());
    }
    qputenv("CARVELO_DRIVES", QByteArray("C:fixed::") + QFile::encodeName(dir.path()));
    StandardErrorCapture standardError;
    {
        // RealServices must outlive the window built from services(), which the shared inner block
        // ensures. Both end before the captured text is read.
        RealServices real(settingsFile);
        MainWindow window(real.services());
        window.Form_Load(); // reads the direction and writes it back
        const MainWindowControls& c = window.controls();
        QVERIFY(c.Option1->isChecked());
        c.Option2->click(); // a switch writes it again
        QVERIFY(!c.fraComputerToUSB->isHidden());
        QCOMPARE(window.outerHeightTwips(), 6770);
        // The program goes on with the value in hand.
        QCOMPARE(real.settings.readSetting(QStringLiteral("Option1"), QString()),
                 QStringLiteral("False"));
        c.Option1->click();
        QCOMPARE(real.settings.readSetting(QStringLiteral("Option1"), QString()),
                 QStringLiteral("True"));
    }
    const QString said = standardError.text();
    // Three writes fail, but the prefixed warning is counted once.
    QCOMPARE(said.count(QStringLiteral("carvelo: the settings in ")), 1);
    QVERIFY2(said.contains(settingsFile), qPrintable(said));
    qunsetenv("CARVELO_DRIVES");
}

// The first writeSetting succeeds while Carvelo.conf is still a normal file. Turning the path into
// a directory afterwards makes any later real write fail.
void DesktopServicesTest::settings_unchangedText_storeLeftAlone() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Carvelo.conf"));
    SettingsStore settings(file);
    settings.writeSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    // The store's file becomes something nobody can write, root included: only a write that is
    // really made can fail.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    // Each write gets its own capture, so output from one cannot be credited to the other. The
    // unchanged value must produce no output at all.
    StandardErrorCapture unchanged;
    settings.writeSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    QCOMPARE(unchanged.text(), QString());
    StandardErrorCapture changed;
    settings.writeSetting(QStringLiteral("Option1"), QStringLiteral("False"));
    // A changed value is really written, fails, and is reported. The store still answers with the
    // new value afterwards.
    QVERIFY(changed.text().contains(QStringLiteral("cannot be written")));
    QCOMPARE(settings.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("False"));
}

void DesktopServicesTest::messageBox_markupInText_shownAsTyped() {
    // An empty DriveTable is enough here, since the box only shows text.
    const DriveTable drives;
    WidgetDialogs dialogs(drives);
    const QString text = QStringLiteral("Could not copy <b>x</b>.txt");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer answer;
    // The timer's lambda runs inside the modal box's event loop. It records the visible box's text
    // and format, then presses Ok so messageBox returns AnswerOk.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            shown = box->text();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    QCOMPARE(dialogs.messageBox(text, Msg::Ok), Msg::AnswerOk);
    QCOMPARE(shown, text);
    // PlainText is required because the markup in the text must appear as typed.
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(DesktopServicesTest)
#include "tst_desktopservices.moc"
