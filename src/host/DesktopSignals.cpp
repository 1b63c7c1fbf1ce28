#include "host/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <semaphore>
#include <vector>

namespace carvelo {

namespace {

Q_LOGGING_CATEGORY(carveloDesktop, "carvelo.desktop", QtWarningMsg)

const QString kObjectPath = QStringLiteral("/org/orvane/Carvelo");
const QString kLauncherEntry = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server that does not answer within this is taken to read plain text.
constexpr int kCapabilitiesTimeoutMs = 5000;
// How long the program's end, or the end of the desktop session, waits for the thread at most.
constexpr int kEndWaitMs = 300;

} // namespace

// The sending side, on its own thread: everything that touches the bus happens here.
class DesktopSignals::Sender : public QObject {
public:
    explicit Sender(QString busAddress) : m_busAddress(std::move(busAddress)) {}
    ~Sender() override {
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void sendProgress(double fraction, bool visible) {
        if (!open())
            return;
        QDBusMessage update =
            QDBusMessage::createSignal(kObjectPath, kLauncherEntry, QStringLiteral("Update"));
        update << applicationUri()
               << QVariantMap{{QStringLiteral("progress"), fraction},
                              {QStringLiteral("progress-visible"), visible}};
        m_bus->send(update);
    }

    void notify(const QString& summary, const QString& body) {
        if (!open())
            return;
        m_waiting.push_back({summary, body});
        if (m_markup.has_value()) {
            sendWaiting();
            return;
        }
        if (m_askedCapabilities)
            return;
        // Whether the body is read as markup decides how it is written, so a folder named
        // "<b>&" shows as it is named.
        m_askedCapabilities = true;
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            kNotifications, kNotificationsPath, kNotifications, QStringLiteral("GetCapabilities"));
        auto* watcher =
            new QDBusPendingCallWatcher(m_bus->asyncCall(ask, kCapabilitiesTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<QStringList> reply = *watcher;
            m_markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
            sendWaiting();
        });
    }

    // Returns once what was sent before has left, or after waitMs.
    void drain(int waitMs) {
        if (!m_bus || !m_bus->isConnected())
            return;
        // The bus answers in order: its answer comes after everything sent before the question.
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        m_bus->call(ask, QDBus::Block, waitMs);
    }

private:
    struct Notice {
        QString summary;
        QString body;
    };

    // Opens the bus with the first message; false when there is none.
    bool open() {
        if (m_bus)
            return m_bus->isConnected();
        if (m_busAddress.isEmpty()) {
            m_bus.emplace(QDBusConnection::sessionBus());
        } else {
            m_connectionName = QStringLiteral("carvelo-desktop-%1").arg(quintptr(this), 0, 16);
            m_bus.emplace(QDBusConnection::connectToBus(m_busAddress, m_connectionName));
        }
        if (!m_bus->isConnected())
            note(QStringLiteral("no session bus, so no task-bar progress or notifications: ") +
                 m_bus->lastError().message());
        return m_bus->isConnected();
    }

    void sendWaiting() {
        for (const Notice& notice : m_waiting) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Notify"));
            call << QStringLiteral("Carvelo") << uint(0) << desktopEntry() << notice.summary
                 << (m_markup.value_or(false) ? notice.body.toHtmlEscaped() : notice.body)
                 << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), desktopEntry()}}
                 << int(-1);
            auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
                watcher->deleteLater();
                if (watcher->isError())
                    note(QStringLiteral("no notification shown: ") + watcher->error().message());
            });
        }
        m_waiting.clear();
    }

    // The desktop is a nicety: its absence is worth one line in the debug log, no more.
    void note(const QString& line) {
        if (m_noted)
            return;
        m_noted = true;
        qCDebug(carveloDesktop).noquote() << line;
    }

    QString m_busAddress;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    std::optional<bool> m_markup; // known once the server has said what it reads
    bool m_askedCapabilities = false;
    std::vector<Notice> m_waiting; // notifications until the server has said it
    bool m_noted = false;
};

DesktopSignals::DesktopSignals(const QString& busAddress) : m_busAddress(busAddress) {}

DesktopSignals::~DesktopSignals() {
    finish(kEndWaitMs);
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_sender,
        [sender = m_sender] {
            delete sender;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A thread still stuck opening a bus that does not answer is left to end on its own.
    if (!m_thread->wait(QDeadlineTimer(kEndWaitMs)))
        static_cast<void>(m_thread.release());
}

void DesktopSignals::setProgress(double fraction, bool visible) {
    m_progressShown = visible;
    m_progress = fraction;
    post([fraction, visible](Sender& sender) { sender.sendProgress(fraction, visible); });
}

void DesktopSignals::notify(const QString& summary, const QString& body) {
    post([summary, body](Sender& sender) { sender.notify(summary, body); });
}

void DesktopSignals::finish(int waitMs) {
    if (m_progressShown)
        setProgress(m_progress, false);
    // Nothing on its way: nothing to wait for.
    if (!m_thread || m_pending->load() == 0)
        return;
    const auto left = std::make_shared<std::binary_semaphore>(0);
    post([left, waitMs](Sender& sender) {
        sender.drain(waitMs);
        left->release();
    });
    left->try_acquire_for(std::chrono::milliseconds(waitMs));
}

void DesktopSignals::post(std::function<void(Sender&)> task) {
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("carvelo-desktop"));
        m_sender = new Sender(m_busAddress);
        m_sender->moveToThread(m_thread.get());
        m_thread->start();
    }
    m_pending->fetch_add(1);
    QMetaObject::invokeMethod(
        m_sender,
        [sender = m_sender, pending = m_pending, task = std::move(task)] {
            task(*sender);
            pending->fetch_sub(1);
        },
        Qt::QueuedConnection);
}

} // namespace carvelo
