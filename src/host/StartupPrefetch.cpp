#include "host/StartupPrefetch.h"

#include <QDBusConnection>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

namespace carvelo {

StartupPrefetch::StartupPrefetch(const QString& picturePath)
    : m_picturePath(picturePath), m_thread([this] { run(); }) {}

StartupPrefetch::~StartupPrefetch() {
    {
        const std::lock_guard lock(m_mutex);
        // Never told the application exists: the font database is left alone.
        m_cancelled = !m_applicationReady;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_busThread.joinable())
        m_busThread.join();
}

void StartupPrefetch::applicationReady() {
    // Made once and kept, connected or not, for everyone who asks later.
    m_busThread = std::thread([] { QDBusConnection::sessionBus(); });
    std::unique_lock lock(m_mutex);
    m_applicationReady = true;
    m_changed.notify_all();
    // Reading the configuration twice at once would only cost twice; waiting for the one under
    // way is cheaper.
    m_changed.wait(lock, [this] { return m_configRead; });
}

QImage StartupPrefetch::picture() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pictureDone; });
    return m_picture;
}

void StartupPrefetch::run() {
    // The font configuration: dozens of files parsed, the bulk of the first text's cost.
    FcInit();
    bool cancelled = false;
    {
        std::unique_lock lock(m_mutex);
        m_configRead = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_applicationReady || m_cancelled; });
        cancelled = m_cancelled;
    }
    // Fills the font database, shared by every thread and guarded by its own lock. (Font
    // engines, and what a family falls back to for the window's text, are kept per thread: the
    // window's thread loads its own.)
    if (!cancelled)
        QFontDatabase::families();
    const QImage picture(m_picturePath);
    {
        const std::lock_guard lock(m_mutex);
        m_picture = picture;
        m_pictureDone = true;
    }
    m_changed.notify_all();
}

} // namespace carvelo
