/*
 * Runs DesktopHost behind a real MainWindow. One test blocks the settings file so that no write
 * can succeed, then checks that the window still loads, switches direction and keeps the chosen
 * value, while standard error gets exactly one warning. Another checks that a message box shows
 * its text as plain text. StandardErrorCapture points file descriptor 2 at a temporary file while
 * it lives, and its text() puts the real descriptor back before reading, so output written by
 * objects destroyed earlier is included.
 */
#include "host/DesktopHost.h"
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
    // If the temporary file cannot be opened, m_saved stays -1 and nothing is redirected. Flushing
    // C stdio first keeps output buffered before the capture out of the file.
    StandardErrorCapture() {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        // The original stderr descriptor is duplicated so restore() can put it back. dup2 then
        // makes descriptor 2 refer to the temporary file.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    // Restoring comes first: it flushes stdio into the file and returns descriptor 2 to the real
    // stream, and only then does the read start from the beginning of the file.
    QString text() {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    // A negative m_saved means nothing is redirected. This lets both text() and the destructor
    // call restore() while the descriptor is put back only once.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        // Marking it -1 turns later calls into no-ops.
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// The real host's own logic: its settings store and its message boxes.
class DesktopHostTest : public QObject {
    Q_OBJECT
private slots:
    void settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce_data();
    void settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce();
    void messageBox_markupInText_shownAsTyped();
};

void DesktopHostTest::settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce_data() {
    QTest::addColumn<QString>("blocker"); // what stands where the store would be
    // A folder created at the settings file's own path means that path can never be opened as a
    // file.
    QTest::newRow("a folder in place of Carvelo.conf") << "Carvelo.conf";
    // A plain file named Orvane stands where the settings file's parent folder must be created, so
    // the folder cannot exist.
    QTest::newRow("a file in place of its folder") << "Orvane";
}

void DesktopHostTest::settings_storeCannotBeWritten_startAndSwitchGoOnSaidOnce() {
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("Orvane/Carvelo.conf"));
    // mkpath on the full file path makes both Orvane and a directory named Carvelo.conf.
    if (blocker == QLatin1String("Carvelo.conf")) {
        QVERIFY(QDir().mkpath(settingsFile));
    } else {
        QFile file(dir.filePath(blocker));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The single drive entry is letter C, type fixed, an empty label between the two colons, and
    // the temporary folder as its path.
    qputenv("CARVELO_DRIVES", QByteArray("C:fixed::") + QFile::encodeName(dir.path()));
    // Capture starts before the host is built, so warnings from construction and from Form_Load
    // are counted too.
    StandardErrorCapture standardError;
    {
        // The inner block destroys the window and host before text() is read, so anything they
        // write on the way out is also captured.
        DesktopHost host(settingsFile);
        MainWindow window(host);
        window.Form_Load(); // reads the direction and writes it back
        const MainWindowControls& c = window.controls();
        QVERIFY(c.Option1->isChecked());
        c.Option2->click(); // a switch writes it again
        QVERIFY(!c.fraComputerToUSB->isHidden());
        QCOMPARE(window.outerHeightTwips(), 6770);
        // The program goes on with the value in hand.
        QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("False"));
        c.Option1->click();
        QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("True"));
    }
    const QString said = standardError.text();
    // Form_Load and the two clicks each write the setting, and each write fails, yet the warning
    // with this prefix must appear exactly once.
    QCOMPARE(said.count(QStringLiteral("carvelo: the settings in ")), 1);
    QVERIFY2(said.contains(settingsFile), qPrintable(said));
    qunsetenv("CARVELO_DRIVES");
}

// The modal box blocks messageBox, but its event loop still fires the timer. The lambda finds the
// visible QMessageBox among the top-level widgets, records its text and format, and presses Ok.
// format starts as AutoText, so the check only passes if the box itself sets PlainText; otherwise
// the bold tags in the text would be taken as markup.
void DesktopHostTest::messageBox_markupInText_shownAsTyped() {
    QTemporaryDir dir;
    DesktopHost host(dir.filePath(QStringLiteral("Carvelo.conf")));
    const QString text = QStringLiteral("Could not copy <b>x</b>.txt");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer answer;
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
    QCOMPARE(host.messageBox(text, Msg::Ok), Msg::AnswerOk);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(DesktopHostTest)
#include "tst_desktophost.moc"
