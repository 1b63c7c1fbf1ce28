/*
 * Tests the Start click's checks and the runs they let through, in both directions. Option1
 * selects card to computer, using Combo1, Combo2 and Text1. Option2 selects list to card, using
 * Combo3 and Text3. A missing drive choice gives a warning and moves focus to that combo, while a
 * blank folder gives "Could not copy." without moving focus. A refusal touches neither the pointer
 * nor the disk. Other tests check that Text1 is used untrimmed, show the pointer at each message
 * during a run, check that failing listings do not stop the copy, and check that a click with no
 * direction checked does nothing.
 */
#include "CopyRig.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::copytest;

class StartCopyingTest : public QObject {
    Q_OBJECT
private slots:
    void click_choices_validatedOrRun_data();
    void click_choices_validatedOrRun();
    void click_text1WithSurroundingSpaces_runUsesThemUnchanged();
    void click_duringRun_hourglassUntilItsStepThenDefault_data();
    void click_duringRun_hourglassUntilItsStepThenDefault();
    void click_failingListings_countAsHeld();
    void click_neitherDirection_doesNothing();
};

void StartCopyingTest::click_choices_validatedOrRun_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<int>("card");       // Combo1 or Combo3
    QTest::addColumn<int>("fixed");      // Combo2
    QTest::addColumn<QString>("folder"); // Text1 or Text3
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("runs");

    const QString usb = QStringLiteral("You must select USB Flash Drive.");
    const QString notCopied = QStringLiteral("Could not copy.");
    // The card combo is checked before the fixed-drive combo, so both missing gives the USB
    // warning.
    QTest::newRow("card: nothing chosen")
        << true << -1 << -1 << "" << 0 << QStringList{usb} << "Combo1" << false;
    QTest::newRow("card: nothing chosen, Text1 set")
        << true << -1 << 0 << "C:\\Dest\\" << 0 << QStringList{usb} << "Combo1" << false;
    // With a card chosen but no fixed drive, focus goes to Combo2.
    QTest::newRow("card: no fixed drive, Text1 blank")
        << true << 0 << -1 << "" << 0 << QStringList{"You must select Hard Drive."} << "Combo2"
        << false;
    QTest::newRow("card: Text1 empty")
        << true << 0 << 0 << "" << 0 << QStringList{notCopied} << "" << false;
    // A folder of spaces only counts as blank. It is refused, though the run itself uses the text
    // untrimmed.
    QTest::newRow("card: Text1 spaces only")
        << true << 0 << 0 << "   " << 0 << QStringList{notCopied} << "" << false;
    QTest::newRow("card: all chosen")
        << true << 0 << 0 << "C:\\Dest\\" << 0 << QStringList{"Done."} << "" << true;
    QTest::newRow("list: no target, empty list")
        << false << -1 << -1 << "" << 0 << QStringList{usb} << "Combo3" << false;
    // With no target chosen, entries in the list do not avoid the warning.
    QTest::newRow("list: no target, Text3 set")
        << false << -1 << -1 << "E:\\From_PC\\" << 2 << QStringList{usb} << "Combo3" << false;
    QTest::newRow("list: Text3 spaces only")
        << false << 0 << -1 << "  " << 2 << QStringList{notCopied} << "" << false;
    // An empty list passes every check, so the run starts, makes host calls and then shows "No
    // files added.".
    QTest::newRow("list: empty list reaches the run")
        << false << 0 << -1 << "E:\\From_PC\\" << 0 << QStringList{"No files added."} << "" << true;
    QTest::newRow("list: entries")
        << false << 0 << -1 << "E:\\From_PC\\" << 2 << QStringList{"Done."} << "" << true;
}

void StartCopyingTest::click_choices_validatedOrRun() {
    QFETCH(bool, cardToComputer);
    QFETCH(int, card);
    QFETCH(int, fixed);
    QFETCH(QString, folder);
    QFETCH(int, entries);
    QFETCH(QStringList, expected);
    QFETCH(QString, focus);
    QFETCH(bool, runs);

    CopyRig rig;
    rig.host.fakeCopies = true;
    const MainWindowControls& c = rig.c();
    if (cardToComputer) {
        c.Option1->setChecked(true);
        c.Combo2->setCurrentIndex(fixed);
        c.Combo1->setCurrentIndex(card);
        c.Text1->setText(folder);
    } else {
        c.Option2->setChecked(true);
        c.Combo3->setCurrentIndex(card);
        c.Text3->setText(folder);
    }
    for (int i = 0; i < entries; ++i)
        rig.window.transferList().appendMarked(QStringLiteral("C:\\f%1.txt").arg(i),
                                               TransferListModel::Marker::IsFile);
    // The window must be active for the focus checks below to mean anything.
    QVERIFY(rig.window.showActive());
    c.PushButton1->setFocus();
    QTRY_COMPARE(rig.window.focusWidget(), c.PushButton1);
    // An arbitrary value, so a run's reset to 0 can be told apart from a refusal that leaves it
    // alone.
    rig.window.setMousePointer(99);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), expected);
    for (const TestHost::Message& message : rig.host.messages) {
        // A refusal warns; the end of a run only tells.
        QCOMPARE(message.icon, runs ? QMessageBox::NoIcon : QMessageBox::Warning);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Refusals and the end-of-run message share the default title.
        QCOMPARE(message.title, Dialogs::defaultTitle());
    }
    const QString focused = rig.window.focusWidget() ? rig.window.focusWidget()->objectName() : "";
    QCOMPARE(focused, focus.isEmpty() ? QStringLiteral("PushButton1") : focus);
    // A warning leaves the pointer and the disk alone.
    QCOMPARE(rig.window.mousePointer(), runs ? 0 : 99);
    // A refusal makes no host call, and every run makes at least one.
    QCOMPARE(rig.host.calls.isEmpty(), !runs);
    QCOMPARE(rig.window.transferList().count(), entries);
}

void StartCopyingTest::click_text1WithSurroundingSpaces_runUsesThemUnchanged() {
    CopyRig rig;
    rig.host.fakeCopies = true;
    rig.cardToComputer();
    rig.c().Text1->setText(" C:\\Dest\\ ");
    rig.startCopying();
    // Two spaces follow the op name: one separates it in the call text, and one is Text1's own
    // leading space.
    QCOMPARE(rig.host.callTexts("makeFolder"), QStringList{"makeFolder  C:\\Dest\\ "});
    QCOMPARE(rig.host.callTexts("copyFolders"), QStringList{"copyFolders E:\\* ->  C:\\Dest\\ "});
    QCOMPARE(rig.host.shown().last(), QStringLiteral("Done."));
}

void StartCopyingTest::click_duringRun_hourglassUntilItsStepThenDefault_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<QStringList>("expected"); // each message with the pointer it showed over
    // From the card the pointer returns before "Done."; to the card only after it.
    QTest::newRow("card to computer") << true << QStringList{"E122 Disk full @11", "Done. @0"};
    QTest::newRow("list to card") << false << QStringList{"E160 Disk full @11", "Done. @11"};
}

void StartCopyingTest::click_duringRun_hourglassUntilItsStepThenDefault() {
    QFETCH(bool, cardToComputer);
    QFETCH(QStringList, expected);
    CopyRig rig;
    rig.host.fakeCopies = true;
    // Every makeFolder call throws, so each direction reports one failure and then still shows
    // "Done.".
    rig.host.failAll(QStringLiteral("makeFolder"), QStringLiteral("Disk full"));
    QStringList seen;
    // Records each shown message together with the pointer value at the moment it was shown.
    rig.host.onMessage = [&](const TestHost::Message&) {
        seen.append(rig.host.shown().last() + QStringLiteral(" @") +
                    QString::number(rig.window.mousePointer()));
    };
    if (cardToComputer) {
        rig.cardToComputer();
    } else {
        rig.listToCard();
        rig.window.transferList().append(QStringLiteral("C:\\a.txt"));
    }
    rig.startCopying();
    QCOMPARE(seen, expected);
    // Whatever happened during the run, the pointer ends at 0.
    QCOMPARE(rig.window.mousePointer(), 0);
}

void StartCopyingTest::click_failingListings_countAsHeld() {
    CopyRig rig;
    rig.host.fakeCopies = true;
    rig.host.failWhen = [](const CopyTestHost::Call& call) -> std::optional<QString> {
        if (call.op == "listDirectory")
            return QStringLiteral("Bad file name or number");
        return std::nullopt;
    };
    rig.cardToComputer();
    rig.startCopying();
    QCOMPARE(rig.host.shown(), (QStringList{report(120, "Bad file name or number"),
                                            report(124, "Bad file name or number"), "Done."}));
    // All three steps still run after the failed listings: the folder is made, then the files and
    // the folders are copied.
    QCOMPARE(rig.host.callTexts().filter(QRegularExpression("^(make|copy)")),
             (QStringList{"makeFolder C:\\SANDISK\\", "copyFiles E:\\* -> C:\\SANDISK\\",
                          "copyFolders E:\\* -> C:\\SANDISK\\"}));
}

void StartCopyingTest::click_neitherDirection_doesNothing() {
    CopyRig rig;
    rig.cardToComputer();
    auto* option1 = rig.c().Option1;
    // Without this, unchecking the only checked radio button would be refused. Afterwards neither
    // direction is selected, and the click must show nothing and call nothing.
    option1->setAutoExclusive(false);
    option1->setChecked(false);
    rig.startCopying();
    QVERIFY(rig.host.messages.isEmpty());
    QVERIFY(rig.host.calls.isEmpty());
}

QTEST_MAIN(StartCopyingTest)
#include "tst_startcopying.moc"
