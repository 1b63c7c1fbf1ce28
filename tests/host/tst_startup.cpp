/*
 * Checks that a StartupPrefetch, built with a picture path and then told the application is ready,
 * gives the same image QImage would decode on the spot. That image is null when the file is
 * missing. It also checks that font families are then available, and that destroying a prefetch
 * never told ready returns.
 */
#include "host/StartupPrefetch.h"

#include <QFile>
#include <QFontDatabase>
#include <QtTest>

#include <memory>

using namespace carvelo;

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void prefetch_picture_sameAsDecodedOnTheSpot_data();
    void prefetch_picture_sameAsDecodedOnTheSpot();
    void prefetch_neverToldReady_endsWithoutWaiting();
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
    // Comparing against a fresh QImage of the same path covers both rows: the decoded built-in
    // icon, and a null image for the missing file.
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

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
