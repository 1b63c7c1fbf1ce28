/*
 * Tests the PushButton2 click, which opens a folder browser and writes the chosen folder into
 * Text1. CopyRig's host answers each browse from folderAnswers and records the title it was given.
 * The data rows pin how an answer is cut at the first NUL, how an empty result counts as a cancel
 * that keeps Text1, and how exactly one trailing backslash is ensured. The last test makes the
 * browser throw and checks that the line-100 report is shown while Text1 keeps its old value.
 */
#include "CopyRig.h"
#include "common/BrowseFolder.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::copytest;

class FolderPickerTest : public QObject {
    Q_OBJECT
private slots:
    void click_browserAnswer_text1_data();
    void click_browserAnswer_text1();
    void click_browserFails_reportedAtLine100AndText1Kept();
};

void FolderPickerTest::click_browserAnswer_text1_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cancel keeps Text1") << ""
                                        << "C:\\Old\\";
    // A drive root already ends in a backslash, so none is added.
    QTest::newRow("drive root keeps one separator") << "D:\\"
                                                    << "D:\\";
    QTest::newRow("folder gets one separator") << "D:\\Pictures\\2013"
                                               << "D:\\Pictures\\2013\\";
    QTest::newRow("network path gets one appended") << "\\\\server\\share\\dir"
                                                    << "\\\\server\\share\\dir\\";
    // Everything from the first NUL on is dropped, so "D:\Pics" NUL "rest" becomes "D:\Pics" plus
    // one backslash.
    QTest::newRow("path ends at a NUL") << QStringLiteral("D:\\Pics") + QChar(0) + "rest"
                                        << "D:\\Pics\\";
    // Cutting at the NUL leaves an empty string, which is handled exactly like the cancel row.
    QTest::newRow("only a NUL is a cancel") << QString(QChar(0)) << "C:\\Old\\";
}

void FolderPickerTest::click_browserAnswer_text1() {
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    CopyRig rig;
    rig.c().Text1->setText(QStringLiteral("C:\\Old\\"));
    // One queued answer for the single browse this click makes.
    rig.host.folderAnswers = {answer};
    rig.c().PushButton2->click();
    QCOMPARE(rig.c().Text1->text(), expected);
    QCOMPARE(rig.host.folderBrowserTitles, QStringList{"Please select folder:"});
    QVERIFY(rig.host.messages.isEmpty());
    // Choosing only names the folder: nothing is made or copied.
    QCOMPARE(rig.host.callTexts(), QStringList{"browseForFolder Please select folder:"});
}

void FolderPickerTest::click_browserFails_reportedAtLine100AndText1Kept() {
    CopyRig rig;
    rig.c().Text1->setText(QStringLiteral("C:\\Old\\"));
    // Every browseForFolder call throws with this description.
    rig.host.failAll(QStringLiteral("browseForFolder"), QStringLiteral("Permission denied"));
    rig.c().PushButton2->click();
    QCOMPARE(rig.c().Text1->text(), QStringLiteral("C:\\Old\\"));
    QCOMPARE(rig.host.messages.size(), 1);
    QCOMPARE(rig.host.messages[0].text,
             Trap::composeReport("Permission denied", "PushButton2_Click", 100));
    QVERIFY(rig.host.messages[0].text.contains("Form1.PushButton2_Click at line 100\r\r"));
}

QTEST_MAIN(FolderPickerTest)
#include "tst_folderpicker.moc"
