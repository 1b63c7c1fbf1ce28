/*
 * Checks what a run tells the desktop over D-Bus. A dbus-daemon of the test's own carries the
 * traffic, and a listener object plays both the notification server and the dock that hears
 * launcher-entry updates. The listener is registered and subscribed before the rig's
 * DesktopSignals is pointed at the same address and the copy runs; the assertions then wait for
 * the signals, which arrive asynchronously. A second case points DesktopSignals at no bus, or at a
 * socket that never answers, and checks that the run neither waits nor logs more than one line.
 */
#include "CopyRig.h"
#include "host/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace carvelo;
using namespace carvelo::copytest;

namespace {

// A session bus of the test's own: dbus-daemon with no services to start, ended with the test
// however it ends (and with the test's process, should that die first).
class PrivateBus {
public:
    // Writes the daemon's configuration into the temporary folder. If the file cannot be written
    // it returns at once, leaving address empty.
    PrivateBus() {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The policy allows any destination, owning any name and eavesdropping, so the listener
        // can take the notification service name and receive broadcast signals on this bus.
        file.write("<busconfig><type>session</type>"
                   "<listen>unix:dir=" +
                   QFile::encodeName(m_folder.path()) +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        file.close();
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // With --nofork the daemon stays the QProcess child that the destructor kills, and
        // --print-address writes its address as the first line on stdout, which is read below.
        m_daemon.setArguments({QStringLiteral("--config-file=") + config,
                               QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // This runs in the child between fork and exec, so the kernel sends SIGKILL to the daemon
        // if the test's process dies without running the destructor.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start();
        // If either ten-second wait runs out, address stays empty and the test stops at the
        // QVERIFY2 on bus.address.
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    // m_folder is declared before m_daemon, so the daemon is killed and reaped before its socket
    // folder is removed.
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address; // empty when the bus did not start

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

// A socket that takes connections and never answers, as a bus that is stuck does.
class SilentSocket {
public:
    // The path must fit in sun_path with room left for the terminating zero that the
    // zero-initialised struct supplies; a longer path leaves listening false.
    explicit SilentSocket(const QString& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        if (size_t(native.size()) >= sizeof(address.sun_path))
            return;
        std::copy(native.cbegin(), native.cend(), address.sun_path);
        // SOCK_CLOEXEC keeps any child process started meanwhile from inheriting the descriptor.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connections queue in the backlog and complete without accept, but nothing is ever read
        // or written, so a client's handshake waits with no answer.
        listening = m_fd >= 0 &&
                    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::listen(m_fd, 8) == 0;
    }
    ~SilentSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listening = false;

private:
    int m_fd = -1;
};

} // namespace

// Listens on the bus as a dock (the launcher entry's Update) and a notification server would.
class DesktopListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // progress is -1 when an Update carries no progress property.
    struct Update {
        QString uri;
        double progress = -1;
        bool visible = false;
    };
    struct Notice {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QString entry;
    };
    QList<Update> updates;
    QList<Notice> notices;
    // Decides whether GetCapabilities offers body-markup, which the rows use to see whether the
    // program escapes the body.
    bool readsMarkup = false;

public slots:
    // Q_SCRIPTABLE slots are the ones exported by ExportScriptableSlots; update is not among them
    // and is reached only through the signal subscription.
    Q_SCRIPTABLE QStringList GetCapabilities() {
        return readsMarkup ? QStringList{"body", "body-markup"} : QStringList{"body"};
    }
    // Returns the number of notices as the notification id, so each id is nonzero and differs from
    // the last.
    Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                             const QString& body, const QStringList&, const QVariantMap& hints,
                             int) {
        notices.append({app, icon, summary, body, hints.value("desktop-entry").toString()});
        return uint(notices.size());
    }
    void update(const QString& uri, const QVariantMap& properties) {
        updates.append({uri, properties.value("progress", -1.0).toDouble(),
                        properties.value("progress-visible").toBool()});
    }
};

class DesktopSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void run_privateBus_dockAndNotificationServerHearIt_data();
    void run_privateBus_dockAndNotificationServerHearIt();
    void run_busMissingOrStuck_runEndsAsBefore_data();
    void run_busMissingOrStuck_runEndsAsBefore();
};

// A run counts as long when the clock moves 5 seconds per repaint; with 0 it stays short and no
// notice is due.
void DesktopSignalsTest::run_privateBus_dockAndNotificationServerHearIt_data() {
    QTest::addColumn<double>("perRound"); // seconds the clock moves each round
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("folder"); // the destination's name on the card
    QTest::addColumn<bool>("readsMarkup");
    QTest::addColumn<QString>("body"); // as the server receives it; empty: no notification
    QTest::newRow("long, unseen") << 5.0 << false << "From_PC" << false
                                  << "3 files copied to E:\\From_PC";
    QTest::newRow("long, in the active window") << 5.0 << true << "From_PC" << false << "";
    QTest::newRow("short, unseen") << 0.0 << false << "From_PC" << false << "";
    // The folder name holds &, < and >, which must reach the server escaped only when it reads
    // markup.
    QTest::newRow("markup in the name, server reads markup")
        << 5.0 << false << "R&D <new>" << true << "3 files copied to E:\\R&amp;D &lt;new&gt;";
    QTest::newRow("markup in the name, server reads plain text")
        << 5.0 << false << "R&D <new>" << false << "3 files copied to E:\\R&D <new>";
}

void DesktopSignalsTest::run_privateBus_dockAndNotificationServerHearIt() {
    QFETCH(double, perRound);
    QFETCH(bool, active);
    QFETCH(QString, folder);
    QFETCH(bool, readsMarkup);
    QFETCH(QString, body);
    // The name the desktop knows the program by is the installed entry's, icon included.
    QFile entry(QStringLiteral(CARVELO_SOURCE_DIR "/packaging/") + DesktopSignals::desktopEntry() +
                QStringLiteral(".desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nIcon=" + DesktopSignals::desktopEntry().toUtf8() + "\n"));

    const PrivateBus bus;
    QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
    const QString name = QStringLiteral("listener");
    // A connection of its own, under a fixed name, that the scope guard removes however the test
    // ends.
    QDBusConnection listening = QDBusConnection::connectToBus(bus.address, name);
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(name); });
    QVERIFY(listening.isConnected());
    DesktopListener listener;
    listener.readsMarkup = readsMarkup;
    // Service and object are registered before the run, so the run's Notify call finds them.
    QVERIFY(listening.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(listening.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &listener,
                                     QDBusConnection::ExportScriptableSlots));
    // Empty service and path match any sender, so every launcher-entry Update on the bus reaches
    // the listener's update slot.
    QVERIFY(
        listening.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                          QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));

    CopyRig rig;
    // Only the private bus is used, so the user's own session bus and desktop see nothing.
    DesktopSignals desktop(bus.address);
    rig.host.desktop = &desktop;
    rig.listToCard();
    rig.c().Text3->setText(QStringLiteral("E:\\") + folder + QLatin1Char('\\'));
    for (int i = 0; i < 3; ++i) {
        const QString file = QStringLiteral("C:\\f%1.txt").arg(i);
        // The files hold 1000, 2000 and 3000 bytes, so the progress has distinct steps.
        rig.write(file, QByteArray(1000 * (i + 1), 'x'));
        rig.window.transferList().append(file);
    }
    if (active) {
        rig.window.show();
        rig.window.activateWindow();
        QTRY_VERIFY(rig.window.isActiveWindow());
    }
    rig.host.onRepaint = [&] { rig.host.clockSeconds += perRound; };

    rig.startCopying();
    QCOMPARE(rig.host.shown(), QStringList{"Done."});

    // The dock: from 0 up to 1, then the progress goes.
    QTRY_VERIFY(!listener.updates.isEmpty() && !listener.updates.last().visible);
    const QList<DesktopListener::Update>& updates = listener.updates;
    QCOMPARE(updates.first().progress, 0.0);
    QCOMPARE(updates.last().progress, 1.0);
    for (qsizetype i = 0; i < updates.size(); ++i) {
        QCOMPARE(updates[i].uri, QStringLiteral("application://carvelo.desktop"));
        // Every update shows the progress except the last, which hides it.
        QCOMPARE(updates[i].visible, i + 1 < updates.size());
        if (i > 0)
            QVERIFY(updates[i].progress >= updates[i - 1].progress);
    }
    // The notification server: the run's notice, if any, then one sent after the run, which
    // shows that nothing else came before it.
    desktop.notify(QStringLiteral("after the run"), QString());
    QTRY_VERIFY(!listener.notices.isEmpty() &&
                listener.notices.last().summary == QLatin1String("after the run"));
    QCOMPARE(listener.notices.size(), body.isEmpty() ? 1 : 2);
    if (!body.isEmpty()) {
        const DesktopListener::Notice& notice = listener.notices.first();
        QCOMPARE(notice.app, QStringLiteral("Carvelo"));
        QCOMPARE(notice.icon, QStringLiteral("carvelo"));
        QCOMPARE(notice.entry, QStringLiteral("carvelo"));
        QCOMPARE(notice.summary, QStringLiteral("Copy finished"));
        QCOMPARE(notice.body, body);
    }
}

namespace {

// The lines of the desktop's debug log.
QMutex logged;
// Guarded by logged, since the message handler can be called from any thread that logs.
QStringList desktopLines;
// Keeps only the carvelo.desktop category's lines; the others are dropped, not forwarded to the
// earlier handler.
void keepDesktopLines(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (QByteArray(context.category) != "carvelo.desktop")
        return;
    const QMutexLocker lock(&logged);
    desktopLines.append(text);
}

} // namespace

void DesktopSignalsTest::run_busMissingOrStuck_runEndsAsBefore_data() {
    QTest::addColumn<bool>("stuck"); // a bus that takes the connection and never answers
    QTest::newRow("no bus") << false;
    QTest::newRow("stuck bus") << true;
}

// Without a bus, or with one that never answers, the run goes as ever and waits for nothing;
// a missing bus costs one line in the debug log.
void DesktopSignalsTest::run_busMissingOrStuck_runEndsAsBefore() {
    QFETCH(bool, stuck);
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("bus"));
    // In the "no bus" row no socket exists at the path, so connecting fails at once instead of
    // hanging.
    std::optional<SilentSocket> silent;
    if (stuck) {
        silent.emplace(socket);
        QVERIFY(silent->listening);
    }
    // Without this rule the category's debug lines would not be emitted and the count below would
    // stay 0.
    QLoggingCategory::setFilterRules(QStringLiteral("carvelo.desktop.debug=true"));
    const QtMessageHandler before = qInstallMessageHandler(keepDesktopLines);
    // Puts the earlier handler and the default rules back however the test leaves this function.
    const auto restore = qScopeGuard([&] {
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
    });
    // Clears the lines kept by the previous data row.
    desktopLines.clear();

    QElapsedTimer took;
    took.start();
    {
        CopyRig rig;
        DesktopSignals desktop(QStringLiteral("unix:path=") + socket);
        rig.host.desktop = &desktop;
        rig.listToCard();
        rig.write(QStringLiteral("C:\\a.txt"));
        rig.window.transferList().append(QStringLiteral("C:\\a.txt"));
        // Eleven seconds per round makes the run long, so a notification is due even though no bus
        // takes it.
        rig.host.onRepaint = [&] { rig.host.clockSeconds += 11; };
        rig.startCopying();
        QCOMPARE(rig.host.shown(), QStringList{"Done."});
        QCOMPARE(rig.host.notifications.size(), 1);
        // Content written without data reads back as "x", so this shows the file was copied whole.
        QCOMPARE(rig.read(QStringLiteral("E:\\From_PC\\a.txt")), QByteArray("x"));
    }
    // A bus that answers nothing would hold a waiting caller for 25 seconds.
    QVERIFY2(took.elapsed() < 10000, "the run or its end waited for the bus");
    // Only the missing bus is expected to log; the stuck row checks timing alone.
    if (!stuck) {
        const QMutexLocker lock(&logged);
        QCOMPARE(desktopLines.size(), 1);
        QVERIFY(desktopLines[0].startsWith(QLatin1String("no session bus")));
    }
}

QTEST_MAIN(DesktopSignalsTest)
#include "tst_desktopsignals.moc"
