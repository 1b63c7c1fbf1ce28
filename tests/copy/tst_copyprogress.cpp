#include "CopyRig.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::copytest;

// What every run does around its copies, whatever they copy: progress and repaint, the flush
// before "Done.", and a close request that waits for the run.
class CopyProgressTest : public QObject {
    Q_OBJECT
private slots:
    void run_copies_barFollowsBytesThenZero_data();
    void run_copies_barFollowsBytesThenZero();
    void run_flushFails_reportedAtDoneLineWithoutDone_data();
    void run_flushFails_reportedAtDoneLineWithoutDone();
    void run_closeRequestedWhileCopying_closesAfterRunEnds_data();
    void run_closeRequestedWhileCopying_closesAfterRunEnds();
    void run_emptyList_noFlushAndBarZero();

private:
    static void prepare(CopyRig& rig, bool cardToComputer);
};

// Card: one root file and one root folder. List: four file entries.
void CopyProgressTest::prepare(CopyRig& rig, bool cardToComputer) {
    rig.host.fakeCopies = true;
    if (cardToComputer) {
        rig.write(QStringLiteral("E:\\a.jpg"));
        rig.cardToComputer();
        return;
    }
    rig.listToCard();
    for (int i = 0; i < 4; ++i)
        rig.window.transferList().append(QStringLiteral("C:\\f%1.txt").arg(i));
}

void CopyProgressTest::run_copies_barFollowsBytesThenZero_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<QList<int>>("values");
    // Card: files 100 + folders 100 of 800 measured. List: 100 of 4 x 100 per entry.
    QTest::newRow("card to computer") << true << QList<int>{125, 250};
    QTest::newRow("list to card") << false << QList<int>{250, 500, 750, 1000};
}

void CopyProgressTest::run_copies_barFollowsBytesThenZero() {
    QFETCH(bool, cardToComputer);
    QFETCH(QList<int>, values);
    CopyRig rig;
    prepare(rig, cardToComputer);
    if (!cardToComputer)
        rig.host.fakeMeasure = 100;
    QList<int> seen;
    rig.host.onRepaint = [&] { seen.append(rig.c().ProgressBar1->value()); };
    int flushesAtDone = -1;
    rig.host.onMessage = [&](const TestHost::Message& message) {
        if (message.text == QLatin1String("Done."))
            flushesAtDone = rig.host.flushCalls;
    };
    rig.startCopying();
    QCOMPARE(seen, values);
    QCOMPARE(rig.c().ProgressBar1->maximum(), 1000);
    QCOMPARE(rig.c().ProgressBar1->value(), 0);
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(flushesAtDone, 1);
    QCOMPARE(rig.host.flushCalls, 1);
}

void CopyProgressTest::run_flushFails_reportedAtDoneLineWithoutDone_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<int>("line");
    QTest::newRow("card to computer") << true << 140;
    QTest::newRow("list to card") << false << 190;
}

void CopyProgressTest::run_flushFails_reportedAtDoneLineWithoutDone() {
    QFETCH(bool, cardToComputer);
    QFETCH(int, line);
    CopyRig rig;
    prepare(rig, cardToComputer);
    rig.host.failAll(QStringLiteral("flushWrites"), QStringLiteral("Input/output error"));
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{report(line, "Input/output error")});
    QCOMPARE(rig.window.mousePointer(), 0);
    QCOMPARE(rig.c().ProgressBar1->value(), 0);
}

void CopyProgressTest::run_closeRequestedWhileCopying_closesAfterRunEnds_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::newRow("card to computer") << true;
    QTest::newRow("list to card") << false;
}

void CopyProgressTest::run_closeRequestedWhileCopying_closesAfterRunEnds() {
    QFETCH(bool, cardToComputer);
    CopyRig rig;
    prepare(rig, cardToComputer);
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.host.onRepaint = [&] {
        if (rig.host.repaintCalls == 1)
            rig.window.close();
    };
    int endedBeforeDone = -1;
    rig.host.onMessage = [&](const TestHost::Message&) {
        endedBeforeDone = rig.host.endProgramCalls;
    };
    rig.startCopying();
    QCOMPARE(endedBeforeDone, 0);
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    // Every copy still ran, and the close went through once the run was over.
    QCOMPARE(rig.host.callTexts().filter(QRegularExpression("^copy")).size(),
             cardToComputer ? 2 : 4);
    QCOMPARE(rig.host.endProgramCalls, 1);
    QCOMPARE(rig.window.mousePointer(), 0);
}

void CopyProgressTest::run_emptyList_noFlushAndBarZero() {
    CopyRig rig;
    rig.listToCard();
    rig.c().ProgressBar1->setValue(40);
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"No files added."});
    QVERIFY(rig.exists(QStringLiteral("E:\\From_PC")));
    QCOMPARE(rig.host.flushCalls, 0);
    QCOMPARE(rig.c().ProgressBar1->value(), 0);
    QCOMPARE(rig.window.mousePointer(), 0);
}

QTEST_MAIN(CopyProgressTest)
#include "tst_copyprogress.moc"
