// Driver for bench/copy and bench/requick: makes the benchmark's source trees, and copies a
// folder with the copy engine the way a run does (files, then folders, then one flush), printing
// the seconds taken.
//
//   copy_bench generate small|large FOLDER
//   copy_bench copy SOURCE DESTINATION      (into a new folder)
//   copy_bench import SOURCE DESTINATION    (as the window's run: the folder made only when
//                                            missing, the bytes counted first for the bar)
//   copy_bench change FOLDER                (rewrites one file in a hundred: same size, new time)

#include "engine/CopyProgress.h"
#include "engine/HostError.h"
#include "host/LocalFileSystem.h"
#include "host/MachineDrives.h"
#include "host/QtEventLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace carvelo;

namespace {

bool writeFile(const QByteArray& path, qint64 size, std::mt19937_64& random) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<quint64> block(qint64(1 << 20) / 8);
    qint64 left = size;
    bool ok = true;
    while (ok && left > 0) {
        for (quint64& word : block)
            word = random();
        const qint64 n = std::min<qint64>(left, qint64(block.size() * 8));
        ok = ::write(fd, block.data(), size_t(n)) == n;
        left -= n;
    }
    return ::close(fd) == 0 && ok;
}

int generate(const QString& kind, const QString& folder) {
    std::mt19937_64 random(20240601);
    const QByteArray root = QFile::encodeName(folder);
    if (::mkdir(root.constData(), 0755) != 0) {
        std::perror("mkdir");
        return 1;
    }
    if (kind == QLatin1String("small")) {
        // 20,000 files of 4 KiB in 200 folders.
        for (int d = 0; d < 200; ++d) {
            const QByteArray sub = root + "/folder" + QByteArray::number(d);
            if (::mkdir(sub.constData(), 0755) != 0)
                return 1;
            for (int f = 0; f < 100; ++f) {
                if (!writeFile(sub + "/IMG_" + QByteArray::number(f) + ".jpg", 4096, random))
                    return 1;
            }
        }
        return 0;
    }
    if (kind == QLatin1String("large")) {
        for (int f = 0; f < 4; ++f) {
            if (!writeFile(root + "/MVI_" + QByteArray::number(f) + ".mp4", qint64(256) << 20,
                           random))
                return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "unknown kind\n");
    return 2;
}

// One file in a hundred (the first of each folder) gets new bytes of the same size, and so a new
// time.
int change(const QString& folder) {
    std::mt19937_64 random(20240602);
    const QByteArray root = QFile::encodeName(folder);
    for (int d = 0; d < 200; ++d) {
        const QByteArray path = root + "/folder" + QByteArray::number(d) + "/IMG_0.jpg";
        struct stat st {};
        if (::stat(path.constData(), &st) != 0 || !writeFile(path, st.st_size, random))
            return 1;
    }
    return 0;
}

// Counts what the copies write, as the window's bar does.
struct Progress : CopyProgress {
    std::atomic<qint64> done{0};
    void advance(qint64 bytes) override { done.fetch_add(bytes, std::memory_order_relaxed); }
};

int copy(const QString& source, const QString& destination, bool asWindow) {
    FileCopier::raiseOpenFileLimit(); // as the program does when it starts
    // Native paths only. The counts, the copies and the flush run on the file system's worker
    // while this thread takes its rounds, as a run's do beside the window.
    MachineDrives drives{DriveTable()};
    QtEventLoop events;
    LocalFileSystem files(drives, events, QString());
    QElapsedTimer timer;
    qint64 copied = 0;
    qint64 measured = 0;
    Progress progress;
    Progress* const told = asWindow ? &progress : nullptr;
    timer.start();
    try {
        const QString pattern = QDir::cleanPath(source) + QStringLiteral("/*");
        const SourceFolder card = SourceFolder::every(QDir::cleanPath(source) + QLatin1Char('/'));
        if (!asWindow || files.listDirectory(destination, 16, 1).isEmpty())
            files.makeFolder(destination);
        qint64 total = 0;
        if (asWindow)
            total = files.measureBytes(card, false) + files.measureBytes(card, true);
        measured = timer.nsecsElapsed();
        // Root files, then root folders, in one run, as a card-to-computer run copies them; a
        // kind that is not there is not an error here.
        files.beginCopyRun();
        if (!files.listDirectory(pattern, 6, 1).isEmpty())
            files.copyFiles(card, destination, true, told);
        try {
            files.copyFolders(card, destination, true, told);
        } catch (const HostError& error) {
            if (error.description() != QLatin1String("Path not found"))
                throw;
        }
        files.endCopyRun();
        copied = timer.nsecsElapsed();
        files.flushWrites();
        if (asWindow && progress.done != total) {
            std::fprintf(stderr, "progress %lld of %lld bytes\n", qlonglong(progress.done.load()),
                         qlonglong(total));
            return 1;
        }
    } catch (const HostError& error) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(error.description()));
        return 1;
    }
    const qint64 total = timer.nsecsElapsed();
    std::printf("%.3f\n", double(total) / 1e9);
    // The split between counting, copying and flushing, for whoever tunes the engine.
    if (qEnvironmentVariableIsSet("COPY_BENCH_SPLIT"))
        std::fprintf(stderr, "count %.3f copy %.3f flush %.3f\n", double(measured) / 1e9,
                     double(copied - measured) / 1e9, double(total - copied) / 1e9);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "change") == 0)
        return change(QString::fromLocal8Bit(argv[2]));
    const bool asWindow = argc == 4 && std::strcmp(argv[1], "import") == 0;
    if (asWindow || (argc == 4 && std::strcmp(argv[1], "copy") == 0)) {
        const QCoreApplication app(argc, argv);
        return copy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), asWindow);
    }
    std::fprintf(stderr, "usage: copy_bench generate small|large FOLDER\n"
                         "       copy_bench copy|import SOURCE DESTINATION\n"
                         "       copy_bench change FOLDER\n");
    return 2;
}
