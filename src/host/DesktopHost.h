/*
 * Puts the Host interface onto Qt and POSIX: settings go to a QSettings store, paths pass between
 * lettered and native form through a DriveTable, and file work goes to a LocalFileSystem built
 * with a pointer to that table. Copy, measuring and flushing calls are wrapped so the window keeps
 * painting while they run, and elapsed timers pace event handling and give the steady clock.
 */
#pragma once

#include "host/DesktopSignals.h"
#include "host/DriveTable.h"
#include "host/Host.h"
#include "host/LocalFileSystem.h"

#include <QElapsedTimer>
#include <QSettings>

#include <memory>
#include <random>

namespace carvelo {

// The real operating system: Qt and POSIX.
class DesktopHost : public Host {
public:
    // settingsFile empty: the per-user store of organization "Orvane", application "Carvelo".
    explicit DesktopHost(const QString& settingsFile = QString());
    ~DesktopHost() override;

    // Saves a picture of the window as the program draws it (used to look at it without a
    // display).
    static bool saveScreenshot(QWidget& window, const QString& nativePath);

    // Keys are read under the group "Carvelo"; a store error is reported once on stderr, and an
    // absent value gives defaultValue.
    QString readSetting(const QString& key, const QString& defaultValue) override;
    // Text already stored is not written again; otherwise the value is set and synced to disk at
    // once.
    void writeSetting(const QString& key, const QString& value) override;

    QList<Drive> drives() override;
    QString applicationPath() override;
    QString toLettered(const QString& nativePath) override;
    QString toNative(const QString& letteredPath) override;

    QDateTime lastModified(const QString& path) override;
    QStringList listDirectory(const QString& pattern, int mask, int maxNames = -1) override;
    QStringList listSubfolders(const QString& folder, QStringList* files = nullptr) override;
    int fileAttributes(const QString& path) override;
    QString folderIdentity(const QString& path) override;
    bool isHomeFolder(const QString& path) override;
    void makeFolder(const QString& path) override;
    void copyFiles(const QString& pattern, const QString& destinationFolder, bool overwrite,
                   CopyProgress* progress = nullptr, const CopyOptions& options = {}) override;
    void copyFolders(const QString& pattern, const QString& destinationFolder, bool overwrite,
                     CopyProgress* progress = nullptr, const CopyOptions& options = {}) override;
    void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                    CopyProgress* progress = nullptr) override;
    void beginCopyRun() override;
    QStringList endCopyRun() override;
    void copySingleFile(const QString& source, const QString& destination,
                        CopyProgress* progress = nullptr) override;
    qint64 countFiles(const QString& pattern, bool folders,
                      const std::function<void()>& whileCounting) override;
    qint64 measureBytes(const QString& pattern, bool folders,
                        const std::function<void()>& whileCounting = {}) override;
    void flushWrites() override;
    QByteArray readSmallFile(const QString& path, qint64 maxBytes) override;

    // One pair of surrounding double quotes is stripped; workingFolder and showCommand are
    // ignored.
    void shellOpen(const QString& file, const QString& workingFolder, int showCommand) override;
    void openWebAddress(const QString& address) override;
    // Flushes stdout and stderr and leaves through _exit(0), so no destructor runs.
    void endProgram() override;

    void setTaskbarProgress(double fraction, bool visible) override;
    void notify(const QString& summary, const QString& body) override;
    void alertWindow(QWidget* window) override;

    Picture loadPicture(const QString& path) override;

    double secondsSinceMidnight() override;
    double steadySeconds() override;
    // The seed is multiplied by 1000 and truncated: 12.3456 seeds 12345.
    void seedRandom(double seed) override;
    double nextRandom() override;

    // Pixels times 15: an area of 1920 by 1040 at 0,0 gives 28800 by 15600; with no primary
    // screen, 1024 by 768 is used.
    QRect screenAreaTwips() override;

    void yieldEvents() override;
    void waitWithEvents(int ms) override;
    // Runs at most once per 50 ms and handles no user input, unlike yieldEvents, which runs at
    // most every 10 ms and handles all events.
    void repaintWhileBusy() override;

    QString openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           int flags) override;
    // Trailing backslashes are chopped unless the path ends in ":\", so a drive root keeps its
    // one.
    QString browseForFolder(QWidget* owner, const QString& title) override;

protected:
    int showMessageBox(const QString& text, int flags, const QString& title) override;

private:
    // A store that cannot be read or written is said once; the program goes on without it.
    void reportSettingsFailure(const char* what);

    std::unique_ptr<QSettings> m_settings;
    bool m_settingsFailureReported = false;
    // Declared before m_files, which is constructed with its address: members are built in this
    // order.
    DriveTable m_drives;
    LocalFileSystem m_files;
    std::mt19937_64 m_random;
    QElapsedTimer m_sinceRepaint;
    QElapsedTimer m_sinceYield;
    QElapsedTimer m_steadyClock;
    DesktopSignals m_desktop;
};

} // namespace carvelo
