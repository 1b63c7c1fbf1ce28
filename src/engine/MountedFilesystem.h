#pragma once

#include <QByteArray>
#include <QString>

// The type of a real, mounted filesystem, by the names FilesystemRules knows.
namespace carvelo::MountedFilesystem {

// The type of the filesystem an open file or folder lies on ("ext4", "vfat", "fuseblk", ...);
// an ext2, ext3 or ext4 that keeps no order between data and names is FilesystemRules::
// UnorderedExt. Empty when unknown.
QString typeOf(int fd);
// The same for the filesystem holding a path (which must exist).
QString typeAt(const QByteArray& path);

} // namespace carvelo::MountedFilesystem
