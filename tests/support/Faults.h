#pragma once

// The tools of the reliability suite: trees compared on disk byte for byte, small and broken
// filesystems to copy onto, and the tally of faults the suite injected.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace carvelo::reliability {

// What the suite injected, what the program survived, and the files it lost.
struct Tally {
    int injected = 0;
    int survived = 0;
    int lost = 0;
    int pending = 0; // injected by the running case, survived when the case passes
};
Tally& tally();
// Counts faults the running case injects.
void inject(int faults = 1);

// A file tree by relative path (bytes, so names that are not UTF-8 compare as they are):
// a file maps to its whole content, a folder to "<folder>", a link to "-> target".
using Tree = std::map<QByteArray, QByteArray>;
inline const QByteArray kFolder = QByteArrayLiteral("<folder>");

// The tree below a native folder; links are not followed. Paths longer than the system's
// limit are walked too (everything is opened relative to its folder).
Tree snapshot(const QByteArray& root);
// The part of a tree below a relative folder, re-rooted there ("" keeps it all), and prefixed.
Tree subtree(const Tree& tree, const QByteArray& folder, const QByteArray& prefix = {});
// Whether a name is one the copy engine gives a file while it is written.
bool isTemporaryName(const QByteArray& name);
// The same tree without the copy engine's temporaries, as a run that could not finish leaves them.
Tree withoutTemporaries(Tree tree);

// Compares a destination after a run with what it held before and what the run may have
// written there. Every file that stood there before must stand there still, intact or replaced
// by the complete content of its source; every file there now must be complete (old or new);
// no temporary file may be left. Adds the files lost to the tally, returns every problem.
QStringList nothingLost(const Tree& before, const Tree& after, const Tree& candidates);

// A file of some size with content that shows any misplaced byte.
QByteArray patterned(qint64 size, char seed);

// Writes a file (and its folders) below a native folder; paths relative, "/" between names.
bool writeFile(const QByteArray& root, const QByteArray& relative, const QByteArray& content);

// Removes everything below a native folder, whatever the names' bytes; stays on its filesystem.
void removeTree(const QByteArray& root);

// Whether this process may mount filesystems (root, and the kernel lets it).
bool canMount();

// A size-limited tmpfs mounted over a folder for as long as the object lives.
class SmallFilesystem {
public:
    SmallFilesystem(const QByteArray& folder, qint64 bytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool mounted() const { return m_mounted; }
    // Bytes still free for files.
    qint64 freeBytes() const;

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// An image on a loop device, mounted over a folder: ext4 in the kernel (with its journal, or
// without one, which keeps no order between data and names), or exFAT through its FUSE driver (a
// card filesystem that folds letter case, holds no links and no files without names, and that
// syncfs never reaches). Every mount, the loop device and the image are released when the object
// goes, whatever happened in between. A FUSE card that stops answering has its connection aborted
// after a while, so a test fails (saying so) instead of waiting for ever.
class LoopCard {
public:
    enum class Format { Ext4, Ext4NoJournal, ExfatFuse };
    // How long a FUSE card may live before its connection is aborted.
    static constexpr int FuseLifeSeconds = 45;
    // A new image of that size, formatted; with bytes 0, the image as it is.
    LoopCard(const QByteArray& image, const QByteArray& folder, qint64 bytes,
             Format format = Format::Ext4);
    ~LoopCard();
    LoopCard(const LoopCard&) = delete;
    LoopCard& operator=(const LoopCard&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the card could not be made, for the skip message.
    QString problem() const { return m_problem; }
    // The filesystem stops as a pulled card does: every later write fails. With logFlush false
    // nothing that was not yet on the device gets there.
    bool shutDown(bool logFlush);
    bool unmount();
    bool mount();
    // Writes out everything written so far.
    void sync();
    // Ends the FUSE connection, as when its driver dies: every later call on it fails with
    // ENOTCONN, every waiting one returns.
    bool abortConnection();
    // Whether the connection was aborted because the card stopped answering.
    bool hung() const { return m_hung; }
    // The FUSE driver's process, 0 when there is none.
    pid_t driverPid() const;
    // A copy of the image as it stands on the device now, as a disk pulled at this moment.
    bool imageTo(const QByteArray& path) const;

private:
    bool fail(const QString& problem);
    bool makeImage(qint64 bytes);
    bool attach();
    void watch();

    QByteArray m_image;
    QByteArray m_folder;
    QByteArray m_device;
    Format m_format;
    int m_loopFd = -1;
    bool m_mounted = false;
    QString m_problem;
    std::thread m_watchdog;
    std::mutex m_watchMutex;
    std::condition_variable m_watchEnd;
    bool m_watching = false;
    std::atomic<bool> m_hung = false;
};

// Checks an ext4 image as the computer does at start-up after a crash, repairing what it must;
// e2fsck's exit code (0 clean, 1 repaired, 4 and up: errors left) and what it printed.
int checkExt4(const QByteArray& image, QString* output = nullptr);

// Takes away root's power to read and write whatever the mode bits say, for as long as the
// object lives, so that a file of mode 000 is as unreadable to root as to anyone.
class PlainPermissions {
public:
    PlainPermissions();
    ~PlainPermissions();
    PlainPermissions(const PlainPermissions&) = delete;
    PlainPermissions& operator=(const PlainPermissions&) = delete;
    bool active() const { return m_changed || !m_root; }

private:
    bool m_root = false;
    bool m_changed = false;
    unsigned m_saved[2] = {0, 0};
};

} // namespace carvelo::reliability
