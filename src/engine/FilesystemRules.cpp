#include "engine/FilesystemRules.h"

#include <algorithm>
#include <cstring>

namespace carvelo::FilesystemRules {

bool isFatFamily(const QString& fsType) {
    return fsType == QLatin1String("vfat") || fsType == QLatin1String("exfat") ||
           fsType == QLatin1String("msdos");
}

bool isFuse(const QString& fsType) {
    return fsType == QLatin1String("fuseblk") || fsType == QLatin1String("fuse");
}

bool isFuseCard(const QString& fsType) {
    return fsType == QLatin1String("fuseblk");
}

bool foldsCase(const QString& fsType) {
    return isFatFamily(fsType) || fsType == QLatin1String("ntfs") || isFuse(fsType);
}

bool linksAllowedOn(const QString& fsType) {
    return !foldsCase(fsType);
}

Durability durabilityOf(const QString& fsType) {
    // FAT and exFAT keep no order between data and names, and their syncfs leaves the data in
    // the device's write cache; an fsync of anything on them empties it. A FUSE driver never
    // sees syncfs at all, only each file's fsync.
    if (isFatFamily(fsType))
        return Durability::SyncAndFlushFolder;
    if (isFuse(fsType))
        return Durability::SyncEachFile;
    // Only filesystems known to write a file's data before the name that points to it skip the
    // careful way; one we cannot name is not trusted with it.
    if (fsType.isEmpty() || fsType == UnorderedExt || fsType == QLatin1String("ext2"))
        return Durability::SyncUnordered;
    return Durability::Sync;
}

QString typeName(long long magic) {
    switch (static_cast<unsigned long long>(magic) & 0xFFFFFFFFULL) {
    case 0x4d44:
        return QStringLiteral("vfat");
    case 0x2011BAB0:
        return QStringLiteral("exfat");
    case 0xEF53:
        return QStringLiteral("ext4");
    case 0x01021994:
        return QStringLiteral("tmpfs");
    case 0x858458f6:
        return QStringLiteral("ramfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x5346544e:
        return QStringLiteral("ntfs");
    case 0x65735546:
        return QStringLiteral("fuseblk");
    case 0xF2F52010:
        return QStringLiteral("f2fs");
    case 0x482b:
        return QStringLiteral("hfsplus");
    case 0x794c7630:
        return QStringLiteral("overlay");
    case 0x6969:
        return QStringLiteral("nfs");
    case 0xFF534D42:
        return QStringLiteral("cifs");
    case 0xFE534D42:
        return QStringLiteral("smb2");
    case 0x9660:
        return QStringLiteral("iso9660");
    case 0x15013346:
        return QStringLiteral("udf");
    case 0x73717368:
        return QStringLiteral("squashfs");
    case 0x2fc12fc1:
        return QStringLiteral("zfs");
    default:
        return QString();
    }
}

bool nameAllowedOn(const QString& fsType, const QByteArray& name) {
    if (!isFatFamily(fsType) && !isFuseCard(fsType))
        return true;
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(":*?\"<>|\\", c))
            return false;
    }
    // Windows and Linux both drop trailing dots and spaces, so the name would change.
    if (name.endsWith('.') || name.endsWith(' '))
        return false;
    // Names are stored as UTF-16 on the card; bytes that are not UTF-8 cannot be.
    return QString::fromUtf8(name).toUtf8() == name;
}

bool sizeAllowedOn(const QString& fsType, qint64 size) {
    const bool fat = fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos");
    return !fat || size <= FatMaxFileSize;
}

qint64 timeStepOf(const QString& fsType) {
    if (fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos") || isFuse(fsType))
        return CoarsestTimeStep;
    if (fsType == QLatin1String("exfat"))
        return 10'000'000;
    if (fsType == QLatin1String("hfsplus"))
        return 1'000'000'000;
    if (fsType == QLatin1String("ntfs"))
        return 100;
    return 1;
}

qint64 nanosecondsApart(const timespec& a, const timespec& b) {
    const qint64 seconds = qint64(a.tv_sec) - qint64(b.tv_sec);
    if (seconds >= 3 || seconds <= -3)
        return CoarsestTimeStep;
    const qint64 apart = seconds * 1'000'000'000 + (qint64(a.tv_nsec) - qint64(b.tv_nsec));
    return std::min(apart < 0 ? -apart : apart, CoarsestTimeStep);
}

} // namespace carvelo::FilesystemRules
