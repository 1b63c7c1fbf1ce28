/*
 * Tests the report that Trap builds and shows when a step of a click handler throws. A data-driven
 * test pins the exact text made from a description, a handler name and a line number. Other tests
 * run steps through a Trap over a TestHost, then check the warning box the host recorded and the
 * single line logged to the carvelo.ui category. A message handler installed in initTestCase
 * gathers that logged line into g_uiLog for the rest of the run. The last test drives a whole
 * card-to-computer run through CopyRig with two failing host calls, and checks that both are
 * reported in step order before "Done.".
 */
#include "CopyRig.h"

#include <QtTest>

#include <stdexcept>

using namespace carvelo;
using namespace carvelo::copytest;

namespace {

// Filled only by captureUiLog, and the handler stays installed for every test, so a test that
// reads it has to clear it first.
QStringList g_uiLog;

// Keeps only info messages of the carvelo.ui category. Every other message is dropped here and not
// forwarded to any earlier handler.
void captureUiLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtInfoMsg && QLatin1String(context.category) == QLatin1String("carvelo.ui"))
        g_uiLog.append(message);
}

// The closing sentence of every report. The address comes from the CARVELO_SUPPORT_EMAIL macro,
// and the tests check that nothing follows it.
const QString kSupport = QStringLiteral("Please email screenshot of this message to ") +
                         QStringLiteral(CARVELO_SUPPORT_EMAIL);

} // namespace

class ErrorReportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void composeReport_description_exactText_data();
    void composeReport_description_exactText();
    void failingStep_warningBoxAndOneLoggedLine();
    void failures_reportedAndHandlerGoesOn();
    void click_twoFailuresOneWithoutDescription_twoReportsInStepOrder();
};

void ErrorReportTest::initTestCase() {
    // Enables info output for carvelo.ui so that the report line reaches captureUiLog, whatever
    // other filter rules are in effect.
    QLoggingCategory::setFilterRules(QStringLiteral("carvelo.ui.info=true"));
    // Installed once for the whole test object and never uninstalled.
    qInstallMessageHandler(captureUiLog);
}

// Each row shows the layout: the description, CR LF, "in", the fixed prefix joined by dots with
// Form1 and the handler, "at line" N, two lone CRs, then the support sentence. An empty
// description leaves CR LF as the very first characters.
void ErrorReportTest::composeReport_description_exactText_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("description") << "Path not found"
                                 << "PushButton2_Click" << 104
                                 << "Path not found\r\nin Pellago11/7/2013.Form1.PushButton2_Click "
                                    "at line 104\r\r" +
                                        kSupport;
    QTest::newRow("empty description starts with the line break")
        << ""
        << "PushButton1_Click" << 196
        << "\r\nin Pellago11/7/2013.Form1.PushButton1_Click at line 196\r\r" + kSupport;
    QTest::newRow("line 100 of Clear List")
        << "Invalid row"
        << "PushButton6_Click" << 100
        << "Invalid row\r\nin Pellago11/7/2013.Form1.PushButton6_Click at line 100\r\r" + kSupport;
}

void ErrorReportTest::composeReport_description_exactText() {
    QFETCH(QString, description);
    QFETCH(QString, handler);
    QFETCH(int, line);
    QFETCH(QString, expected);
    // composeReport is static and needs no host, so the text can be checked without anything being
    // shown.
    const QString text = Trap::composeReport(description, handler, line);
    QCOMPARE(text, expected);
    // Exactly one CR LF pair, then two lone CRs, and nothing after the address.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
    // Traced for "Path not found": the text holds one "\r\n" and one "\r\r", giving three CRs and
    // one LF. A description that itself held CR or LF would change these counts, and no row has
    // one.
    QCOMPARE(text.count(QLatin1Char('\r')), 3);
    QCOMPARE(text.count(QLatin1Char('\n')), 1);
    QVERIFY(text.endsWith(QStringLiteral(CARVELO_SUPPORT_EMAIL)));
}

void ErrorReportTest::failingStep_warningBoxAndOneLoggedLine() {
    TestHost host;
    g_uiLog.clear();
    // The handler name given here is the one each report names after Form1.
    Trap trap(host, QStringLiteral("PushButton6_Click"));
    trap.step(100, [] { throw HostError(QStringLiteral("Disk full")); });
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages[0].title, QStringLiteral("Application Error"));
    QCOMPARE(host.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(host.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(host.messages[0].text,
             "Disk full\r\nin Pellago11/7/2013.Form1.PushButton6_Click at line 100\r\r" + kSupport);
    // The logged copy puts the title and a colon in front, and writes the CR LF and each lone CR
    // as a literal backslash-n. So "\r\n…\r\r" becomes "\n…\n\n", and the whole report fits on one
    // log line.
    QCOMPARE(
        g_uiLog,
        QStringList{"Application Error: Disk full\\nin Pellago11/7/2013.Form1.PushButton6_Click "
                    "at line 100\\n\\n" +
                    kSupport});
}

void ErrorReportTest::failures_reportedAndHandlerGoesOn() {
    TestHost host;
    Trap trap(host, QStringLiteral("PushButton3_Click"));
    QStringList ran;
    // A standard exception is caught like HostError, and its message becomes the report's
    // description.
    trap.step(100, [] { throw std::out_of_range("Invalid row"); });
    // Runs after the failed step, which shows that a failure does not stop the rest of the
    // handler.
    trap.step(102, [&] { ran << "102"; });
    // A test that fails counts as held; one that answers keeps its answer.
    QVERIFY(trap.test(104, []() -> bool { throw HostError(QStringLiteral("Path not found")); }));
    // When the callable returns normally, test passes its answer through, so false stays false and
    // no report is made.
    QVERIFY(!trap.test(106, [] { return false; }));
    QCOMPARE(ran, QStringList{"102"});
    QCOMPARE(trap.reportCount(), 2);
    QCOMPARE(host.messages[0].text.section("\r\n", 0, 0), QStringLiteral("Invalid row"));
    QVERIFY(host.messages[1].text.contains("PushButton3_Click at line 104\r\r"));
}

void ErrorReportTest::click_twoFailuresOneWithoutDescription_twoReportsInStepOrder() {
    CopyRig rig;
    rig.host.fakeCopies = true;
    // makeFolder fails with a description, and copyFolders fails with an empty one, which gives a
    // report with no description. Every other call succeeds.
    rig.host.failWhen = [](const CopyTestHost::Call& call) -> std::optional<QString> {
        if (call.op == "makeFolder")
            return QStringLiteral("Path not found");
        if (call.op == "copyFolders")
            return QString();
        return std::nullopt;
    };
    rig.cardToComputer();
    rig.startCopying();
    QCOMPARE(rig.host.shown(),
             (QStringList{report(122, "Path not found"), report(136, ""), "Done."}));
    QCOMPARE(rig.host.messages[1].text,
             "\r\nin Pellago11/7/2013.Form1.PushButton1_Click at line 136\r\r" + kSupport);
    QCOMPARE(rig.host.messages[0].text,
             "Path not found\r\nin Pellago11/7/2013.Form1.PushButton1_Click at line 122\r\r" +
                 kSupport);
}

QTEST_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
