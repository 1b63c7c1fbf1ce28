#include "host/DriveDetection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace carvelo {

namespace {

// One line of the mount table: a filesystem and where it is mounted.
struct Mount {
    QString mountPoint;
    QString fsType;
    QString source;
    QString device; // major:minor of the filesystem
    QString root;   // the folder of that filesystem shown at the mount point
};

// The block devices the kernel lists under sys/block: every disk, the disk each partition
// belongs to (partitions are the sys/block/<disk>/<partition>/ folders), and the removable ones.
struct BlockDevices {
    bool read = false;
    QStringList disks;
    QHash<QString, QString> diskOf; // disk or partition name -> disk name
    QSet<QString> removable;
    // A mapped volume (dm-crypt, LVM: dm-N) -> the partition or disk it finally lies on.
    QHash<QString, QString> baseOf;
};

// A drive found before letters are handed out; key orders it within its group.
struct Found {
    Drive drive;
    QString key;
};

void report(QStringList* errors, const QString& text) {
    if (errors)
        errors->append(QStringLiteral("drives: ") + text);
}

QString below(const QString& root, const QString& path) {
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The mount table writes space, tab, newline and backslash in its fields as octal escapes (\040).
QString decodeMountField(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            bytes.append(
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        bytes.append(field[i]);
    }
    return QString::fromUtf8(bytes);
}

// udev names the links in dev/disk/by-label after the label, writing unsafe bytes as \xNN.
QString decodeLabel(const QString& name) {
    const QByteArray raw = QFile::encodeName(name);
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            const int high = hexValue(raw[i + 2]);
            const int low = hexValue(raw[i + 3]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 3;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    return QString::fromUtf8(bytes);
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Orders names with their numbers by value: sdb2 before sdb10, /mnt/disk2 before /mnt/disk10.
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            QStringView numberA = QStringView(a).mid(i, endA - i);
            QStringView numberB = QStringView(b).mid(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB))
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

QList<Mount> readMountTable(const QString& path, QStringList* errors) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(errors, QStringLiteral("mount table %1 not read (%2); no mounted drives offered")
                           .arg(path, file.errorString()));
        return {};
    }
    // Read whole: the kernel builds this file as it is read.
    const QByteArray text = file.readAll();
    QList<Mount> mounts;
    QHash<QString, qsizetype> byMountPoint;
    int lineNumber = 0;
    for (const QByteArray& line : text.split('\n')) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        // id parent major:minor root mount-point options [optional...] - type source options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"), 6);
        Mount mount;
        if (dash >= 6 && dash + 2 < fields.size()) {
            mount.device = QString::fromLatin1(fields[2]);
            mount.root = decodeMountField(fields[3]);
            mount.mountPoint = decodeMountField(fields[4]);
            mount.fsType = decodeMountField(fields[dash + 1]);
            mount.source = decodeMountField(fields[dash + 2]);
        }
        if (!mount.mountPoint.startsWith(QLatin1Char('/')) || mount.fsType.isEmpty()) {
            report(errors, QStringLiteral("mount table %1 line %2 not understood; skipped")
                               .arg(path)
                               .arg(lineNumber));
            continue;
        }
        // A filesystem mounted over another hides it: the later one is what the folder shows.
        const auto found = byMountPoint.constFind(mount.mountPoint);
        if (found != byMountPoint.constEnd()) {
            mounts[found.value()] = mount;
        } else {
            byMountPoint.insert(mount.mountPoint, mounts.size());
            mounts.append(mount);
        }
    }
    return mounts;
}

// SD and MMC card slots (mmcblk*) count as removable whatever the removable flag says, as many
// readers report 0 there; a soldered eMMC chip says "MMC" in device/type and is fixed.
bool isCardSlot(const QString& sysDisk, const QString& disk) {
    if (!disk.startsWith(QLatin1String("mmcblk")))
        return false;
    QFile type(sysDisk + QStringLiteral("/device/type"));
    if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "MMC")
        return false;
    return true;
}

BlockDevices readBlockDevices(const QString& sysBlock, QStringList* errors) {
    BlockDevices block;
    const QDir dir(sysBlock);
    if (!dir.exists() || !dir.isReadable()) {
        report(errors, QStringLiteral("%1 not read; removable and fixed disks cannot be told "
                                      "apart, so none is offered")
                           .arg(sysBlock));
        return block;
    }
    block.read = true;
    for (const QString& disk : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // The boot and replay-protected areas of an eMMC chip are never filesystems.
        if (disk.startsWith(QLatin1String("mmcblk")) &&
            (disk.contains(QLatin1String("boot")) || disk.contains(QLatin1String("rpmb"))))
            continue;
        const QString sysDisk = dir.filePath(disk);
        block.disks.append(disk);
        block.diskOf.insert(disk, disk);
        for (const QString& part :
             QDir(sysDisk).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (part.startsWith(disk) && part != disk)
                block.diskOf.insert(part, disk);
        }
        if (isCardSlot(sysDisk, disk)) {
            block.removable.insert(disk);
            continue;
        }
        QFile removable(sysDisk + QStringLiteral("/removable"));
        if (!removable.open(QIODevice::ReadOnly)) {
            report(errors, QStringLiteral("%1 not read (%2); %3 taken as a fixed disk")
                               .arg(removable.fileName(), removable.errorString(), disk));
            continue;
        }
        if (removable.readAll().trimmed() == "1")
            block.removable.insert(disk);
    }
    // A mapped volume (an opened LUKS container, a logical volume) reports itself as fixed; it is
    // as removable as the disk below it, found by following its slaves down.
    for (const QString& disk : std::as_const(block.disks)) {
        QString base = disk;
        for (int depth = 0; depth < 8; ++depth) {
            const QStringList slaves =
                QDir(dir.filePath(block.diskOf.value(base, base)) + QStringLiteral("/slaves"))
                    .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            if (slaves.isEmpty())
                break;
            base = slaves.first();
        }
        if (base == disk)
            continue;
        block.baseOf.insert(disk, base);
        if (block.removable.contains(block.diskOf.value(base)))
            block.removable.insert(disk);
    }
    return block;
}

// Device name (sdb1) -> label. No folder is normal: udev makes it only for labelled volumes.
QHash<QString, QString> readLabels(const QString& byLabel, QStringList* errors) {
    QHash<QString, QString> labels;
    const QDir dir(byLabel);
    if (!dir.exists())
        return labels;
    if (!dir.isReadable()) {
        report(errors, QStringLiteral("%1 not read; drives shown without labels").arg(byLabel));
        return labels;
    }
    // Links to devices that are not there are listed too (QDir::System).
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString target = QFile::symLinkTarget(dir.filePath(name));
        if (!target.isEmpty())
            labels.insert(QFileInfo(target).fileName(), decodeLabel(name));
    }
    return labels;
}

// The kernel's name of the device a mount table source names: /dev/sdb1 -> sdb1, and a link
// such as /dev/mapper/data or /dev/disk/by-uuid/... to the device it points at.
QString deviceName(const QString& systemRoot, const QString& source) {
    if (!source.startsWith(QLatin1String("/dev/")))
        return QString();
    const QString target = QFile::symLinkTarget(below(systemRoot, source));
    return QFileInfo(target.isEmpty() ? source : target).fileName();
}

bool isAtOrBelow(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Whether a person sees what is mounted here as a disk of their own: not the system's folders,
// not the snaps, not the home folder (that is C:).
bool isPersonalMountPoint(const QString& mountPoint, const QString& homeFolder) {
    if (mountPoint.startsWith(QLatin1String("/run/media/")))
        return true;
    static const QStringList kSystemFolders = {
        QStringLiteral("/boot"),      QStringLiteral("/efi"),   QStringLiteral("/usr"),
        QStringLiteral("/var"),       QStringLiteral("/etc"),   QStringLiteral("/opt"),
        QStringLiteral("/proc"),      QStringLiteral("/sys"),   QStringLiteral("/dev"),
        QStringLiteral("/run"),       QStringLiteral("/tmp"),   QStringLiteral("/root"),
        QStringLiteral("/snap"),      QStringLiteral("/bin"),   QStringLiteral("/sbin"),
        QStringLiteral("/lib"),       QStringLiteral("/lib32"), QStringLiteral("/lib64"),
        QStringLiteral("/libx32"),    QStringLiteral("/nix"),   QStringLiteral("/gnu"),
        QStringLiteral("/lost+found")};
    if (mountPoint == QLatin1String("/") || mountPoint == QLatin1String("/home") ||
        mountPoint == homeFolder)
        return false;
    return std::none_of(kSystemFolders.cbegin(), kSystemFolders.cend(),
                        [&](const QString& folder) { return isAtOrBelow(mountPoint, folder); });
}

bool isNetworkFilesystem(const QString& type) {
    static const QSet<QString> kTypes = {QStringLiteral("nfs"),
                                         QStringLiteral("nfs4"),
                                         QStringLiteral("cifs"),
                                         QStringLiteral("smb3"),
                                         QStringLiteral("smbfs"),
                                         QStringLiteral("sshfs"),
                                         QStringLiteral("fuse.sshfs"),
                                         QStringLiteral("fuse.rclone"),
                                         QStringLiteral("davfs"),
                                         QStringLiteral("fuse.davfs2"),
                                         QStringLiteral("ceph"),
                                         QStringLiteral("glusterfs"),
                                         QStringLiteral("fuse.glusterfs"),
                                         QStringLiteral("afs"),
                                         QStringLiteral("ncpfs")};
    return kTypes.contains(type);
}

bool isRamDisk(const QString& type, const QString& device) {
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return true;
    // zram devices, and the kernel's brd RAM disks ram0, ram1, ...
    return device.startsWith(QLatin1String("zram")) ||
           (device.startsWith(QLatin1String("ram")) && device.size() > 3 &&
            isAsciiDigit(device[3]));
}

bool isOptical(const QString& type, const QString& disk) {
    return type == QLatin1String("iso9660") || type == QLatin1String("udf") ||
           disk.startsWith(QLatin1String("sr"));
}

// The mount holding the home folder (the longest mount point above it), or none.
const Mount* holderOf(const QString& home, const QList<Mount>& mounts) {
    const Mount* holder = nullptr;
    for (const Mount& mount : mounts) {
        if ((mount.mountPoint == QLatin1String("/") || isAtOrBelow(home, mount.mountPoint)) &&
            (!holder || mount.mountPoint.size() > holder->mountPoint.size()))
            holder = &mount;
    }
    return holder;
}

// The mounts that get a letter of their own: one letter per filesystem, so a mount that shows a
// folder another drive already shows (a bind mount, the same stick mounted twice) gets none. The
// home folder, held by holder, is one such drive.
QSet<const Mount*> letteredMounts(const QList<Mount>& mounts, const QString& home,
                                  const Mount* holder) {
    QList<QPair<QString, QString>> shown; // device, root folder within it
    if (holder) {
        const QString inside =
            holder->mountPoint == QLatin1String("/") ? home : home.mid(holder->mountPoint.size());
        shown.append({holder->device, QDir::cleanPath(holder->root + QLatin1Char('/') + inside)});
    }
    auto alreadyShown = [&shown](const Mount& mount) {
        return std::any_of(shown.cbegin(), shown.cend(), [&](const QPair<QString, QString>& s) {
            return s.first == mount.device &&
                   (s.second == QLatin1String("/") || isAtOrBelow(mount.root, s.second));
        });
    };
    // The whole filesystem before a folder of it, then in mount-point order.
    QList<const Mount*> candidates;
    for (const Mount& mount : mounts) {
        if (isPersonalMountPoint(mount.mountPoint, home))
            candidates.append(&mount);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Mount* a, const Mount* b) {
        const qsizetype depthA = a->root.count(QLatin1Char('/')) - (a->root == QLatin1String("/"));
        const qsizetype depthB = b->root.count(QLatin1Char('/')) - (b->root == QLatin1String("/"));
        if (depthA != depthB)
            return depthA < depthB;
        return naturalLess(a->mountPoint, b->mountPoint);
    });
    QSet<const Mount*> lettered;
    for (const Mount* mount : std::as_const(candidates)) {
        if (!mount->device.isEmpty() && alreadyShown(*mount))
            continue;
        lettered.insert(mount);
        if (!mount->device.isEmpty())
            shown.append({mount->device, mount->root});
    }
    return lettered;
}

// The drives after C:, by kind, in the order their letters are handed out.
struct Groups {
    QList<Found> fixed, removable, optical, network, ram;
};

// Sorts the lettered mounts into their groups; gives the disks that hold a mount.
QSet<QString> groupMounted(const QString& systemRoot, const QList<Mount>& mounts,
                           const QSet<const Mount*>& lettered, const BlockDevices& block,
                           const QHash<QString, QString>& labels, Groups* groups) {
    QSet<QString> mountedDisks;
    for (const Mount& mount : mounts) {
        const QString device = deviceName(systemRoot, mount.source);
        // A mapped volume orders with, and occupies, the disk it lies on.
        const QString base = block.baseOf.value(device, device);
        const QString disk = block.diskOf.value(device);
        if (!disk.isEmpty()) {
            mountedDisks.insert(disk);
            mountedDisks.insert(block.diskOf.value(base, disk));
        }
        if (!lettered.contains(&mount))
            continue;
        Found found;
        found.drive.ready = true;
        found.drive.nativeRoot = mount.mountPoint;
        found.drive.label = labels.value(device);
        found.key = mount.mountPoint;
        if (mount.fsType == QLatin1String("squashfs")) {
            continue; // snaps and other packed images
        } else if (isNetworkFilesystem(mount.fsType)) {
            found.drive.type = DriveType::Network;
            groups->network.append(found);
        } else if (isRamDisk(mount.fsType, device)) {
            found.drive.type = DriveType::RamDisk;
            groups->ram.append(found);
        } else if (isOptical(mount.fsType, device)) {
            found.drive.type = DriveType::CdRom;
            found.key = device;
            groups->optical.append(found);
        } else if (disk.isEmpty() || disk.startsWith(QLatin1String("loop"))) {
            continue; // not a disk: a virtual filesystem, or an image file mounted as one
        } else if (block.removable.contains(disk)) {
            found.drive.type = DriveType::Removable;
            found.key = base;
            groups->removable.append(found);
        } else {
            found.drive.type = DriveType::Fixed;
            groups->fixed.append(found);
        }
    }
    return mountedDisks;
}

// A card slot or optical drive with nothing mounted still has its letter, not ready.
void groupEmptySlots(const BlockDevices& block, const QSet<QString>& mountedDisks, Groups* groups) {
    for (const QString& disk : block.disks) {
        // A mapped volume that is not mounted is no slot of its own: its disk stands for it.
        if (mountedDisks.contains(disk) || block.baseOf.contains(disk))
            continue;
        Found found;
        found.key = disk;
        if (disk.startsWith(QLatin1String("sr"))) {
            found.drive.type = DriveType::CdRom;
            groups->optical.append(found);
        } else if (block.removable.contains(disk) && !disk.startsWith(QLatin1String("loop"))) {
            found.drive.type = DriveType::Removable;
            groups->removable.append(found);
        }
    }
}

// Letters from D: on, group by group, each group in its keys' order; none is Z:.
void handOutLetters(Groups& groups, QList<Drive>* drives, QStringList* errors) {
    QChar next = QLatin1Char('D');
    for (QList<Found>* group :
         {&groups.fixed, &groups.removable, &groups.optical, &groups.network, &groups.ram}) {
        std::stable_sort(group->begin(), group->end(),
                         [](const Found& a, const Found& b) { return naturalLess(a.key, b.key); });
        for (Found& found : *group) {
            if (next == DriveTable::kCatchAllLetter) {
                report(errors,
                       QStringLiteral("no drive letter left for %1; skipped").arg(found.key));
                continue;
            }
            found.drive.letter = next;
            next = QChar(next.unicode() + 1);
            drives->append(found.drive);
        }
    }
}

} // namespace

DriveDetection::DriveDetection(QString systemRoot, QString homeFolder)
    : m_systemRoot(std::move(systemRoot)), m_homeFolder(std::move(homeFolder)) {}

DriveTable DriveDetection::detect(QStringList* errors) const {
    const QString home = QDir::cleanPath(m_homeFolder);
    const QList<Mount> mounts =
        readMountTable(below(m_systemRoot, QStringLiteral("proc/self/mountinfo")), errors);
    const BlockDevices block =
        readBlockDevices(below(m_systemRoot, QStringLiteral("sys/block")), errors);
    const QHash<QString, QString> labels =
        readLabels(below(m_systemRoot, QStringLiteral("dev/disk/by-label")), errors);

    Drive homeDrive;
    homeDrive.letter = QLatin1Char('C');
    homeDrive.type = DriveType::Fixed;
    homeDrive.ready = true;
    homeDrive.nativeRoot = home;
    // The home folder's label is that of the filesystem holding it.
    const Mount* holder = holderOf(home, mounts);
    if (holder)
        homeDrive.label = labels.value(deviceName(m_systemRoot, holder->source));
    QList<Drive> drives{homeDrive};

    const QSet<const Mount*> lettered = letteredMounts(mounts, home, holder);
    Groups groups;
    const QSet<QString> mountedDisks =
        groupMounted(m_systemRoot, mounts, lettered, block, labels, &groups);
    groupEmptySlots(block, mountedDisks, &groups);
    handOutLetters(groups, &drives, errors);
    return DriveTable(drives);
}

} // namespace carvelo
