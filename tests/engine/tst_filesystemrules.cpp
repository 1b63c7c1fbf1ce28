/*
 * Checks, as table-driven Qt tests, which file names and file sizes FilesystemRules accepts for a
 * given filesystem type string. Each _data slot fills rows of type, input and expected answer. The
 * matching slot fetches one row and compares nameAllowedOn or sizeAllowedOn against it. vfat gets
 * the strictest name rules, exfat and fuseblk refuse some of the same names, and ext4 and an empty
 * type accept everything shown; among the size rows only vfat refuses one.
 */
#include "engine/FilesystemRules.h"

#include <QtTest>

using namespace carvelo;

// What card filesystems accept, decided before a byte is written.
class FilesystemRulesTest : public QObject {
    Q_OBJECT
private slots:
    void cardLimits_names_data();
    void cardLimits_names();
    void cardLimits_sizes_data();
    void cardLimits_sizes();
};

void FilesystemRulesTest::cardLimits_names_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("vfat plain") << "vfat" << QByteArray("IMG_0001.JPG") << true;
    QTest::newRow("vfat spaces inside") << "vfat" << QByteArray("my photo.jpg") << true;
    QTest::newRow("vfat UTF-8") << "vfat" << QByteArray("caf\xc3\xa9") << true;
    // Iterating a QByteArray built from the literal yields each of the eight reserved characters.
    // Each is set between two letters, so the character itself is the only thing that can cause
    // the refusal, and addRow names the row after it.
    for (const char c : QByteArray(":*?\"<>|\\"))
        QTest::addRow("vfat %c", c) << "vfat" << QByteArray("a") + c + "b" << false;
    QTest::newRow("vfat control") << "vfat" << QByteArray("a\x01") << false;
    QTest::newRow("vfat trailing dot") << "vfat" << QByteArray("name.") << false;
    QTest::newRow("vfat trailing space") << "vfat" << QByteArray("name ") << false;
    // This is the byte-level counterpart of the UTF-8 row above: the same name in bytes that do
    // not form valid UTF-8 must be refused.
    QTest::newRow("vfat not UTF-8") << "vfat" << QByteArray("caf\xe9") << false;
    QTest::newRow("exfat colon") << "exfat" << QByteArray("12:30.txt") << false;
    QTest::newRow("exfat plain") << "exfat" << QByteArray("clip.mp4") << true;
    QTest::newRow("fuseblk question mark") << "fuseblk" << QByteArray("what?.txt") << false;
    QTest::newRow("fuseblk trailing dot") << "fuseblk" << QByteArray("name.") << false;
    QTest::newRow("fuseblk plain") << "fuseblk" << QByteArray("clip.mp4") << true;
    // One ext4 name packs a colon, a question mark, a trailing dot and a trailing space, each of
    // which vfat refuses, to show that no name rule applies to ext4.
    QTest::newRow("ext4 anything") << "ext4" << QByteArray("a:b?. ") << true;
    // An empty type string is a filesystem the rules do not know, and even a vertical bar is let
    // through.
    QTest::newRow("unknown") << "" << QByteArray("a|b") << true;
}

void FilesystemRulesTest::cardLimits_names() {
    QFETCH(QString, type);
    QFETCH(QByteArray, name);
    QFETCH(bool, allowed);
    QCOMPARE(FilesystemRules::nameAllowedOn(type, name), allowed);
}

void FilesystemRulesTest::cardLimits_sizes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("allowed");
    // Shifting 4 left by 30 gives 4 × 1073741824 = 4294967296 bytes. So four - 1 is the largest
    // size a vfat row expects to pass, and four itself is the first refused.
    const qint64 four = qint64(4) << 30;
    QTest::newRow("vfat 4 GiB - 1") << "vfat" << four - 1 << true;
    QTest::newRow("vfat 4 GiB") << "vfat" << four << false;
    // 3 * four / 2 multiplies before dividing, so the result stays exact in qint64: 12884901888 /
    // 2 = 6442450944 bytes, well past the vfat ceiling.
    QTest::newRow("exfat 6 GiB") << "exfat" << 3 * four / 2 << true;
    QTest::newRow("fuseblk 6 GiB") << "fuseblk" << 3 * four / 2 << true;
    QTest::newRow("ext4 6 GiB") << "ext4" << 3 * four / 2 << true;
}

void FilesystemRulesTest::cardLimits_sizes() {
    QFETCH(QString, type);
    QFETCH(qint64, size);
    QFETCH(bool, allowed);
    QCOMPARE(FilesystemRules::sizeAllowedOn(type, size), allowed);
}

QTEST_MAIN(FilesystemRulesTest)
#include "tst_filesystemrules.moc"
