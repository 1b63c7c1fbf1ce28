#pragma once

#include "engine/FileCopier.h"
#include "host/DriveLetters.h"
#include "host/EventLoop.h"
#include "host/FileCopies.h"
#include "host/FileQueries.h"
#include "host/WorkerThread.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

namespace carvelo {

// The file system on the real disk, for the program and the tests alike. Takes lettered or
// absolute native paths and maps them through the drive letters. The long calls (copies, counts,
// the flush) run on a worker thread of its own while the window's thread keeps the windows
// repainting.
class LocalFileSystem : public FileQueries, public FileCopies {
public:
    // homeFolder (native) is the one isHomeFolder looks for; events repaint the windows while a
    // copy runs.
    LocalFileSystem(DriveLetters& drives, EventLoop& events, const QString& homeFolder);
    ~LocalFileSystem() override;

    QDateTime lastModified(const QString& path) override;
    QStringList listDirectory(const QString& pattern, int mask, int maxNames = -1) override;
    QStringList listSubfolders(const QString& folder, QStringList* files = nullptr) override;
    int fileAttributes(const QString& path) override;
    QString folderIdentity(const QString& path) override;
    bool isHomeFolder(const QString& path) override;
    void makeFolder(const QString& path) override;
    QByteArray readSmallFile(const QString& path, qint64 maxBytes) override;

    void copyFiles(const SourceFolder& source, const QString& destinationFolder, bool overwrite,
                   CopyProgress* progress = nullptr, const CopyOptions& options = {}) override;
    void copyFolders(const SourceFolder& source, const QString& destinationFolder, bool overwrite,
                     CopyProgress* progress = nullptr, const CopyOptions& options = {}) override;
    void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                    CopyProgress* progress = nullptr) override;
    void copySingleFile(const QString& source, const QString& destination,
                        CopyProgress* progress = nullptr) override;
    void beginCopyRun() override;
    QStringList endCopyRun() override;
    qint64 measureBytes(const SourceFolder& source, bool folders,
                        const std::function<void()>& whileCounting = {}) override;
    qint64 countFiles(const SourceFolder& source, bool folders,
                      const std::function<void()>& whileCounting = {}) override;
    void flushWrites() override;

    // The filesystem type of a path ("vfat", "exfat", "ext4", ...); empty when unknown.
    QString filesystemType(const QString& path) const;
    // For tests: what they watch in the copies and inject into them.
    FileCopier::Probe& probe() { return m_copier.probe(); }

protected:
    void setHomeFolder(const QString& nativeFolder) { m_homeFolder = nativeFolder; }
    // The flush itself, on the worker thread.
    virtual void flushOnWorker();

private:
    QString nativePath(const QString& path) const { return m_drives.toNative(path); }
    QByteArray nativeBytes(const QString& path) const;
    QString lettered(const QByteArray& native) const;
    // Where a copy writes: a folder on a removable drive is reached from the drive's root
    // without following links, anything else as its path leads.
    FileCopier::Destination destinationOf(const QString& folder) const;

    // Runs a long call on the worker while this thread keeps the windows repainting and
    // answering the desktop, user input held back, and calls eachRound; returns once the work
    // has ended, throwing what it threw.
    void runWhileRepainting(const std::function<void()>& work,
                            const std::function<void()>& eachRound = {});
    // A copy run that way, its progress shown every round, and what it did not copy reported in
    // one failure once the rest is copied: what ended it, the files it could not copy, what it
    // left out on purpose. A failure that concerns one file names it, lettered.
    void runCopy(const std::function<FileCopier::Outcome()>& copy, CopyProgress* progress);
    void reportOutcome(const std::function<FileCopier::Outcome()>& copy) const;

    DriveLetters& m_drives;
    EventLoop& m_events;
    QString m_homeFolder;
    FileCopier m_copier;
    // Back-to-back short calls handle the window's events once per round's time, not per call.
    QElapsedTimer m_sinceEvents;
    WorkerThread m_worker;
};

} // namespace carvelo
