#include "Faults.h"
#include "TestHost.h"
#include "engine/FileCopier.h"

#include <QDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace carvelo;
using namespace carvelo::reliability;

// What a journaled card holds when it stops between a run's copies and its flush.
class CrashSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void copy_cardStopsBeforeFlush_noEmptyFileUnderFinalName();
};

void CrashSafetyTest::initTestCase() {
    // Mounts made here live in a namespace of their own, so none outlives the process.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

void CrashSafetyTest::copy_cardStopsBeforeFlush_noEmptyFileUnderFinalName() {
    TestHost host;
    const QString cardRoot = host.root() + "/card";
    LoopCard card(QFile::encodeName(host.root() + "/card.img"), QFile::encodeName(cardRoot),
                  48 << 20);
    if (!card.mounted())
        QSKIP(qPrintable("no ext4 card: " + card.problem()));
    const QByteArray source = QFile::encodeName(host.nativeRootOf('C')) + "/src";
    QVERIFY(QDir().mkpath(QFile::decodeName(source)));
    Tree expected;
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "f" + QByteArray::number(i) + ".bin";
        const QByteArray content = patterned((i + 1) * 40000, char('a' + i));
        QVERIFY(writeFile(source, name, content));
        expected[name] = content;
    }
    // A large one goes to the card directly, but for its last, partial block.
    expected["large.bin"] = patterned((9 << 20) + 777, 'L');
    QVERIFY(writeFile(source, "large.bin", expected["large.bin"]));
    QVERIFY(writeFile(QFile::encodeName(cardRoot), "old.bin", "old"));
    card.sync();
    QVERIFY(writeFile(source, "old.bin", patterned(90000, 'n')));
    expected["old.bin"] = patterned(90000, 'n');

    {
        // Released without its flush.
        FileCopier copier;
        copier.copyFiles(source, FileCopier::Names::every(), QFile::encodeName(cardRoot), true, {},
                         nullptr);
    }
    // The log reaches the device, file data the kernel had not started does not: every name is
    // recorded, and each stands for its whole content (a file takes its name only once its data
    // is written), never for an empty or zeroed one.
    QVERIFY(card.shutDown(true));
    QVERIFY(card.unmount());
    QVERIFY(card.mount());

    Tree after = snapshot(QFile::encodeName(cardRoot));
    after.erase("lost+found");
    QCOMPARE(after.size(), expected.size());
    for (const auto& [name, content] : expected) {
        QVERIFY2(after.count(name), name.constData());
        QCOMPARE(after.at(name).size(), content.size());
        QVERIFY2(after.at(name) == content, name.constData());
    }
}

QTEST_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
