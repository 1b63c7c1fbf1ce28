#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace carvelo {

// What the program tells the desktop over the session bus: a run's progress on the program's
// task-bar or dock entry (the launcher-entry signal that KDE Plasma's task manager and the common
// docks read) and desktop notifications. Every message goes out from a thread of its own, which
// opens the bus with the first one: a missing, slow or stuck bus never holds the caller, and the
// program's start never waits for it. Without a bus, or with no one listening, nothing is shown
// and one line goes to the debug log (category carvelo.desktop).
class DesktopSignals {
public:
    // The name of the installed desktop entry (carvelo.desktop), which the task bar knows the
    // program by; also the program's icon name.
    static QString desktopEntry() { return QStringLiteral("carvelo"); }
    static QString applicationUri() {
        return QStringLiteral("application://") + desktopEntry() + QStringLiteral(".desktop");
    }

    // busAddress empty: the desktop's session bus.
    explicit DesktopSignals(const QString& busAddress = QString());
    ~DesktopSignals();
    DesktopSignals(const DesktopSignals&) = delete;
    DesktopSignals& operator=(const DesktopSignals&) = delete;

    // The progress (0 to 1) on the program's entry; visible false takes it away.
    void setProgress(double fraction, bool visible);
    // One notification from "Carvelo" with the program's icon. The texts are plain: the body is
    // escaped where the notification server reads markup.
    void notify(const QString& summary, const QString& body);
    // For the program's end: takes the progress away if it shows, and waits at most waitMs for
    // what is still on its way to leave.
    void finish(int waitMs);

private:
    class Sender;
    void post(std::function<void(Sender&)> task);

    QString m_busAddress;
    std::unique_ptr<QThread> m_thread; // started with the first message
    Sender* m_sender = nullptr;        // lives on m_thread
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
    bool m_progressShown = false;
    double m_progress = 0.0;
};

} // namespace carvelo
