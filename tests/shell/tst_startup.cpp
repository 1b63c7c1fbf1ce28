/*
 * Checks what the main window does when it starts and closes, and checks two startup helpers. Most
 * tests build a TestHost, may store a setting in it first, start the window through StartedWindow,
 * and then read the controls, the window height and the settings the host holds. The home page
 * test calls Main::MaybeOpenHomePage, passing the host for both of its first two arguments. The
 * translation test loads Qt's own translation files for a locale.
 */
#include "StartedWindow.h"
#include "TestHost.h"
#include "common/Main.h"
#include "common/TransferListModel.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

using namespace carvelo;

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void start_noSettings_cardToComputerAndStoresTrue();
    void start_storedDirection_restoresIt_data();
    void start_storedDirection_restoresIt();
    void start_listColumns_sourceWideAndMarkerHidden();
    void start_homePageDraw_opensOnlyOnSeven_data();
    void start_homePageDraw_opensOnlyOnSeven();
    void close_withList_endsProgramWithoutQuestion();
    void qtTranslations_locale_standardButtonsFollowIt_data();
    void qtTranslations_locale_standardButtonsFollowIt();
};

void StartupTest::start_noSettings_cardToComputerAndStoresTrue() {
    TestHost host;
    StartedWindow window(host);
    // With no stored direction the card-to-computer page is shown, the window has its shorter
    // height, and the default is written back as True.
    QCOMPARE(window.windowTitle(), QStringLiteral("Carvelo"));
    QVERIFY(window.controls().Option1->isChecked());
    QVERIFY(!window.controls().fraUSBToComputer->isHidden());
    QVERIFY(window.controls().fraComputerToUSB->isHidden());
    QCOMPARE(window.outerHeightTwips(), 4950);
    QCOMPARE(host.readSetting("Option1", "absent"), QStringLiteral("True"));
}

// The rows trace how the stored Option1 text is read. False in any case and 0 mean
// computer-to-card; TRUE and -1 mean card-to-computer; any other text, empty included, falls back
// to card-to-computer. The value is then written back as True or False.
void StartupTest::start_storedDirection_restoresIt_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("cardToComputer");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("False") << "False" << false << "False";
    QTest::newRow("false lower case") << "false" << false << "False";
    QTest::newRow("TRUE") << "TRUE" << true << "True";
    QTest::newRow("zero") << "0" << false << "False";
    QTest::newRow("number") << "-1" << true << "True";
    QTest::newRow("garbage uses default") << "maybe" << true << "True";
    QTest::newRow("empty uses default") << "" << true << "True";
}

void StartupTest::start_storedDirection_restoresIt() {
    QFETCH(QString, stored);
    QFETCH(bool, cardToComputer);
    QFETCH(QString, rewritten);
    TestHost host;
    host.writeSetting("Option1", stored);
    StartedWindow window(host);
    QCOMPARE(window.controls().Option1->isChecked(), cardToComputer);
    QCOMPARE(window.controls().Option2->isChecked(), !cardToComputer);
    // The page that is shown sets the height: 4950 twips for card-to-computer and 6770 for the
    // other page.
    QCOMPARE(window.outerHeightTwips(), cardToComputer ? 4950 : 6770);
    QCOMPARE(host.readSetting("Option1", "absent"), rewritten);
}

void StartupTest::start_listColumns_sourceWideAndMarkerHidden() {
    TestHost host;
    // MainWindow is built without StartedWindow, so the list can be seen before Form_Load.
    MainWindow window(host.services());
    QCOMPARE(window.transferList().columnCount(), 0);
    window.Form_Load();
    // From here on, the tester watches the model and fails the test on any inconsistent signal or
    // data.
    QAbstractItemModelTester tester(&window.transferList(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window.transferList().columnCount(), 2);
    QCOMPARE(window.transferList().headerData(0, Qt::Horizontal).toString(),
             QStringLiteral(" Source"));
    QCOMPARE(window.transferList().headerData(1, Qt::Horizontal).toString(), QString());
    QHeaderView* header = window.controls().ListView1->header();
    // 433 is 6500 divided by 15, with the fraction dropped.
    QCOMPARE(header->sectionSize(0), 433); // 6500 twips
    // The marker column gets a width of one pixel, which keeps it out of sight.
    QCOMPARE(header->sectionSize(1), 1);
}

// The row names give the number drawn, as if a draw in [0, 1) were turned into 1 to 100 by
// hundredths: 0.06 up to 0.0699 is 7, and 0.07 is 8. Only 7 opens the page, and only when an
// address is set.
void StartupTest::start_homePageDraw_opensOnlyOnSeven_data() {
    QTest::addColumn<double>("draw");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    const QString home = QStringLiteral("https://carvelo.example.org/");
    QTest::newRow("n=1") << 0.0 << home << false;
    QTest::newRow("n=6") << 0.0599 << home << false;
    QTest::newRow("n=7 low") << 0.06 << home << true;
    QTest::newRow("n=7 high") << 0.0699 << home << true;
    QTest::newRow("n=8") << 0.07 << home << false;
    QTest::newRow("n=100") << 0.9999 << home << false;
    QTest::newRow("n=7, no home page set") << 0.06 << QString() << false;
}

void StartupTest::start_homePageDraw_opensOnlyOnSeven() {
    QFETCH(double, draw);
    QFETCH(QString, address);
    QFETCH(bool, opens);
    TestHost host;
    // The clock value must reach the random source as its seed, which randomSeeds records.
    host.clockSeconds = 3600.25;
    host.randomValues = {draw};
    Main::MaybeOpenHomePage(host, host, address);
    QCOMPARE(host.randomSeeds, QList<double>{3600.25});
    QCOMPARE(host.webAddresses, opens ? QStringList{address} : QStringList());
}

void StartupTest::close_withList_endsProgramWithoutQuestion() {
    TestHost host;
    StartedWindow window(host);
    // An item in the list shows that closing does not ask about it.
    window.transferList().append("C:\\a.txt");
    QVERIFY(window.showExposed());
    window.close();
    // Closing ends the program exactly once and shows no message.
    QCOMPARE(host.endProgramCalls, 1);
    QVERIFY(host.messages.isEmpty());
}

void StartupTest::qtTranslations_locale_standardButtonsFollowIt_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German of Austria, by its language") << "de_AT" << true << "Abbrechen";
    QTest::newRow("French") << "fr_FR" << true << "Annuler";
    QTest::newRow("a language Qt has no texts for") << "tlh" << false << "Cancel";
}

void StartupTest::qtTranslations_locale_standardButtonsFollowIt() {
    QFETCH(QString, locale);
    QFETCH(bool, found);
    QFETCH(QString, cancel);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The German file is checked to tell whether Qt's translations are installed; without them the
    // rows cannot be checked.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_de.qm")))
        QSKIP("Qt's translations are not installed (scripts/install-deps installs them)");
    QTranslator translator;
    // de_AT is found through its language, de. tlh has no file, so the translator stays empty.
    QCOMPARE(loadQtTranslations(translator, QLocale(locale)), found);
    // Installing is expected to succeed only when files were loaded.
    QVERIFY(QCoreApplication::installTranslator(&translator) == found);
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    // The translator is removed so that the next row starts with Qt's own texts.
    QCoreApplication::removeTranslator(&translator);
    // Elsewhere nothing is found and Qt keeps its own texts.
    QTemporaryDir empty;
    QTranslator none;
    // The third argument points the lookup at an empty folder, so nothing loads for any locale.
    QVERIFY(!loadQtTranslations(none, QLocale(locale), empty.path()));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
