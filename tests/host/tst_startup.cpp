#include "host/DesktopHost.h"
#include "host/StartupPrefetch.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace carvelo;

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void prefetch_picture_sameAsDecodedOnTheSpot_data();
    void prefetch_picture_sameAsDecodedOnTheSpot();
    void prefetch_neverToldReady_endsWithoutWaiting();
    void writeSetting_unchangedText_fileLeftAlone();
};

void StartupTest::prefetch_picture_sameAsDecodedOnTheSpot_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("built-in icon") << QStringLiteral(":/carvelo/icon.png");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/icon.png");
}

void StartupTest::prefetch_picture_sameAsDecodedOnTheSpot() {
    QFETCH(QString, path);
    StartupPrefetch prefetch(path);
    prefetch.applicationReady();
    QCOMPARE(prefetch.picture(), QImage(path));
    QCOMPARE(prefetch.picture().isNull(), !QFile::exists(path));
    // The database it filled answers the window's thread.
    QVERIFY(!QFontDatabase::families().isEmpty());
}

void StartupTest::prefetch_neverToldReady_endsWithoutWaiting() {
    // A start-up that fails before the application exists must still end.
    auto prefetch = std::make_unique<StartupPrefetch>(QStringLiteral(":/carvelo/icon.png"));
    prefetch.reset();
}

void StartupTest::writeSetting_unchangedText_fileLeftAlone() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Carvelo.conf"));
    DesktopHost host(file);
    host.writeSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    // The store's file becomes something nobody can write, root included.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    host.writeSetting(QStringLiteral("Option1"), QStringLiteral("True"));
    QCOMPARE(host.readSetting(QStringLiteral("Option1"), QString()), QStringLiteral("True"));
    // A new text is written, so the refusal shows.
    QVERIFY_THROWS_EXCEPTION(HostError,
                             host.writeSetting(QStringLiteral("Option1"), QStringLiteral("False")));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
