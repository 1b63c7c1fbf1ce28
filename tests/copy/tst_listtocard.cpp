/*
 * Tests the list-to-card run, which copies each transfer-list entry into the folder named in
 * Text3: a file under its own name, a folder as a folder of that name, and a drive root as its
 * contents. Each test fills CopyRig's fake drives with write, adds marked entries with fillList,
 * clicks Start through startCopying, and then checks the shown messages, the host's copy calls in
 * order, the tree that landed and file contents. The rows cover a missing source, names that clash
 * within one run, drive roots, a destination that cannot be made, and a copy that fails part way.
 * A failed copy must leave the older file in place and no partial file behind.
 */
#include "CopyRig.h"

#include <QtTest>

using namespace carvelo;
using namespace carvelo::copytest;

namespace {

// Entries as "path|F" (Is File), "path|D" (Is Folder) or "path|" (no marker).
void fillList(TransferListModel& list, const QStringList& entries) {
    for (const QString& entry : entries) {
        // Everything after the first bar. An empty marker, or any text other than D or F, gives
        // Marker::None.
        const QString kind = entry.section('|', 1);
        const TransferListModel::Marker marker = kind == "D"   ? TransferListModel::Marker::IsFolder
                                                 : kind == "F" ? TransferListModel::Marker::IsFile
                                                               : TransferListModel::Marker::None;
        // The path is the text before the first bar.
        list.appendMarked(entry.section('|', 0, 0), marker);
    }
}

} // namespace

class ListToCardTest : public QObject {
    Q_OBJECT
private slots:
    void run_threeEntries_eachArrivesUnderItsName();
    void run_entries_copiedInListOrder_data();
    void run_entries_copiedInListOrder();
    void run_fileOfSameName_replaced();
    void run_nativeDestinationWithoutSeparator_fileLandsInside();
    void run_copyFailsPartWay_oldFileKeptNothingLeftOver_data();
    void run_copyFailsPartWay_oldFileKeptNothingLeftOver();
};

void ListToCardTest::run_threeEntries_eachArrivesUnderItsName() {
    CopyRig rig;
    rig.write("C:\\Docs\\report.doc", "report");
    rig.write("C:\\Photos\\a.jpg");
    rig.write("C:\\Photos\\2013\\b.jpg");
    rig.write("C:\\Photos 2010\\old.jpg");
    rig.write("D:\\music.mp3", "music");
    rig.listToCard();
    // listToCard has put the default destination into Text3, and every later step relies on it.
    QCOMPARE(rig.c().Text3->text(), QStringLiteral("E:\\From_PC\\"));
    // One entry of each kind. The unmarked mp3 is still copied as a file.
    fillList(rig.window.transferList(),
             {"C:\\Docs\\report.doc|F", "C:\\Photos\\|D", "D:\\music.mp3|"});
    // A leftover value, so the checks below show the run reset the bar to 0.
    rig.c().ProgressBar1->setValue(30);
    QList<int> bar;
    // Samples the bar at every repaint during the run.
    rig.host.onRepaint = [&] { bar.append(rig.c().ProgressBar1->value()); };

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    // The sibling whose name begins with the folder's name stays behind.
    QCOMPARE(rig.tree("E:\\From_PC"),
             (QStringList{"Photos/2013/b.jpg", "Photos/a.jpg", "music.mp3", "report.doc"}));
    QCOMPARE(rig.read("E:\\From_PC\\report.doc"), QByteArray("report"));
    QCOMPARE(rig.read("E:\\From_PC\\music.mp3"), QByteArray("music"));
    // The run does not empty the list.
    QCOMPARE(rig.window.transferList().count(), 3);
    QCOMPARE(rig.window.mousePointer(), 0);
    QCOMPARE(rig.c().ProgressBar1->value(), 0);
    // One flush for the whole run, not one per entry.
    QCOMPARE(rig.host.flushCalls, 1);
    // The bar went up with the bytes written and ended full, before it was reset.
    QVERIFY(std::is_sorted(bar.cbegin(), bar.cend()));
    // 1000 is the last sample, the full value. Using -1 when nothing was sampled makes the compare
    // fail instead of reading an empty list.
    QCOMPARE(bar.isEmpty() ? -1 : bar.last(), 1000);
}

// copies are the host's copy calls in order, and landed is the sorted tree found under checked
// after the run.
void ListToCardTest::run_entries_copiedInListOrder_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QStringList>("landed");

    // The typed "E:\Backup" is passed unchanged as the folder-copy target, while the file target
    // gets a backslash and the name, giving E:\Backup\a.txt.
    QTest::newRow("destination without separator")
        << QStringList{"C:\\Docs\\a.txt|F", "C:\\Photos\\|D"} << "E:\\Backup"
        << QStringList{"Done."}
        << QStringList{"copySingleFile C:\\Docs\\a.txt -> E:\\Backup\\a.txt",
                       "copyFolder C:\\Photos -> E:\\Backup"}
        << "E:\\" << QStringList{"Backup/Photos/2013/b.jpg", "Backup/Photos/a.jpg", "Backup/a.txt"};
    QTest::newRow("missing file reported, next entry copied")
        << QStringList{"C:\\Docs\\gone.txt|F", "C:\\Docs\\a.txt|"} << "E:\\From_PC\\"
        << QStringList{report(186, "File not found: C:\\Docs\\gone.txt"), "Done."}
        << QStringList{"copySingleFile C:\\Docs\\gone.txt -> E:\\From_PC\\gone.txt",
                       "copySingleFile C:\\Docs\\a.txt -> E:\\From_PC\\a.txt"}
        << "E:\\From_PC" << QStringList{"a.txt"};
    QTest::newRow("missing folder reported, next entry copied")
        << QStringList{"C:\\Gone\\|D", "C:\\Docs\\a.txt|F"} << "E:\\From_PC\\"
        << QStringList{report(178, "Path not found"), "Done."}
        << QStringList{"copyFolder C:\\Gone -> E:\\From_PC\\",
                       "copySingleFile C:\\Docs\\a.txt -> E:\\From_PC\\a.txt"}
        << "E:\\From_PC" << QStringList{"a.txt"};
    // A subfolder listed on its own is copied again at the top of the destination, so b.jpg lands
    // twice: as 2013/b.jpg and as Photos/2013/b.jpg.
    QTest::newRow("folder and its subfolder both listed")
        << QStringList{"C:\\Photos\\|D", "C:\\Photos\\2013\\|D"} << "E:\\From_PC\\"
        << QStringList{"Done."}
        << QStringList{"copyFolder C:\\Photos -> E:\\From_PC\\",
                       "copyFolder C:\\Photos\\2013 -> E:\\From_PC\\"}
        << "E:\\From_PC" << QStringList{"2013/b.jpg", "Photos/2013/b.jpg", "Photos/a.jpg"};
    // Names are matched exactly: "photos" copies only the lower-case folder, and the star is not a
    // wildcard, so neither Photos nor Pics is copied.
    QTest::newRow("folder entries are exact names")
        << QStringList{"C:\\photos\\|D", "C:\\Pic*\\|D"} << "E:\\From_PC\\" << QStringList{"Done."}
        << QStringList{"copyFolder C:\\photos -> E:\\From_PC\\",
                       "copyFolder C:\\Pic* -> E:\\From_PC\\"}
        << "E:\\From_PC" << QStringList{"Pic*/star.jpg", "photos/lower.jpg"};
    // Two later files clash with names written earlier in the run: C:\Other\a.txt with the
    // top-level a.txt, and C:\Docs\a.txt with the Docs/a.txt that came from C:\Other\Docs. All
    // four copy calls are still made, but neither clash overwrites. One report counts both and
    // names the first.
    QTest::newRow("same name twice in one run: the later one kept out")
        << QStringList{"C:\\Docs\\a.txt|F", "C:\\Other\\a.txt|F", "C:\\Other\\Docs\\|D",
                       "C:\\Docs\\|D"}
        << "E:\\From_PC\\"
        << QStringList{report(186, "Not copied, a file of the same name was copied earlier in "
                                   "this run: 2 files, first: C:\\Other\\a.txt"),
                       "Done."}
        << QStringList{"copySingleFile C:\\Docs\\a.txt -> E:\\From_PC\\a.txt",
                       "copySingleFile C:\\Other\\a.txt -> E:\\From_PC\\a.txt",
                       "copyFolder C:\\Other\\Docs -> E:\\From_PC\\",
                       "copyFolder C:\\Docs -> E:\\From_PC\\"}
        << "E:\\From_PC" << QStringList{"Docs/a.txt", "Docs/b.txt", "a.txt"};
    // A drive root is not copied as a folder of its own: its root files and its root folders are
    // each copied straight into the destination.
    QTest::newRow("drive root: root files and root folders")
        << QStringList{"D:\\|D"} << "E:\\From_PC\\" << QStringList{"Done."}
        << QStringList{"copyFiles D:\\* -> E:\\From_PC\\", "copyFolders D:\\* -> E:\\From_PC\\"}
        << "E:\\From_PC" << QStringList{"Music/song.mp3", "root.txt"};
    // F holds folders only, so no copyFiles call is made.
    QTest::newRow("drive root holding folders only: no file copy")
        << QStringList{"F:\\|D"} << "E:\\From_PC\\" << QStringList{"Done."}
        << QStringList{"copyFolders F:\\* -> E:\\From_PC\\"} << "E:\\From_PC"
        << QStringList{"Only/x.txt"};
    // "G:" without a backslash is still taken as the root of G. G holds a file only, so no
    // copyFolders call is made.
    QTest::newRow("drive root holding files only: no folder copy")
        << QStringList{"G:|D"} << "E:\\From_PC\\" << QStringList{"Done."}
        << QStringList{"copyFiles G:\\* -> E:\\From_PC\\"} << "E:\\From_PC"
        << QStringList{"only.txt"};
    QTest::newRow("destination cannot be made: one report, the run ends")
        << QStringList{"C:\\Photos\\|D", "C:\\Docs\\a.txt|F"} << "E:\\No\\From_PC\\"
        << QStringList{report(160, "Path not found"),
                       report(178, "Path not found; 3 files not copied"), "Done."}
        << QStringList{"copyFolder C:\\Photos -> E:\\No\\From_PC\\"} << "E:\\" << QStringList{};
}

void ListToCardTest::run_entries_copiedInListOrder() {
    QFETCH(QStringList, entries);
    QFETCH(QString, text3);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, copies);
    QFETCH(QString, checked);
    QFETCH(QStringList, landed);
    CopyRig rig;
    // One fixture shared by every row. The F and G drives are added as fixed drives so that their
    // roots exist.
    rig.write("C:\\Docs\\a.txt");
    rig.write("C:\\Photos\\a.jpg");
    rig.write("C:\\Photos\\2013\\b.jpg");
    rig.write("C:\\Photos 2010\\old.jpg");
    rig.write("C:\\photos\\lower.jpg");
    rig.write("C:\\Pic*\\star.jpg");
    rig.write("C:\\Pics\\s.jpg");
    rig.write("C:\\Other\\a.txt", "other");
    rig.write("C:\\Other\\Docs\\a.txt", "other");
    rig.write("C:\\Other\\Docs\\b.txt", "b");
    rig.write("D:\\root.txt");
    rig.write("D:\\Music\\song.mp3");
    rig.host.addDrive('F', DriveType::Fixed);
    rig.write("F:\\Only\\x.txt");
    rig.host.addDrive('G', DriveType::Fixed);
    rig.write("G:\\only.txt");
    rig.listToCard();
    rig.c().Text3->setText(text3);
    fillList(rig.window.transferList(), entries);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), expected);
    QCOMPARE(rig.host.callTexts().filter(QRegularExpression("^copy")), copies);
    QCOMPARE(rig.tree(checked), landed);
    // The run leaves every entry in the list.
    QCOMPARE(rig.window.transferList().count(), entries.size());
    // A file written earlier in the run was never replaced by a later entry.
    if (rig.exists("E:\\From_PC\\Docs\\b.txt"))
        QCOMPARE(rig.read("E:\\From_PC\\Docs\\a.txt"), QByteArray("other"));
}

void ListToCardTest::run_fileOfSameName_replaced() {
    CopyRig rig;
    // The new content is shorter than the old, so a copy that wrote over the old file in place
    // without replacing it would leave old bytes at the end.
    rig.write("C:\\Docs\\a.txt", "new");
    rig.write("E:\\From_PC\\a.txt", "old and longer");
    rig.write("E:\\From_PC\\other.txt", "other");
    rig.listToCard();
    fillList(rig.window.transferList(), {"C:\\Docs\\a.txt|F"});
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(rig.read("E:\\From_PC\\a.txt"), QByteArray("new"));
    QCOMPARE(rig.read("E:\\From_PC\\other.txt"), QByteArray("other"));
    // E:\From_PC already exists, so no folder is made.
    QCOMPARE(rig.host.callTexts("makeFolder"), QStringList{});
}

void ListToCardTest::run_nativeDestinationWithoutSeparator_fileLandsInside() {
    CopyRig rig;
    rig.write("C:\\Docs\\a.txt", "a");
    rig.listToCard();
    // Text3 gets the rig's native form of the folder, written without a trailing separator.
    const QString folder = rig.native("E:\\Backup");
    rig.c().Text3->setText(folder);
    fillList(rig.window.transferList(), {"C:\\Docs\\a.txt|F"});
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    // The file target is the folder text as given, joined to the name with a forward slash.
    QCOMPARE(rig.host.callTexts("copySingleFile"),
             QStringList{"copySingleFile C:\\Docs\\a.txt -> " + folder + "/a.txt"});
    QCOMPARE(rig.tree("E:\\"), QStringList{"Backup/a.txt"});
}

void ListToCardTest::run_copyFailsPartWay_oldFileKeptNothingLeftOver_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<int>("line");
    QTest::newRow("file entry") << "C:\\Big\\big.bin|F"
                                << "big.bin" << 186;
    QTest::newRow("folder entry") << "C:\\Big\\|D"
                                  << "Big/big.bin" << 178;
}

void ListToCardTest::run_copyFailsPartWay_oldFileKeptNothingLeftOver() {
    QFETCH(QString, entry);
    QFETCH(QString, replaced);
    QFETCH(int, line);
    CopyRig rig;
    // Larger than one copy chunk, so the failure comes after part of it was written.
    rig.write("C:\\Big\\big.bin", QByteArray(9 << 20, 'n'));
    rig.write("C:\\Docs\\a.txt", "a");
    // An older version already sits where the big file would land.
    rig.write("E:\\From_PC\\" + QString(replaced).replace('/', '\\'), "old");
    // Any write to big.bin at an offset above 0 throws, so the first chunk is written and the next
    // one fails.
    rig.host.files().probe().beforeWrite = [](const QByteArray& destination, qint64 offset) {
        if (offset > 0 && destination.endsWith("big.bin"))
            throw HostError(QStringLiteral("Device I/O error"));
    };
    rig.listToCard();
    // The file after the failing entry must still be copied.
    fillList(rig.window.transferList(), {entry, "C:\\Docs\\a.txt|F"});

    rig.startCopying();

    QCOMPARE(rig.host.shown(),
             (QStringList{report(line, "Device I/O error: C:\\Big\\big.bin"), "Done."}));
    // The failed copy left the older content intact.
    QCOMPARE(rig.read("E:\\From_PC\\" + QString(replaced).replace('/', '\\')), QByteArray("old"));
    // No partial or temporary file anywhere on the card.
    QStringList expected{"From_PC/" + replaced, "From_PC/a.txt"};
    // tree returns sorted paths, so the expected list is sorted to match.
    expected.sort();
    QCOMPARE(rig.tree("E:\\"), expected);
}

QTEST_MAIN(ListToCardTest)
#include "tst_listtocard.moc"
