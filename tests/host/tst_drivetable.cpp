/*
 * Tests DriveTable, which gives drive letters to a Linux machine's mounts and translates between
 * lettered paths and native ones. detect reads proc/self/mountinfo and sys/block below a root
 * folder it is given. Each test therefore builds a fake machine, either as fixtures or in a
 * QTemporaryDir, and compares the table rendered one line per drive by describe. fromVariable
 * builds a table from a semicolon-separated text instead. The remaining tests use sampleTable's
 * fixed roots to check toNative, toLettered and toDialogAnswer, including that each conversion
 * leads back to the same file. Errors go into an optional QStringList, and leaving it out must not
 * change the table.
 */
#include "TestFiles.h"
#include "host/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace carvelo;

namespace {

// The preprocessor joins the CARVELO_TEST_DATA string with "/drives" into one literal naming the
// folder of fixture machines.
const QString kFixtures = QStringLiteral(CARVELO_TEST_DATA "/drives");

// The switch has no default. Unknown, and any value outside the enum, falls out of it to
// "unknown".
QString typeName(DriveType type) {
    switch (type) {
    case DriveType::Removable:
        return QStringLiteral("removable");
    case DriveType::Fixed:
        return QStringLiteral("fixed");
    case DriveType::Network:
        return QStringLiteral("network");
    case DriveType::CdRom:
        return QStringLiteral("cdrom");
    case DriveType::RamDisk:
        return QStringLiteral("ram");
    case DriveType::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// One drive as one comparable line: letter, type, ready, label, root.
QString describe(const Drive& drive) {
    // For example, "E removable ready [MYCARD] /x". A drive that is not ready prints "-", and the
    // brackets make an empty or all-space label visible. The four-argument arg fills its markers
    // in one pass, so a percent sign inside a label is not read as a marker.
    return QStringLiteral("%1 %2 %3 [%4] %5")
        .arg(drive.letter)
        .arg(typeName(drive.type), drive.ready ? QStringLiteral("ready") : QStringLiteral("-"),
             drive.label, drive.nativeRoot);
}

QStringList describeAll(const DriveTable& table) {
    QStringList lines;
    for (const Drive& drive : table.drives())
        lines.append(describe(drive));
    return lines;
}

// Builds a machine's tree below root: "path=content" writes a file, "path->target" makes a link.
void buildTree(const QString& root, const QStringList& entries) {
    for (const QString& entry : entries) {
        // Only the two-character arrow counts, so hyphens in names such as dm-0 or by-label are
        // not taken for it. Requiring link > 0 also keeps an entry that starts with the arrow from
        // becoming a link.
        const qsizetype link = entry.indexOf(QLatin1String("->"));
        if (link > 0) {
            const QString path = root + QLatin1Char('/') + entry.left(link);
            // QFile::link does not create parent folders, so they are made first. The target is
            // stored as written, so a relative target such as ../../sdf/sdf1 resolves against the
            // link's own folder.
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::link(entry.mid(link + 2), path));
        } else {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            // Everything after the first = is the file content, written as UTF-8. For example,
            // "sys/block/sda/removable=0" writes the single character 0.
            writeFile(root + QLatin1Char('/') + entry.left(equals), entry.mid(equals + 1).toUtf8());
        }
    }
}

} // namespace

class DriveTableTest : public QObject {
    Q_OBJECT
private slots:
    void detect_desktop_lettersTypesLabelsInOrder();
    void detect_homeFolder_labelOfItsFilesystem_data();
    void detect_homeFolder_labelOfItsFilesystem();
    void detect_brokenSources_skippedAndReported();
    void detect_noSources_homeAndCatchAllOnly();
    void detect_moreDisksThanLetters_stopsBeforeZ();
    void detect_emmcChip_fixedAndBootAreasIgnored();
    void detect_secondMountOfAFilesystem_noSecondLetter_data();
    void detect_secondMountOfAFilesystem_noSecondLetter();
    void detect_mappedVolume_asRemovableAsItsDisk_data();
    void detect_mappedVolume_asRemovableAsItsDisk();

    void fromVariable_entries_data();
    void fromVariable_entries();

    void toNative_letteredPath_data();
    void toNative_letteredPath();
    void toNative_unknownDrive_throwsPathNotFound_data();
    void toNative_unknownDrive_throwsPathNotFound();
    void toLettered_nativePath_data();
    void toLettered_nativePath();
    void toDialogAnswer_picked_leadsBackToEachFile_data();
    void toDialogAnswer_picked_leadsBackToEachFile();
};

void DriveTableTest::detect_desktop_lettersTypesLabelsInOrder() {
    QStringList errors;
    const DriveTable table = DriveTable::detect(kFixtures + QStringLiteral("/desktop"),
                                                QStringLiteral("/home/ann"), &errors);
    // A complete desktop fixture must parse without a single error.
    QCOMPARE(errors, QStringList());
    // Fixed disks in mount-point order, removable ones in device order (the SD slot mmcblk0
    // first, the empty reader slot sde not ready, the opened LUKS stick as its sdf1), then CD,
    // network, RAM; never /, /boot/efi, the snap, the squashfs image, /run/user or /dev/shm, nor
    // the second mounts of the data disk, the stick and the home folder.
    const QStringList expected = {
        "C fixed ready [SYSTEM] /home/ann",
        "D fixed ready [DATA DISK] /mnt/data",
        "E fixed ready [] /srv/backup",
        "F removable ready [] /media/ann/6331-3533",
        "G removable ready [SANDISK] /media/ann/SANDISK",
        "H removable ready [MY CARD] /media/ann/MY CARD",
        "I removable - [] ",
        "J removable ready [VAULT] /media/ann/VAULT",
        "K cdrom ready [HOLIDAY_2019] /media/ann/HOLIDAY_2019",
        "L network ready [] /mnt/nas",
        "M ram ready [] /mnt/ramdisk",
        "Z unknown ready [] /",
    };
    // C holds the home folder with the label of the filesystem it sits on. Z, type unknown and
    // rooted at /, comes last.
    QCOMPARE(describeAll(table), expected);
}

void DriveTableTest::detect_homeFolder_labelOfItsFilesystem_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("label");
    QTest::newRow("on the root filesystem") << "/home/ann"
                                            << "SYSTEM";
    // The home folder's own filesystem is chosen by the longest mount point that contains it, here
    // /mnt/data over /.
    QTest::newRow("on the data disk") << "/mnt/data/ann"
                                      << "DATA DISK";
    QTest::newRow("trailing slash") << "/mnt/data/ann/"
                                    << "DATA DISK";
    // /mnt/database shares a text prefix with /mnt/data but is not inside it, so the match is made
    // on whole path components and the label comes from /.
    QTest::newRow("beside a mount point, not in it") << "/mnt/database"
                                                     << "SYSTEM";
    QTest::newRow("on a share without label") << "/mnt/nas/ann"
                                              << "";
}

void DriveTableTest::detect_homeFolder_labelOfItsFilesystem() {
    QFETCH(QString, home);
    QFETCH(QString, label);
    const DriveTable table = DriveTable::detect(kFixtures + QStringLiteral("/desktop"), home);
    const Drive* c = table.find(QLatin1Char('C'));
    QVERIFY(c);
    QCOMPARE(c->label, label);
    // C's root is the cleaned home path: for example, /mnt/data/ann/ becomes /mnt/data/ann.
    QCOMPARE(c->nativeRoot, QDir::cleanPath(home));
}

// The broken fixture still yields a table from the lines and devices that parse. Its four errors
// come in a fixed order: three name bad line numbers, and the last names an unreadable
// sdb/removable.
void DriveTableTest::detect_brokenSources_skippedAndReported() {
    QStringList errors;
    const DriveTable table = DriveTable::detect(kFixtures + QStringLiteral("/broken"),
                                                QStringLiteral("/home/ann"), &errors);
    const QStringList expected = {
        "C fixed ready [] /home/ann",
        "D fixed ready [] /mnt/extra",
        "E removable ready [] /media/ann/STICK",
        "Z unknown ready [] /",
    };
    QCOMPARE(describeAll(table), expected);
    QCOMPARE(errors.size(), 4);
    QVERIFY2(errors[0].contains(QLatin1String("line 2")), qPrintable(errors[0]));
    QVERIFY2(errors[1].contains(QLatin1String("line 3")), qPrintable(errors[1]));
    QVERIFY2(errors[2].contains(QLatin1String("line 5")), qPrintable(errors[2]));
    QVERIFY2(errors[3].contains(QLatin1String("sdb/removable")), qPrintable(errors[3]));
}

void DriveTableTest::detect_noSources_homeAndCatchAllOnly() {
    QTemporaryDir root;
    // A folder where the mount table should be: it cannot be read as a file.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("proc/self/mountinfo"))));
    QStringList errors;
    const DriveTable table = DriveTable::detect(root.path(), QStringLiteral("/home/ann"), &errors);
    QCOMPARE(describeAll(table),
             QStringList({"C fixed ready [] /home/ann", "Z unknown ready [] /"}));
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors[0].contains(QLatin1String("mountinfo")));
    // The mount table error is reported before the block device error.
    QVERIFY(errors[1].contains(QLatin1String("sys/block")));
    // Without an errors list it is just as quiet.
    QCOMPARE(DriveTable::detect(root.path(), QStringLiteral("/home/ann")).drives().size(), 2);
}

void DriveTableTest::detect_moreDisksThanLetters_stopsBeforeZ() {
    QTemporaryDir root;
    // The root filesystem comes from sda1, and sda is marked fixed so it is no empty slot.
    QByteArray mountinfo = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    writeFile(root.filePath(QStringLiteral("sys/block/sda/removable")), "0\n");
    writeFile(root.filePath(QStringLiteral("sys/block/sdb/removable")), "0\n");
    // Mounted in reverse, so the order comes from the mount points (disk2 before disk10).
    for (int i = 25; i >= 1; --i) {
        writeFile(root.filePath(QStringLiteral("sys/block/sdb/sdb%1/partition").arg(i)),
                  QByteArray::number(i));
        mountinfo += QStringLiteral("%1 1 8:%2 / /mnt/disk%2 rw - ext4 /dev/sdb%2 rw\n")
                         .arg(i + 1)
                         .arg(i)
                         .toUtf8();
    }
    writeFile(root.filePath(QStringLiteral("proc/self/mountinfo")), mountinfo);
    QStringList errors;
    const DriveTable table = DriveTable::detect(root.path(), QStringLiteral("/home/ann"), &errors);
    // C, D to Y (22 disks), Z.
    QCOMPARE(table.drives().size(), 24);
    QCOMPARE(table.find(QLatin1Char('D'))->nativeRoot, QStringLiteral("/mnt/disk1"));
    // E is disk2 and not disk10, so the number inside the mount point is compared as a number.
    QCOMPARE(table.find(QLatin1Char('E'))->nativeRoot, QStringLiteral("/mnt/disk2"));
    QCOMPARE(table.find(QLatin1Char('Y'))->nativeRoot, QStringLiteral("/mnt/disk22"));
    QCOMPARE(table.find(QLatin1Char('Z'))->nativeRoot, QStringLiteral("/"));
    QCOMPARE(errors.size(), 3);
    QVERIFY(errors[0].contains(QLatin1String("/mnt/disk23")));
}

void DriveTableTest::detect_emmcChip_fixedAndBootAreasIgnored() {
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("proc/self/mountinfo")),
              "1 0 179:2 / / rw - ext4 /dev/mmcblk0p2 rw\n"
              "2 1 179:3 / /data rw - ext4 /dev/mmcblk0p3 rw\n"
              "3 1 179:33 / /media/pi/CARD rw - vfat /dev/mmcblk1p1 rw\n");
    // mmcblk0 reports type MMC, a soldered chip, so its partitions are fixed: / goes under Z, and
    // /data becomes D.
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0/device/type")), "MMC\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0/removable")), "0\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0/mmcblk0p2/partition")), "2\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0/mmcblk0p3/partition")), "3\n");
    // The boot and rpmb areas of the chip appear as block devices but get neither a letter nor an
    // empty slot.
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0boot0/removable")), "0\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk0rpmb/removable")), "0\n");
    // mmcblk1 reports type SD, and its card counts as removable even though its removable flag
    // says 0.
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk1/device/type")), "SD\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk1/removable")), "0\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk1/mmcblk1p1/partition")), "1\n");
    writeFile(root.filePath(QStringLiteral("sys/block/mmcblk2/removable")), "0\n");
    QStringList errors;
    const DriveTable table = DriveTable::detect(root.path(), QStringLiteral("/home/pi"), &errors);
    QCOMPARE(errors, QStringList());
    // mmcblk2, a slot without type and without card, is an empty card slot.
    QCOMPARE(describeAll(table), QStringList({"C fixed ready [] /home/pi", "D fixed ready [] /data",
                                              "E removable ready [] /media/pi/CARD",
                                              "F removable - [] ", "Z unknown ready [] /"}));
}

void DriveTableTest::detect_secondMountOfAFilesystem_noSecondLetter_data() {
    // For example, "8:17 / /mnt/data ext4 sdb1" becomes the mountinfo line "2 1 8:17 / /mnt/data
    // rw - ext4 /dev/sdb1 rw".
    QTest::addColumn<QStringList>("mounts"); // major:minor root mount-point type device
    QTest::addColumn<QStringList>("drives"); // between C and Z
    QTest::newRow("bind mount of a folder of a lettered disk")
        << QStringList{"8:17 / /mnt/data ext4 sdb1", "8:17 /photos /srv/photos ext4 sdb1"}
        << QStringList{"D fixed ready [] /mnt/data"};
    // /mnt/a-photos sorts before /mnt/data, yet the mount of the whole filesystem keeps the letter
    // and the bind mount gets none.
    QTest::newRow("bind mount listed and sorted first")
        << QStringList{"8:17 /photos /mnt/a-photos ext4 sdb1", "8:17 / /mnt/data ext4 sdb1"}
        << QStringList{"D fixed ready [] /mnt/data"};
    QTest::newRow("stick mounted twice")
        << QStringList{"8:33 / /mnt/stick vfat sdc1", "8:33 / /media/ann/STICK vfat sdc1"}
        << QStringList{"D removable ready [] /media/ann/STICK"};
    // This subtree of sda2 is already reachable inside the home folder under C, so it adds no
    // drive.
    QTest::newRow("folder of the home folder") << QStringList{"8:2 /home/ann/Pictures /mnt/pics "
                                                              "ext4 sda2"}
                                               << QStringList();
    QTest::newRow("folder beside the home folder")
        << QStringList{"8:2 /home/bob /mnt/bob ext4 sda2"}
        << QStringList{"D fixed ready [] /mnt/bob"};
    // Same device numbers but neither root inside the other, so both subvolumes get a letter, in
    // mount-point order.
    QTest::newRow("two subvolumes of one filesystem")
        << QStringList{"0:45 /@photos /mnt/photos btrfs sdb1", "0:45 /@music /mnt/music btrfs sdb1"}
        << QStringList{"D fixed ready [] /mnt/music", "E fixed ready [] /mnt/photos"};
}

void DriveTableTest::detect_secondMountOfAFilesystem_noSecondLetter() {
    QFETCH(QStringList, mounts);
    QFETCH(QStringList, drives);
    QTemporaryDir root;
    // sda carries the root filesystem and sdb the data disk. Each partition file gives the
    // partition's number.
    buildTree(root.path(), {"sys/block/sda/removable=0", "sys/block/sda/sda2/partition=2",
                            "sys/block/sdb/removable=0", "sys/block/sdb/sdb1/partition=1"});
    // The stick only where a row mounts it; elsewhere it would be an empty slot.
    if (mounts.join(QLatin1Char(' ')).contains(QLatin1String("sdc1")))
        buildTree(root.path(), {"sys/block/sdc/removable=1", "sys/block/sdc/sdc1/partition=1"});
    QByteArray mountinfo = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    int id = 2;
    for (const QString& mount : mounts) {
        const QStringList f = mount.split(QLatin1Char(' '));
        // The id is filled in by its own arg call before the five fields, so each row gets the
        // next mount id starting at 2.
        mountinfo += QStringLiteral("%1 1 %2 %3 %4 rw - %5 /dev/%6 rw\n")
                         .arg(id++)
                         .arg(f[0], f[1], f[2], f[3], f[4])
                         .toUtf8();
    }
    writeFile(root.filePath(QStringLiteral("proc/self/mountinfo")), mountinfo);
    QStringList errors;
    const DriveTable table = DriveTable::detect(root.path(), QStringLiteral("/home/ann"), &errors);
    QCOMPARE(errors, QStringList());
    QCOMPARE(describeAll(table), QStringList{"C fixed ready [] /home/ann"} + drives +
                                     QStringList{"Z unknown ready [] /"});
}

void DriveTableTest::detect_mappedVolume_asRemovableAsItsDisk_data() {
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("type"); // of the volume mounted at /media/ann/VAULT
    // The stick sdf has one partition sdf1. dm-1 is a second, non-removable mapped device used for
    // the stacked row.
    const QStringList stick = {"sys/block/sdf/removable=1", "sys/block/sdf/sdf1/partition=1"};
    const QStringList dm1 = {"sys/block/dm-1/removable=0"};
    QTest::newRow("LUKS on a stick's partition")
        << stick + QStringList{"sys/block/dm-0/slaves/sdf1->../../sdf/sdf1"} << "removable";
    QTest::newRow("LUKS on a whole stick")
        << QStringList{"sys/block/sdf/removable=1", "sys/block/dm-0/slaves/sdf->../../sdf"}
        << "removable";
    QTest::newRow("logical volume on LUKS on a stick")
        << stick + dm1 +
               QStringList{"sys/block/dm-1/slaves/sdf1->../../sdf/sdf1",
                           "sys/block/dm-0/slaves/dm-1->../../dm-1"}
        << "removable";
    QTest::newRow("LUKS on the internal disk")
        << QStringList{"sys/block/sdb/removable=0", "sys/block/sdb/sdb3/partition=3",
                       "sys/block/dm-0/slaves/sdb3->../../sdb/sdb3"}
        << "fixed";
    // dm-0 and dm-1 name each other as slaves. Following the chain must stop and fall back to
    // fixed instead of looping.
    QTest::newRow("slaves in a circle")
        << dm1 + QStringList{"sys/block/dm-0/slaves/dm-1->../../dm-1",
                             "sys/block/dm-1/slaves/dm-0->../../dm-0"}
        << "fixed";
}

void DriveTableTest::detect_mappedVolume_asRemovableAsItsDisk() {
    QFETCH(QStringList, tree);
    QFETCH(QString, type);
    QTemporaryDir root;
    // Every row shares dm-0 itself, the mapper name the mount line uses, and a by-label link that
    // gives the volume its label.
    buildTree(root.path(),
              tree + QStringList{"sys/block/dm-0/removable=0", "dev/mapper/luks-1->../dm-0",
                                 "dev/disk/by-label/VAULT->../../dm-0"});
    writeFile(root.filePath(QStringLiteral("proc/self/mountinfo")),
              "1 0 254:0 / /media/ann/VAULT rw - ext4 /dev/mapper/luks-1 rw\n");
    QStringList errors;
    const DriveTable table = DriveTable::detect(root.path(), QStringLiteral("/home/ann"), &errors);
    QCOMPARE(errors, QStringList());
    // The stick below the volume is taken, so it is no empty slot of its own.
    QCOMPARE(describeAll(table), QStringList({"C fixed ready [] /home/ann",
                                              "D " + type + " ready [VAULT] /media/ann/VAULT",
                                              "Z unknown ready [] /"}));
}

// Each entry reads letter:type:label:path, entries are separated by semicolons, and Z is always
// added. An entry is ready only if its path exists. Only the first three colons separate, so the
// path may hold more. Each error must contain the given piece, in entry order.
void DriveTableTest::fromVariable_entries_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("drives"); // without the catch-all Z
    QTest::addColumn<QStringList>("errorsAbout");

    // The system temp folder exists, so entries pointing at it come out ready.
    const QString dir = QDir::tempPath();
    QTest::newRow("one card") << "E:removable:MYCARD:" + dir
                              << QStringList{"E removable ready [MYCARD] " + dir} << QStringList();
    QTest::newRow("all types, any case, sorted by letter")
        << "F:CDROM::/x/cd;E:Network:NAS:/x/nas;D:ram::/x/ram;G:unknown::/x/u;C:fixed::" + dir
        << QStringList{"C fixed ready [] " + dir, "D ram - [] /x/ram", "E network - [NAS] /x/nas",
                       "F cdrom - [] /x/cd", "G unknown - [] /x/u"}
        << QStringList();
    QTest::newRow("missing path is not ready")
        << "E:removable::/no/such/folder" << QStringList{"E removable - [] /no/such/folder"}
        << QStringList();
    // Label "   " is kept as typed. The path "/x/a:b/" keeps its colon and loses its trailing
    // slash.
    QTest::newRow("label of spaces kept, path with colons and trailing slash")
        << "e:removable:   :/x/a:b/" << QStringList{"E removable - [   ] /x/a:b"} << QStringList();
    QTest::newRow("empty entries ignored")
        << ";;  ;E:fixed::/x;" << QStringList{"E fixed - [] /x"} << QStringList();
    // "E:removable:/x" has only three fields and is refused whole, while F after it is still kept.
    QTest::newRow("too few fields")
        << "E:removable:/x;F:fixed::/y" << QStringList{"F fixed - [] /y"}
        << QStringList{"E:removable:/x"};
    QTest::newRow("bad letters") << "EE:fixed::/x;1:fixed::/y;:fixed::/z;G:fixed::/g"
                                 << QStringList{"G fixed - [] /g"}
                                 << QStringList{"EE:", "1:", ":fixed::/z"};
    QTest::newRow("unknown type") << "E:floppy::/x" << QStringList() << QStringList{"floppy"};
    QTest::newRow("relative path")
        << "E:fixed::x/y;F:fixed::" << QStringList() << QStringList{"x/y", "F:fixed::"};
    // The second E, given in lower case, is refused, and its error names its label TWO.
    QTest::newRow("letter twice keeps the first")
        << "E:fixed:ONE:/x;e:removable:TWO:/y" << QStringList{"E fixed - [ONE] /x"}
        << QStringList{"TWO"};
    QTest::newRow("catch-all letter refused, the root stays /")
        << "Z:fixed:ALL:/x;z:removable::/y;E:fixed::/x" << QStringList{"E fixed - [] /x"}
        << QStringList{"Z:fixed:ALL:/x", "z:removable::/y"};
    QTest::newRow("garbage") << "\x01\x02;;;:::::" << QStringList()
                             << QStringList{"\x01\x02", ":::::"};
}

void DriveTableTest::fromVariable_entries() {
    QFETCH(QString, value);
    QFETCH(QStringList, drives);
    QFETCH(QStringList, errorsAbout);
    QStringList errors;
    const DriveTable table = DriveTable::fromVariable(value, &errors);
    QStringList found = describeAll(table);
    // Z is taken off the end first, so the remaining lines can be compared to the expected drives
    // alone.
    QCOMPARE(found.takeLast(), QStringLiteral("Z unknown ready [] /"));
    QCOMPARE(found, drives);
    QCOMPARE(errors.size(), errorsAbout.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(errors[i].contains(errorsAbout[i]), qPrintable(errors[i]));
    // Without an errors list the same entries are kept.
    QCOMPARE(DriveTable::fromVariable(value, nullptr).drives().size(), drives.size() + 1);
}

namespace {

// C is the home folder and E a card. F is a folder inside E, and G's root shares E's text prefix
// and is given with a trailing slash. The catch-all Z rows show that Z still resolves to /.
DriveTable sampleTable() {
    auto drive = [](char letter, const char* root) {
        Drive d;
        d.letter = QLatin1Char(letter);
        d.type = DriveType::Fixed;
        d.ready = true;
        d.nativeRoot = QString::fromUtf8(root);
        return d;
    };
    return DriveTable({drive('C', "/home/ann"), drive('E', "/media/ann/CARD"),
                       drive('F', "/media/ann/CARD/inner"), drive('G', "/media/ann/CARD2/")});
}

} // namespace

void DriveTableTest::toNative_letteredPath_data() {
    QTest::addColumn<QString>("lettered");
    QTest::addColumn<QString>("native");
    QTest::newRow("drive root") << "E:\\"
                                << "/media/ann/CARD";
    QTest::newRow("drive without separator") << "E:"
                                             << "/media/ann/CARD";
    QTest::newRow("double backslash root") << "E:\\\\"
                                           << "/media/ann/CARD";
    QTest::newRow("doubled inside") << "C:\\\\SANDISK\\\\a.jpg"
                                    << "/home/ann/SANDISK/a.jpg";
    QTest::newRow("folder with trailing separator") << "E:\\DCIM\\100\\"
                                                    << "/media/ann/CARD/DCIM/100";
    QTest::newRow("lower-case letter") << "e:\\DCIM"
                                       << "/media/ann/CARD/DCIM";
    QTest::newRow("pattern kept") << "E:\\DCIM\\*.*"
                                  << "/media/ann/CARD/DCIM/*.*";
    // Spaces inside names and at the end of a folder name are kept exactly.
    QTest::newRow("spaces kept") << "E:\\My Pics \\a b.jpg"
                                 << "/media/ann/CARD/My Pics /a b.jpg";
    QTest::newRow("dot and dotdot inside") << "E:\\DCIM\\.\\x\\..\\y"
                                           << "/media/ann/CARD/DCIM/y";
    // Dotdot is resolved against the drive root and never climbs above it: two steps up from E:
    // stay at /media/ann/CARD.
    QTest::newRow("dotdot stops at the root") << "E:\\..\\..\\etc\\passwd"
                                              << "/media/ann/CARD/etc/passwd";
    QTest::newRow("slash separates") << "E:\\DCIM/100/a.jpg"
                                     << "/media/ann/CARD/DCIM/100/a.jpg";
    // Forward slashes separate too, and they get the same clamping at the root.
    QTest::newRow("slash dotdot stops at the root") << "C:\\../../etc/passwd"
                                                    << "/home/ann/etc/passwd";
    QTest::newRow("slash inside a part") << "C:\\x/../../.ssh"
                                         << "/home/ann/.ssh";
    QTest::newRow("catch-all") << "Z:\\etc\\hosts"
                               << "/etc/hosts";
    QTest::newRow("catch-all root") << "Z:\\"
                                    << "/";
    // A path that already starts with / is returned unchanged.
    QTest::newRow("native path as it stands") << "/tmp/x y"
                                              << "/tmp/x y";
    // G's root was given as /media/ann/CARD2/, and no doubled slash appears in the result.
    QTest::newRow("root given with a trailing slash") << "G:\\a"
                                                      << "/media/ann/CARD2/a";
}

void DriveTableTest::toNative_letteredPath() {
    QFETCH(QString, lettered);
    QFETCH(QString, native);
    QCOMPARE(sampleTable().toNative(lettered), native);
}

void DriveTableTest::toNative_unknownDrive_throwsPathNotFound_data() {
    QTest::addColumn<QString>("lettered");
    QTest::newRow("letter not in use") << "Q:\\x";
    QTest::newRow("digit") << "1:\\x";
    QTest::newRow("empty") << "";
    QTest::newRow("letter alone") << "E";
    QTest::newRow("relative") << "DCIM\\a.jpg";
    QTest::newRow("drive without a folder") << "I:\\";
}

void DriveTableTest::toNative_unknownDrive_throwsPathNotFound() {
    QFETCH(QString, lettered);
    // I: is a card slot without a card: it has a letter but no folder.
    Drive slot;
    slot.letter = QLatin1Char('I');
    slot.type = DriveType::Removable;
    const DriveTable table({slot});
    try {
        table.toNative(lettered);
        // QFAIL is reached only if toNative returned instead of throwing.
        QFAIL("no failure");
    } catch (const HostError& error) {
        QCOMPARE(error.description(), QStringLiteral("Path not found"));
    }
}

void DriveTableTest::toLettered_nativePath_data() {
    QTest::addColumn<QString>("native");
    QTest::addColumn<QString>("lettered");
    QTest::newRow("drive root") << "/media/ann/CARD"
                                << "E:\\";
    QTest::newRow("drive root with slash") << "/media/ann/CARD/"
                                           << "E:\\";
    QTest::newRow("inside") << "/media/ann/CARD/DCIM/a.jpg"
                            << "E:\\DCIM\\a.jpg";
    // F's root lies inside E's, and the longer matching root gives the letter.
    QTest::newRow("longest root wins") << "/media/ann/CARD/inner/x"
                                       << "F:\\x";
    QTest::newRow("name sharing a prefix") << "/media/ann/CARD2/x"
                                           << "G:\\x";
    // /media/ann/CARDS starts with E's root text but is not inside that folder, so it falls to Z.
    QTest::newRow("prefix but not a folder") << "/media/ann/CARDS"
                                             << "Z:\\media\\ann\\CARDS";
    QTest::newRow("home") << "/home/ann/Pictures/"
                          << "C:\\Pictures";
    QTest::newRow("outside every drive") << "/etc/hosts"
                                         << "Z:\\etc\\hosts";
    QTest::newRow("file-system root") << "/"
                                      << "Z:\\";
    // The path is cleaned first: the doubled slash, the dot and the dotdot reduce it to
    // /media/ann/CARD/a.
    QTest::newRow("unclean") << "/media/ann//CARD/./DCIM/../a"
                             << "E:\\a";
    QTest::newRow("relative stays as it is") << "foo/bar"
                                             << "foo/bar";
}

void DriveTableTest::toLettered_nativePath() {
    QFETCH(QString, native);
    QFETCH(QString, lettered);
    const DriveTable table = sampleTable();
    QCOMPARE(table.toLettered(native), lettered);
    // And back again to the same folder.
    if (native.startsWith(QLatin1Char('/')))
        QCOMPARE(table.toNative(lettered), QDir::cleanPath(native));
}

void DriveTableTest::toDialogAnswer_picked_leadsBackToEachFile_data() {
    QTest::addColumn<QStringList>("picked");
    // A single file comes back as one lettered path. Several files come back as their common
    // folder followed by each name relative to it.
    QTest::addColumn<QStringList>("parts"); // the answer split at its NUL characters
    // A backslash inside a native name is written as this replacement character, so it cannot pass
    // for a separator.
    const QString standIn(QChar::ReplacementCharacter);
    QTest::newRow("one file") << QStringList{"/media/ann/CARD/DCIM/a.jpg"}
                              << QStringList{"E:\\DCIM\\a.jpg"};
    QTest::newRow("one folder") << QStringList{"/media/ann/CARD/DCIM/a.jpg",
                                               "/media/ann/CARD/DCIM/b.jpg"}
                                << QStringList{"E:\\DCIM", "a.jpg", "b.jpg"};
    QTest::newRow("drive root") << QStringList{"/media/ann/CARD/a.jpg", "/media/ann/CARD/b.jpg"}
                                << QStringList{"E:\\", "a.jpg", "b.jpg"};
    QTest::newRow("two folders") << QStringList{"/home/ann/Pictures/2024/a.jpg",
                                                "/home/ann/Documents/b.pdf"}
                                 << QStringList{"C:\\", "Pictures\\2024\\a.jpg",
                                                "Documents\\b.pdf"};
    QTest::newRow("one folder inside the other")
        << QStringList{"/home/ann/P/sub/a.jpg", "/home/ann/P/b.jpg"}
        << QStringList{"C:\\P", "sub\\a.jpg", "b.jpg"};
    // The common folder is found by whole components, so Pics and Pictures share only C:\.
    QTest::newRow("folders sharing a prefix")
        << QStringList{"/home/ann/Pics/a.jpg", "/home/ann/Pictures/b.jpg"}
        << QStringList{"C:\\", "Pics\\a.jpg", "Pictures\\b.jpg"};
    // Alone, b.jpg would be F:\b.jpg. With a.jpg beside it, both are expressed from E's root.
    QTest::newRow("a drive inside another")
        << QStringList{"/media/ann/CARD/a.jpg", "/media/ann/CARD/inner/b.jpg"}
        << QStringList{"E:\\", "a.jpg", "inner\\b.jpg"};
    // Files on different drives share no lettered folder, so the answer falls back to Z and the
    // files' full native paths.
    QTest::newRow("two drives") << QStringList{"/media/ann/CARD/a.jpg", "/home/ann/b.jpg"}
                                << QStringList{"Z:\\", "media\\ann\\CARD\\a.jpg",
                                               "home\\ann\\b.jpg"};
    QTest::newRow("neighbouring drives")
        << QStringList{"/media/ann/CARD/a.jpg", "/media/ann/CARD2/b.jpg"}
        << QStringList{"Z:\\media\\ann", "CARD\\a.jpg", "CARD2\\b.jpg"};
    // A backslash inside a name is no separator: it becomes the stand-in, never A\b.jpg.
    QTest::newRow("backslash in a name")
        << QStringList{"/home/ann/P/a\\b.jpg"} << QStringList{"C:\\P\\a" + standIn + "b.jpg"};
    QTest::newRow("backslash, two folders")
        << QStringList{"/home/ann/P/a\\b.jpg", "/home/ann/Q/c.jpg"}
        << QStringList{"C:\\", "P\\a" + standIn + "b.jpg", "Q\\c.jpg"};
    QTest::newRow("backslash in the common folder")
        << QStringList{"/home/ann/x\\y/a.jpg", "/home/ann/x\\y/b.jpg"}
        << QStringList{"C:\\x" + standIn + "y", "a.jpg", "b.jpg"};
}

void DriveTableTest::toDialogAnswer_picked_leadsBackToEachFile() {
    QFETCH(QStringList, picked);
    QFETCH(QStringList, parts);
    const DriveTable table = sampleTable();
    QCOMPARE(table.toDialogAnswer(picked).split(QChar(0)), parts);
    // The add handler's folder\name leads back to each picked file, or is refused as a bad name.
    for (qsizetype i = 0; i < picked.size(); ++i) {
        QString lettered =
            parts.size() == 1 ? parts[0] : parts[0] + QLatin1Char('\\') + parts[i + 1];
        lettered.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
        // A picked name holding a backslash reached toNative as the replacement character.
        // toNative must refuse it with "Bad file name or number" rather than map it to another
        // file.
        if (!picked[i].contains(QLatin1Char('\\'))) {
            QCOMPARE(table.toNative(lettered), picked[i]);
            continue;
        }
        try {
            table.toNative(lettered);
            QFAIL("a name holding a backslash was mapped");
        } catch (const HostError& error) {
            QCOMPARE(error.description(), QStringLiteral("Bad file name or number"));
        }
    }
}

QTEST_MAIN(DriveTableTest)
#include "tst_drivetable.moc"
