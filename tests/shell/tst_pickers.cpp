/*
 * Checks how the main window's drive pickers are filled from the host's drives, and what choosing
 * a line writes into the path texts. Each test builds a TestHost, adds drives to it, starts the
 * window through StartedWindow, and then reads the window's controls. Combo1 and Combo3 list ready
 * removable cards, and Combo2 lists ready fixed disks. A choice in Combo1 or Combo2 sets Text1 and
 * Text2, and a choice in Combo3 sets Text3. Choices are made with choose(), with keys or with
 * wheel events, and the texts are compared after each step, so the order of the choices within a
 * test matters.
 */
#include "StartedWindow.h"
#include "TestHost.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

using namespace carvelo;

namespace {

// Gathers the item texts in order, so a whole picker can be checked with one QCOMPARE, which
// prints both lists when they differ.
QStringList lines(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// What the picker does when the user clicks one of its lines.
void choose(QComboBox* combo, int index) {
    // The index is set first so the handler reads the new line. setCurrentIndex alone never emits
    // activated, so the signal is sent by hand. Sending it again for the same line is how the
    // tests repeat a choice.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Two unlabelled cards E and F, a fixed C labelled SYSTEM and a fixed D labelled with spaces,
// and drives that are never offered: a CD, a network share, a RAM disk, an empty card slot, a
// fixed drive that is not ready and one of undetermined type. Added out of letter order.
void addFixtureDrives(TestHost& host) {
    // F is added before E, and C after G, so the sorted pickers show that lines go by drive
    // letter, not by the order of adding.
    host.addDrive(QLatin1Char('F'), DriveType::Removable);
    host.addDrive(QLatin1Char('G'), DriveType::CdRom, QStringLiteral("AUDIO_CD"));
    host.addDrive(QLatin1Char('C'), DriveType::Fixed, QStringLiteral("SYSTEM"));
    host.addDrive(QLatin1Char('H'), DriveType::Network, QStringLiteral("NAS"));
    host.addDrive(QLatin1Char('E'), DriveType::Removable);
    host.addDrive(QLatin1Char('I'), DriveType::RamDisk, QStringLiteral("RAMDISK"));
    // The false last argument marks the drive as not ready. J is a removable card and K a fixed
    // disk, so readiness alone keeps them out.
    host.addDrive(QLatin1Char('J'), DriveType::Removable, QStringLiteral("NOCARD"), false);
    host.addDrive(QLatin1Char('K'), DriveType::Fixed, QStringLiteral("OFFLINE"), false);
    host.addDrive(QLatin1Char('L'), DriveType::Unknown, QStringLiteral("ODD"));
    host.addDrive(QLatin1Char('D'), DriveType::Fixed, QStringLiteral("   "));
}

} // namespace

class PickersTest : public QObject {
    Q_OBJECT
private slots:
    void fill_fixtureDrives_readyCardsAndDisksOnly();
    void fill_labelledDrives_labelInLineAndEntry();
    void fill_noCard_cardPickersEmpty();
    void choose_cardThenDiskThenCard_textsFollowTheRules();
    void choose_cardLabel_onePlainFolderInText1_data();
    void choose_cardLabel_onePlainFolderInText1();
    void choose_targetCard_fromPcFolderWhateverTheSource();
    void choose_sameLineAgain_overwritesTypedText();
    void keyboard_arrowInPicker_runsTheHandler();
    void wheel_overPicker_changesItOnlyWithFocus_data();
    void wheel_overPicker_changesItOnlyWithFocus();
};

void PickersTest::fill_fixtureDrives_readyCardsAndDisksOnly() {
    TestHost host;
    addFixtureDrives(host);
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    // Both card pickers hold the same two cards. An unlabelled card is shown as Removable Disk,
    // and each entry joins the letter and the label with |zelk|.
    const QStringList cards = {"Removable Disk (E:)", "Removable Disk (F:)"};
    const QStringList cardEntries = {"E|zelk|Removable Disk", "F|zelk|Removable Disk"};
    QCOMPARE(lines(c.Combo1), cards);
    QCOMPARE(lines(c.Combo3), cards);
    QCOMPARE(window.sourceCardEntries(), cardEntries);
    QCOMPARE(window.targetCardEntries(), cardEntries);
    // D's label of three spaces is kept as it is, which gives four spaces before (D:). G, H, I, J,
    // K and L appear in no picker.
    QCOMPARE(lines(c.Combo2), QStringList({"SYSTEM (C:)", "    (D:)"}));
    QCOMPARE(window.hardDriveEntries(), QStringList({"C|zelk|SYSTEM", "D|zelk|   "}));
    // Nothing chosen, nothing written.
    QCOMPARE(c.Combo1->currentIndex(), -1);
    QCOMPARE(c.Combo2->currentIndex(), -1);
    QCOMPARE(c.Combo3->currentIndex(), -1);
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());
    QCOMPARE(c.Text3->text(), QString());
}

void PickersTest::fill_labelledDrives_labelInLineAndEntry() {
    TestHost host;
    // addDrive returns the folder the letter stands for; it is kept here to check the tool tips. D
    // is added with no label.
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    const QString e =
        host.addDrive(QLatin1Char('E'), DriveType::Removable, QStringLiteral("MYCARD"));
    const QString f =
        host.addDrive(QLatin1Char('F'), DriveType::Removable, QStringLiteral("Ünïcode card"));
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    // The label is shown unchanged, non-ASCII letters included.
    QCOMPARE(lines(c.Combo1), QStringList({"MYCARD (E:)", "Ünïcode card (F:)"}));
    QCOMPARE(lines(c.Combo3), lines(c.Combo1));
    QCOMPARE(window.sourceCardEntries(), QStringList({"E|zelk|MYCARD", "F|zelk|Ünïcode card"}));
    // C is listed although it is never added: the host has its own fixed C, and unlabelled fixed
    // disks show as Local Disk.
    QCOMPARE(lines(c.Combo2), QStringList({"Local Disk (C:)", "Local Disk (D:)"}));
    QCOMPARE(window.hardDriveEntries(), QStringList({"C|zelk|Local Disk", "D|zelk|Local Disk"}));
    // Each line's tool tip is the folder its letter stands for.
    auto tips = [](const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemData(i, Qt::ToolTipRole).toString());
        return texts;
    };
    QCOMPARE(tips(c.Combo1), QStringList({e, f}));
    QCOMPARE(tips(c.Combo3), QStringList({e, f}));
    // C's folder is asked of the host, since no addDrive call returned it.
    QCOMPARE(tips(c.Combo2), QStringList({host.nativeRootOf(QLatin1Char('C')), d}));
}

void PickersTest::fill_noCard_cardPickersEmpty() {
    TestHost host;
    // The only card has an empty label and false for readiness, so it is not ready.
    host.addDrive(QLatin1Char('E'), DriveType::Removable, QString(), false);
    StartedWindow window(host);
    QCOMPARE(window.controls().Combo1->count(), 0);
    QCOMPARE(window.controls().Combo3->count(), 0);
    QVERIFY(window.sourceCardEntries().isEmpty());
    // The one line left is the host's own C.
    QCOMPARE(window.controls().Combo2->count(), 1);
}

void PickersTest::choose_cardThenDiskThenCard_textsFollowTheRules() {
    TestHost host;
    addFixtureDrives(host);
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();

    // A card before any fixed drive changes nothing.
    choose(c.Combo1, 0);
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());

    // The fixed drive then gives its bare root, and the card's root.
    choose(c.Combo2, 0);
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));

    // A card again gives the folder named after its label.
    choose(c.Combo1, 1);
    // The unlabelled F is chosen, so its default name, Removable Disk, becomes the folder under C,
    // and Text2 follows to F's root.
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\Removable Disk\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("F:\\"));

    // The disk labelled with spaces: its label plays no part in Text1.
    choose(c.Combo2, 1);
    // Choosing a disk again drops the card folder, while Text2 keeps the card's root.
    QCOMPARE(c.Text1->text(), QStringLiteral("D:\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("F:\\"));
    // E is also unlabelled, so the folder name stays the same and only the drive letters change.
    choose(c.Combo1, 0);
    QCOMPARE(c.Text1->text(), QStringLiteral("D:\\Removable Disk\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));
    // The other page's text is not touched.
    QCOMPARE(c.Text3->text(), QString());
}

// Each row gives a card label and the Text1 expected after choosing C and then that card. Traced
// through the rows: dots and spaces are trimmed from both ends; slashes, backslashes, tabs, the
// direction override and the zero-width space become _; a bar is kept; and a label with nothing
// left becomes Removable Disk. So ./.ssh becomes ._.ssh and then _.ssh, and the zero-width space
// turns into _ in front of the dot, which is then no longer leading.
void PickersTest::choose_cardLabel_onePlainFolderInText1_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text1");
    QTest::newRow("plain") << "SANDISK"
                           << "C:\\SANDISK\\";
    QTest::newRow("only spaces") << "  "
                                 << "C:\\Removable Disk\\";
    QTest::newRow("hidden name") << ".ssh"
                                 << "C:\\ssh\\";
    QTest::newRow("dot slash hidden") << "./.ssh"
                                      << "C:\\_.ssh\\";
    QTest::newRow("climbs") << "../x"
                            << "C:\\_x\\";
    QTest::newRow("two parts") << "a/b"
                               << "C:\\a_b\\";
    QTest::newRow("backslash and control") << "a\\b\tc"
                                           << "C:\\a_b_c\\";
    QTest::newRow("dots and spaces at both ends") << " MY CARD. ."
                                                  << "C:\\MY CARD\\";
    QTest::newRow("hidden behind a space") << " .DCIM. "
                                           << "C:\\DCIM\\";
    QTest::newRow("direction override")
        << QString::fromUtf8("photos\u202Egpj.exe") << "C:\\photos_gpj.exe\\";
    QTest::newRow("zero-width space before a dot")
        << QString::fromUtf8("\u200B.ssh") << "C:\\_.ssh\\";
    QTest::newRow("bar") << "a|b"
                         << "C:\\a|b\\";
    QTest::newRow("the pickers' own separator") << "a|zelk|b"
                                                << "C:\\a|zelk|b\\";
    QTest::newRow("only dots") << "..."
                               << "C:\\Removable Disk\\";
    QTest::newRow("empty") << ""
                           << "C:\\Removable Disk\\";
}

// The disk is chosen first, because a card chosen before any disk writes nothing.
void PickersTest::choose_cardLabel_onePlainFolderInText1() {
    QFETCH(QString, label);
    QFETCH(QString, text1);
    TestHost host;
    host.addDrive(QLatin1Char('E'), DriveType::Removable, label);
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    // The picker shows the label as the card gives it.
    QCOMPARE(lines(c.Combo1),
             QStringList({(label.isEmpty() ? "Removable Disk" : label) + " (E:)"}));
    choose(c.Combo2, 0);
    choose(c.Combo1, 0);
    QCOMPARE(c.Text1->text(), text1);
    QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));
}

void PickersTest::choose_targetCard_fromPcFolderWhateverTheSource() {
    TestHost host;
    addFixtureDrives(host);
    StartedWindow window(host);
    const MainWindowControls& c = window.controls();
    // A target card gives its root plus From_PC with no disk chosen, and the source choices made
    // after it do not change that.
    choose(c.Combo3, 1);
    QCOMPARE(c.Text3->text(), QStringLiteral("F:\\From_PC\\"));
    choose(c.Combo1, 0);
    choose(c.Combo2, 0);
    choose(c.Combo3, 0);
    QCOMPARE(c.Text3->text(), QStringLiteral("E:\\From_PC\\"));
    choose(c.Combo3, 1);
    QCOMPARE(c.Text3->text(), QStringLiteral("F:\\From_PC\\"));
    // Choosing a target card leaves the other page alone.
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));
    QCOMPARE(c.Combo1->currentIndex(), 0);
}

void PickersTest::choose_sameLineAgain_overwritesTypedText() {
    TestHost host;
    addFixtureDrives(host);
    // Storing True for Option1 opens the window on the page that holds Text1, so that page is the
    // visible one when keys are typed.
    host.writeSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    StartedWindow window(host);
    QVERIFY(window.showExposed());
    const MainWindowControls& c = window.controls();
    choose(c.Combo1, 0);
    choose(c.Combo2, 0);
    // Selecting all first makes the typed keys replace the text instead of adding to it.
    c.Text1->selectAll();
    QTest::keyClicks(c.Text1, QStringLiteral("C:\\Photos\\"));
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\Photos\\"));
    // Typing does not touch the pickers.
    QCOMPARE(c.Combo2->currentIndex(), 0);
    // Choosing the line that is already chosen still runs the handler, which puts the bare root
    // back over the typed path.
    choose(c.Combo2, 0);
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\"));

    // Switches to the other page, so Text3 is the visible field for the next typing.
    c.Option2->click();
    choose(c.Combo3, 1);
    c.Text3->selectAll();
    QTest::keyClicks(c.Text3, QStringLiteral("F:\\Elsewhere\\"));
    choose(c.Combo3, 1);
    QCOMPARE(c.Text3->text(), QStringLiteral("F:\\From_PC\\"));
}

void PickersTest::keyboard_arrowInPicker_runsTheHandler() {
    TestHost host;
    addFixtureDrives(host);
    StartedWindow window(host);
    QVERIFY(window.showExposed());
    const MainWindowControls& c = window.controls();
    choose(c.Combo2, 0);
    // Combo1 starts at -1, so Down moves it to the first card, and the key runs the same handler
    // as a click.
    QTest::keyClick(c.Combo1, Qt::Key_Down);
    QCOMPARE(c.Combo1->currentIndex(), 0);
    QCOMPARE(c.Text1->text(), QStringLiteral("C:\\Removable Disk\\"));
    QCOMPARE(c.Text2->text(), QStringLiteral("E:\\"));
    QTest::keyClick(c.Combo1, Qt::Key_Down);
    QCOMPARE(c.Text2->text(), QStringLiteral("F:\\"));
    // Combo3 also starts at -1, so Down lands on E.
    QTest::keyClick(c.Combo3, Qt::Key_Down);
    QCOMPARE(c.Text3->text(), QStringLiteral("E:\\From_PC\\"));
}

void PickersTest::wheel_overPicker_changesItOnlyWithFocus_data() {
    QTest::addColumn<bool>("focused");
    QTest::newRow("no focus: a stray scroll changes nothing") << false;
    QTest::newRow("focused: the next drive") << true;
}

void PickersTest::wheel_overPicker_changesItOnlyWithFocus() {
    QFETCH(bool, focused);
    TestHost host;
    addFixtureDrives(host);
    StartedWindow window(host);
    QVERIFY(window.showActive());
    const MainWindowControls& c = window.controls();
    choose(c.Combo1, 0);
    choose(c.Combo2, 0);
    // A typed path that only a run of the handler would overwrite.
    c.Text1->setText(QStringLiteral("C:\\Typed\\"));
    // Focus goes either to the picker or to Text1, so the wheel reaches a picker that either has
    // focus or lacks it.
    QWidget* focus = focused ? static_cast<QWidget*>(c.Combo2) : c.Text1;
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());

    const QPointF at(5, 5);
    // A delta of -120 is one wheel notch down, which moves a combo box to its next line when it
    // takes the event.
    QWheelEvent wheel(at, c.Combo2->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is sent straight to the picker, so no window position or cursor is involved.
    QApplication::sendEvent(c.Combo2, &wheel);

    // Without focus the picker ignores the wheel, so neither its line nor the typed Text1 changes.
    // With focus, D is chosen and Text1 becomes D's bare root.
    QCOMPARE(c.Combo2->currentIndex(), focused ? 1 : 0);
    QCOMPARE(c.Text1->text(), focused ? QStringLiteral("D:\\") : QStringLiteral("C:\\Typed\\"));
    QCOMPARE(focus->hasFocus(), true); // the wheel takes no focus either
}

QTEST_MAIN(PickersTest)
#include "tst_pickers.moc"
