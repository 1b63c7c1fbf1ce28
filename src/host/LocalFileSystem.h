#pragma once

#include "host/DriveTable.h"
#include "host/Host.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace carvelo {

// The file-system services on the real disk, shared by the desktop host and the test host.
// Takes lettered or absolute native paths, maps them through the drive table.
class LocalFileSystem {
public:
    explicit LocalFileSystem(const DriveTable* drives);

    QDateTime lastModified(const QString& path) const;
    QStringList listDirectory(const QString& pattern, int mask, int maxNames) const;
    QStringList listSubfolders(const QString& folder) const;
    int fileAttributes(const QString& path) const;
    QString folderIdentity(const QString& path) const;
    void makeFolder(const QString& path) const;

    void copyFiles(const QString& pattern, const QString& destinationFolder, bool overwrite,
                   CopyProgress* progress);
    void copyFolders(const QString& pattern, const QString& destinationFolder, bool overwrite,
                     CopyProgress* progress);
    void copySingleFile(const QString& source, const QString& destination,
                        CopyProgress* progress);
    qint64 measureBytes(const QString& pattern, bool folders) const;
    void flushWrites();
    QString filesystemType(const QString& path) const;
    QByteArray readSmallFile(const QString& path, qint64 maxBytes) const;

    QString toNative(const QString& path) const { return m_drives->toNative(path); }

    // Splits a pattern at its last separator: the folder (lettered or native, as given) and the
    // name pattern after it ("*" when nothing follows the separator).
    static void splitPattern(const QString& pattern, QString* folder, QString* name);

private:
    const DriveTable* m_drives;
};

} // namespace carvelo
