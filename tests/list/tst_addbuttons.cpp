/*
 * Drives the main window's two add buttons through a TestHost whose file and folder dialogs return
 * queued answers, then reads the list back as "text|marker" rows. PushButton5 adds picked files in
 * files mode, or one picked folder in folders mode. PushButton4 scans a picked folder, for its
 * files level by level or for its folders breadth first. Each test picks the mode through
 * ListFixture, queues answers before clicking, then checks the rows, the host's recorded messages
 * and dialogs, and that the window's pointer is back at 0.
 */
#include "ListFixture.h"
#include "common/Trap.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::listtest;

namespace {

// Tail of the message for a file that cannot be added; the expected text puts the bad path and two
// carriage returns before it.
const QString kBadName =
    QStringLiteral("was not added because it has bad characters in the filename.");

// A tree on drive D: with files at three levels, a "~" file, a hidden file and an empty folder.
//   D:\Photos\b.jpg, .hidden.jpg, ~lock.tmp
//   D:\Photos\Alpha\a1.jpg          D:\Photos\Beta\ (no files)
//   D:\Photos\Beta\Deep\d.jpg       D:\Photos\Alpha\Zed\z.jpg
// Beside them, names holding a backslash that would read as those files and folders; the scans
// leave them out:  D:\Photos\Alpha\a1.jpg (a file),  D:\Photos\Beta\Deep\ (a folder).
void makeTree(TestHost& host) {
    // Native folder standing for drive D:; every relative path below is joined to it with '/' as
    // the real separator.
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    // Here the backslash is part of the file's name, so this is a file called Alpha\a1.jpg
    // directly in Photos, beside the real Alpha folder.
    makeFile(d, "Photos/Alpha\\a1.jpg");
    // Likewise a folder named Beta\Deep inside Photos; its planted.jpg must show up in no scan
    // result.
    makeFile(d, "Photos/Beta\\Deep/planted.jpg");
    makeFile(d, "Photos/b.jpg");
    makeFile(d, "Photos/.hidden.jpg");
    // The leading tilde marks this as a file the files scan skips, while .hidden.jpg is kept.
    makeFile(d, "Photos/~lock.tmp");
    makeFile(d, "Photos/Alpha/a1.jpg");
    makeFile(d, "Photos/Alpha/Zed/z.jpg");
    makeFile(d, "Photos/Beta/Deep/d.jpg");
}

} // namespace

class AddButtonsTest : public QObject {
    Q_OBJECT
private slots:
    void addFiles_picked_listedAsFiles_data();
    void addFiles_picked_listedAsFiles();
    void addFiles_badName_messageAndOthersListed_data();
    void addFiles_badName_messageAndOthersListed();
    void addFiles_cancel_nothingAddedNoHourglass();
    void addFiles_sameFileTwice_listedTwice();

    void addAllFiles_tree_levelByLevelSkipsTildeKeepsHidden();
    void addAllFiles_folderWithoutFiles_addsNothing();
    void addAllFolders_tree_pickedThenBreadthFirst();
    void addAllFolders_noSubfolders_onlyPicked();
    void addFolder_picked_listedWithBackslash_data();
    void addFolder_picked_listedWithBackslash();
    void driveRoot_eitherButton_oneBackslash_data();
    void driveRoot_eitherButton_oneBackslash();
    void addFolder_sameTwice_listedTwice();
    void folderButtons_cancel_nothingAdded_data();
    void folderButtons_cancel_nothingAdded();

    void scan_hourglassWhileRunning_defaultAfter();
    void scan_failure_reportedAtCallingStepsPointerRestored();
};

// Each answer is what the file dialog returns: a single path, or a folder followed by
// NUL-separated names as multiSelection builds them; expected is each name joined to the folder,
// in dialog order.
void AddButtonsTest::addFiles_picked_listedAsFiles_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one file, as the dialog gives it")
        << "D:\\Docs\\report.txt" << QStringList{"D:\\Docs\\report.txt"};
    QTest::newRow("several in a folder")
        << multiSelection("D:\\Docs", {"report.txt", "~draft.txt"})
        << QStringList{"D:\\Docs\\report.txt", "D:\\Docs\\~draft.txt"};
    // A drive root already ends in a backslash, and the joined paths still hold only one.
    QTest::newRow("several in a drive root") << multiSelection("D:\\", {"x.txt", "report.txt"})
                                             << QStringList{"D:\\x.txt", "D:\\report.txt"};
    // A name may carry its own subfolder part, which is joined to the folder like any other name.
    QTest::newRow("several folders, each its own")
        << multiSelection("D:\\", {"Docs\\report.txt", "x.txt"})
        << QStringList{"D:\\Docs\\report.txt", "D:\\x.txt"};
}

void AddButtonsTest::addFiles_picked_listedAsFiles() {
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    ListFixture f;
    const QString d = f.host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFile(d, "Docs/report.txt");
    makeFile(d, "Docs/~draft.txt");
    makeFile(d, "x.txt");
    makeFile(d, "report.txt");
    // One queued answer for the one dialog the click opens.
    f.host.fileDialogAnswers = {answer};

    f.c().PushButton5->click();

    // Files added through this button carry the marker "Is File"; pointer 0 afterwards shows it
    // was restored.
    QCOMPARE(f.rows(), marked(expected, "Is File"));
    QCOMPARE(f.host.fileDialogs.size(), 1);
    QCOMPARE(f.host.fileDialogs[0].title,
             QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    QCOMPARE(f.host.fileDialogs[0].filter, QStringLiteral("All Files (*)"));
    QVERIFY(f.host.messages.isEmpty());
    QCOMPARE(f.window.mousePointer(), 0);
}

void AddButtonsTest::addFiles_badName_messageAndOthersListed_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one picked, bad") << "D:\\Docs\\b.txt"
                                     << "D:\\Docs\\b.txt" << QStringList{};
    QTest::newRow("bad one among three")
        << multiSelection("D:\\Docs", {"a.txt", "b.txt", "c.txt"}) << "D:\\Docs\\b.txt"
        << QStringList{"D:\\Docs\\a.txt", "D:\\Docs\\c.txt"};
    // A picked name with no file behind it gets the same message as a failing one, and the other
    // names are still added.
    QTest::newRow("missing one among two")
        << multiSelection("D:\\Docs", {"gone.txt", "a.txt"}) << "D:\\Docs\\gone.txt"
        << QStringList{"D:\\Docs\\a.txt"};
    // The file named a\b.txt as the dialog gives it, beside the a\b.txt its name would read as.
    const QString backslash = QStringLiteral("D:\\Docs\\a\uFFFDb.txt");
    // The only picked file is bad, so the list stays empty while the message names it.
    QTest::newRow("backslash in a name") << backslash << backslash << QStringList{};
    QTest::newRow("backslash in one name among two")
        << multiSelection("D:\\Docs", {"c.txt", "a\uFFFDb.txt"}) << backslash
        << QStringList{"D:\\Docs\\c.txt"};
}

void AddButtonsTest::addFiles_badName_messageAndOthersListed() {
    QFETCH(QString, answer);
    QFETCH(QString, bad);
    QFETCH(QStringList, expected);
    ListFixture f;
    const QString d = f.host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    // Creates both a file whose name holds a backslash and a real b.txt inside a subfolder a, so
    // reading the backslash as a separator would find a file.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "a\\b.txt", "a/b.txt"})
        makeFile(d, QStringLiteral("Docs/") + QLatin1String(name));
    // Only b.txt fails its attribute query on the host, so it counts as bad although it exists.
    f.host.failingAttributes.insert(d + "/Docs/b.txt");
    f.host.fileDialogAnswers = {answer};

    f.c().PushButton5->click();

    QCOMPARE(f.rows(), marked(expected, "Is File"));
    // Exactly one message, also in rows where the bad name sits among good ones.
    QCOMPARE(f.host.messages.size(), 1);
    // Text is the bad path, two carriage returns, then kBadName; no icon, an OK button only and
    // the dialogs' default title.
    QCOMPARE(f.host.messages[0].text, bad + "\r\r" + kBadName);
    QCOMPARE(f.host.messages[0].icon, QMessageBox::NoIcon);
    QCOMPARE(f.host.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(f.host.messages[0].title, Dialogs::defaultTitle());
}

void AddButtonsTest::addFiles_cancel_nothingAddedNoHourglass() {
    ListFixture f;
    int pointerSeen = -1;
    // Records the pointer whenever a message is shown; pointerSeen staying -1 proves none was.
    f.host.onMessage = [&](const TestHost::Message&) { pointerSeen = f.window.mousePointer(); };
    f.c().PushButton5->click();
    QCOMPARE(f.list().count(), 0);
    QVERIFY(f.host.messages.isEmpty());
    QCOMPARE(f.host.fileDialogs.size(), 1);
    QCOMPARE(f.window.mousePointer(), 0);
    QCOMPARE(pointerSeen, -1);
}

void AddButtonsTest::addFiles_sameFileTwice_listedTwice() {
    ListFixture f;
    const QString d = f.host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFile(d, "a.txt");
    // Two answers for two clicks; the list keeps the duplicate as a second row.
    f.host.fileDialogAnswers = {"D:\\a.txt", "D:\\a.txt"};
    f.c().PushButton5->click();
    f.c().PushButton5->click();
    QCOMPARE(f.rows(), marked({"D:\\a.txt", "D:\\a.txt"}, "Is File"));
}

void AddButtonsTest::addAllFiles_tree_levelByLevelSkipsTildeKeepsHidden() {
    ListFixture f;
    makeTree(f.host);
    f.host.folderAnswers = {"D:\\Photos"};

    // In files mode PushButton4 opens the folder browser and lists every file below the picked
    // folder.
    f.c().PushButton4->click();

    QCOMPARE(f.host.folderBrowserTitles, QStringList{"Please select folder:"});
    // Files of each level come before the next level: Photos' own, then Alpha's, then those in
    // Alpha\Zed and Beta\Deep. ~lock.tmp is skipped, .hidden.jpg is kept, and neither
    // backslash-named entry appears.
    QCOMPARE(f.rows(),
             marked({"D:\\Photos\\.hidden.jpg", "D:\\Photos\\b.jpg", "D:\\Photos\\Alpha\\a1.jpg",
                     "D:\\Photos\\Alpha\\Zed\\z.jpg", "D:\\Photos\\Beta\\Deep\\d.jpg"},
                    "Is File"));
    QVERIFY(f.host.messages.isEmpty());
}

void AddButtonsTest::addAllFiles_folderWithoutFiles_addsNothing() {
    ListFixture f;
    const QString d = f.host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    // Only nested folders and no file at any depth, so the scan adds nothing and shows no message.
    makeFolder(d, "Empty/Inner/Innermost");
    f.host.folderAnswers = {"D:\\Empty"};
    f.c().PushButton4->click();
    QCOMPARE(f.list().count(), 0);
    QVERIFY(f.host.messages.isEmpty());
}

void AddButtonsTest::addAllFolders_tree_pickedThenBreadthFirst() {
    // true picks folders mode, where the buttons add folders.
    ListFixture f(true);
    makeTree(f.host);
    f.host.folderAnswers = {"D:\\Photos"};

    f.c().PushButton4->click();

    // The picked folder first, then each level of subfolders: Alpha and Beta, then Zed and Deep.
    // Beta is listed though it holds no files directly, and every folder row ends in a backslash.
    QCOMPARE(f.rows(), marked({"D:\\Photos\\", "D:\\Photos\\Alpha\\", "D:\\Photos\\Beta\\",
                               "D:\\Photos\\Alpha\\Zed\\", "D:\\Photos\\Beta\\Deep\\"},
                              "Is Folder"));
}

void AddButtonsTest::addAllFolders_noSubfolders_onlyPicked() {
    ListFixture f(true);
    const QString d = f.host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFile(d, "Flat/a.txt");
    f.host.folderAnswers = {"D:\\Flat"};
    f.c().PushButton4->click();
    // A folder with files but no subfolders yields just itself.
    QCOMPARE(f.rows(), marked({"D:\\Flat\\"}, "Is Folder"));
}

void AddButtonsTest::addFolder_picked_listedWithBackslash_data() {
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "D:\\Photos"
                            << "D:\\Photos\\";
    // The trailing backslash is appended to network paths too, share roots included.
    QTest::newRow("network folder") << "\\\\server\\share\\dir"
                                    << "\\\\server\\share\\dir\\";
    QTest::newRow("network share root") << "\\\\server\\share"
                                        << "\\\\server\\share\\";
}

void AddButtonsTest::addFolder_picked_listedWithBackslash() {
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    ListFixture f(true);
    makeTree(f.host);
    f.host.folderAnswers = {picked};
    // In folders mode PushButton5 opens the folder browser rather than the file dialog.
    f.c().PushButton5->click();
    // Only the folder itself: its content is copied with it.
    QCOMPARE(f.rows(), marked({expected}, "Is Folder"));
    QVERIFY(f.host.messages.isEmpty());
    QCOMPARE(f.window.mousePointer(), 0);
}

void AddButtonsTest::driveRoot_eitherButton_oneBackslash_data() {
    QTest::addColumn<bool>("foldersMode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Add Folder(s)") << true << "PushButton5" << marked({"E:\\"}, "Is Folder");
    QTest::newRow("Add All Folder(s) In Folder")
        << true << "PushButton4" << marked({"E:\\", "E:\\DCIM\\"}, "Is Folder");
    QTest::newRow("Add All File(s) In Folder")
        << false << "PushButton4" << marked({"E:\\top.jpg", "E:\\DCIM\\p.jpg"}, "Is File");
}

void AddButtonsTest::driveRoot_eitherButton_oneBackslash() {
    QFETCH(bool, foldersMode);
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    ListFixture f(foldersMode);
    const QString e = f.host.addDrive(QLatin1Char('E'), DriveType::Removable);
    makeFile(e, "top.jpg");
    makeFile(e, "DCIM/p.jpg");
    f.host.folderAnswers = {"E:\\"};
    // Looks the button up by its object name from the data row.
    f.window.findChild<QPushButton*>(button)->click();
    QCOMPARE(f.rows(), expected);
    QVERIFY(f.host.messages.isEmpty());
}

void AddButtonsTest::addFolder_sameTwice_listedTwice() {
    ListFixture f(true);
    makeTree(f.host);
    f.host.folderAnswers = {"D:\\Photos", "D:\\Photos"};
    f.c().PushButton5->click();
    f.c().PushButton5->click();
    QCOMPARE(f.rows(), marked({"D:\\Photos\\", "D:\\Photos\\"}, "Is Folder"));
}

void AddButtonsTest::folderButtons_cancel_nothingAdded_data() {
    QTest::addColumn<bool>("foldersMode");
    QTest::addColumn<QString>("button");
    QTest::newRow("Add Folder(s)") << true << "PushButton5";
    QTest::newRow("Add All Folder(s) In Folder") << true << "PushButton4";
    QTest::newRow("Add All File(s) In Folder") << false << "PushButton4";
}

// A cancelled browser starts no scan: no rows, no message, pointer 0 and the host's yield hook
// never called.
void AddButtonsTest::folderButtons_cancel_nothingAdded() {
    QFETCH(bool, foldersMode);
    QFETCH(QString, button);
    ListFixture f(foldersMode);
    f.window.findChild<QPushButton*>(button)->click();
    QCOMPARE(f.host.folderBrowserTitles, QStringList{"Please select folder:"});
    QCOMPARE(f.list().count(), 0);
    QVERIFY(f.host.messages.isEmpty());
    QCOMPARE(f.window.mousePointer(), 0);
    QCOMPARE(f.host.yieldCalls, 0);
}

void AddButtonsTest::scan_hourglassWhileRunning_defaultAfter() {
    ListFixture f;
    makeTree(f.host);
    f.host.folderAnswers = {"D:\\Photos"};
    QList<int> pointers;
    // Each yield during the scan records the window's pointer value.
    f.host.onYield = [&] { pointers.append(f.window.mousePointer()); };
    f.c().PushButton4->click();
    QVERIFY(!pointers.isEmpty());
    // Every recorded value is the same, 11; once the click returns the pointer is back at 0.
    QCOMPARE(pointers.count(11), pointers.size());
    QCOMPARE(f.window.mousePointer(), 0);
}

void AddButtonsTest::scan_failure_reportedAtCallingStepsPointerRestored() {
    // A network folder cannot be listed here: the scan and the listing fail, each is reported
    // with the button's step that called it, and the hourglass is still taken back.
    ListFixture f;
    // A network path this host cannot list.
    f.host.folderAnswers = {"\\\\server\\share"};
    f.c().PushButton4->click();
    // Two reports, one per failing call; they differ only in the step number passed to
    // Trap::composeReport.
    QCOMPARE(f.host.messages.size(), 2);
    QCOMPARE(f.host.messages[0].text,
             Trap::composeReport("Path not found", "PushButton4_Click", 110));
    QCOMPARE(f.host.messages[0].title, QStringLiteral("Application Error"));
    QCOMPARE(f.host.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(f.host.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(f.host.messages[1].text,
             Trap::composeReport("Path not found", "PushButton4_Click", 116));
    // Nothing is added, and the pointer is restored despite both failures.
    QCOMPARE(f.list().count(), 0);
    QCOMPARE(f.window.mousePointer(), 0);
}

QTEST_MAIN(AddButtonsTest)
#include "tst_addbuttons.moc"
