#pragma once

#include "engine/HostError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace carvelo {

// Attribute bits of the attribute queries and listing masks.
namespace Attr {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
} // namespace Attr

// What the file system says about files and folders, and the one change short of a copy: a new
// folder. Paths are lettered or absolute native; a failing query throws HostError with a plain
// description.
class FileQueries {
public:
    virtual ~FileQueries() = default;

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
    // The whole content of a regular file of at most maxBytes bytes; a bigger file, or one that
    // is not a regular file, fails.
    virtual QByteArray readSmallFile(const QString& path, qint64 maxBytes) = 0;

protected:
    FileQueries() = default;
    FileQueries(const FileQueries&) = delete;
    FileQueries& operator=(const FileQueries&) = delete;
};

} // namespace carvelo
