#pragma once

#include <QImage>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace carvelo {

// Start-up work whose results do not depend on the window, done on threads of their own while the
// program connects to the display and builds its window: reading the font configuration, filling
// the font database, decoding the icon's picture,
// and connecting to the session bus (the accessibility bridge, which the first change of a
// control's state sets up, waits for that connection, and without a session bus for the bus
// launcher to fail). It only fills caches and hands over a picture; without it the same work
// happens on the spot, in the same order.
class StartupPrefetch {
public:
    // Starts at once with the font configuration. The font database is filled and the picture (a
    // native path or a resource) decoded once the application object exists.
    explicit StartupPrefetch(const QString& picturePath);
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

    // Call once the application object exists (the font database and the bus need it). Returns
    // once the font configuration has been read, so that the window's first text does not read
    // it again.
    void applicationReady();
    // The decoded picture, a null image when it could not be read; waits for it.
    QImage picture();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_configRead = false;
    bool m_applicationReady = false;
    bool m_cancelled = false;
    bool m_pictureDone = false;
    const QString m_picturePath;
    QImage m_picture;
    std::thread m_thread; // last but one, so it starts once everything above exists
    std::thread m_busThread;
};

} // namespace carvelo
