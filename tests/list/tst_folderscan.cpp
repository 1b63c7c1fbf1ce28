/*
 * Tests the folder walk that grows a list of lettered folder paths (AddFolder::AddSubfolders), the
 * file listing of one folder (FolderFiles::ListFolderFiles and HasBadFileName), and the host's own
 * listings. They run against real folders made under a TestHost drive D. Each test builds a tree
 * with makeFolder, makeFile or links, runs one call and compares the resulting strings, so both
 * the order and the names left out are part of every check. The getdents64 definition below counts
 * the program's folder reads, so one test can make a read fail partway through a listing.
 */
#include "ListFixture.h"
#include "list/AddFolder.h"
#include "list/FolderFiles.h"

#include <QtTest>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace carvelo;
using namespace carvelo::listtest;

namespace {
// Folder reads of this program, counted while failAtRead is set; read number failAtRead fails
// as a card pulled in the middle of a listing does.
int failAtRead = 0;
// Reset to 0 before each armed listing, so failAtRead counts from that listing's first read.
int reads = 0;
} // namespace

// Every folder read of the program comes here first.
extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept {
    // With failAtRead at 0, the short-circuit skips the increment and every read passes. With
    // failAtRead 2, the first call makes reads 1 and passes, and the second makes it 2 and fails
    // with EIO. Later calls pass again because reads has moved past 2.
    if (failAtRead > 0 && ++reads == failAtRead) {
        errno = EIO;
        return -1;
    }
    // Hands the read straight to the kernel through syscall, so the count never re-enters this
    // function.
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

// Each _data slot feeds table rows through QFETCH to the slot of the same name without the suffix.
class FolderScanTest : public QObject {
    Q_OBJECT
private slots:
    void addSubfolders_tree_levelByLevel_data();
    void addSubfolders_tree_levelByLevel();
    void addSubfolders_linkCycle_endsWithoutEnteringAgain_data();
    void addSubfolders_linkCycle_endsWithoutEnteringAgain();
    void addSubfolders_linkToOtherFolder_followed();
    void addSubfolders_unreadableAttributes_notAFolder();
    void addSubfolders_questionMarkName_notEntered();
    void addSubfolders_hiddenOrUnholdableName_notEntered();
    void addSubfolders_deepTree_everyLevel();

    void listFolderFiles_folder_filesOnlyHiddenIncluded_data();
    void listFolderFiles_folder_filesOnlyHiddenIncluded();
    void hasBadFileName_path_trueOnlyWhenUnreadable_data();
    void hasBadFileName_path_trueOnlyWhenUnreadable();
    void listings_mixedNames_oneOrder();
    void listings_readFailsMidway_failNotShortened();
};

// Every row uses one tree, D:\R with folders a/a1/x, a/a2 and b/b1. Given entries are kept first,
// then each level follows in the order of the folders it came from.
void FolderScanTest::addSubfolders_tree_levelByLevel_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("expected");
    // Breadth first: level one a and b, level two a1 and a2 (from a) then b1 (from b), level three
    // x.
    const QStringList deep = {"D:\\R\\",          "D:\\R\\a\\",     "D:\\R\\b\\",
                              "D:\\R\\a\\a1\\",   "D:\\R\\a\\a2\\", "D:\\R\\b\\b1\\",
                              "D:\\R\\a\\a1\\x\\"};
    QTest::newRow("one folder, every level") << QStringList{"D:\\R\\"} << true << deep;
    QTest::newRow("one folder, first level only")
        << QStringList{"D:\\R\\"} << false << QStringList{"D:\\R\\", "D:\\R\\a\\", "D:\\R\\b\\"};
    // Given b before a, b1 comes before a1 and a2 at the next level, so the parents' order rules,
    // not name order.
    QTest::newRow("two folders, parents' order per level")
        << QStringList{"D:\\R\\b\\", "D:\\R\\a\\"} << true
        << QStringList{"D:\\R\\b\\",     "D:\\R\\a\\",     "D:\\R\\b\\b1\\",
                       "D:\\R\\a\\a1\\", "D:\\R\\a\\a2\\", "D:\\R\\a\\a1\\x\\"};
    // The given text is kept as written and a child's name is appended straight to it, so the
    // doubled separator carries into the child's path.
    QTest::newRow("drive root with doubled separator")
        << QStringList{"D:\\\\"} << false << QStringList{"D:\\\\", "D:\\\\R\\"};
    // A folder that does not exist stays in the list and adds nothing, without an exception.
    QTest::newRow("missing folder adds nothing")
        << QStringList{"D:\\nothing\\"} << true << QStringList{"D:\\nothing\\"};
}

void FolderScanTest::addSubfolders_tree_levelByLevel() {
    QFETCH(QStringList, given);
    QFETCH(bool, recurse);
    QFETCH(QStringList, expected);
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/a/a1/x");
    makeFolder(d, "R/a/a2");
    makeFolder(d, "R/b/b1");
    // Files at R and R/a must never show up among the folders.
    makeFile(d, "R/file.txt");
    makeFile(d, "R/a/file.txt");
    QStringList folders = given;
    // The list is extended in place; the same host serves as both arguments.
    AddFolder::AddSubfolders(host, host, folders, recurse);
    QCOMPARE(folders, expected);
}

// Each row makes one link that points back to R, to a folder on the path, or to its own parent
// through '.'. The walk must end without listing the link.
void FolderScanTest::addSubfolders_linkCycle_endsWithoutEnteringAgain_data() {
    QTest::addColumn<QString>("linkAt");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("link to the scanned folder") << "R/a/back"
                                                << "R" << QStringList{"D:\\R\\", "D:\\R\\a\\"};
    QTest::newRow("link to a folder between")
        << "R/a/deep/up"
        << "R/a" << QStringList{"D:\\R\\", "D:\\R\\a\\", "D:\\R\\a\\deep\\"};
    QTest::newRow("link to its own folder") << "R/a/self"
                                            << "R/a/." << QStringList{"D:\\R\\", "D:\\R\\a\\"};
}

void FolderScanTest::addSubfolders_linkCycle_endsWithoutEnteringAgain() {
    QFETCH(QString, linkAt);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/a");
    // Only the middle row's link sits inside R/a/deep, which must exist before a link can be made
    // there.
    if (linkAt.contains("deep"))
        makeFolder(d, "R/a/deep");
    QVERIFY(QFile::link(d + "/" + target, d + "/" + linkAt));
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    QCOMPARE(folders, expected);
}

void FolderScanTest::addSubfolders_linkToOtherFolder_followed() {
    // A link that leads elsewhere, not back up, is a folder like any other, and a cycle met
    // behind it is still caught.
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/a");
    makeFolder(d, "Other/inner");
    // toOther leads sideways into Other and is entered. The loop inside it points at Other,
    // already on the path through toOther, so it is not listed.
    QVERIFY(QFile::link(d + "/Other", d + "/R/a/toOther"));
    QVERIFY(QFile::link(d + "/Other", d + "/Other/inner/loop"));
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    QCOMPARE(folders, (QStringList{"D:\\R\\", "D:\\R\\a\\", "D:\\R\\a\\toOther\\",
                                   "D:\\R\\a\\toOther\\inner\\"}));
}

void FolderScanTest::addSubfolders_unreadableAttributes_notAFolder() {
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/failing/below");
    makeFolder(d, "R/good");
    QVERIFY(QFile::link(d + "/R/missing", d + "/R/dangling"));
    // The host fails the attribute query for this native path, so R/failing counts as no folder
    // and its child below is never reached. The dangling link adds nothing either.
    host.failingAttributes.insert(d + "/R/failing");
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    QCOMPARE(folders, (QStringList{"D:\\R\\", "D:\\R\\good\\"}));
}

// A '?' in a folder name keeps that folder and everything below it out of the list.
void FolderScanTest::addSubfolders_questionMarkName_notEntered() {
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/wh?t/below");
    makeFolder(d, "R/fine");
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    QCOMPARE(folders, (QStringList{"D:\\R\\", "D:\\R\\fine\\"}));
}

void FolderScanTest::addSubfolders_hiddenOrUnholdableName_notEntered() {
    // Hidden folders are not listed with folders, like hidden files; a name that cannot be
    // turned into text and back cannot be examined, so it is no folder either, and neither is
    // one holding a backslash, whose lettered path names R\a\b instead.
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFolder(d, "R/.cache/below");
    makeFolder(d, "R/shown");
    makeFolder(d, "R/a/b");
    // On disk this is one folder literally named a\b beside a. Its lettered path would be
    // D:\R\a\b\, which already names the real R/a/b, so only that one appears.
    makeFile(d, "R/a\\b/planted.txt");
    // Built as raw bytes and made with mkdir, so the name reaches the disk without being decoded.
    const QByteArray undecodable = QFile::encodeName(d) + "/R/bad\xff\xfe"
                                                          "name";
    QVERIFY(::mkdir(undecodable.constData(), 0755) == 0);
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    // Level one gives a and shown in name order, then level two gives a's child b.
    QCOMPARE(folders, (QStringList{"D:\\R\\", "D:\\R\\a\\", "D:\\R\\shown\\", "D:\\R\\a\\b\\"}));
}

void FolderScanTest::addSubfolders_deepTree_everyLevel() {
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    // 300 nested folders named d, each listed once and deepest last, so nothing is cut off at any
    // depth.
    const int depth = 300;
    QString relative = QStringLiteral("R");
    QStringList expected{"D:\\R\\"};
    QString lettered = QStringLiteral("D:\\R\\");
    for (int level = 0; level < depth; ++level) {
        relative += QStringLiteral("/d");
        lettered += QStringLiteral("d\\");
        expected.append(lettered);
    }
    makeFolder(d, relative);
    QStringList folders{"D:\\R\\"};
    AddFolder::AddSubfolders(host, host, folders, true);
    QCOMPARE(folders.size(), depth + 1);
    QCOMPARE(folders, expected);
}

void FolderScanTest::listFolderFiles_folder_filesOnlyHiddenIncluded_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = {".hidden", "a.txt", "B.jpg", "readonly.txt", "~tilde"};
    QTest::newRow("without backslash") << "D:\\F"
                                       << "*.*" << all;
    QTest::newRow("with backslash") << "D:\\F\\"
                                    << "*.*" << all;
    // A pattern other than *.* yields nothing here, though F holds two .txt files.
    QTest::newRow("any other last part is a name") << "D:\\F"
                                                   << "*.txt" << QStringList{};
    // F\sub holds only the folder inner, so its file list is empty.
    QTest::newRow("no files is the empty array") << "D:\\F\\sub"
                                                 << "*.*" << QStringList{};
    // A missing folder also gives the empty list rather than an exception.
    QTest::newRow("missing folder") << "D:\\none"
                                    << "*.*" << QStringList{};
}

void FolderScanTest::listFolderFiles_folder_filesOnlyHiddenIncluded() {
    QFETCH(QString, folder);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    for (const char* name : {"a.txt", "B.jpg", ".hidden", "~tilde", "readonly.txt"})
        makeFile(d, QStringLiteral("F/") + QLatin1String(name));
    // Made read-only, yet it is still expected in the listing.
    QFile::setPermissions(d + "/F/readonly.txt", QFile::ReadOwner);
    makeFolder(d, "F/sub/inner");
    makeFolder(d, "F/.hiddenFolder");
    // Names a lettered path cannot lead back to: never listed.
    makeFile(d, "F/sub\\a.txt");
    makeFile(d, QStringLiteral("F/stand-in\uFFFD.txt"));
    QCOMPARE(FolderFiles::ListFolderFiles(host, folder, pattern), expected);
    // The scans read the same files with the subfolders, in one pass.
    if (pattern == QLatin1String("*.*")) {
        QStringList files;
        // listSubfolders fills its second argument with the folder's files while reading the
        // subfolders. That list must match the file listing exactly.
        host.listSubfolders(folder, &files);
        QCOMPARE(files, expected);
    }
}

// A path is bad when its attributes cannot be read: a missing file, a failing query, a drive
// letter never added, or a network path. A file or folder that reads fine is not bad.
void FolderScanTest::hasBadFileName_path_trueOnlyWhenUnreadable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bad");
    QTest::newRow("file") << "D:\\ok.txt" << false;
    QTest::newRow("folder") << "D:\\dir" << false;
    QTest::newRow("missing") << "D:\\gone.txt" << true;
    QTest::newRow("failing query") << "D:\\fails.txt" << true;
    QTest::newRow("drive without letter") << "Q:\\x.txt" << true;
    QTest::newRow("network path") << "\\\\server\\share\\x.txt" << true;
}

void FolderScanTest::hasBadFileName_path_trueOnlyWhenUnreadable() {
    QFETCH(QString, path);
    QFETCH(bool, bad);
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFile(d, "ok.txt");
    makeFile(d, "fails.txt");
    makeFolder(d, "dir");
    host.failingAttributes.insert(d + "/fails.txt");
    QCOMPARE(FolderFiles::HasBadFileName(host, path), bad);
}

// The folder listing, the scans' read of subfolders and files, and the file listing of one
// folder give the same names in the same order: letter case aside first (accents included), then
// exactly; "." and ".." lead the folder listing.
void FolderScanTest::listings_mixedNames_oneOrder() {
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    const QStringList folders{"_x", "a", "Äpfel", "B", "b", "ähnlich", "Zebra"};
    for (const QString& name : folders)
        makeFolder(d, "F/" + name);
    makeFolder(d, "F/.hiddenFolder");
    const QStringList files{".rc", "a.txt", "A.txt", "Ä.txt", "z.txt"};
    for (const QString& name : files)
        makeFile(d, "F/" + name);
    // Through a link: a folder once followed, a file when it leads nowhere.
    QCOMPARE(::symlink("b", QFile::encodeName(d + "/F/link").constData()), 0);
    QCOMPARE(::symlink("gone", QFile::encodeName(d + "/F/dangling").constData()), 0);

    QStringList scannedFiles;
    const QStringList scanned = host.listSubfolders("D:\\F\\", &scannedFiles);
    QStringList expectedFolders = folders;
    expectedFolders.append("link");
    // Folded comparison first, exact comparison as the tie-break. This gives _x, a, B, b, link,
    // Zebra, ähnlich, Äpfel; the accented names come last because their folded letters sort after
    // z.
    std::sort(expectedFolders.begin(), expectedFolders.end(),
              [](const QString& a, const QString& b) {
                  const int folded = a.compare(b, Qt::CaseInsensitive);
                  return folded != 0 ? folded < 0 : a < b;
              });
    QCOMPARE(scanned, expectedFolders);
    const QStringList listed = host.listDirectory("D:\\F\\*", Attr::Directory | Attr::Hidden);
    // Asked with Directory and Hidden, the listing also holds files and the hidden folder, so it
    // is filtered below.
    QCOMPARE(listed.mid(0, 2), (QStringList{".", ".."}));
    // The folders among them, as their attributes say; a name that cannot be examined is none.
    QStringList listedFolders;
    for (const QString& name : listed.mid(2)) {
        try {
            // Names starting with a dot are dropped, matching the scan, which leaves .hiddenFolder
            // out.
            if (!name.startsWith('.') && (host.fileAttributes("D:\\F\\" + name) & Attr::Directory))
                listedFolders.append(name);
        } catch (const HostError&) {
        }
    }
    QCOMPARE(listedFolders, scanned);
    QCOMPARE(scannedFiles, FolderFiles::ListFolderFiles(host, "D:\\F", "*.*"));
    // A.txt precedes a.txt on the exact tie-break, and Ä.txt follows z.txt. link is absent because
    // it counts as a folder.
    QCOMPARE(scannedFiles,
             (QStringList{".rc", "A.txt", "a.txt", "dangling", "z.txt", "\u00c4.txt"}));
}

// Each of the three listings must throw HostError when its second read fails, instead of returning
// the names read so far.
void FolderScanTest::listings_readFailsMidway_failNotShortened() {
    TestHost host;
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    // Long names, so the folder takes several reads.
    for (int i = 0; i < 600; ++i)
        makeFile(d, "F/" + QString(200, QLatin1Char('n')) + QString::number(i));
    makeFolder(d, "F/sub");
    const std::function<void()> listings[] = {
        [&] { host.listDirectory("D:\\F\\*.*", 0); },
        [&] { host.listSubfolders("D:\\F\\"); },
        [&] { FolderFiles::ListFolderFiles(host, "D:\\F", "*.*"); },
    };
    for (const auto& listing : listings) {
        // Restarting the count per listing makes read 2 of this listing fail, not read 2 of the
        // whole test.
        reads = 0;
        failAtRead = 2;
        QVERIFY_THROWS_EXCEPTION(HostError, listing());
        // Disarmed before the next listing and before the full reads below.
        failAtRead = 0;
    }
    // With reads passing again, the full listing gives exactly the 600 files: with attributes 0
    // neither sub nor the dot entries count. listSubfolders finds only sub.
    QCOMPARE(host.listDirectory("D:\\F\\*.*", 0).size(), 600);
    QCOMPARE(host.listSubfolders("D:\\F\\"), QStringList{"sub"});
}

QTEST_MAIN(FolderScanTest)
#include "tst_folderscan.moc"
