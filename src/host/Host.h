#pragma once

#include "engine/CopyOptions.h"
#include "engine/CopyProgress.h"
#include "engine/HostError.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace carvelo {

class WorkerThread;

// Drive kinds, numbered as the drive pickers expect them.
enum class DriveType { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CdRom = 4, RamDisk = 5 };

struct Drive {
    QChar letter;
    DriveType type = DriveType::Unknown;
    bool ready = false;
    QString label;      // empty when the volume has none
    QString nativeRoot; // the folder the letter stands for
};

// Attribute bits of the attribute queries and listing masks.
namespace Attr {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
} // namespace Attr

// Message-box flags and answers.
namespace Msg {
constexpr int Ok = 0;
constexpr int YesNo = 4;
constexpr int Warning = 48;
constexpr int AnswerOk = 1;
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;
} // namespace Msg

// A picture read from disk. Cursor files also carry their hot spot.
struct Picture {
    QImage image;
    QPoint hotSpot{-1, -1};
    // Natural size in twips, 15 to a pixel.
    QSize sizeTwips() const { return image.size() * 15; }
};

// Every operating-system service the program uses. Paths are lettered texts (E:\DCIM\) or
// absolute native paths; only implementations of this interface see native paths.
// A failing operation throws HostError with a plain description.
class Host {
public:
    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Settings store: texts under group "Carvelo".
    virtual QString readSetting(const QString& key, const QString& defaultValue) = 0;
    virtual void writeSetting(const QString& key, const QString& value) = 0;

    // Drives and paths.
    virtual QList<Drive> drives() = 0;
    virtual QString applicationPath() = 0; // lettered, without a trailing backslash
    virtual QString toLettered(const QString& nativePath) = 0;
    virtual QString toNative(const QString& letteredPath) = 0;

    // File system.
    virtual QDateTime lastModified(const QString& path) = 0;
    // Names (without folder) the pattern's last part takes: "*" and "*.*" take every name;
    // any other last part is one literal name, found by asking the filesystem for it (so letter
    // case is the filesystem's: a FAT card finds "Photos" for "photos", ext4 does not; "?", "*"
    // and "[" are characters) and given back as written. The mask as the listing routines give
    // it: 0 ordinary files, 6 hidden and system files too, 16 folders too ("." and ".."
    // included). At most maxNames names when maxNames is positive.
    virtual QStringList listDirectory(const QString& pattern, int mask, int maxNames = -1) = 0;
    // The folders among the names listDirectory(folder, Attr::Directory) gives ("." and ".."
    // left out), in the same order: links followed, and a name that cannot be examined is not
    // a folder. Costs no query per file, so a scan of a large tree runs at the disk's speed.
    // With files, the same read also gives the folder's files as ListFolderFiles(folder, "*.*")
    // has them: listDirectory(folder\*.*, Hidden | System) without names a lettered path cannot
    // hold (a backslash, or bytes that are no text).
    virtual QStringList listSubfolders(const QString& folder, QStringList* files = nullptr) = 0;
    virtual int fileAttributes(const QString& path) = 0;
    // What identifies the folder a path leads to once links are followed (device and inode), so
    // a scan can tell when a link leads back into a folder it is already inside.
    virtual QString folderIdentity(const QString& path) = 0;
    // Whether the path (lettered or native, ".", ".." and links resolved) is the user's home
    // folder itself; false when it cannot be resolved.
    virtual bool isHomeFolder(const QString& path) = 0;
    virtual void makeFolder(const QString& path) = 0;
    // The copies below run off the window's thread, which meanwhile repaints and calls their
    // progress's show(). They never follow a link met inside what they copy: it is recreated as a
    // link with the same target, or, where the destination holds no links, left out and named
    // in the failure the call ends with once the rest is copied ("Links not copied: ..."). A
    // failure that concerns one file names it: "<reason>: <lettered source path>". A full or
    // vanished destination fails with HostError::endsDestination().
    // Every file the pattern takes into the folder, replacing files of the same name.
    virtual void copyFiles(const QString& pattern, const QString& destinationFolder, bool overwrite,
                           CopyProgress* progress = nullptr, const CopyOptions& options = {}) = 0;
    // Every folder the pattern takes, with all it holds, into the folder, merging.
    virtual void copyFolders(const QString& pattern, const QString& destinationFolder,
                             bool overwrite, CopyProgress* progress = nullptr,
                             const CopyOptions& options = {}) = 0;
    // Exactly that folder (followed if it is itself a link), with all it holds, into
    // destinationFolder/<its name>, merging.
    virtual void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                            CopyProgress* progress = nullptr) = 0;
    // One file to a full destination path, replacing a file of that name.
    virtual void copySingleFile(const QString& source, const QString& destination,
                                CopyProgress* progress = nullptr) = 0;
    // One click's copies: until endCopyRun, no file a copy wrote is replaced by a later copy of
    // another source (names a FAT card folds together included); those later sources are left
    // out, and endCopyRun gives them, lettered, in the order met.
    virtual void beginCopyRun() = 0;
    virtual QStringList endCopyRun() = 0;
    // Bytes the matching files (and, with folders, everything below matching folders) hold;
    // links inside folders count nothing. The count runs off the window's thread, which calls
    // whileCounting, when given, at least once and then every round while it waits.
    virtual qint64 measureBytes(const QString& pattern, bool folders,
                                const std::function<void()>& whileCounting = {}) = 0;
    // Regular files among the same, counted alike: what a run that ends early leaves behind.
    virtual qint64 countFiles(const QString& pattern, bool folders,
                              const std::function<void()>& whileCounting = {}) = 0;
    // Makes what the copies wrote since the last call durable on its devices. Like the copies
    // and the count, it runs off the window's thread: the windows keep repainting meanwhile
    // (user input stays queued), and a failure is thrown here as ever.
    virtual void flushWrites() = 0;
    // The whole content of a regular file of at most maxBytes bytes; a bigger file, or one that
    // is not a regular file, fails.
    virtual QByteArray readSmallFile(const QString& path, qint64 maxBytes) = 0;

    // Shell.
    virtual void shellOpen(const QString& file, const QString& workingFolder, int showCommand) = 0;
    virtual void openWebAddress(const QString& address) = 0;
    virtual void endProgram() = 0;

    // Desktop: the program's task-bar or dock entry, notifications, and the window's call for
    // attention. Sent, never waited for: without a desktop to show them, nothing happens.
    // The progress (0 to 1) the program's entry shows; visible false takes it away again.
    virtual void setTaskbarProgress(double fraction, bool visible) = 0;
    // One desktop notification from the program, with its icon; both texts are plain text.
    virtual void notify(const QString& summary, const QString& body) = 0;
    // The window asks for attention (task bars mark it) until the person turns to it.
    virtual void alertWindow(QWidget* window) = 0;

    // Pictures.
    virtual Picture loadPicture(const QString& path) = 0;

    // Time and random numbers.
    virtual double secondsSinceMidnight() = 0;
    // Seconds on a clock that only moves forward (never set, no midnight): how long things take.
    virtual double steadySeconds() = 0;
    virtual void seedRandom(double seed) = 0;
    virtual double nextRandom() = 0; // 0 <= r < 1

    // Screen: the primary screen's available area (without panels and docks) in twips, with its
    // origin, which is not 0,0 on every multi-monitor desktop.
    virtual QRect screenAreaTwips() = 0;

    // Event loop.
    virtual void yieldEvents() = 0;          // handles pending events, then returns
    virtual void waitWithEvents(int ms) = 0; // runs the event loop for ms on a monotonic clock
    virtual void repaintWhileBusy() = 0;     // lets the windows repaint; user input stays queued

    // Dialogs. Message boxes are logged under carvelo.ui before they show.
    int messageBox(const QString& text, int flags, const QString& title = QString());
    // Multiple-selection file dialog; the answer in the classic form: one full path, or the
    // folder followed by the names, separated by NUL characters; empty on cancel.
    virtual QString openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                                   int flags) = 0;
    // Modal folder browser; the chosen folder lettered (a backslash only after a drive root),
    // or empty on cancel.
    virtual QString browseForFolder(QWidget* owner, const QString& title) = 0;

    // The program's default message-box title.
    static QString defaultTitle() { return QStringLiteral("Carvelo"); }

protected:
    virtual int showMessageBox(const QString& text, int flags, const QString& title) = 0;

    // Runs a long call (a count, a copy, a flush) on the host's worker thread while this thread
    // keeps the windows repainting and answering the desktop, user input held back, and calls
    // eachRound; returns once the work has ended, throwing what it threw.
    void runWhileRepainting(const std::function<void()>& work,
                            const std::function<void()>& eachRound = {});
    // A copy run that way, its progress shown every round.
    void runCopy(const std::function<void()>& copy, CopyProgress* progress);

private:
    std::unique_ptr<WorkerThread> m_worker;
    // Back-to-back short calls handle the window's events once per round's time, not per call.
    QElapsedTimer m_sinceEvents;
};

} // namespace carvelo
