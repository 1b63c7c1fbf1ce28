/*
 * Exercises FileCopier through a TestHost that maps Windows-style drive letters such as C: and E:
 * onto folders under a temporary root. Each test builds a source tree, runs a file, folder or
 * single-file copy, and checks the resulting tree, contents, times, progress reports and failure
 * description. The helpers in the anonymous namespace catch a copy's HostError as text, list a
 * tree as sorted relative names, and find leftover temporaries by their ".carvelo-" prefix. Faults
 * are injected through host.files().probe(): beforeWrite sees each destination and offset before a
 * write, and step sees each sweep, folder flush, file sync, naming and flush, so a test can throw,
 * record or change files at exactly those points. Tests that lower process limits restore them
 * straight after the copy.
 */
#include "Faults.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "engine/FileCopier.h"
#include "engine/FilesystemRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace carvelo;
using carvelo::reliability::patterned;
using carvelo::reliability::SmallFilesystem;

namespace {

// What a copy failed with; empty when it did not fail.
QString descriptionOf(const std::function<void()>& copy) {
    // Only HostError is caught; any other exception reaches QtTest as an uncaught failure. A copy
    // that returns normally yields a null QString, so it compares equal to a row's empty or null
    // "description" column.
    try {
        copy();
    } catch (const HostError& error) {
        return error.description();
    }
    return QString();
}

// An unopenable path yields the text "<missing>", so a missing file never compares equal to
// expected empty or short content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below root, relative, folders with a trailing slash.
QStringList tree(const QString& root) {
    QStringList names;
    // Hidden and System are included so dot-files, FIFOs and dangling links are listed too.
    // Without FollowSymlinks, a link to a folder is listed but not descended into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // A link to a folder gets no trailing slash, so an expectation can tell a recreated link
        // such as "pick" from a real folder such as "A/".
        names.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + '/'
                                                                         : relative);
    }
    // Sorting makes comparisons independent of directory order. The sort is case-sensitive, so
    // "B.JPG" comes before "a.jpg", as the data rows expect.
    names.sort();
    return names;
}

// Empties root but keeps root itself, so the mapped drive folder stays in place. A link to a
// folder is removed as a file, so its target is not emptied.
void removeAll(const QString& root) {
    for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot)) {
        const QString path = root + '/' + name;
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QByteArray linkText(const QString& path) {
    // readlink does not terminate the text, so the returned length bounds the QByteArray. A
    // failure yields "<no link>", which never equals real link text.
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray("<no link>") : QByteArray(buffer, int(length));
}

// This is a case-sensitive substring match over relative paths, so a temporary inside a subfolder
// counts as well.
QStringList temporaries(const QString& root) {
    return tree(root).filter(QStringLiteral(".carvelo-"));
}

// Access and modification time are both set to the same value. Flags 0 follows links. A failing
// QCOMPARE here returns only from this helper, but it still marks the test as failed.
void setMtime(const QString& path, qint64 seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// st_mtim carries nanoseconds, which copy_modificationTimes_kept compares separately from the
// seconds.
timespec mtimeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

// Collects progress reports. total sums every advance, largest keeps the biggest single report so
// chunk size can be bounded, calls counts reports, and arrived counts files reported as arrived,
// including files that were kept unchanged.
struct Recorder : CopyProgress {
    qint64 total = 0;
    qint64 largest = 0;
    int calls = 0;
    int arrived = 0;
    void advance(qint64 bytes) override {
        total += bytes;
        largest = std::max(largest, bytes);
        ++calls;
    }
    void fileArrived() override { ++arrived; }
};

// The source a table's pattern names: "X\\*" and "X\\*.*" every entry of X, as the window's runs
// take a card; anything else the entry of exactly that name, as a list entry.
SourceFolder sourceOf(const QString& pattern) {
    // Worked examples: "E:\\*" ends with "\\*", and chopping one character leaves "E:\\", giving
    // every("E:\\"). "E:\\*.*" chops three characters and leaves the same folder. "E:\\*.jpg"
    // matches neither suffix, so it becomes the literal entry "E:\\*.jpg".
    for (const QString& every : {QStringLiteral("\\*"), QStringLiteral("\\*.*")}) {
        if (pattern.endsWith(every))
            return SourceFolder::every(pattern.chopped(every.size() - 1));
    }
    return SourceFolder::entry(pattern);
}

} // namespace

// Slots run in declaration order. Each slot ending in _data supplies the rows that QtTest feeds to
// the slot of the same name without that suffix.
class FileCopierTest : public QObject {
    Q_OBJECT
private slots:
    void names_literalOrEvery_data();
    void names_literalOrEvery();
    void copyFiles_pattern_copiesMatchingFilesOnly_data();
    void copyFiles_pattern_copiesMatchingFilesOnly();
    void copyFiles_secondRun_replacesAndKeepsOthers_data();
    void copyFiles_secondRun_replacesAndKeepsOthers();
    void copy_secondRun_unchangedKeptOthersAsBefore_data();
    void copy_secondRun_unchangedKeptOthersAsBefore();
    void copyFolders_cardRoot_copiesTreesAndMerges();
    void copyFolders_exactName_copiesOnlyThatFolder();
    void copy_nothingToCopy_failsWithDescription_data();
    void copy_nothingToCopy_failsWithDescription();
    void copy_failureMidway_keepsEarlierCopies();
    void copyFolders_newFolder_realNameFilesWhenComplete();
    void copy_staleTemporaries_removedOnlyWhenUnheld();
    void copy_readOnlyOrFolderDestination_notReplaced();
    void copy_nameTakenWhileCopying_replacedUnlessReadOnly_data();
    void copy_nameTakenWhileCopying_replacedUnlessReadOnly();
    void replace_faultPartWay_keepsOldFileAndNoTemporary_data();
    void replace_faultPartWay_keepsOldFileAndNoTemporary();
    void replace_fileSizeLimit_keepsOldFile();
    void replace_fullFilesystem_keepsOldFile();
    void copy_modificationTimes_kept();
    void copyFolders_manyFilesCommonFileLimit_allNamedNothingHeld();
    void copyFolders_intoItself_refusedOthersCopied();
    void copyFolders_links_recreatedNeverFollowed_data();
    void copyFolders_links_recreatedNeverFollowed();
    void copy_destinationLinks_neverWrittenThrough();
    void copyRun_sameNameTwice_laterKept_data();
    void copyRun_sameNameTwice_laterKept();
    void copy_nonUtf8Names_copiedByteForByte();
    void copy_progress_countsEveryByte();
    void flushWrites_afterCopy_releasesWhatItHeld();
    void durability_cardFilesystems_dataBeforeNames_data();
    void durability_cardFilesystems_dataBeforeNames();
    void rename_otherInstanceCleansMeanwhile_finishedCopyKept_data();
    void rename_otherInstanceCleansMeanwhile_finishedCopyKept();
    void flushWrites_sweepFailedBehindAnotherFailure_reportedThere();
    void sweepFails_eachFileOnItsOwn_everyFileAccountedFor_data();
    void sweepFails_eachFileOnItsOwn_everyFileAccountedFor();
    void copy_sparseSource_holesStayHoles_data();
    void copy_sparseSource_holesStayHoles();
    void copy_sourceChangesWhileCopied_notPassedOffOldKept_data();
    void copy_sourceChangesWhileCopied_notPassedOffOldKept();
    void measureBytes_patterns_data();
    void measureBytes_patterns();
    void copy_toFatCard_refusesBeforeWriting();
    void filesystemType_realFolders_named();
};

// "listed" is what a directory listing of the pattern returns for folders. "copied" is the card's
// tree after the copy. An empty "copied" means the copy must fail with "Path not found".
void FileCopierTest::names_literalOrEvery_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("copied");
    // Like a Windows listing, the every-pattern lists "." and "..". "Pic*" is a real folder whose
    // name contains a star, and it is copied like any other folder.
    QTest::newRow("every name") << "C:\\src\\*"
                                << QStringList{".", "..", "Photos", "Pic*", "Pics", "photos"}
                                << QStringList{"Photos/",       "Photos/P.jpg", "Pic*/",
                                               "Pic*/star.jpg", "Pics/",        "Pics/s.jpg",
                                               "photos/",       "photos/p.jpg"};
    QTest::newRow("Photos beside photos")
        << "C:\\src\\Photos" << QStringList{"Photos"} << QStringList{"Photos/", "Photos/P.jpg"};
    QTest::newRow("photos beside Photos")
        << "C:\\src\\photos" << QStringList{"photos"} << QStringList{"photos/", "photos/p.jpg"};
    QTest::newRow("Pic* beside Pics")
        << "C:\\src\\Pic*" << QStringList{"Pic*"} << QStringList{"Pic*/", "Pic*/star.jpg"};
    // "?" is not a wildcard. No folder is named "Pic?", so nothing is listed or copied. PHOTOS
    // likewise finds nothing on this case-sensitive filesystem.
    QTest::newRow("Pic? is no pattern") << "C:\\src\\Pic?" << QStringList{} << QStringList{};
    QTest::newRow("other case") << "C:\\src\\PHOTOS" << QStringList{} << QStringList{};
}

// Only "*" and "*.*" are patterns; any other last part is one name, and the filesystem (ext4
// here: case-sensitive) decides which entry it is.
void FileCopierTest::names_literalOrEvery() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, copied);
    TestHost host;
    const QString src = host.nativeRootOf('C') + "/src";
    writeFile(src + "/Photos/P.jpg", "P");
    writeFile(src + "/photos/p.jpg", "p");
    writeFile(src + "/Pics/s.jpg", "s");
    writeFile(src + "/Pic*/star.jpg", "star");
    const QString card = host.addDrive('E', DriveType::Removable);
    // Listing with the Directory attribute returns only the folder names the pattern resolves to.
    // The sort lets it be compared with the row.
    QStringList names = host.listDirectory(pattern, Attr::Directory);
    names.sort();
    QCOMPARE(names, listed);
    // A failure is accepted only for rows that expect nothing copied, and then only with this
    // exact description.
    try {
        host.copyFolders(sourceOf(pattern), "E:\\", true);
    } catch (const HostError& error) {
        QVERIFY2(copied.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.description(), QStringLiteral("Path not found"));
    }
    // The tree is checked on success and on failure alike, so a failed copy must also leave the
    // card empty.
    QCOMPARE(tree(card), copied);
    // An every-pattern has no single folder entry, so only literal names go on to the list-entry
    // copy below.
    if (pattern.endsWith('*'))
        return;
    // The folder entry of a list copies exactly the folder named.
    removeAll(card);
    try {
        // copyFolder takes the path as one entry of a list, with no pattern handling.
        host.copyFolder(pattern, "E:\\");
    } catch (const HostError& error) {
        QCOMPARE(error.description(), QStringLiteral("Path not found"));
    }
    QCOMPARE(tree(card), copied);
}

// "all" is every regular file at the card root, including the hidden one, in tree order.
// DCIM/x.jpg lies inside a folder, so copyFiles never takes it. "*.jpg" is a literal name that no
// file has.
void FileCopierTest::copyFiles_pattern_copiesMatchingFilesOnly_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("copied");
    const QStringList all{".hidden", "B.JPG", "a.jpg", "notes.txt"};
    QTest::newRow("*.*") << "E:\\*.*" << all;
    QTest::newRow("*") << "E:\\*" << all;
    QTest::newRow("exact") << "E:\\notes.txt" << QStringList{"notes.txt"};
    QTest::newRow("exact, other case") << "E:\\NOTES.txt" << QStringList{};
    QTest::newRow("*.jpg is a name") << "E:\\*.jpg" << QStringList{};
}

void FileCopierTest::copyFiles_pattern_copiesMatchingFilesOnly() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, copied);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    // Each file holds its own name as content, so the content loop below can tell which source
    // landed under which name.
    for (const char* name : {"a.jpg", "B.JPG", "notes.txt", ".hidden", "DCIM/x.jpg"})
        writeFile(card + '/' + name, name);
    const QString dst = host.nativeRootOf('C') + "/Dst";
    QDir().mkpath(dst);
    // Rows that expect no copies accept a failure; any other row that fails has its description
    // shown.
    try {
        host.copyFiles(sourceOf(pattern), "C:\\Dst\\", true);
    } catch (const HostError& error) {
        QVERIFY2(copied.isEmpty(), qPrintable(error.description()));
    }
    QCOMPARE(tree(dst), copied);
    for (const QString& name : copied)
        QCOMPARE(contentOf(dst + '/' + name), name.toUtf8());
}

// A destination folder with and without a trailing backslash must behave the same.
void FileCopierTest::copyFiles_secondRun_replacesAndKeepsOthers_data() {
    QTest::addColumn<QString>("destination");
    QTest::newRow("trailing backslash") << "C:\\SANDISK\\";
    QTest::newRow("no trailing backslash") << "C:\\SANDISK";
}

void FileCopierTest::copyFiles_secondRun_replacesAndKeepsOthers() {
    QFETCH(QString, destination);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.jpg", "new a");
    writeFile(card + "/notes.txt", "new notes");
    const QString dst = host.nativeRootOf('C') + "/SANDISK";
    // The old a.jpg is longer than the new one, so the content check also shows that none of the
    // old bytes remain after the replacement.
    writeFile(dst + "/a.jpg", "old a, longer than the new one");
    // extra.txt exists only at the destination; it must survive, showing that a copy adds and
    // replaces but never clears the folder.
    writeFile(dst + "/extra.txt", "mine");
    host.copyFiles(SourceFolder::every("E:\\"), destination, true);
    QCOMPARE(tree(dst), (QStringList{"a.jpg", "extra.txt", "notes.txt"}));
    QCOMPARE(contentOf(dst + "/a.jpg"), QByteArray("new a"));
    QCOMPARE(contentOf(dst + "/extra.txt"), QByteArray("mine"));
}

// Columns: how picks the copy call; type overrides one drive's filesystem; there is what stands at
// the destination name; longer adds bytes to the source; apart shifts the old file's time.
// oldStays says whether the destination keeps its inode and "old!" content.
void FileCopierTest::copy_secondRun_unchangedKeptOthersAsBefore_data() {
    QTest::addColumn<QString>("how");  // files, folders or single
    QTest::addColumn<QString>("type"); // a drive's filesystem ("C:vfat"), null: the real ones
    // file, read-only, folder, link (to a file like the old), temporary (a name like ours)
    QTest::addColumn<QString>("there");
    QTest::addColumn<int>("longer"); // bytes the source has beyond the old file
    QTest::addColumn<int>("apart");  // milliseconds between the two times
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("oldStays");
    const QString real, none;
    // In every mode, a destination with the source's exact size and time is kept.
    for (const char* how : {"files", "folders", "single"})
        QTest::addRow("%s: unchanged, kept", how)
            << how << real << "file" << 0 << 0 << none << true;
    // Equal size but four seconds apart counts as changed, so the file is copied.
    QTest::newRow("same size, new time") << "files" << real << "file" << 0 << 4000 << none << false;
    // With longer 1 the source is "new!x", 5 bytes, against the 4-byte "old!", so the size alone
    // makes it a change.
    QTest::newRow("same time, new size") << "folders" << real << "file" << 1 << 0 << none << false;
    // "C:ext4" becomes filesystemTypes['C'] = "ext4". On that filesystem a difference of one
    // millisecond already counts as a change.
    QTest::newRow("ext4: 1 ms apart")
        << "single" << QString("C:ext4") << "file" << 0 << 1 << none << false;
    // With the destination reported as vfat, times one second apart count as equal and the file is
    // kept. Three seconds apart is a change.
    QTest::newRow("vfat: 1 s apart is one time")
        << "folders" << QString("C:vfat") << "file" << 0 << 1000 << none << true;
    // The card side being vfat counts as well. Here -1000 makes the old copy one second older than
    // the source.
    QTest::newRow("vfat card: 1 s apart is one time")
        << "single" << QString("E:vfat") << "file" << 0 << -1000 << none << true;
    QTest::newRow("vfat: 3 s apart")
        << "folders" << QString("C:vfat") << "file" << 0 << -3000 << none << false;
    // A read-only file that is unchanged needs no write, so it is kept without any permission
    // report.
    QTest::newRow("read-only, unchanged: kept, no report")
        << "files" << real << "read-only" << 0 << 0 << none << true;
    // A folder at the name is reported with the source path and left in place, so its inode stays
    // the same.
    QTest::newRow("a folder at the name") << "files" << real << "folder" << 0 << 0
                                          << QString("Path is a folder: E:\\DCIM\\a.jpg") << true;
    // A link at the name is replaced by a regular file. The check near the end shows that the
    // link's target still reads "old!".
    QTest::newRow("a link at the name: replaced")
        << "folders" << real << "link" << 0 << 0 << none << false;
    // A file named like a temporary of a live run is compared like any other file. Here the source
    // has the same name, and the file is replaced.
    QTest::newRow("a temporary's name: replaced")
        << "folders" << real << "temporary" << 0 << 0 << none << false;
    // Looked at ahead as unchanged, then changed on the card while an earlier file was copied.
    QTest::newRow("changed after it was looked at: copied")
        << "folders" << real << "changes" << 0 << 0 << none << false;
}

// A regular file of the source's size and time stays as it is (even holding other bytes, as
// here), unread and counted as arrived; everything else is copied as before.
void FileCopierTest::copy_secondRun_unchangedKeptOthersAsBefore() {
    QFETCH(QString, how);
    QFETCH(QString, type);
    QFETCH(QString, there);
    QFETCH(int, longer);
    QFETCH(int, apart);
    QFETCH(QString, description);
    QFETCH(bool, oldStays);
    TestHost host;
    // For example, "C:vfat" sets filesystemTypes['C'] to "vfat". A null type leaves every drive on
    // its real filesystem.
    if (!type.isNull())
        host.filesystemTypes[type[0]] = type.mid(2);
    // A temporary of a run that is still going (pid 1 never ends) may hold an incomplete copy.
    const QString name = there == "temporary" ? ".carvelo-1-1.tmp" : "a.jpg";
    const QString card = host.addDrive('E', DriveType::Removable),
                  dst = host.nativeRootOf('C') + "/DCIM/" + name;
    // "new!" and "old!" have the same length, so with longer 0 the sizes match while the bytes
    // differ. A kept file therefore still reads "old!".
    const QByteArray source = "new!" + QByteArray(longer, 'x');
    writeFile(card + "/DCIM/" + name, source);
    // The source's time is 1273000000 s plus half a second. The old file's time below is offset
    // from this value.
    setMtime(card + "/DCIM/" + name, 1273000000, 500000000);
    // In the link row, the old content lives in C:\like.jpg and dst becomes a link to it.
    const QString old = there == "link" ? host.nativeRootOf('C') + "/like.jpg" : dst;
    writeFile(old, "old!");
    // apart splits into seconds and milliseconds. For example, 4000 gives +4 s with the same
    // nanoseconds; 1 gives +1000000 ns; -1000 gives -1 s, because C++ truncates division toward
    // zero and -1000 % 1000 is 0.
    setMtime(old, 1273000000 + apart / 1000, 500000000 + apart % 1000 * 1000000);
    // The file just written is swapped for a folder of the same name.
    if (there == "folder")
        QVERIFY(QFile::remove(dst) && QDir().mkdir(dst));
    // DCIM must be made first because the old file was written beside it, not inside it. dst then
    // becomes a link to like.jpg.
    if (there == "link")
        QVERIFY(QDir().mkpath(host.nativeRootOf('C') + "/DCIM") && QFile::link(old, dst));
    // The permissions leave only owner read, so the file cannot be opened for writing.
    if (there == "read-only")
        QFile::setPermissions(dst, QFile::ReadOwner);
    // lstat gives a link's own inode rather than its target's, and 0 when nothing exists. A
    // replacement creates a new file, so an unchanged inode means the destination was never
    // replaced.
    const auto inodeOf = [&] {
        struct stat st {};
        return ::lstat(QFile::encodeName(dst).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t inode = inodeOf();
    QByteArray expected = source;
    // The card's 0.jpg sorts before a.jpg. By the time 0.jpg is written, a.jpg was already looked
    // at; the probe then rewrites a.jpg on the card, so the run must notice the change and copy
    // the new content.
    if (there == "changes") {
        writeFile(card + "/DCIM/0.jpg", "first in the folder");
        expected = "changed on the card";
    }
    int writes = 0;
    // Writes of 0.jpg trigger the card change. Every other write is counted, so writes > 0 means
    // a.jpg itself was written.
    host.files().probe().beforeWrite = [&](const QByteArray& destination, qint64) {
        if (destination.endsWith("/0.jpg"))
            writeFile(card + "/DCIM/a.jpg", expected);
        else
            ++writes;
    };
    Recorder progress;
    // "files" copies every file of E:\DCIM into C:\DCIM. "folders" copies the whole card root into
    // C:\, which creates DCIM. "single" copies a.jpg by its own path.
    QCOMPARE(descriptionOf([&] {
                 if (how == "files")
                     host.copyFiles(SourceFolder::every("E:\\DCIM\\"), "C:\\DCIM", true, &progress);
                 else if (how == "folders")
                     host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true, &progress);
                 else
                     host.copySingleFile("E:\\DCIM\\a.jpg", "C:\\DCIM\\a.jpg", &progress);
             }),
             description);
    QCOMPARE(inodeOf() == inode, oldStays);
    // A kept file is never written, and a replaced file always is.
    QCOMPARE(writes > 0, !oldStays);
    // A folder has no content to read, so that row skips the content check.
    if (there != "folder")
        QCOMPARE(contentOf(dst), oldStays ? QByteArray("old!") : expected);
    if (there == "link") // never written through
        QCOMPARE(contentOf(old), QByteArray("old!"));
    // In the changes row, 0.jpg also arrives, which adds one arrival.
    const int others = there == "changes" ? 1 : 0;
    // A kept file still counts as arrived. The folder row fails, so nothing arrives there.
    QCOMPARE(progress.arrived, (description.isEmpty() ? 1 : 0) + others);
    // With a single file copied, the progress total equals the source's size even when the file
    // was kept unread.
    if (description.isEmpty() && !others)
        QCOMPARE(progress.total, source.size());
}

void FileCopierTest::copyFolders_cardRoot_copiesTreesAndMerges() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.jpg", "root file");
    writeFile(card + "/DCIM/100CANON/IMG_1.JPG", "new picture");
    writeFile(card + "/DCIM/100CANON/IMG_2.JPG", "second");
    writeFile(card + "/MISC/deep/er/z.bin", "deep");
    QDir().mkpath(card + "/EMPTY");
    const QString dst = host.nativeRootOf('C') + "/SANDISK";
    writeFile(dst + "/DCIM/old.jpg", "kept");
    writeFile(dst + "/DCIM/100CANON/IMG_1.JPG", "old picture");
    // "new picture" and "old picture" have the same size, so only a different time makes IMG_1
    // count as changed and be replaced.
    setMtime(card + "/DCIM/100CANON/IMG_1.JPG", 1273000000, 0); // not the old one's

    host.copyFolders(SourceFolder::every("E:\\"), "C:\\SANDISK\\", true);

    // The card's files merge into the existing tree: old.jpg stays, the empty folder is created,
    // and the deep path appears. The card-root a.jpg is not a folder, so copyFolders leaves it
    // out.
    QCOMPARE(tree(dst), (QStringList{"DCIM/", "DCIM/100CANON/", "DCIM/100CANON/IMG_1.JPG",
                                     "DCIM/100CANON/IMG_2.JPG", "DCIM/old.jpg", "EMPTY/", "MISC/",
                                     "MISC/deep/", "MISC/deep/er/", "MISC/deep/er/z.bin"}));
    QCOMPARE(contentOf(dst + "/DCIM/100CANON/IMG_1.JPG"), QByteArray("new picture"));
    QCOMPARE(contentOf(dst + "/DCIM/old.jpg"), QByteArray("kept"));
    QCOMPARE(contentOf(dst + "/MISC/deep/er/z.bin"), QByteArray("deep"));
}

// "Photos 2010" shares the prefix but is a different name, so an exact entry copies only "Photos".
void FileCopierTest::copyFolders_exactName_copiesOnlyThatFolder() {
    TestHost host;
    const QString home = host.nativeRootOf('C');
    writeFile(home + "/Photos/p.jpg", "p");
    writeFile(home + "/Photos 2010/q.jpg", "q");
    const QString card = host.addDrive('E', DriveType::Removable);
    QDir().mkpath(card + "/From_PC");
    host.copyFolders(SourceFolder::entry("C:\\Photos"), "E:\\From_PC\\", true);
    QCOMPARE(tree(card + "/From_PC"), (QStringList{"Photos/", "Photos/p.jpg"}));
}

// Files rows: the card root holds only a folder and a FIFO, so "*.*" finds no regular file. A
// missing source folder or destination folder gives "Path not found", and no destination folders
// are created. Folder rows: E:\DCIM holds only a file, so it has no folders to copy.
void FileCopierTest::copy_nothingToCopy_failsWithDescription_data() {
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("description");
    QTest::newRow("files: only folders") << false << "E:\\*.*"
                                         << "C:\\"
                                         << "File not found";
    QTest::newRow("files: no match") << false << "E:\\*.doc"
                                     << "C:\\"
                                     << "File not found";
    QTest::newRow("files: only a FIFO") << false << "E:\\pipe"
                                        << "C:\\"
                                        << "File not found";
    QTest::newRow("files: missing folder") << false << "E:\\Nope\\*.*"
                                           << "C:\\"
                                           << "Path not found";
    QTest::newRow("files: missing destination") << false << "E:\\*.*"
                                                << "C:\\a\\b\\"
                                                << "Path not found";
    QTest::newRow("folders: only files") << true << "E:\\DCIM\\*"
                                         << "C:\\"
                                         << "Path not found";
    QTest::newRow("folders: missing name") << true << "E:\\Missing"
                                           << "C:\\"
                                           << "Path not found";
    QTest::newRow("folders: missing destination") << true << "E:\\*"
                                                  << "C:\\a\\b\\"
                                                  << "Path not found";
}

void FileCopierTest::copy_nothingToCopy_failsWithDescription() {
    QFETCH(bool, folders);
    QFETCH(QString, pattern);
    QFETCH(QString, destination);
    QFETCH(QString, description);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/DCIM/a.jpg", "a");
    // The FIFO is not a regular file, so a file copy never takes it. Opening it for reading would
    // wait for a writer.
    QCOMPARE(::mkfifo(QFile::encodeName(card + "/pipe").constData(), 0644), 0);
    try {
        if (folders)
            host.copyFolders(sourceOf(pattern), destination, true);
        else
            host.copyFiles(sourceOf(pattern), destination, true);
        // Reaching this line means the copy returned instead of throwing.
        QFAIL("the copy did not fail");
    } catch (const HostError& error) {
        QCOMPARE(error.description(), description);
    }
    // Only the Carvelo folder, present in every C: root listing in these tests, may be there;
    // nothing was written.
    QCOMPARE(tree(host.nativeRootOf('C')), QStringList{"Carvelo/"});
}

// The probe throws when b.txt's write is about to begin. Each copy keeps what it completed before
// that point and stops there: c.txt and F2 never arrive.
void FileCopierTest::copy_failureMidway_keepsEarlierCopies() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "F1/a.txt", "F1/b.txt", "F2/c.txt"})
        writeFile(card + '/' + name, name);
    host.files().probe().beforeWrite = [](const QByteArray& destination, qint64) {
        if (destination.endsWith("/b.txt"))
            throw HostError("Disk full", HostError::Kind::DestinationFull);
    };
    const QString dst = host.nativeRootOf('C');
    // copyFiles takes only the root files and copyFolders takes only the folders, so each run
    // fails on its own b.txt.
    QVERIFY_THROWS_EXCEPTION(HostError, host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true));
    QVERIFY_THROWS_EXCEPTION(HostError,
                             host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true));
    QCOMPARE(tree(dst), (QStringList{"Carvelo/", "F1/", "F1/a.txt", "a.txt"}));
}

// A new folder carries its own name from the start; each file in it appears under its final
// name only when complete.
void FileCopierTest::copyFolders_newFolder_realNameFilesWhenComplete() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    for (const char* name : {"DCIM/a.jpg", "DCIM/100/b.jpg"})
        writeFile(card + '/' + name, name);
    const QString dst = host.nativeRootOf('C');
    QStringList seenWhileCopying;
    // Each write records whether C:\DCIM already exists and whether the file's final name already
    // exists. "folder" without "+file" means the folder appeared first and the file has no name
    // while its data is still written.
    host.files().probe().beforeWrite = [&](const QByteArray& destination, qint64) {
        seenWhileCopying.append(QString(QFileInfo::exists(dst + "/DCIM") ? "folder" : "-") +
                                (QFileInfo::exists(QFile::decodeName(destination)) ? "+file" : ""));
    };
    host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true);
    QCOMPARE(seenWhileCopying, (QStringList{"folder", "folder"}));
    QCOMPARE(tree(dst + "/DCIM"), (QStringList{"100/", "100/b.jpg", "a.jpg"}));
    // After success, no temporary may remain anywhere below C:.
    QVERIFY(temporaries(dst).isEmpty());
}

// A killed run's temporaries go before the next run writes into their folder; a temporary a
// live writer holds, other names and folders stay.
void FileCopierTest::copy_staleTemporaries_removedOnlyWhenUnheld() {
    // Expected: the two unlocked regular temporaries go. ".tmp.keep" does not end in ".tmp", "x"
    // is no process number, the folder is left alone, and the locked file stays, as does the link
    // carrying this process's number.
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/DCIM/a.jpg", "a");
    const QString dst = host.nativeRootOf('C') + "/Dst";
    for (const char* name : {".carvelo-99999-1.tmp", "DCIM/.carvelo-99999-2.tmp",
                             ".carvelo-1-2.tmp.keep", ".carvelo-x-2.tmp", "DCIM/.carvelo-5-5.tmp"})
        writeFile(dst + '/' + name, "left");
    QDir().mkpath(dst + "/.carvelo-7-7.tmp");
    // Links under the temporary naming: one whose maker is gone goes, a young one of a live
    // process stays.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    QVERIFY(QFile::link("x", dst + QString("/.carvelo-%1-3.tmp").arg(gone)));
    const QString live = QString(".carvelo-%1-4.tmp").arg(::getpid());
    QVERIFY(QFile::link("x", dst + '/' + live));
    // DCIM/.carvelo-5-5.tmp belongs to a writer that is alive.
    const int held =
        ::open(QFile::encodeName(dst + "/DCIM/.carvelo-5-5.tmp").constData(), O_RDONLY);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst\\", true);
    ::close(held);
    // tree() returns sorted names, so the expectation is sorted the same way.
    QStringList kept{
        ".carvelo-1-2.tmp.keep", live,        ".carvelo-7-7.tmp/", ".carvelo-x-2.tmp", "DCIM/",
        "DCIM/.carvelo-5-5.tmp", "DCIM/a.jpg"};
    kept.sort();
    QCOMPARE(tree(dst), kept);
}

// Every description names the source path. The read-only a.txt refuses a replacement, the file
// named DCIM blocks the folder, a folder blocks the single copy, and with the last flag false an
// existing a.txt is refused outright.
void FileCopierTest::copy_readOnlyOrFolderDestination_notReplaced() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.txt", "new");
    writeFile(card + "/DCIM/x.jpg", "x");
    const QString dst = host.nativeRootOf('C') + "/Dst";
    writeFile(dst + "/a.txt", "old, read-only");
    // Without the owner's write bit, replacement is refused even though the folder itself is
    // writable.
    QFile::setPermissions(dst + "/a.txt", QFile::ReadOwner | QFile::ReadGroup);
    writeFile(dst + "/DCIM", "a file where the folder would go");
    QDir().mkpath(dst + "/folder");

    QCOMPARE(descriptionOf([&] { host.copyFiles(SourceFolder::every("E:\\"), "C:\\Dst", true); }),
             QStringLiteral("Permission denied: E:\\a.txt"));
    QCOMPARE(descriptionOf([&] { host.copySingleFile("E:\\a.txt", "C:\\Dst\\a.txt"); }),
             QStringLiteral("Permission denied: E:\\a.txt"));
    QCOMPARE(descriptionOf([&] { host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst", true); }),
             QStringLiteral("File already exists: E:\\DCIM"));
    QCOMPARE(descriptionOf([&] { host.copySingleFile("E:\\a.txt", "C:\\Dst\\folder"); }),
             QStringLiteral("Path is a folder: E:\\a.txt"));
    QCOMPARE(descriptionOf([&] { host.copyFiles(SourceFolder::every("E:\\"), "C:\\Dst", false); }),
             QStringLiteral("File already exists: E:\\a.txt"));
    QCOMPARE(contentOf(dst + "/a.txt"), QByteArray("old, read-only"));
    QCOMPARE(contentOf(dst + "/DCIM"), QByteArray("a file where the folder would go"));
    // DCIM shows without a trailing slash: it is still the regular file it was.
    QCOMPARE(tree(dst), (QStringList{"DCIM", "a.txt", "folder/"}));
}

// files lists the card's DCIM files. landed lists what C:\DCIM must hold afterwards. In every row,
// the files around b.jpg are named despite b.jpg.
void FileCopierTest::copy_nameTakenWhileCopying_replacedUnlessReadOnly_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("landed");
    QTest::newRow("writable") << false << QStringList{"b.jpg"} << "" << QStringList{"b.jpg"};
    QTest::newRow("read-only") << true << QStringList{"b.jpg"}
                               << "Permission denied: E:\\DCIM\\b.jpg" << QStringList{"b.jpg"};
    // The taken name lies inside a batch: the files before and after it are named as well.
    QTest::newRow("writable, between others") << false << QStringList{"a.jpg", "b.jpg", "c.jpg"}
                                              << "" << QStringList{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("read-only, between others")
        << true << QStringList{"a.jpg", "b.jpg", "c.jpg"} << "Permission denied: E:\\DCIM\\b.jpg"
        << QStringList{"a.jpg", "b.jpg", "c.jpg"};
}

// Another writer (or a name differing only in letter case) takes the name after it was found
// free: the usual replacement rules still hold.
void FileCopierTest::copy_nameTakenWhileCopying_replacedUnlessReadOnly() {
    QFETCH(bool, readOnly);
    QFETCH(QStringList, files);
    QFETCH(QString, description);
    QFETCH(QStringList, landed);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    for (const QString& name : files)
        writeFile(card + "/DCIM/" + name, "copied");
    // The card folder's time, nanoseconds included, is checked at the end on the copied C:\DCIM.
    setMtime(card + "/DCIM", 1273000200, 5);
    const QString dst = host.nativeRootOf('C') + "/DCIM";
    // Just before b.jpg's data is written, an intruder creates a file at that final name,
    // optionally read-only.
    host.files().probe().beforeWrite = [&](const QByteArray& destination, qint64) {
        if (!destination.endsWith("/b.jpg"))
            return;
        writeFile(QFile::decodeName(destination), "intruder");
        if (readOnly)
            QFile::setPermissions(QFile::decodeName(destination), QFile::ReadOwner);
    };
    QCOMPARE(descriptionOf([&] { host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true); }),
             description);
    // A writable intruder file is replaced by the copy; a read-only one stays and is reported.
    QCOMPARE(contentOf(dst + "/b.jpg"), QByteArray(readOnly ? "intruder" : "copied"));
    QCOMPARE(tree(dst), landed);
    // The folder's times are set after its last name, the one that had to be replaced included.
    if (description.isEmpty())
        QCOMPARE(mtimeOf(dst).tv_sec, time_t(1273000200));
}

// faultAt 0 fails before any byte is written; 8 MiB fails part-way through the 20 MiB source.
void FileCopierTest::replace_faultPartWay_keepsOldFileAndNoTemporary_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("faultAt");
    for (const char* how : {"files", "folders", "single"}) {
        QTest::addRow("%s, before the first byte", how) << QString(how) << qint64(0);
        QTest::addRow("%s, part-way", how) << QString(how) << qint64(8) * 1024 * 1024;
    }
}

void FileCopierTest::replace_faultPartWay_keepsOldFileAndNoTemporary() {
    QFETCH(QString, how);
    QFETCH(qint64, faultAt);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    const QByteArray fresh = patterned(20 * 1024 * 1024, 'n');
    const QByteArray old = patterned(3 * 1024 * 1024 + 5, 'o');
    writeFile(card + "/DCIM/MVI_1.MP4", fresh);
    const QString dst = host.nativeRootOf('C') + "/Dst";
    writeFile(dst + "/DCIM/MVI_1.MP4", old);
    qint64 reached = -1;
    // The first write at an offset of faultAt or beyond throws. reached must equal faultAt
    // afterwards, so some write has to begin exactly there: 0 for the first row and 8 MiB for the
    // second.
    host.files().probe().beforeWrite = [&](const QByteArray&, qint64 offset) {
        reached = offset;
        if (offset >= faultAt)
            throw HostError("Device unavailable");
    };
    try {
        if (how == "files")
            host.copyFiles(SourceFolder::every("E:\\DCIM\\"), "C:\\Dst\\DCIM\\", true);
        else if (how == "folders")
            host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst\\", true);
        else
            host.copySingleFile("E:\\DCIM\\MVI_1.MP4", "C:\\Dst\\DCIM\\MVI_1.MP4");
        QFAIL("the copy did not fail");
    } catch (const HostError& error) {
        // The copier adds the source path after the probe's message.
        QCOMPARE(error.description(), QStringLiteral("Device unavailable: E:\\DCIM\\MVI_1.MP4"));
    }
    QCOMPARE(reached, faultAt);
    // The 3 MiB old file must be intact and no temporary left, whichever mode failed.
    QVERIFY(contentOf(dst + "/DCIM/MVI_1.MP4") == old);
    QCOMPARE(temporaries(dst), QStringList());

    // With the probe cleared, a plain single copy succeeds, so the failure left nothing behind
    // that blocks the next copy.
    host.files().probe().beforeWrite = {};
    host.copySingleFile("E:\\DCIM\\MVI_1.MP4", "C:\\Dst\\DCIM\\MVI_1.MP4");
    QVERIFY(contentOf(dst + "/DCIM/MVI_1.MP4") == fresh);
}

void FileCopierTest::replace_fileSizeLimit_keepsOldFile() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/big.bin", patterned(3 * 1024 * 1024, 'b'));
    const QString dst = host.nativeRootOf('C');
    writeFile(dst + "/big.bin", "old");

    // Writes beyond the limit fail with EFBIG, as on a filesystem that cannot hold the file.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of ending the
    // process. std::signal returns the old handler so it can be put back.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 1 MiB is far below the 3 MiB source, so its copy fails part-way.
    limited.rlim_cur = 1024 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString description =
        descriptionOf([&] { host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(description, QStringLiteral("File too large: E:\\big.bin"));
    QCOMPARE(contentOf(dst + "/big.bin"), QByteArray("old"));
    QCOMPARE(temporaries(dst), QStringList());
}

// A 4 MiB tmpfs holds the 1 MiB old file but not a 6 MiB new one, so each of the three copies runs
// out of space on the real filesystem.
void FileCopierTest::replace_fullFilesystem_keepsOldFile() {
    TestHost host;
    const QString cardRoot = host.root() + "/smallcard";
    SmallFilesystem small(QFile::encodeName(cardRoot), 4 << 20);
    if (!small.mounted())
        QSKIP("cannot mount a small tmpfs here (needs root and mount permission)");
    // F: is mapped onto the mounted tmpfs, so its paths resolve there.
    host.addDriveAt('F', DriveType::Removable, "SMALL", cardRoot);
    const QByteArray old = patterned(1024 * 1024, 'o');
    writeFile(cardRoot + "/From_PC/video.mp4", old);
    writeFile(host.nativeRootOf('C') + "/src/video.mp4", patterned(6 * 1024 * 1024, 'v'));
    writeFile(host.nativeRootOf('C') + "/src/Folder/video.mp4", patterned(6 * 1024 * 1024, 'w'));

    // This confirms that F: paths resolve to the tmpfs, so the failures come from the filesystem
    // and not from a probe.
    QCOMPARE(host.filesystemType("F:\\From_PC\\"), QStringLiteral("tmpfs"));
    for (const auto& copy : std::initializer_list<std::function<void()>>{
             [&] { host.copyFiles(SourceFolder::every("C:\\src\\"), "F:\\From_PC\\", true); },
             [&] { host.copySingleFile("C:\\src\\video.mp4", "F:\\From_PC\\video.mp4"); },
             [&] { host.copyFolders(SourceFolder::every("C:\\src\\"), "F:\\From_PC\\", true); }}) {
        try {
            copy();
            QFAIL("the copy did not fail");
        } catch (const HostError& error) {
            // Only the prefix is checked, because the file that fails differs by mode: video.mp4
            // or Folder/video.mp4.
            QVERIFY2(error.description().startsWith(QStringLiteral("Disk full: C:\\src\\")),
                     qPrintable(error.description()));
            QCOMPARE(error.kind(), HostError::Kind::DestinationFull);
        }
        QVERIFY(contentOf(cardRoot + "/From_PC/video.mp4") == old);
        QCOMPARE(temporaries(cardRoot), QStringList());
    }
    // Releases what the host kept for a later flush. small is destroyed before host, since locals
    // are destroyed in reverse order.
    host.flushWrites();
}

// Files and the DCIM folder must carry the source times down to the nanosecond. single.jpg is
// compared with its source a.jpg.
void FileCopierTest::copy_modificationTimes_kept() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.jpg", "a");
    writeFile(card + "/DCIM/b.jpg", "b");
    setMtime(card + "/a.jpg", 1273000000, 123456789);
    setMtime(card + "/DCIM/b.jpg", 1273000100, 987654321);
    setMtime(card + "/DCIM", 1273000200, 5);
    const QString dst = host.nativeRootOf('C');
    host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true);
    host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true);
    host.copySingleFile("E:\\a.jpg", "C:\\single.jpg");
    for (const auto& [copy, source] : {std::pair{"a.jpg", "a.jpg"},
                                       {"DCIM/b.jpg", "DCIM/b.jpg"},
                                       {"single.jpg", "a.jpg"},
                                       {"DCIM", "DCIM"}}) {
        QCOMPARE(mtimeOf(dst + '/' + copy).tv_sec, mtimeOf(card + '/' + source).tv_sec);
        QCOMPARE(mtimeOf(dst + '/' + copy).tv_nsec, mtimeOf(card + '/' + source).tv_nsec);
    }
}

// Small files wait for their names in batches, each holding descriptors: many of them under the
// common limit of 1024 open files must all land, with their folders' times, and nothing stays open.
void FileCopierTest::copyFolders_manyFilesCommonFileLimit_allNamedNothingHeld() {
    // 3 folders of 500 files make 1500 files, more than the 1024 descriptors allowed below.
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    QStringList expected;
    for (int folder = 0; folder < 3; ++folder) {
        const QString name = "F" + QString::number(folder);
        expected << name + '/';
        for (int file = 0; file < 500; ++file) {
            const QString path = name + "/img" + QString::number(file);
            writeFile(card + '/' + path, path.toUtf8());
            expected << path;
        }
        setMtime(card + '/' + name, 1273000000 + folder, 0);
    }
    expected.sort();
    // Counts the entries of /proc/self/fd. The listing's own descriptor is open in every call, so
    // differences between calls cancel it out.
    const auto openFiles = [] {
        return QDir("/proc/self/fd")
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    const auto before = openFiles();
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit common = saved;
    // The soft limit cannot exceed the hard limit, so 1024 is capped at rlim_max.
    common.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &common), 0);
    const QString dst = host.nativeRootOf('C') + "/Dst";
    QVERIFY(QDir().mkpath(dst));
    const QString failure =
        descriptionOf([&] { host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst\\", true); });
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(failure, QString());
    QCOMPARE(tree(dst), expected);
    QCOMPARE(contentOf(dst + "/F2/img499"), QByteArray("F2/img499"));
    QCOMPARE(mtimeOf(dst + "/F1").tv_sec, mtimeOf(card + "/F1").tv_sec);
    // One descriptor stays open after the copy, for the destination folder kept until the flush;
    // after flushWrites the count returns to the start.
    QCOMPARE(openFiles() - before, 1); // the folder kept for the flush
    host.flushWrites();
    QCOMPARE(openFiles(), before);
}

// All three destinations lie inside E:\DCIM: by path, through a link, and as DCIM itself. Each run
// refuses DCIM, still copies MISC, and then throws.
void FileCopierTest::copyFolders_intoItself_refusedOthersCopied() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/DCIM/a.jpg", "a");
    writeFile(card + "/MISC/m.txt", "m");
    QDir().mkpath(card + "/DCIM/backup");
    // The same folder reached through a link: only the device and inode tell.
    QVERIFY(QFile::link(card + "/DCIM", host.nativeRootOf('C') + "/alias"));

    // The runs accumulate. The first two put MISC under backup, where the second merges into the
    // first, and the third puts it directly under DCIM.
    for (const char* destination : {"E:\\DCIM\\backup\\", "C:\\alias\\backup", "E:\\DCIM"}) {
        try {
            host.copyFolders(SourceFolder::every("E:\\"), destination, true);
            QFAIL("the copy did not fail");
        } catch (const HostError& error) {
            QCOMPARE(error.description(), QStringLiteral("Cannot copy a folder into itself"));
        }
    }
    // MISC went in each time; DCIM never.
    QCOMPARE(tree(card + "/DCIM"), (QStringList{"MISC/", "MISC/m.txt", "a.jpg", "backup/",
                                                "backup/MISC/", "backup/MISC/m.txt"}));
}

// On ext4, only links whose targets lie outside the copy are listed. On vfat no link can be made,
// so all six are left out, but the description names five in sorted order and counts the rest:
// "and 1 more" is E:\rootlink.
void FileCopierTest::copyFolders_links_recreatedNeverFollowed_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("description");
    QTest::newRow("ext4: recreated where they stay in the copy")
        << ""
        << "Links not copied: E:\\A\\dangling, E:\\A\\out, E:\\A\\root, E:\\rootlink";
    QTest::newRow("vfat: left out, named")
        << "vfat"
        << "Links not copied: E:\\A\\B\\loop, E:\\A\\dangling, E:\\A\\out, E:\\A\\root, "
           "E:\\A\\zz and 1 more";
}

// Hostile links on a card: to "/", to a file outside the card, dangling, back up the tree. None
// is followed by a copy or a count; only an entry the user picked is. Only those that lead to an
// entry the copy holds are recreated.
void FileCopierTest::copyFolders_links_recreatedNeverFollowed() {
    QFETCH(QString, type);
    QFETCH(QString, description);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    const QString outside = host.root() + "/outside";
    writeFile(outside + "/o.txt", "outside");
    writeFile(card + "/A/B/b.txt", "b");
    writeFile(card + "/A/file.txt", "target");
    QVERIFY(QFile::link("/", card + "/A/root"));
    QVERIFY(QFile::link(outside + "/o.txt", card + "/A/out"));
    QVERIFY(QFile::link("missing", card + "/A/dangling"));
    QVERIFY(QFile::link("..", card + "/A/B/loop"));
    QVERIFY(QFile::link("file.txt", card + "/A/zz"));
    QVERIFY(QFile::link(outside, card + "/rootlink"));
    const QString home = host.nativeRootOf('C');
    QVERIFY(QFile::link(card + "/A", home + "/pick"));
    host.filesystemTypes['C'] = type;

    QCOMPARE(descriptionOf([&] { host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true); }),
             description);
    // loop points at ".." and zz at "file.txt"; both lead to entries the copy holds, so they are
    // the only links recreated.
    const QStringList links{"A/B/loop", "A/zz"};
    QStringList expected{"A/", "A/B/", "A/B/b.txt", "A/file.txt", "Carvelo/", "pick"};
    if (type.isEmpty())
        expected += links;
    expected.sort();
    QCOMPARE(tree(home), expected);
    for (const QString& link : links) {
        // A recreated link keeps its target text unchanged.
        if (type.isEmpty())
            QCOMPARE(linkText(home + '/' + link), linkText(card + '/' + link));
    }
    // Counting follows no link inside either.
    QCOMPARE(host.measureBytes(SourceFolder::every("E:\\"), true), qint64(1 + 6));
    // The entry the user picked is followed; what is inside it still is not.
    QDir().mkpath(home + "/Picked");
    host.filesystemTypes['C'] = QString();
    // pick is a link chosen as the entry itself, so it is followed and becomes a real folder. The
    // links inside it that lead outside the copy are reported, and rootlink is not part of it.
    QCOMPARE(descriptionOf([&] { host.copyFolder("C:\\pick", "C:\\Picked\\"); }),
             "Links not copied: C:\\pick\\dangling, C:\\pick\\out, C:\\pick\\root");
    QVERIFY(!QFileInfo(home + "/Picked/pick").isSymLink());
    QCOMPARE(contentOf(home + "/Picked/pick/file.txt"), QByteArray("target"));
    QCOMPARE(linkText(home + "/Picked/pick/zz"), QByteArray("file.txt"));
    QVERIFY(!QFileInfo::exists(home + "/Picked/pick/out"));
    // Measuring through the picked link counts A's 7 bytes, as the copy did.
    QCOMPARE(host.measureBytes(SourceFolder::entry("C:\\pick"), true), qint64(1 + 6));
    // Nothing outside the card changed through any of the links.
    QCOMPARE(contentOf(outside + "/o.txt"), QByteArray("outside"));
}

// A link standing below the destination (left by an earlier run from a hostile card) is
// never written through: a file replaces it, a folder refuses it.
void FileCopierTest::copy_destinationLinks_neverWrittenThrough() {
    // a.txt at the destination links to a file outside, and DCIM links to a folder outside. The
    // file copy replaces its link with a regular file; the folder copy refuses DCIM. The outside
    // folder must stay as it was.
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.txt", "new");
    writeFile(card + "/DCIM/x.jpg", "x");
    const QString outside = host.root() + "/outside";
    writeFile(outside + "/secret.txt", "secret");
    const QString dst = host.nativeRootOf('C') + "/Dst";
    QDir().mkpath(dst);
    QVERIFY(QFile::link(outside + "/secret.txt", dst + "/a.txt"));
    QVERIFY(QFile::link(outside, dst + "/DCIM"));
    host.copyFiles(SourceFolder::every("E:\\"), "C:\\Dst\\", true);
    QVERIFY(!QFileInfo(dst + "/a.txt").isSymLink());
    QCOMPARE(contentOf(dst + "/a.txt"), QByteArray("new"));
    try {
        host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst\\", true);
        QFAIL("the copy did not fail");
    } catch (const HostError& error) {
        QCOMPARE(error.description(), QStringLiteral("File already exists: E:\\DCIM"));
    }
    QCOMPARE(tree(outside), QStringList{"secret.txt"});
    QCOMPARE(contentOf(outside + "/secret.txt"), QByteArray("secret"));
}

// Rows copy their sources, in order, to the one name E:\IMG.JPG inside a run. kept is the
// resulting content, and skipped is what endCopyRun returns. The first source copied in a run
// keeps the name, and a later, different source is skipped. The same source again is copied again,
// and a file that was there before the run is replaced.
void FileCopierTest::copyRun_sameNameTwice_laterKept_data() {
    QTest::addColumn<QStringList>("sources"); // copied in order into one folder
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QStringList>("skipped");
    QTest::newRow("two folders, one name") << QStringList{"C:\\a\\IMG.JPG", "C:\\b\\IMG.JPG"}
                                           << QByteArray("a") << QStringList{"C:\\b\\IMG.JPG"};
    QTest::newRow("the same source twice: copied again")
        << QStringList{"C:\\a\\IMG.JPG", "C:\\a\\IMG.JPG"} << QByteArray("a") << QStringList{};
    QTest::newRow("on the card before the run: replaced")
        << QStringList{"C:\\b\\IMG.JPG"} << QByteArray("b") << QStringList{};
}

void FileCopierTest::copyRun_sameNameTwice_laterKept() {
    QFETCH(QStringList, sources);
    QFETCH(QByteArray, kept);
    QFETCH(QStringList, skipped);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(host.nativeRootOf('C') + "/a/IMG.JPG", "a");
    writeFile(host.nativeRootOf('C') + "/b/IMG.JPG", "b");
    // a and b are both one byte, so b gets a different time to count as a change rather than as
    // unchanged.
    setMtime(host.nativeRootOf('C') + "/b/IMG.JPG", 1273000000, 0); // not a's
    writeFile(card + "/IMG.JPG", "on the card");
    host.beginCopyRun();
    for (const QString& source : sources)
        host.copySingleFile(source, "E:\\IMG.JPG");
    QCOMPARE(host.endCopyRun(), skipped);
    QCOMPARE(contentOf(card + "/IMG.JPG"), kept);
    // Outside a run, the later copy replaces as before.
    host.copySingleFile("C:\\b\\IMG.JPG", "E:\\IMG.JPG");
    QCOMPARE(contentOf(card + "/IMG.JPG"), QByteArray("b"));
}

// The names contain bytes that are not valid UTF-8. They are made with raw system calls, and
// checked with stat on the raw bytes, to avoid any decoding.
void FileCopierTest::copy_nonUtf8Names_copiedByteForByte() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    const QByteArray cardBytes = QFile::encodeName(card);
    const QByteArray file = "caf\xe9.txt", folder = "d\xff\xfe";
    QCOMPARE(::mkdir((cardBytes + '/' + folder).constData(), 0755), 0);
    for (const QByteArray& path : {cardBytes + '/' + file, cardBytes + '/' + folder + '/' + file}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "latin", 5), 5);
        ::close(fd);
    }
    const QByteArray dst = QFile::encodeName(host.nativeRootOf('C'));
    // QTemporaryDir cannot remove names it cannot decode.
    const auto cleanUp = qScopeGuard([&] {
        for (const QByteArray& root : {cardBytes, dst}) {
            ::unlink((root + '/' + file).constData());
            ::unlink((root + '/' + folder + '/' + file).constData());
            ::rmdir((root + '/' + folder).constData());
        }
    });
    host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true);
    host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true);
    struct stat st {};
    QCOMPARE(::stat((dst + '/' + file).constData(), &st), 0);
    QCOMPARE(st.st_size, 5);
    QCOMPARE(::stat((dst + '/' + folder + '/' + file).constData(), &st), 0);
    QCOMPARE(st.st_size, 5);
}

// The empty file adds 0 bytes, so the total is 21 MiB + 5, and it must equal what measureBytes
// predicts for the same source.
void FileCopierTest::copy_progress_countsEveryByte() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/DCIM/big.bin", patterned(21 * 1024 * 1024, 'p'));
    writeFile(card + "/DCIM/small.txt", "12345");
    writeFile(card + "/DCIM/empty.txt", "");
    Recorder progress;
    host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true, &progress);
    QCOMPARE(progress.total, 21 * 1024 * 1024 + 5);
    QCOMPARE(progress.total, host.measureBytes(SourceFolder::every("E:\\"), true));
    QVERIFY(progress.calls >= 5); // several chunks for the big file, one per small file
    QVERIFY(progress.largest <= 8 * 1024 * 1024);
}

void FileCopierTest::flushWrites_afterCopy_releasesWhatItHeld() {
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.txt", "a");
    // QDir's default filter also lists "." and ".."; they appear in every count, so differences
    // are unaffected.
    const auto openFiles = [] { return QDir("/proc/self/fd").count(); };
    const auto before = openFiles();
    host.flushWrites(); // nothing written: nothing to do
    host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true);
    // One extra descriptor stays open: the written filesystem's folder, kept for the flush.
    QCOMPARE(openFiles(), before + 1); // one folder of the written filesystem, kept for the flush
    host.flushWrites();
    QCOMPARE(openFiles(), before);
    host.flushWrites();
    // flushCalls counts every call, including the two with nothing to do.
    QCOMPARE(host.flushCalls, 3);
}

// smallDurable names the recorded steps that must come between a small file's last write and its
// naming; '+' joins several, and "sync" means that file's own sync. flush is the expected tail of
// all recorded calls.
void FileCopierTest::durability_cardFilesystems_dataBeforeNames_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("smallDurable"); // what puts a small file's data on the device
    QTest::addColumn<QStringList>("flush");
    QTest::newRow("vfat") << "vfat"
                          << "sweep+flushfolder" << QStringList{"flush", "flushfolder"};
    QTest::newRow("exfat") << "exfat"
                           << "sweep+flushfolder" << QStringList{"flush", "flushfolder"};
    QTest::newRow("fuse") << "fuseblk"
                          << "sync" << QStringList{"flush", "flushfolder"};
    QTest::newRow("ext4") << "ext4"
                          << "sweep" << QStringList{"flush"};
    // Journal-less, or data=writeback: names may reach the device before data.
    QTest::newRow("ext4 unordered") << "ext4-unordered"
                                    << "sweep" << QStringList{"flush", "flushfolder"};
}

// What the kernel here cannot mount is pinned down by the order of calls: no file takes its
// name before its data is on the device, by the means each filesystem honours.
void FileCopierTest::durability_cardFilesystems_dataBeforeNames() {
    QFETCH(QString, type);
    QFETCH(QString, smallDurable);
    QFETCH(QStringList, flush);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    host.filesystemTypes['C'] = type;
    writeFile(card + "/DCIM/a.jpg", "a");
    writeFile(card + "/DCIM/b.jpg", "b");
    writeFile(card + "/DCIM/big.mp4", patterned(9 << 20, 'v'));
    writeFile(host.nativeRootOf('C') + "/DCIM/b.jpg", "replaced");
    // record takes the mutex for each append, so the list stays consistent if the hooks fire from
    // several threads.
    QMutex mutex;
    QStringList calls;
    const auto record = [&](const QString& call) {
        const QMutexLocker lock(&mutex);
        calls << call;
    };
    host.files().probe().beforeWrite = [&](const QByteArray& destination, qint64) {
        record("write " + QFile::decodeName(destination).section('/', -1));
    };
    host.files().probe().step = [&](FileCopier::Step step, const QByteArray& path) {
        // kinds is indexed by the step's enumerator value, so its order follows FileCopier::Step's
        // declaration.
        static const char* const kinds[] = {"sweep", "flushfolder", "sync", "name", "flush"};
        // Only SyncFile and Name carry a file name; the others are recorded bare, so
        // between.contains("sweep") can match them.
        const bool file = step == FileCopier::Step::SyncFile || step == FileCopier::Step::Name;
        record(QString(kinds[int(step)]) +
               (file ? ' ' + QFile::decodeName(path).section('/', -1) : QString()));
    };

    host.copyFolders(SourceFolder::every("E:\\"), "C:\\", true);
    host.flushWrites();

    for (const char* name : {"a.jpg", "b.jpg", "big.mp4"}) {
        const QString file = QString::fromLatin1(name);
        // The large file has many writes, so the last one is taken; naming must come after it.
        const qsizetype written = calls.lastIndexOf("write " + file);
        const qsizetype named = calls.indexOf("name " + file);
        QVERIFY2(written >= 0 && named > written, qPrintable(file + ": " + calls.join(", ")));
        const QStringList between = calls.mid(written + 1, named - written - 1);
        // On ext4 a large file without a name is linked once written: the journal records the
        // name no earlier than the blocks its writeback allocated.
        const bool big = file == QLatin1String("big.mp4");
        // Worked cases: a.jpg on vfat needs "sweep" and "flushfolder" in between; big.mp4 on ext4
        // needs nothing there; big.mp4 on any other type needs its own "sync big.mp4".
        const QString durable = !big ? smallDurable : type == "ext4" ? QString() : "sync";
        if (durable == "sync")
            QVERIFY2(between.contains("sync " + file), qPrintable(file + ": " + calls.join(", ")));
        else
            for (const QString& needed : durable.split('+', Qt::SkipEmptyParts))
                QVERIFY2(between.contains(needed), qPrintable(file + ": " + calls.join(", ")));
    }
    // The last recorded calls must be the row's flush steps, for example "flush" then
    // "flushfolder" on vfat.
    QCOMPARE(calls.mid(calls.size() - flush.size()), flush);
    // b.jpg was replaced by the card's one-byte version.
    QCOMPARE(contentOf(host.nativeRootOf('C') + "/DCIM/b.jpg"), QByteArray("b"));
    QVERIFY(temporaries(host.nativeRootOf('C')).isEmpty());
}

// Another instance cleaning the folder while a finished temporary takes its name never takes
// the finished copy for a stale one: the temporary is renamed while still locked.
void FileCopierTest::rename_otherInstanceCleansMeanwhile_finishedCopyKept_data() {
    // The large ext4 file replaces an existing one. The small vfat file goes through the batch
    // path.
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("size");
    // Written directly but for its last, partial block.
    QTest::newRow("large file replacing another") << "ext4" << qint64((9 << 20) + 123);
    QTest::newRow("small file on a FAT card") << "vfat" << qint64(5000);
}

void FileCopierTest::rename_otherInstanceCleansMeanwhile_finishedCopyKept() {
    QFETCH(QString, type);
    QFETCH(qint64, size);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    host.filesystemTypes['C'] = type;
    const QString dst = host.nativeRootOf('C') + "/Dst";
    writeFile(card + "/clip.mp4", patterned(size, 'n'));
    writeFile(dst + "/clip.mp4", "old");
    QDir().mkpath(host.root() + "/empty");
    int cleanings = 0;
    // At the single naming step, a second FileCopier copies an empty folder into dst; its first
    // look at dst clears temporaries no live writer holds. The finished copy must survive that
    // cleaning.
    host.files().probe().step = [&](FileCopier::Step step, const QByteArray&) {
        if (step != FileCopier::Step::Name)
            return;
        ++cleanings;
        FileCopier other; // its first look at a folder clears what no live writer holds
        other.copyFiles(QFile::encodeName(host.root() + "/empty"), FileCopier::Names::every(),
                        QFile::encodeName(dst), true, {}, nullptr);
    };
    host.copyFiles(SourceFolder::every("E:\\"), "C:\\Dst", true);
    // A single file gives exactly one naming step, so the cleaning ran exactly once.
    QCOMPARE(cleanings, 1);
    QCOMPARE(contentOf(dst + "/clip.mp4"), patterned(size, 'n'));
    QVERIFY(temporaries(dst).isEmpty());
}

// A batch's sweep that fails after the copy already failed is not lost: the flush says it.
void FileCopierTest::flushWrites_sweepFailedBehindAnotherFailure_reportedThere() {
    // b.txt's write fails and the batch's sweep fails too. The copy reports the first failure and
    // counts both files as not copied; the sweep's error is kept for the next flush.
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    for (const char* name : {"a.txt", "b.txt"})
        writeFile(card + '/' + name, name);
    host.files().probe().beforeWrite = [](const QByteArray& destination, qint64) {
        if (destination.endsWith("/b.txt"))
            throw HostError("Disk full", HostError::Kind::DestinationFull);
    };
    host.files().probe().step = [](FileCopier::Step step, const QByteArray&) {
        if (step == FileCopier::Step::Sweep)
            throw HostError("Device I/O error", HostError::Kind::DestinationGone);
    };
    QCOMPARE(descriptionOf([&] { host.copyFiles(SourceFolder::every("E:\\"), "C:\\", true); }),
             QStringLiteral("Disk full: E:\\b.txt; 2 files not copied"));
    // With the step probe cleared, the flush's own steps succeed, so the error it reports is the
    // stored one. A second flush has nothing left to report.
    host.files().probe().step = {};
    QCOMPARE(descriptionOf([&] { host.flushWrites(); }), QStringLiteral("Device I/O error"));
    QCOMPARE(descriptionOf([&] { host.flushWrites(); }), QString());
    // Neither file took its name: a.txt's batch never became durable.
    QCOMPARE(tree(host.nativeRootOf('C')), QStringList{"Carvelo/"});
}

// A first sweep that times out makes each file synced on its own, so all 300 arrive unless f0007's
// own sync also fails. A device error ends the call, and the count covers whatever did not arrive.
void FileCopierTest::sweepFails_eachFileOnItsOwn_everyFileAccountedFor_data() {
    QTest::addColumn<QString>("sweep");    // what the first sweep fails with
    QTest::addColumn<QString>("fileSync"); // what the file-by-file sync of f0007 fails with
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("timed out: every file still arrives")
        << "Connection timed out" << QString() << QStringList{};
    QTest::newRow("timed out, and one file's own sync too")
        << "Connection timed out"
        << "Connection timed out" << QStringList{"f0007.jpg"};
    QTest::newRow("the device fails: the call ends, the count says the rest")
        << "Device I/O error" << QString() << QStringList{"*"};
}

// One sweep that fails never drops its batch unseen: its files are made durable one by one, and
// a report's count is exactly the files that did not arrive.
void FileCopierTest::sweepFails_eachFileOnItsOwn_everyFileAccountedFor() {
    QFETCH(QString, sweep);
    QFETCH(QString, fileSync);
    QFETCH(QStringList, missing);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    QDir().mkpath(host.nativeRootOf('C') + "/Dst");
    constexpr int files = 300;
    // Zero-padding to four digits, as in f0007.jpg, keeps name order equal to number order.
    for (int i = 0; i < files; ++i)
        writeFile(card + QString("/DCIM/f%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "photo");
    // exchange lets exactly one sweep throw, even if several reach it at once.
    std::atomic<bool> swept{false};
    host.files().probe().step = [&](FileCopier::Step step, const QByteArray& path) {
        if (step == FileCopier::Step::Sweep && !swept.exchange(true))
            throw sweep == "Device I/O error" ? HostError::destinationErrno(EIO) : HostError(sweep);
        if (step == FileCopier::Step::SyncFile && path.endsWith("/f0007.jpg") &&
            !fileSync.isEmpty())
            throw HostError(fileSync);
    };

    const QString description =
        descriptionOf([&] { host.copyFolders(SourceFolder::every("E:\\"), "C:\\Dst\\", true); });
    host.files().probe().step = {};
    // The flush runs without faults, so every file that will arrive has arrived before the tree is
    // read.
    host.flushWrites();

    const QStringList arrived = tree(host.nativeRootOf('C') + "/Dst/DCIM");
    QVERIFY(temporaries(host.nativeRootOf('C')).isEmpty());
    if (missing == QStringList{"*"}) {
        // The exact number of missing files, 300 minus those that arrived, must appear in the
        // description.
        QVERIFY(arrived.size() < files);
        QCOMPARE(description,
                 QString("Device I/O error; %1 files not copied").arg(files - arrived.size()));
        return;
    }
    QCOMPARE(arrived.size(), files - missing.size());
    for (const QString& name : missing)
        QVERIFY(!arrived.contains(name));
    QCOMPARE(description,
             missing.isEmpty() ? QString() : fileSync + ": E:\\DCIM\\" + missing.first());
}

// size is in MiB. 150 MiB goes through the large-file path, either the kernel copy or, with vfat,
// the buffer. 4 MiB goes through a batch.
void FileCopierTest::copy_sparseSource_holesStayHoles_data() {
    QTest::addColumn<QString>("type"); // of the destination
    QTest::addColumn<qint64>("size");
    QTest::newRow("large, kernel copy") << "" << qint64(150);
    QTest::newRow("large, through the buffer (FAT)") << "vfat" << qint64(150);
    QTest::newRow("small, in a batch") << "" << qint64(4);
}

// A file with 1 MiB of data among holes takes about 1 MiB in its copy too, and reads the same.
void FileCopierTest::copy_sparseSource_holesStayHoles() {
    QFETCH(QString, type);
    QFETCH(qint64, size);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    host.filesystemTypes['C'] = type;
    const QString source = card + "/disk.img";
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing leaves a hole. Worked for 150: 1 MiB of data starts at 50 MiB, and "the end.\n"
        // ends one byte before 150 MiB; for 4, the data starts at 1398101 bytes.
        QVERIFY(file.resize(size << 20));
        QVERIFY(file.seek((size << 20) / 3));
        file.write(patterned(1 << 20, 's'));
        QVERIFY(file.seek((size << 20) - 10));
        file.write("the end.\n");
    }
    Recorder progress;
    host.files().copyFiles(SourceFolder::every("E:\\"), "C:\\", true, &progress);
    const QString copy = host.nativeRootOf('C') + "/disk.img";
    QCOMPARE(contentOf(copy), contentOf(source));
    // Progress counts the logical size, holes included: 150 MiB or 4 MiB.
    QCOMPARE(progress.total, size << 20);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // On a real FAT card the holes would be written as zeros; here the copy keeps them.
    QVERIFY2(qint64(st.st_blocks) * 512 < (2 << 20) + (1 << 20),
             qPrintable(QString::number(st.st_blocks * 512)));
}

// A small file that grows, a large one that grows, and a large one overwritten at the same size
// must all be caught.
void FileCopierTest::copy_sourceChangesWhileCopied_notPassedOffOldKept_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("change");
    QTest::newRow("small file grows") << qint64(5000) << "append";
    QTest::newRow("large file grows") << qint64(9 << 20) << "append";
    QTest::newRow("large file rewritten in place") << qint64(9 << 20) << "rewrite";
}

void FileCopierTest::copy_sourceChangesWhileCopied_notPassedOffOldKept() {
    QFETCH(qint64, size);
    QFETCH(QString, change);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    const QString source = card + "/clip.mp4";
    writeFile(source, patterned(size, 'n'));
    writeFile(card + "/other.jpg", "other");
    const QString dst = host.nativeRootOf('C') + "/Dst";
    writeFile(dst + "/clip.mp4", "old");
    // A fixed time that the probe's write replaces with the current one, so even a rewrite that
    // keeps the size shows a change.
    setMtime(source, 1000000000, 0);
    // On the first write of clip.mp4, the source changes: Append adds bytes at the end, while
    // ReadWrite starts at offset 0 and overwrites the first bytes.
    host.files().probe().beforeWrite = [&](const QByteArray& destination, qint64 offset) {
        if (!destination.endsWith("/clip.mp4") || offset != 0)
            return;
        QFile file(source);
        QVERIFY(file.open(change == "append" ? QIODevice::Append : QIODevice::ReadWrite));
        file.write("more, written while it was copied");
    };
    QCOMPARE(descriptionOf([&] { host.copyFiles(SourceFolder::every("E:\\"), "C:\\Dst\\", true); }),
             QStringLiteral("Changed while it was copied: E:\\clip.mp4"));
    // The old destination stays, the unrelated other.jpg still arrives, and no temporary remains.
    QCOMPARE(contentOf(dst + "/clip.mp4"), QByteArray("old"));
    QCOMPARE(contentOf(dst + "/other.jpg"), QByteArray("other"));
    QVERIFY(temporaries(dst).isEmpty());
}

// Sizes: root files 10+20+5+3 = 38. "*" is a literal file of 3 bytes. Folders D (100+1000) and E
// (7) make 1107. A missing folder, unknown drive or empty folder measures 0.
void FileCopierTest::measureBytes_patterns_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name"); // empty: every entry
    QTest::addColumn<bool>("folders");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("root files") << "E:\\"
                                << "" << false << qint64(10 + 20 + 5 + 3);
    QTest::newRow("one file") << "E:\\"
                              << "a.txt" << false << qint64(10);
    QTest::newRow("a file named *") << "E:\\"
                                    << "*" << false << qint64(3);
    QTest::newRow("all folders") << "E:\\"
                                 << "" << true << qint64(100 + 1000 + 7);
    QTest::newRow("one folder") << "E:\\"
                                << "D" << true << qint64(100 + 1000);
    QTest::newRow("missing folder") << "E:\\nothing\\"
                                    << "" << true << qint64(0);
    QTest::newRow("unknown drive") << "Q:\\"
                                   << "" << false << qint64(0);
    QTest::newRow("no folder") << ""
                               << "" << false << qint64(0);
}

void FileCopierTest::measureBytes_patterns() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, folders);
    QFETCH(qint64, bytes);
    TestHost host;
    const QString card = host.addDrive('E', DriveType::Removable);
    writeFile(card + "/a.txt", QByteArray(10, 'a'));
    writeFile(card + "/b.txt", QByteArray(20, 'b'));
    writeFile(card + "/.h", QByteArray(5, 'h'));
    writeFile(card + "/D/d.bin", QByteArray(100, 'd'));
    writeFile(card + "/D/sub/s.bin", QByteArray(1000, 's'));
    writeFile(card + "/E/e.bin", QByteArray(7, 'e'));
    writeFile(card + "/*", QByteArray(3, '*'));
    // D/sub/cycle points back at D. Following it would loop forever; not following it keeps D at
    // 1100 bytes.
    QVERIFY(QFile::link(card + "/D", card + "/D/sub/cycle"));
    // An empty name means every entry of the folder; folders picks folder trees instead of root
    // files.
    QCOMPARE(host.measureBytes(SourceFolder{folder, name}, folders), bytes);
}

// Against a vfat destination, names containing ':' or '?' and a file over the FAT size limit are
// refused before any data is written. The allowed folder "fine" still arrives after the refused
// "What?", which sorts first.
void FileCopierTest::copy_toFatCard_refusesBeforeWriting() {
    TestHost host;
    const QString card = host.addDrive('F', DriveType::Removable);
    host.filesystemTypes['F'] = QStringLiteral("vfat");
    QDir().mkpath(card + "/From_PC");
    const QString src = host.nativeRootOf('C') + "/src";
    writeFile(src + "/names/12:30.txt", "bad name");
    writeFile(src + "/folders/What?/x.txt", "bad folder");
    writeFile(src + "/folders/fine/x.txt", "fine");
    // A sparse file just over the FAT32 limit: nothing of it is read or written.
    QDir().mkpath(src + "/big");
    QFile big(src + "/big/video.mp4");
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize makes a sparse file one byte over the limit, so it takes almost no space.
    QVERIFY(big.resize(FilesystemRules::FatMaxFileSize + 1));
    big.close();
    int chunks = 0;
    host.files().probe().beforeWrite = [&](const QByteArray&, qint64) { ++chunks; };

    const QString badName = QStringLiteral("Name not allowed on the destination's filesystem");
    QCOMPARE(descriptionOf([&] {
                 host.copyFiles(SourceFolder::every("C:\\src\\names\\"), "F:\\From_PC\\", true);
             }),
             badName + ": C:\\src\\names\\12:30.txt");
    QCOMPARE(descriptionOf([&] {
                 host.copyFolders(SourceFolder::every("C:\\src\\folders\\"), "F:\\From_PC", true);
             }),
             badName + ": C:\\src\\folders\\What?");
    QCOMPARE(
        descriptionOf(
            [&] { host.copyFiles(SourceFolder::every("C:\\src\\big\\"), "F:\\From_PC\\", true); }),
        QStringLiteral("File too large for the destination's filesystem: C:\\src\\big\\video.mp4"));
    // Only the folder with an allowed name arrived.
    QCOMPARE(chunks, 1);
    QCOMPARE(tree(card), (QStringList{"From_PC/", "From_PC/fine/", "From_PC/fine/x.txt"}));

    // exFAT holds large files; its name rules still hold.
    host.filesystemTypes['F'] = QStringLiteral("exfat");
    // With the type set to exfat, the name check still refuses "12:30.txt".
    QCOMPARE(host.filesystemType("F:\\From_PC\\"), QStringLiteral("exfat"));
    QCOMPARE(descriptionOf([&] {
                 host.copyFiles(SourceFolder::every("C:\\src\\names\\"), "F:\\From_PC\\", true);
             }),
             badName + ": C:\\src\\names\\12:30.txt");
}

void FileCopierTest::filesystemType_realFolders_named() {
    TestHost host;
    // The real filesystem of the test root must have a known name.
    const QString expected = host.filesystemType(host.root());
    QVERIFY(!expected.isEmpty());
    // A folder that does not exist yet: its nearest existing folder answers.
    QCOMPARE(host.filesystemType("C:\\not\\there\\yet\\"), expected);
    // typeName maps these two numbers to names, and any number it does not know to an empty
    // string.
    QCOMPARE(FilesystemRules::typeName(0x4d44), QStringLiteral("vfat"));
    QCOMPARE(FilesystemRules::typeName(0x2011BAB0), QStringLiteral("exfat"));
    QCOMPARE(FilesystemRules::typeName(0x12345), QString());
}

QTEST_GUILESS_MAIN(FileCopierTest)
#include "tst_filecopier.moc"
