#pragma once

#include "engine/FileCopier.h"
#include "host/DriveTable.h"
#include "host/Host.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace carvelo {

// The file-system services on the real disk, shared by the desktop host and the test host.
// Takes lettered or absolute native paths, maps them through the drive table.
class LocalFileSystem {
public:
    explicit LocalFileSystem(const DriveTable* drives);

    QDateTime lastModified(const QString& path) const;
    QStringList listDirectory(const QString& pattern, int mask, int maxNames) const;
    QStringList listSubfolders(const QString& folder, QStringList* files = nullptr) const;
    int fileAttributes(const QString& path) const;
    QString folderIdentity(const QString& path) const;
    // Whether the path is the folder homeFolder (native) names: same device and inode.
    bool isHomeFolder(const QString& path, const QString& homeFolder) const;
    void makeFolder(const QString& path) const;

    void copyFiles(const QString& pattern, const QString& destinationFolder, bool overwrite,
                   CopyProgress* progress, const CopyOptions& options = {});
    void copyFolders(const QString& pattern, const QString& destinationFolder, bool overwrite,
                     CopyProgress* progress, const CopyOptions& options = {});
    void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                    CopyProgress* progress);
    void copySingleFile(const QString& source, const QString& destination, CopyProgress* progress);
    void beginCopyRun() { m_copier.beginRun(); }
    QStringList endCopyRun();
    qint64 measureBytes(const QString& pattern, bool folders) const;
    qint64 countFiles(const QString& pattern, bool folders) const;
    void flushWrites();
    QString filesystemType(const QString& path) const;
    QByteArray readSmallFile(const QString& path, qint64 maxBytes) const;

    QString toNative(const QString& path) const { return m_drives->toNative(path); }

    // For tests: what they watch in the copies and inject into them.
    FileCopier::Probe& probe() { return m_copier.probe(); }

    // Splits a pattern at its last separator: the folder (lettered or native, as given) and the
    // name pattern after it ("*" when nothing follows the separator).
    static void splitPattern(const QString& pattern, QString* folder, QString* name);
    // The names a pattern's last part takes: "*" and "*.*" every name, anything else itself.
    static bool takesEveryName(const QString& name) {
        return name == QLatin1String("*") || name == QLatin1String("*.*");
    }
    // "<what>: a, b, c, d, e and 2 more".
    static QString listedNames(const QString& what, const QStringList& names);

private:
    QByteArray nativeBytes(const QString& path) const;
    // Where a copy writes: a folder on a removable drive is reached from the drive's root
    // without following links, anything else as its path leads.
    FileCopier::Destination destinationOf(const QString& folder) const;
    FileCopier::Names namesOf(const QString& name) const;
    QString lettered(const QByteArray& native) const;
    // Runs a copy and reports what it did not copy, in one failure once the rest is copied:
    // what ended it, the files it could not copy, what it left out on purpose. A failure that
    // concerns one file names it, lettered.
    void runCopy(const std::function<FileCopier::Outcome()>& copy) const;

    const DriveTable* m_drives;
    FileCopier m_copier;
};

} // namespace carvelo
