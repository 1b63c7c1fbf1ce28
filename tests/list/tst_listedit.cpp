/*
 * Drives the list window through ListFixture: it clicks the window's buttons, double-clicks in the
 * tree view and presses Delete there. It then checks the list's rows and what the test host
 * recorded, such as messages, shell requests and folder-browser titles. The scan tests hook
 * host.onYield, which runs repeatedly while a scan works, to clear the list, remove a row or start
 * a second scan partway through. Rows compare as text, a bar, then a marker, which is empty for
 * plainly appended entries.
 */
#include "ListFixture.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace carvelo;
using namespace carvelo::listtest;

namespace {

// Compared word for word against the recorded message text.
const QString kSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// The point at the middle of a row's first column, or below the last row.
QPoint rowPoint(QTreeView* view, int row) {
    // 3 pixels above the viewport's bottom edge, which lies below the last row as long as the rows
    // do not fill the view.
    if (row < 0)
        return QPoint(10, view->viewport()->height() - 3);
    return view->visualRect(view->model()->index(row, 0)).center();
}

// A person's double-click: press, release, then the second press that is the double-click.
void doubleClick(QTreeView* view, QPoint at) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class ListEditTest : public QObject {
    Q_OBJECT
private slots:
    void clearList_withRows_empties();
    void clearList_emptyList_nothingHappens();
    void doubleClick_selection_removesSelectedRow_data();
    void doubleClick_selection_removesSelectedRow();
    void deleteKey_selection_removesSelectedRow_data();
    void deleteKey_selection_removesSelectedRow();

    void samples_clickedTwice_everyFileAppendedTwiceUnmarked();
    void samples_answer_opensFolderOnlyOnYes_data();
    void samples_answer_opensFolderOnlyOnYes();
    void samples_noFolder_nothingAddedQuestionAsked();

    void scan_clearListInTheMiddle_scanGoesOnAppending();
    void scan_doubleClickInTheMiddle_removesRowScanGoesOn();
    void scan_secondClickInTheMiddle_bothScansAppend();
};

void ListEditTest::clearList_withRows_empties() {
    ListFixture f;
    // One marked and one plain row with the same path; both must go.
    f.list().appendMarked("C:\\a.txt", TransferListModel::Marker::IsFile);
    f.list().append("C:\\a.txt");
    f.c().PushButton6->click();
    QCOMPARE(f.list().count(), 0);
    QVERIFY(f.host.messages.isEmpty());
}

void ListEditTest::clearList_emptyList_nothingHappens() {
    ListFixture f;
    // Clearing an empty list must not even reset the model, so no modelReset signal fires.
    QSignalSpy resets(&f.list(), &QAbstractItemModel::modelReset);
    f.c().PushButton6->click();
    QCOMPARE(f.list().count(), 0);
    QCOMPARE(resets.count(), 0);
    QVERIFY(f.host.messages.isEmpty());
}

// The clicked row is removed. A double-click on empty area removes the selected row, or nothing
// when no row is selected. Row 2 clicked while row 0 is selected removes c.
void ListEditTest::doubleClick_selection_removesSelectedRow_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no selection, empty area") << -1 << -1 << QStringList{"a", "b", "c"};
    QTest::newRow("on a row") << -1 << 1 << QStringList{"a", "c"};
    QTest::newRow("on another row than the selected one") << 0 << 2 << QStringList{"a", "b"};
    QTest::newRow("selected row, empty area") << 1 << -1 << QStringList{"a", "c"};
}

void ListEditTest::doubleClick_selection_removesSelectedRow() {
    QFETCH(int, selected);
    QFETCH(int, clicked);
    QFETCH(QStringList, expected);
    ListFixture f;
    for (const char* text : {"a", "b", "c"})
        f.list().append(QLatin1String(text));
    // The view must be shown and exposed so visualRect gives real positions for the mouse events.
    QVERIFY(f.window.showExposed());
    QTreeView* view = f.c().ListView1;
    // Starts with no selection, so only the row set next counts as selected.
    view->selectionModel()->clear();
    if (selected >= 0)
        view->setCurrentIndex(f.list().index(selected, 0));
    doubleClick(view, rowPoint(view, clicked));
    QStringList texts;
    for (int i = 0; i < f.list().count(); ++i)
        texts.append(f.list().text(i));
    QCOMPARE(texts, expected);
    QVERIFY(f.host.messages.isEmpty());
}

// Delete, plain or from the keypad, removes the current row; with Control held the list is left
// alone.
void ListEditTest::deleteKey_selection_removesSelectedRow_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no selection") << -1 << Qt::KeyboardModifiers() << QStringList{"a", "b", "c"};
    QTest::newRow("middle row") << 1 << Qt::KeyboardModifiers() << QStringList{"a", "c"};
    QTest::newRow("keypad Delete")
        << 2 << Qt::KeyboardModifiers(Qt::KeypadModifier) << QStringList{"a", "b"};
    QTest::newRow("with Control, not ours")
        << 0 << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringList{"a", "b", "c"};
}

void ListEditTest::deleteKey_selection_removesSelectedRow() {
    QFETCH(int, selected);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, expected);
    ListFixture f;
    for (const char* text : {"a", "b", "c"})
        f.list().append(QLatin1String(text));
    QVERIFY(f.window.showExposed());
    QTreeView* view = f.c().ListView1;
    view->setFocus(Qt::TabFocusReason);
    view->selectionModel()->clear();
    if (selected >= 0)
        view->setCurrentIndex(f.list().index(selected, 0));
    QTest::keyClick(view, Qt::Key_Delete, modifiers);
    QStringList texts;
    for (int i = 0; i < f.list().count(); ++i)
        texts.append(f.list().text(i));
    QCOMPARE(texts, expected);
    QVERIFY(f.host.messages.isEmpty());
}

// Each click lists the Samples folder's files, hidden and tilde names included but not the
// subfolder Inner. It appends them unmarked in name order and asks the question once.
void ListEditTest::samples_clickedTwice_everyFileAppendedTwiceUnmarked() {
    ListFixture f;
    const QString samples = f.host.nativeApplicationPath() + "/Samples";
    for (const char* name : {"Sunrise.png", "~temp.txt", ".hidden.txt", "Read Me.txt"})
        makeFile(samples, QLatin1String(name));
    makeFile(samples, "Inner/not listed.txt");

    f.c().PushButton3->click();
    f.c().PushButton3->click();

    // The order sets letter case aside: .hidden.txt, Read Me.txt, Sunrise.png, ~temp.txt.
    const QStringList once = {
        "C:\\Carvelo\\Samples\\.hidden.txt|", "C:\\Carvelo\\Samples\\Read Me.txt|",
        "C:\\Carvelo\\Samples\\Sunrise.png|", "C:\\Carvelo\\Samples\\~temp.txt|"};
    QCOMPARE(f.rows(), once + once);
    // Two clicks give two questions, each with no icon, Yes and No buttons and the default title.
    QCOMPARE(f.host.messages.size(), 2);
    QCOMPARE(f.host.messages[0].text, kSamplesQuestion);
    QCOMPARE(f.host.messages[0].icon, QMessageBox::NoIcon);
    QCOMPARE(f.host.messages[0].buttons,
             QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(f.host.messages[0].title, Dialogs::defaultTitle());
}

void ListEditTest::samples_answer_opensFolderOnlyOnYes_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Yes") << int(Msg::AnswerYes) << true;
    QTest::newRow("No") << int(Msg::AnswerNo) << false;
}

void ListEditTest::samples_answer_opensFolderOnlyOnYes() {
    QFETCH(int, answer);
    QFETCH(bool, opens);
    ListFixture f;
    makeFile(f.host.nativeApplicationPath() + "/Samples", "Sunrise.png");
    f.window.show();
    // The queued answer goes to the one question this click asks.
    f.host.messageAnswers = {answer};
    f.c().PushButton3->click();
    QCOMPARE(f.rows(), QStringList{"C:\\Carvelo\\Samples\\Sunrise.png|"});
    QCOMPARE(f.host.shellRequests.size(), opens ? 1 : 0);
    if (opens) {
        // Yes asks the shell to open the Samples folder, quoted and with its trailing backslash,
        // working in C:\.
        QCOMPARE(f.host.shellRequests[0].file, QStringLiteral("\"C:\\Carvelo\\Samples\\\""));
        QCOMPARE(f.host.shellRequests[0].workingFolder, QStringLiteral("C:\\"));
        QCOMPARE(f.host.shellRequests[0].showCommand, 5);
    }
    // Neither answer closes the window or ends the program.
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.host.endProgramCalls, 0);
}

void ListEditTest::samples_noFolder_nothingAddedQuestionAsked() {
    ListFixture f;
    // Without a Samples folder nothing is added, yet the question is still asked.
    f.c().PushButton3->click();
    QCOMPARE(f.list().count(), 0);
    QCOMPARE(f.host.messageTexts(), QStringList{kSamplesQuestion});
}

// The folder D:\Scan with three files in two levels.
static QStringList makeScanTree(TestHost& host, const QString& name = QStringLiteral("Scan")) {
    // Adds drive D only when it has no root yet, so two trees can share it in one test.
    const QString d = host.nativeRootOf(QLatin1Char('D')).isEmpty()
                          ? host.addDrive(QLatin1Char('D'), DriveType::Fixed)
                          : host.nativeRootOf(QLatin1Char('D'));
    makeFile(d, name + "/one.txt");
    makeFile(d, name + "/sub/two.txt");
    makeFile(d, name + "/sub/deeper/three.txt");
    const QString base = "D:\\" + name + "\\";
    // Expected rows: one.txt, then the sub level, then the deeper level, each marked Is File.
    return marked({base + "one.txt", base + "sub\\two.txt", base + "sub\\deeper\\three.txt"},
                  "Is File");
}

void ListEditTest::scan_clearListInTheMiddle_scanGoesOnAppending() {
    ListFixture f;
    const QStringList scanned = makeScanTree(f.host);
    f.list().append("C:\\before.txt");
    // The folder browser answers with D:\Scan.
    f.host.folderAnswers = {"D:\\Scan"};
    int yields = 0;
    // The third yield clears the list mid-scan. The rows end as exactly the scanned files, so
    // before.txt is gone while the scan's appends survive. More than three yields shows the scan
    // kept running.
    f.host.onYield = [&] {
        if (++yields == 3)
            f.c().PushButton6->click();
    };
    f.c().PushButton4->click();
    QVERIFY(yields > 3);
    QCOMPARE(f.rows(), scanned);
    QVERIFY(f.host.messages.isEmpty());
    // The mouse pointer is back to 0 once the scan ends.
    QCOMPARE(f.window.mousePointer(), 0);
}

void ListEditTest::scan_doubleClickInTheMiddle_removesRowScanGoesOn() {
    ListFixture f;
    const QStringList scanned = makeScanTree(f.host);
    f.list().append("C:\\first.txt");
    f.list().append("C:\\second.txt");
    QVERIFY(f.window.showExposed());
    QTreeView* view = f.c().ListView1;
    f.host.folderAnswers = {"D:\\Scan"};
    int yields = 0;
    // At the second yield, a double-click on row 0 removes first.txt; the scan then appends after
    // second.txt.
    f.host.onYield = [&] {
        if (++yields == 2)
            doubleClick(view, rowPoint(view, 0));
    };
    f.c().PushButton4->click();
    QCOMPARE(f.rows(), QStringList{"C:\\second.txt|"} + scanned);
}

void ListEditTest::scan_secondClickInTheMiddle_bothScansAppend() {
    ListFixture f;
    const QStringList first = makeScanTree(f.host, "First");
    const QStringList second = makeScanTree(f.host, "Second");
    f.host.folderAnswers = {"D:\\First", "D:\\Second"};
    bool clicked = false;
    QList<int> pointers;
    // On the first yield of the first scan, a second scan starts inside it, just once. pointers
    // records the pointer right after that inner scan returns.
    f.host.onYield = [&] {
        if (!clicked) {
            clicked = true;
            f.c().PushButton4->click();
            pointers.append(f.window.mousePointer());
        }
    };
    f.c().PushButton4->click();
    // The scan started second ends first; the first goes on after it.
    QCOMPARE(f.rows(), second + first);
    QCOMPARE(f.window.mousePointer(), 0);
    // The folder browser was shown once per scan, one title each.
    QCOMPARE(f.host.folderBrowserTitles.size(), 2);
}

QTEST_MAIN(ListEditTest)
#include "tst_listedit.moc"
