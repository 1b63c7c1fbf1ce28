#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

// What each filesystem allows and how it keeps data, by the type names the kernel gives
// ("vfat", "exfat", "ext4", "fuseblk", ...). Pure functions: nothing here touches a disk.
namespace carvelo::FilesystemRules {

// FAT32 holds files of at most 4 GiB - 1 byte.
constexpr qint64 FatMaxFileSize = 0xFFFFFFFFLL;

// The type name given to an ext2, ext3 or ext4 filesystem that keeps no order between data and
// names: one without a journal, or mounted data=writeback. (All three share one magic number.)
inline const QString UnorderedExt = QStringLiteral("ext4-unordered");

// How a filesystem's data is made durable before names are given: syncfs alone, where names
// reach the device no earlier than their data; syncfs and an fsync of a folder (which empties the
// device's cache); an fsync of each file; or, where names and data reach the device in any
// order, syncfs before the names and an fsync of their folder after them.
enum class Durability { Sync, SyncAndFlushFolder, SyncEachFile, SyncUnordered };
Durability durabilityOf(const QString& fsType);

// The name of a statfs f_type, empty when unknown.
QString typeName(long long magic);

bool isFatFamily(const QString& fsType);
bool isFuse(const QString& fsType);
// The FUSE drivers of card filesystems (exFAT, NTFS) mount as "fuseblk".
bool isFuseCard(const QString& fsType);
// Filesystems that look names up without regard to letter case.
bool foldsCase(const QString& fsType);
// Filesystems that hold no symbolic links (or only emulate them).
bool linksAllowedOn(const QString& fsType);
// Whether the filesystem accepts the name (FAT, exFAT and NTFS refuse some characters and names
// ending in a dot or a space).
bool nameAllowedOn(const QString& fsType, const QByteArray& name);
bool sizeAllowedOn(const QString& fsType, qint64 size);

// How finely the filesystem keeps modification times, in nanoseconds: FAT two seconds, exFAT ten
// milliseconds, FUSE (whose driver may be FAT's or exFAT's, which keeps whole seconds) two
// seconds, NTFS 100 ns, HFS+ one second, others the nanosecond. A time set on it is cut down to
// its step, so two times less than a step apart may be the same time.
qint64 timeStepOf(const QString& fsType);
// The coarsest of those steps: times at least this far apart differ on every filesystem.
constexpr qint64 CoarsestTimeStep = 2'000'000'000;
// How far apart two times are, in nanoseconds; CoarsestTimeStep at most.
qint64 nanosecondsApart(const timespec& a, const timespec& b);

} // namespace carvelo::FilesystemRules
