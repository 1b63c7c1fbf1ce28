#include "CopyRig.h"
#include "engine/FileCopier.h"

#include <QCloseEvent>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <semaphore>

using namespace carvelo;
using namespace carvelo::copytest;

namespace {

// Counts the paint events a window receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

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
    void run_slowCountSweepOrFlush_windowRepaintsHourglassMeanwhile_data();
    void run_slowCountSweepOrFlush_windowRepaintsHourglassMeanwhile();
    void run_emptyList_noFlushAndBarZero();
    void run_ends_taskbarAttentionAndNotificationAsSeen_data();
    void run_ends_taskbarAttentionAndNotificationAsSeen();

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
    QTest::addColumn<bool>("onWorker"); // the failure comes from the flush's own thread
    QTest::addColumn<int>("line");
    QTest::newRow("card to computer") << true << false << 140;
    QTest::newRow("list to card") << false << false << 190;
    QTest::newRow("card to computer, on the worker") << true << true << 140;
    QTest::newRow("list to card, on the worker") << false << true << 190;
}

void CopyProgressTest::run_flushFails_reportedAtDoneLineWithoutDone() {
    QFETCH(bool, cardToComputer);
    QFETCH(bool, onWorker);
    QFETCH(int, line);
    CopyRig rig;
    prepare(rig, cardToComputer);
    if (onWorker)
        rig.host.duringFlush = [] { throw HostError(QStringLiteral("Input/output error")); };
    else
        rig.host.failAll(QStringLiteral("flushWrites"), QStringLiteral("Input/output error"));
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{report(line, "Input/output error")});
    QCOMPARE(rig.window.mousePointer(), 0);
    QCOMPARE(rig.c().ProgressBar1->value(), 0);
}

void CopyProgressTest::run_closeRequestedWhileCopying_closesAfterRunEnds_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<bool>("duringFlush"); // else while the files are copied
    QTest::newRow("card to computer") << true << false;
    QTest::newRow("list to card") << false << false;
    QTest::newRow("card to computer, during the flush") << true << true;
    QTest::newRow("list to card, during the flush") << false << true;
}

void CopyProgressTest::run_closeRequestedWhileCopying_closesAfterRunEnds() {
    QFETCH(bool, cardToComputer);
    QFETCH(bool, duringFlush);
    CopyRig rig;
    prepare(rig, cardToComputer);
    QVERIFY(rig.window.showExposed());
    bool closeTaken = false;
    if (duringFlush) {
        // The desktop's request arrives as an event while the flush works, which goes on until
        // the window has taken it.
        rig.host.duringFlush = [&] {
            std::binary_semaphore taken(0);
            QCoreApplication::postEvent(&rig.window, new QCloseEvent);
            QMetaObject::invokeMethod(
                &rig.window, [&] { taken.release(); }, Qt::QueuedConnection);
            closeTaken = taken.try_acquire_for(std::chrono::seconds(30));
        };
    } else {
        rig.host.onRepaint = [&] {
            if (rig.host.repaintCalls == 1)
                rig.window.close();
        };
    }
    int endedBeforeDone = -1;
    rig.host.onMessage = [&](const TestHost::Message&) {
        endedBeforeDone = rig.host.endProgramCalls;
    };
    rig.startCopying();
    QCOMPARE(closeTaken, duringFlush);
    QCOMPARE(endedBeforeDone, 0);
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    // Every copy still ran, and the close went through once the run was over.
    QCOMPARE(rig.host.callTexts().filter(QRegularExpression("^copy")).size(),
             cardToComputer ? 2 : 4);
    QCOMPARE(rig.host.endProgramCalls, 1);
    QCOMPARE(rig.window.mousePointer(), 0);
}

void CopyProgressTest::run_slowCountSweepOrFlush_windowRepaintsHourglassMeanwhile_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<bool>("inSweep");           // a batch's sweep waits, else the final flush
    QTest::addColumn<int>("pointerDuringFlush"); // the pointer setting; the hourglass shows anyway
    QTest::newRow("card to computer") << true << false << 0;
    QTest::newRow("list to card") << false << false << 11;
    QTest::newRow("card to computer, a sweep waits") << true << true << 11;
    QTest::newRow("list to card, a sweep waits") << false << true << 11;
}

// A flush or a batch's sweep that waits (as a slow card makes it) never holds the window: it
// repaints, with the hourglass, and the bar shows what was copied.
void CopyProgressTest::run_slowCountSweepOrFlush_windowRepaintsHourglassMeanwhile() {
    QFETCH(bool, cardToComputer);
    QFETCH(bool, inSweep);
    QFETCH(int, pointerDuringFlush);
    CopyRig rig;
    // Enough names for the count to stop several times on its way.
    const QString folder =
        cardToComputer ? QStringLiteral("E:\\DCIM\\") : QStringLiteral("C:\\Pics\\");
    for (int i = 0; i < 1000; ++i)
        rig.write(folder + QStringLiteral("f%1.txt").arg(i));
    if (cardToComputer) {
        rig.cardToComputer();
    } else {
        rig.listToCard();
        rig.window.transferList().appendMarked(folder, TransferListModel::Marker::IsFolder);
    }
    QVERIFY(rig.window.showExposed());
    const PaintCounter paints(&rig.window);

    // The count: each time it lets the window live, the window is asked to repaint.
    int paintsAtFirstCopy = -1;
    rig.host.onRepaint = [&] {
        if (paintsAtFirstCopy < 0)
            rig.window.update();
    };
    rig.host.failWhen = [&](const CopyTestHost::Call& call) -> std::optional<QString> {
        if (call.op.startsWith(QLatin1String("copy")) && paintsAtFirstCopy < 0)
            paintsAtFirstCopy = paints.count;
        return std::nullopt;
    };

    // The flush, or every sweep (the last one is waited for before the copy returns), waits
    // until the window has repainted twice meanwhile.
    std::binary_semaphore release(0);
    std::atomic<bool> flushing = false;
    std::atomic<bool> releasedInTime = true;
    const auto wait = [&] {
        flushing = true;
        if (!release.try_acquire_for(std::chrono::seconds(30)))
            releasedInTime = false;
    };
    if (inSweep)
        rig.host.files().probe().step = [&](FileCopier::Step step, const QByteArray&) {
            if (step == FileCopier::Step::Sweep)
                wait();
        };
    else
        rig.host.duringFlush = wait;
    int paintsAtFlush = -1;
    QList<Qt::CursorShape> shapes;
    QList<int> pointers;
    int barWhileWaiting = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!flushing)
            return;
        if (paintsAtFlush < 0)
            paintsAtFlush = paints.count;
        shapes.append(rig.window.cursor().shape());
        pointers.append(rig.window.mousePointer());
        barWhileWaiting = std::max(barWhileWaiting, rig.c().ProgressBar1->value());
        if (paints.count >= paintsAtFlush + 2) {
            flushing = false;
            paintsAtFlush = -1;
            release.release();
            return;
        }
        rig.window.update();
    });
    watch.start(5);

    rig.startCopying();

    QVERIFY2(paintsAtFirstCopy > 0, "no repaint while counting");
    QVERIFY(releasedInTime);
    QCOMPARE(barWhileWaiting, 1000); // and it had moved from 0 while the files were copied
    QVERIFY(!shapes.isEmpty());
    QCOMPARE(shapes, QList<Qt::CursorShape>(shapes.size(), Qt::WaitCursor));
    QCOMPARE(pointers, QList<int>(pointers.size(), pointerDuringFlush));
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(rig.tree(cardToComputer ? QStringLiteral("C:\\SANDISK\\DCIM")
                                     : QStringLiteral("E:\\From_PC\\Pics"))
                 .size(),
             1000);
    // Afterwards the pointer is the default one again.
    QCOMPARE(rig.window.mousePointer(), 0);
    QCOMPARE(rig.window.cursor().shape(), Qt::ArrowCursor);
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

void CopyProgressTest::run_ends_taskbarAttentionAndNotificationAsSeen_data() {
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<QString>("window");  // inactive, active, or left (for another, mid-run)
    QTest::addColumn<double>("perRound"); // seconds the clock moves each round
    QTest::addColumn<QString>("failing"); // the call that fails: operation and first argument
    QTest::addColumn<double>("last");     // the task bar's last value, in whole percents
    QTest::addColumn<QString>("summary"); // empty: no notification
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("alerts");
    const QString finished = QStringLiteral("Copy finished");
    const QString problems = QStringLiteral("Copy finished with problems");
    QTest::newRow("card to computer, long, unseen")
        << true << "inactive" << 11.0 << "" << 0.25 << finished << "2 files copied to C:\\SANDISK"
        << 1;
    QTest::newRow("list to card, long, unseen") << false << "inactive" << 11.0 << "" << 1.0
                                                << finished << "4 files copied to E:\\From_PC" << 1;
    QTest::newRow("window active") << true << "active" << 11.0 << "" << 0.25 << ""
                                   << "" << 0;
    QTest::newRow("window left during the run")
        << false << "left" << 11.0 << "" << 1.0 << finished << "4 files copied to E:\\From_PC" << 1;
    QTest::newRow("short run") << false << "inactive" << 0.0 << "" << 1.0 << ""
                               << "" << 1;
    QTest::newRow("card to computer, with a report")
        << true << "inactive" << 11.0 << "copyFolders E:\\*" << 0.12 << problems
        << "1 file copied to C:\\SANDISK" << 2;
    QTest::newRow("list to card, a file not copied")
        << false << "inactive" << 11.0 << "copySingleFile C:\\f1.txt" << 0.75 << problems
        << "3 files copied to E:\\From_PC\n1 file not copied" << 2;
}

// The task bar shows the run from 0 and loses it at the end; the run's messages ask for
// attention while the window is not the active one; a long run that ends unseen says so once.
void CopyProgressTest::run_ends_taskbarAttentionAndNotificationAsSeen() {
    QFETCH(bool, cardToComputer);
    QFETCH(QString, window);
    QFETCH(double, perRound);
    QFETCH(QString, failing);
    QFETCH(double, last);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(int, alerts);
    CopyRig rig;
    prepare(rig, cardToComputer);
    rig.host.fakeMeasure = cardToComputer ? 400 : 100;
    rig.host.failWhen = [&](const CopyTestHost::Call& call) -> std::optional<QString> {
        if (call.op + QLatin1Char(' ') + call.first == failing)
            return QStringLiteral("Permission denied");
        return std::nullopt;
    };
    QWidget other;
    if (window != QLatin1String("inactive")) {
        rig.window.show();
        rig.window.activateWindow();
        QTRY_VERIFY(rig.window.isActiveWindow());
    }
    rig.host.onRepaint = [&] {
        rig.host.clockSeconds += perRound;
        if (window == QLatin1String("left") && !other.isVisible()) {
            other.show();
            other.activateWindow();
        }
    };
    int alertsAtDone = -1;
    rig.host.onMessage = [&](const TestHost::Message& message) {
        if (message.text == QLatin1String("Done."))
            alertsAtDone = rig.host.alerts;
    };

    rig.startCopying();

    QCOMPARE(rig.host.shown().last(), QStringLiteral("Done."));
    QCOMPARE(alertsAtDone, alerts);
    const QList<TestHost::TaskbarProgress>& taskbar = rig.host.taskbar;
    QVERIFY(taskbar.size() >= 2);
    QCOMPARE(taskbar.first().fraction, 0.0);
    for (qsizetype i = 0; i + 1 < taskbar.size(); ++i) {
        QVERIFY(taskbar[i].visible);
        if (i > 0)
            QVERIFY(taskbar[i].fraction > taskbar[i - 1].fraction);
    }
    QVERIFY(!taskbar.last().visible);
    QCOMPARE(taskbar.last().fraction, last);
    // The clock stood still: no update between the first and the last.
    if (perRound == 0.0)
        QCOMPARE(taskbar.size(), 2);
    if (summary.isEmpty()) {
        QVERIFY(rig.host.notifications.isEmpty());
    } else {
        QCOMPARE(rig.host.notifications.size(), 1);
        QCOMPARE(rig.host.notifications[0].summary, summary);
        QCOMPARE(rig.host.notifications[0].body, body);
    }
}

QTEST_MAIN(CopyProgressTest)
#include "tst_copyprogress.moc"
