/*
 * Qt Test cases for the main window's two groups of radio buttons: the copy direction (Option1 for
 * memory card to computer, Option2 for computer to card) and the add mode (Option3 for files,
 * Option4 for folders). Each case builds a TestHost and may seed its "Option1" setting. It opens a
 * StartedWindow over that host and drives the buttons by mouse, keyboard or click(). It then
 * checks which page shows, the twip-based layout through px(), what was stored, and that pickers,
 * texts and the transfer list are left alone. The restart cases reuse one host across windows, so
 * the setting one window writes is the one the next window reads.
 */
#include "StartedWindow.h"
#include "TestHost.h"
#include "common/TransferListModel.h"
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace carvelo;

namespace {

// Expected geometry is written in design twips and converted the same way the window converts its
// own, so the comparisons are exact pixel values.
int px(int twips) {
    return MainWindow::toPixels(twips);
}

// setCurrentIndex alone does not emit activated(), which Qt sends only for a user's choice, so it
// is emitted here to run the window's handlers as a real pick would.
void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

class SwitchesTest : public QObject {
    Q_OBJECT
private slots:
    void direction_click_layoutHeightAndSetting_data();
    void direction_click_layoutHeightAndSetting();
    void direction_cardToComputer_sourceRootNeverSeen();
    void direction_keyboard_switchesLikeAClick();
    void direction_restart_remembersTheLastChoice();
    void direction_backAndForth_keepsPickersTextsAndList();
    void addMode_click_captions_data();
    void addMode_click_captions();
    void addMode_restart_filesAgain();
    void optionGroups_independent_oneChosenEach();
};

// Each row seeds the opposite direction and then clicks the other button. In the card row the
// button top is 3390 twips, the bar top 3930 and the outer height 4950; in the computer row these
// are 5260, 5770 and 6770. The stored value is the setting text the click must leave.
void SwitchesTest::direction_click_layoutHeightAndSetting_data() {
    QTest::addColumn<QString>("startOn");
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("cardPage");
    QTest::addColumn<int>("buttonTop");
    QTest::addColumn<int>("barTop");
    QTest::addColumn<int>("outerHeight");
    QTest::addColumn<QString>("stored");
    QTest::newRow("memory card to computer") << "False"
                                             << "Option1" << true << 3390 << 3930 << 4950 << "True";
    QTest::newRow("computer to memory card")
        << "True"
        << "Option2" << false << 5260 << 5770 << 6770 << "False";
}

void SwitchesTest::direction_click_layoutHeightAndSetting() {
    QFETCH(QString, startOn);
    QFETCH(QString, click);
    QFETCH(bool, cardPage);
    QFETCH(int, buttonTop);
    QFETCH(int, barTop);
    QFETCH(int, outerHeight);
    QFETCH(QString, stored);
    TestHost host;
    // The seeded setting decides which direction start-up chooses, so the click below is always a
    // real switch.
    host.writeSetting(QStringLiteral("Option1"), startOn);
    StartedWindow window(host);
    window.move(40, 30);
    QVERIFY(window.showExposed());
    // The corner is taken after showing, so the later comparison checks only what the switch
    // itself does to the position.
    const QPoint corner = window.pos();
    const MainWindowControls& c = window.controls();

    auto* option = window.findChild<QRadioButton*>(click);
    QTest::mouseClick(option, Qt::LeftButton);
    QVERIFY(option->isChecked());
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), stored);
    QCOMPARE(c.fraUSBToComputer->isVisible(), cardPage);
    QCOMPARE(c.fraComputerToUSB->isVisible(), !cardPage);
    QCOMPARE(c.PushButton1->y(), px(buttonTop));
    QCOMPARE(c.ProgressBar1->y(), px(barTop));
    // Left edges and sizes stay at their design values.
    QCOMPARE(c.PushButton1->geometry().size(), QSize(px(7800), px(405)));
    QCOMPARE(c.ProgressBar1->x(), px(120));
    // The card page is shortened whenever it shows; the other switch leaves it so.
    QCOMPARE(c.fraUSBToComputer->height(), px(2300));
    QCOMPARE(window.outerHeightTwips(), outerHeight);
    QCOMPARE(window.height(), px(MainWindow::clientHeightForOuter(outerHeight)));
    // Equal minimum and maximum mean the window keeps a fixed height that only the switch changes.
    QCOMPARE(window.minimumHeight(), window.maximumHeight());
    // Page, then Start Copying, then the progress bar, then a margin inside the window.
    const QGroupBox* page = cardPage ? c.fraUSBToComputer : c.fraComputerToUSB;
    // Strict comparisons: each block must end above the next one starts, with no overlap.
    QVERIFY(page->geometry().bottom() < c.PushButton1->y());
    QVERIFY(c.PushButton1->geometry().bottom() < c.ProgressBar1->y());
    QVERIFY(c.ProgressBar1->geometry().bottom() < window.height());
    // The window grows or shrinks at its bottom edge.
    QCOMPARE(window.pos(), corner);
}

// With no seeded setting the window starts on the card page. Text2 sits at or below that page's
// bottom edge, so it is clipped away completely, while the controls above it remain visible.
void SwitchesTest::direction_cardToComputer_sourceRootNeverSeen() {
    TestHost host;
    StartedWindow window(host);
    QVERIFY(window.showExposed());
    const MainWindowControls& c = window.controls();
    QVERIFY(c.Text2->y() >= c.fraUSBToComputer->height());
    QVERIFY(c.Text2->visibleRegion().isEmpty());
    // The controls above it are seen.
    QVERIFY(!c.Text1->visibleRegion().isEmpty());
    QVERIFY(!c.Combo2->visibleRegion().isEmpty());
}

void SwitchesTest::direction_keyboard_switchesLikeAClick() {
    TestHost host;
    StartedWindow window(host);
    // Keyboard input needs an active window; QTRY_VERIFY waits until focus has actually arrived.
    QVERIFY(window.showActive());
    const MainWindowControls& c = window.controls();
    c.Option1->setFocus();
    QTRY_VERIFY(c.Option1->hasFocus());
    // An arrow key moves the check inside the exclusive group. It must store the setting and
    // resize the window exactly as a mouse click does.
    QTest::keyClick(c.Option1, Qt::Key_Right);
    QVERIFY(c.Option2->isChecked());
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("False"));
    QCOMPARE(window.outerHeightTwips(), 6770);
    QVERIFY(c.fraComputerToUSB->isVisible());
    QTest::keyClick(c.Option2, Qt::Key_Left);
    QVERIFY(c.Option1->isChecked());
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("True"));
    QCOMPARE(window.outerHeightTwips(), 4950);
}

// Each block destroys its window before the next one is built, and all of them share the host's
// settings. These windows are never shown, so isHidden is checked rather than isVisible.
void SwitchesTest::direction_restart_remembersTheLastChoice() {
    TestHost host;
    {
        StartedWindow first(host);
        first.controls().Option2->click();
    }
    {
        StartedWindow second(host);
        QVERIFY(second.controls().Option2->isChecked());
        QVERIFY(!second.controls().fraComputerToUSB->isHidden());
        QVERIFY(second.controls().fraUSBToComputer->isHidden());
        QCOMPARE(second.outerHeightTwips(), 6770);
        QCOMPARE(second.controls().PushButton1->y(), px(5260));
        second.controls().Option1->click();
    }
    StartedWindow third(host);
    QVERIFY(third.controls().Option1->isChecked());
    QCOMPARE(third.outerHeightTwips(), 4950);
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("True"));
}

void SwitchesTest::direction_backAndForth_keepsPickersTextsAndList() {
    TestHost host;
    host.addDrive(QLatin1Char('E'), DriveType::Removable, QStringLiteral("CARD"));
    host.addDrive(QLatin1Char('F'), DriveType::Removable);
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    choose(c.Combo2, 0);
    choose(c.Combo1, 0);
    // Text1 is typed after the pickers have filled it, so the loop checks that typed text survives
    // a switch.
    c.Text1->setText(QStringLiteral("C:\\Typed\\"));
    c.Option2->click();
    choose(c.Combo3, 1);
    window.transferList().append(QStringLiteral("C:\\a.txt"));
    window.transferList().append(QStringLiteral("C:\\Photos\\"));
    const int rows = window.transferList().rowCount();

    // The loop switches to card, then computer, then card, and after every switch all picker
    // indexes, texts and list rows must match what was set up.
    for (QRadioButton* direction : {c.Option1, c.Option2, c.Option1}) {
        direction->click();
        QCOMPARE(c.Combo1->currentIndex(), 0);
        QCOMPARE(c.Combo2->currentIndex(), 0);
        QCOMPARE(c.Combo3->currentIndex(), 1);
        QCOMPARE(c.Combo1->count(), 2);
        QCOMPARE(c.Text1->text(), QStringLiteral("C:\\Typed\\"));
        QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));
        QCOMPARE(c.Text3->text(), QStringLiteral("F:\\From_PC\\"));
        QCOMPARE(window.transferList().rowCount(), rows);
    }
}

// Each row lists the buttons to click in order, followed by the captions the two add buttons must
// end with; the last row clicks the button that is already chosen.
void SwitchesTest::addMode_click_captions_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("addButton");
    QTest::addColumn<QString>("addAllButton");
    QTest::newRow("folders") << QStringList{"Option4"} << "Add Folder(s)"
                             << "Add All Folder(s) In Folder";
    QTest::newRow("folders then files") << QStringList{"Option4", "Option3"} << "Add File(s)"
                                        << "Add All File(s) In Folder";
    QTest::newRow("files, already chosen") << QStringList{"Option3"} << "Add File(s)"
                                           << "Add All File(s) In Folder";
}

void SwitchesTest::addMode_click_captions() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, addButton);
    QFETCH(QString, addAllButton);
    TestHost host;
    // Seeding the direction makes Option1 the only expected settings key, so the check at the end
    // shows the mode clicks wrote nothing.
    host.writeSetting(QStringLiteral("Option1"), QStringLiteral("False"));
    StartedWindow window(host);
    window.transferList().append(QStringLiteral("C:\\a.txt"));
    QVERIFY(window.showExposed());
    for (const QString& name : clicks)
        QTest::mouseClick(window.findChild<QRadioButton*>(name), Qt::LeftButton);
    QCOMPARE(window.controls().PushButton5->text(), addButton);
    QCOMPARE(window.controls().PushButton4->text(), addAllButton);
    QCOMPARE(window.transferList().rowCount(), 1);
    // The add mode is not stored.
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("False"));
    // Keys are listed with their group, hence the "Carvelo/" prefix.
    QCOMPARE(host.settings().allKeys(), QStringList{QStringLiteral("Carvelo/Option1")});
}

// The folder mode chosen in the first window is not kept, so the second window starts on files
// with the file captions.
void SwitchesTest::addMode_restart_filesAgain() {
    TestHost host;
    {
        StartedWindow first(host);
        first.controls().Option4->click();
        QCOMPARE(first.controls().PushButton5->text(), QStringLiteral("Add Folder(s)"));
    }
    StartedWindow second(host);
    QVERIFY(second.controls().Option3->isChecked());
    QCOMPARE(second.controls().PushButton5->text(), QStringLiteral("Add File(s)"));
    QCOMPARE(second.controls().PushButton4->text(), QStringLiteral("Add All File(s) In Folder"));
}

void SwitchesTest::optionGroups_independent_oneChosenEach() {
    TestHost host;
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    // Builds the digits of the checked buttons, so Option1 and Option3 give "13". The two groups
    // are exclusive separately: clicking Option2 changes only the first digit.
    auto chosen = [&] {
        return QString::fromLatin1("%1%2%3%4")
            .arg(c.Option1->isChecked() ? "1" : "")
            .arg(c.Option2->isChecked() ? "2" : "")
            .arg(c.Option3->isChecked() ? "3" : "")
            .arg(c.Option4->isChecked() ? "4" : "");
    };
    QCOMPARE(chosen(), QStringLiteral("13"));
    c.Option2->click();
    QCOMPARE(chosen(), QStringLiteral("23"));
    c.Option4->click();
    QCOMPARE(chosen(), QStringLiteral("24"));
    c.Option1->click();
    QCOMPARE(chosen(), QStringLiteral("14"));
    // A chosen button clicked again stays chosen.
    c.Option1->click();
    QCOMPARE(chosen(), QStringLiteral("14"));
}

QTEST_MAIN(SwitchesTest)
#include "tst_switches.moc"
