/*
 * Sends synthetic drag-enter and drop events to the main window's list view and checks which drags
 * are accepted and what rows a drop adds. Only lists made entirely of local file URLs are
 * accepted, and only as a copy while no run is held on the window's RunGuard. Dropped files are
 * listed as given and dropped folders are scanned for their files level by level, all with an
 * empty marker, in drop order. Paths that cannot be examined are skipped with an info log instead
 * of a message box.
 */
#include "ListFixture.h"

#include "common/RunGuard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRegularExpression>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <optional>

using namespace carvelo;
using namespace carvelo::listtest;

// Lets QList<QUrl> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<QUrl>)

namespace {

// Turns paths relative to a native root into local file URLs, the form a file manager drops.
QList<QUrl> localUrls(const QString& nativeRoot, const QStringList& relative) {
    QList<QUrl> urls;
    for (const QString& path : relative)
        urls.append(QUrl::fromLocalFile(nativeRoot + QLatin1Char('/') + path));
    return urls;
}

// Every action is offered by default, so the list alone decides which one to take.
const Qt::DropActions kAnyAction = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Sends a drag entering the list, as the desktop would; returns whether it may be dropped.
bool dragOver(QTreeView* view, QMimeData* data, Qt::DropAction* action = nullptr,
              Qt::DropActions offered = kAnyAction, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDragEnterEvent enter(QPoint(20, 10), offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    // The action the list chose; IgnoreAction when it refused the drag.
    if (action)
        *action = enter.dropAction();
    return enter.isAccepted();
}

// Qt hands a drop to the widget that accepted the drag's entry, so every drop enters first.
// Returns the action the source is told was taken.
Qt::DropAction drop(QTreeView* view, QMimeData* data, Qt::DropActions offered = kAnyAction,
                    Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDropEvent event(QPointF(20, 10), offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &event);
    // A drop the list does not accept reports IgnoreAction, whatever action the event holds.
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
}

void dropPaths(ListFixture& f, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // On failure QVERIFY returns from this helper, so a refused drag skips the drop.
    QVERIFY(dragOver(f.c().ListView1, &data));
    drop(f.c().ListView1, &data);
}

// D:\files\b.txt, D:\files\~a.txt; D:\A with x.txt, .h.txt, ~skip.txt and sub\y.txt, and
// beside them a file whose own name is sub\y.txt; D:\B\z.txt; D:\Empty\inner without files.
QString makeDropTree(TestHost& host) {
    const QString d = host.addDrive(QLatin1Char('D'), DriveType::Fixed);
    makeFile(d, "files/b.txt");
    makeFile(d, "files/~a.txt");
    makeFile(d, "A/x.txt");
    makeFile(d, "A/.h.txt");
    makeFile(d, "A/~skip.txt");
    makeFile(d, "A/sub/y.txt");
    // A file whose own name holds a backslash, beside the real sub folder and with different
    // content.
    makeFile(d, "A/sub\\y.txt", "planted");
    makeFile(d, "B/z.txt");
    makeFolder(d, "Empty/inner");
    return d;
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT
private slots:
    void dragOver_data_acceptsOnlyLocalFileLists_data();
    void dragOver_data_acceptsOnlyLocalFileLists();
    void drop_paths_listedUnmarkedInDropOrder_data();
    void drop_paths_listedUnmarkedInDropOrder();
    void drop_text_addsNothing();
    void drop_offeredActions_takenOnlyAsCopy_data();
    void drop_offeredActions_takenOnlyAsCopy();
    void drop_driveRoot_filesWithDoubledSeparator();
    void drop_folder_noHourglassYieldsWhileScanning();
    void drop_unexaminablePath_skippedLoggedRestAdded_data();
    void drop_unexaminablePath_skippedLoggedRestAdded();
};

void DropTest::dragOver_data_acceptsOnlyLocalFileLists_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // One file and one folder; both count as local files.
    const QList<QUrl> files = {QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp")};
    QTest::newRow("local files") << files << QString() << true;
    QTest::newRow("text") << QList<QUrl>{} << "some words" << false;
    QTest::newRow("web address") << QList<QUrl>{QUrl("https://example.org/a.jpg")} << QString()
                                 << false;
    // A single non-local URL makes the whole list refused.
    QTest::newRow("local and remote")
        << (files + QList<QUrl>{QUrl("sftp://host/a.jpg")}) << QString() << false;
    // Empty mime data is refused too.
    QTest::newRow("nothing") << QList<QUrl>{} << QString() << false;
}

void DropTest::dragOver_data_acceptsOnlyLocalFileLists() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    ListFixture f;
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    // Starts as CopyAction so a refusal has to change it to IgnoreAction.
    Qt::DropAction action = Qt::CopyAction;
    QCOMPARE(dragOver(f.c().ListView1, &data, &action), accepted);
    if (!accepted)
        QCOMPARE(action, Qt::IgnoreAction);
    QCOMPARE(f.list().count(), 0);
}

void DropTest::drop_paths_listedUnmarkedInDropOrder_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    const QStringList a = {"D:\\A\\.h.txt", "D:\\A\\x.txt", "D:\\A\\sub\\y.txt"};
    QTest::newRow("two files, no filter") << QStringList{"files/~a.txt", "files/b.txt"}
                                          << QStringList{"D:\\files\\~a.txt", "D:\\files\\b.txt"};
    // The folder's own files come first, then its subfolder's; ~skip.txt is left out and .h.txt
    // kept.
    QTest::newRow("folder: its files level by level, no tilde") << QStringList{"A"} << a;
    QTest::newRow("two folders, first dropped first")
        << QStringList{"B", "A"} << QStringList{"D:\\B\\z.txt"} + a;
    QTest::newRow("mix in drop order")
        << QStringList{"files/b.txt", "B", "files/~a.txt"}
        << QStringList{"D:\\files\\b.txt", "D:\\B\\z.txt", "D:\\files\\~a.txt"};
    // A folder dropped twice, once with a trailing slash, is scanned twice.
    QTest::newRow("same folder twice")
        << QStringList{"B", "B/"} << QStringList{"D:\\B\\z.txt", "D:\\B\\z.txt"};
    QTest::newRow("empty folder") << QStringList{"Empty"} << QStringList{};
    // Its lettered path would name A\sub\y.txt: left out, logged.
    QTest::newRow("name holding a backslash")
        << QStringList{"A/sub\\y.txt", "B"} << QStringList{"D:\\B\\z.txt"};
}

void DropTest::drop_paths_listedUnmarkedInDropOrder() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    ListFixture f(true); // the add mode plays no part
    const QString d = makeDropTree(f.host);
    QMimeData data;
    data.setUrls(localUrls(d, dropped));
    QVERIFY(dragOver(f.c().ListView1, &data));
    drop(f.c().ListView1, &data);
    // Dropped rows carry an empty marker.
    QCOMPARE(f.rows(), marked(expected, QString()));
    QVERIFY(f.host.messages.isEmpty());
}

void DropTest::drop_text_addsNothing() {
    ListFixture f;
    makeDropTree(f.host);
    // Even when a drop of text reaches the list, it adds nothing.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(f.host.nativeRootOf(QLatin1Char('D')) + "/B/z.txt")});
    QVERIFY(dragOver(f.c().ListView1, &files));
    QMimeData data;
    data.setText(f.host.nativeRootOf(QLatin1Char('D')) + "/B/z.txt");
    // The same path as plain text is refused on entry, right after a file list for it was
    // accepted.
    QVERIFY(!dragOver(f.c().ListView1, &data));
    drop(f.c().ListView1, &data);
    QCOMPARE(f.list().count(), 0);
    QVERIFY(f.host.messages.isEmpty());
}

void DropTest::drop_offeredActions_takenOnlyAsCopy_data() {
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("copyRunning");
    QTest::addColumn<bool>("taken");
    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    // Shift asks for a move and Alt for a link; the list still takes the files as a copy.
    QTest::newRow("copy or move, move asked")
        << copyOrMove << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("any, link asked") << int(kAnyAction) << int(Qt::AltModifier) << false << true;
    QTest::newRow("move only") << int(Qt::MoveAction) << 0 << false << false;
    QTest::newRow("link only") << int(Qt::LinkAction) << 0 << false << false;
    // A held RunGuard run refuses the drop even though copy is offered.
    QTest::newRow("copy or move while a copy runs") << copyOrMove << 0 << true << false;
}

void DropTest::drop_offeredActions_takenOnlyAsCopy() {
    QFETCH(int, offered);
    QFETCH(int, keys);
    QFETCH(bool, copyRunning);
    QFETCH(bool, taken);
    ListFixture f;
    const QString d = makeDropTree(f.host);
    // Held for the rest of the test, so the window sees a copy running throughout.
    std::optional<RunGuard::Run> running;
    if (copyRunning)
        running.emplace(f.window.runGuard());
    QMimeData data;
    data.setUrls(localUrls(d, {"files/b.txt", "B"}));
    const auto actions = Qt::DropActions(offered);
    const auto modifiers = Qt::KeyboardModifiers(keys);
    // Starts as MoveAction so the check proves the list set the action itself.
    Qt::DropAction action = Qt::MoveAction;
    QCOMPARE(dragOver(f.c().ListView1, &data, &action, actions, modifiers), taken);
    QCOMPARE(action, taken ? Qt::CopyAction : Qt::IgnoreAction);
    // A drop that reaches the list all the same adds nothing and is never taken as a move.
    QCOMPARE(drop(f.c().ListView1, &data, actions, modifiers),
             taken ? Qt::CopyAction : Qt::IgnoreAction);
    QCOMPARE(f.rows(),
             taken ? marked({"D:\\files\\b.txt", "D:\\B\\z.txt"}, QString()) : QStringList{});
}

void DropTest::drop_driveRoot_filesWithDoubledSeparator() {
    ListFixture f;
    const QString e = f.host.addDrive(QLatin1Char('E'), DriveType::Removable);
    makeFile(e, "top.jpg");
    makeFile(e, "DCIM/p.jpg");
    // Drops the drive root itself.
    dropPaths(f, {QUrl::fromLocalFile(e)});
    // For a dropped root the rows show two backslashes after the drive letter, unlike the add
    // buttons' rows.
    QCOMPARE(f.rows(), marked({"E:\\\\top.jpg", "E:\\\\DCIM\\p.jpg"}, QString()));
}

void DropTest::drop_folder_noHourglassYieldsWhileScanning() {
    ListFixture f;
    const QString d = makeDropTree(f.host);
    QList<int> pointers;
    f.host.onYield = [&] { pointers.append(f.window.mousePointer()); };
    dropPaths(f, localUrls(d, {"A"}));
    QVERIFY(!pointers.isEmpty());
    // Every yield sees pointer 0: a drop scan still yields but leaves the pointer as it was.
    QCOMPARE(pointers.count(0), pointers.size());
    // x.txt, .h.txt and sub/y.txt.
    QCOMPARE(f.list().count(), 3);
}

void DropTest::drop_unexaminablePath_skippedLoggedRestAdded_data() {
    QTest::addColumn<QString>("bad");
    // b.txt and A are made to fail their attribute query on the host; dangling links to a target
    // that does not exist; gone.txt is never created.
    QTest::newRow("failing attribute query") << "files/b.txt";
    QTest::newRow("failing folder") << "A";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("gone before the drop") << "gone.txt";
}

void DropTest::drop_unexaminablePath_skippedLoggedRestAdded() {
    QFETCH(QString, bad);
    ListFixture f;
    const QString d = makeDropTree(f.host);
    QVERIFY(QFile::link(d + "/nowhere", d + "/dangling"));
    f.host.failingAttributes.insert(d + "/files/b.txt");
    f.host.failingAttributes.insert(d + "/A");
    // Turns on the carvelo.ui category so its info line reaches ignoreMessage; the rules are
    // cleared after the drop.
    QLoggingCategory::setFilterRules(QStringLiteral("carvelo.ui=true"));
    // Expects one skip line naming the bad path with D: and backslashes, followed by a reason.
    QTest::ignoreMessage(
        QtInfoMsg,
        QRegularExpression("^Drop: skipped D:\\\\" +
                           QRegularExpression::escape(QString(bad).replace('/', '\\')) + ": .+"));
    dropPaths(f, localUrls(d, {"files/~a.txt", bad, "B"}));
    QLoggingCategory::setFilterRules(QString());
    // The paths around the bad one are still added, in drop order, with no message box.
    QCOMPARE(f.rows(), marked({"D:\\files\\~a.txt", "D:\\B\\z.txt"}, QString()));
    QVERIFY(f.host.messages.isEmpty());
}

QTEST_MAIN(DropTest)
#include "tst_drop.moc"
