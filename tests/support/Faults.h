#pragma once

// The tools of the reliability suite: trees compared on disk byte for byte, small and broken
// filesystems to copy onto, and the tally of faults the suite injected.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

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

// An image on a loop device, mounted over a folder: ext4 in the kernel, or exFAT through its
// FUSE driver (a card filesystem that folds letter case, holds no links and no files without
// names, and that syncfs never reaches). Every mount, the loop device and the image are released
// when the object goes, whatever happened in between.
class LoopCard {
public:
    enum class Format { Ext4, ExfatFuse };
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

private:
    bool fail(const QString& problem);

    QByteArray m_image;
    QByteArray m_folder;
    QByteArray m_device;
    Format m_format;
    int m_loopFd = -1;
    bool m_mounted = false;
    QString m_problem;
};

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
