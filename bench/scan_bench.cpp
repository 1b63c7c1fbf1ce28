// Scans a generated tree of 100,000 files in 1,000 folders with "Add All File(s) In Folder" in
// the real main window, then times `find DIR -type f` on the same tree, and prints
//   scan-100k carvelo=SECONDS reference=SECONDS ratio=R rss_mib=M
// M is the process's peak resident memory with every row in the list.

#include "common/TransferListModel.h"
#include "host/DesktopSession.h"
#include "host/LocalFileSystem.h"
#include "host/MachineDrives.h"
#include "host/PictureLoader.h"
#include "host/QtEventLoop.h"
#include "host/SettingsStore.h"
#include "host/SystemClock.h"
#include "host/WidgetDialogs.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace carvelo;

namespace {

constexpr int kTopFolders = 10;
constexpr int kSubfoldersEach = 99;
constexpr int kFilesPerFolder = 100;

// The real dialogs, with the folder browser answering the generated tree and message boxes
// written to the terminal (a scan that shows one has failed).
class BenchDialogs : public WidgetDialogs {
public:
    using WidgetDialogs::WidgetDialogs;
    QString folder;
    int messages = 0;

    QString browseForFolder(QWidget*, const QString&) override { return folder; }

protected:
    int showMessageBox(const QString& text, int, const QString& title) override {
        ++messages;
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
        return Msg::AnswerOk;
    }
};

// The real desktop, except that closing the window does not end the benchmark.
class BenchDesktop : public DesktopSession {
public:
    using DesktopSession::DesktopSession;
    void endProgram() override {}
};

void makeFiles(const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
        const QByteArray path =
            QFile::encodeName(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::close(fd) != 0)
            qFatal("cannot create %s", path.constData());
    }
}

// 10 folders under the root, 99 below each: 1,000 folders of 100 files.
void makeTree(const QString& root) {
    for (int a = 0; a < kTopFolders; ++a) {
        const QString top = root + QStringLiteral("/Trip %1").arg(a);
        makeFiles(top);
        for (int b = 0; b < kSubfoldersEach; ++b) {
            makeFiles(top + QStringLiteral("/Day %1").arg(b, 2, 10, QChar('0')));
        }
    }
}

double runFind(const QString& root) {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        qFatal("find failed");
    return timer.nsecsElapsed() / 1e9;
}

double peakRssMib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/carvelo-scan-XXXXXX"));
    if (!work.isValid())
        qFatal("no temporary folder");
    // CARVELO_SCAN_TREE names a tree made by an earlier run, to profile the scan alone.
    QString tree = qEnvironmentVariable("CARVELO_SCAN_TREE");
    const int folders = kTopFolders * (1 + kSubfoldersEach);
    if (tree.isEmpty()) {
        tree = work.filePath(QStringLiteral("tree"));
        makeTree(tree);
        // Written out first, so writing back the new tree disturbs neither run.
        ::sync();
    }
    std::fprintf(stderr, "tree: %d folders, %d files in %s\n", folders, folders * kFilesPerFolder,
                 qPrintable(tree));

    FileCopier::raiseOpenFileLimit();
    MachineDrives drives;
    QtEventLoop events;
    LocalFileSystem files(drives, events, QDir::homePath());
    BenchDialogs dialogs(drives.table());
    SettingsStore settings(work.filePath(QStringLiteral("settings.conf")));
    BenchDesktop desktop(drives);
    SystemClock clock;
    PictureLoader pictures(drives);
    dialogs.folder = drives.toLettered(tree);

    // The window as start-up leaves it, showing the computer-to-card side in files mode.
    MainWindow window({drives, files, files, dialogs, settings, desktop, events, clock, pictures});
    window.transferList().setColumns({QStringLiteral(" Source"), QString()});
    window.controls().ListView1->header()->resizeSection(0, MainWindow::toPixels(6500));
    window.controls().Option2->setChecked(true);
    window.controls().Option3->setChecked(true);
    window.show();
    QApplication::processEvents();

    // Both read a tree that is already in the page cache. Each is run three times, taking
    // turns, and the fastest run of each counts: the machine may be busy with other work.
    runFind(tree);
    double carvelo = 1e9;
    double reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        window.transferList().clear();
        QElapsedTimer timer;
        timer.start();
        window.controls().PushButton4->click();
        const double clicked = timer.nsecsElapsed() / 1e9;
        QApplication::processEvents(); // the view takes in the new rows
        const double scanned = timer.nsecsElapsed() / 1e9;
        const int rows = window.transferList().count();
        if (rows != folders * kFilesPerFolder || dialogs.messages != 0) {
            std::fprintf(stderr, "scan listed %d rows, showed %d messages\n", rows,
                         dialogs.messages);
            return 1;
        }
        const double found = runFind(tree);
        std::fprintf(stderr, "round %d: carvelo %.3f s (%.3f s in the click), find %.3f s\n",
                     round + 1, scanned, clicked, found);
        carvelo = std::min(carvelo, scanned);
        reference = std::min(reference, found);
    }

    // Scrolling the full list: the view draws only the rows it shows.
    QTreeView* view = window.controls().ListView1;
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step <= 20; ++step) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 20);
        view->viewport()->repaint();
    }
    std::fprintf(stderr, "scroll: 21 pages drawn in %.1f ms\n", timer.nsecsElapsed() / 1e6);

    const double rss = peakRssMib();
    std::printf("scan-100k carvelo=%.3f reference=%.3f ratio=%.2f rss_mib=%.1f\n", carvelo,
                reference, carvelo / reference, rss);
    return 0;
}
