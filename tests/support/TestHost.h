#pragma once

#include "host/Clock.h"
#include "host/Desktop.h"
#include "host/DesktopSignals.h"
#include "host/Dialogs.h"
#include "host/DriveLetters.h"
#include "host/DriveTable.h"
#include "host/EventLoop.h"
#include "host/LocalFileSystem.h"
#include "host/Pictures.h"
#include "host/Services.h"
#include "host/Settings.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace carvelo {

// The services the tests run against, in one object that stands in for each of them: the real
// file system (LocalFileSystem itself, with attribute failures, filesystem types and a hook in
// the flush injected) under a temporary folder with a drive table of its own, scripted dialogs
// and message boxes, a fixed clock and random numbers, and shell requests and what would go to
// the desktop (task-bar progress, notifications, calls for attention) recorded instead of
// carried out.
class TestHost : public DriveLetters,
                 public EventLoop,
                 public LocalFileSystem,
                 public Dialogs,
                 public Settings,
                 public Desktop,
                 public Clock,
                 public Pictures {
public:
    // A message box as the person would see it.
    struct Message {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    };
    // A file dialog: its title and the filter the real one offers, in Qt's form.
    struct FileDialogRequest {
        QString title;
        QString filter;
    };
    struct ShellRequest {
        QString file;
        QString workingFolder;
        int showCommand = 0;
    };
    struct TaskbarProgress {
        double fraction = 0.0;
        bool visible = false;
    };
    struct Notification {
        QString summary;
        QString body;
    };

    TestHost();
    ~TestHost() override;

    // Every service, as the main window takes them.
    Services services() { return {*this, *this, *this, *this, *this, *this, *this, *this, *this}; }

    // The temporary folder everything lives in.
    QString root() const { return m_root.path(); }
    // Adds a drive whose root is a new folder root()/<letter>; returns that folder.
    QString addDrive(QChar letter, DriveType type, const QString& label = QString(),
                     bool ready = true);
    // Adds a drive rooted at an existing native folder.
    void addDriveAt(QChar letter, DriveType type, const QString& label, const QString& nativeRoot,
                    bool ready = true);
    QString nativeRootOf(QChar letter) const;
    // The program folder, lettered (C:\Carvelo by default, on a fixed drive C).
    void setApplicationPath(const QString& lettered) { m_applicationPath = lettered; }
    QString nativeApplicationPath() { return toNative(m_applicationPath); }
    QString settingsFile() const { return m_settingsFile; }
    QSettings& settings() { return *m_settings; }

    // Scripts: answers given in order; when a script runs out, a message box answers OK
    // (No for a Yes/No question), dialogs answer cancel.
    QList<int> messageAnswers;
    QStringList fileDialogAnswers;
    QStringList folderAnswers;
    QList<double> randomValues;
    double clockSeconds = 43200.0;

    // Records.
    QList<Message> messages;
    QList<FileDialogRequest> fileDialogs;
    QStringList folderBrowserTitles;
    QList<ShellRequest> shellRequests;
    QStringList webAddresses;
    QList<double> randomSeeds;
    QStringList picturesLoaded;
    QList<int> waits;
    int endProgramCalls = 0;
    QList<TaskbarProgress> taskbar;
    QList<Notification> notifications;
    int alerts = 0;
    int yieldCalls = 0;
    int repaintCalls = 0;
    int flushCalls = 0;

    // Runs on every yield (after pending events were handled), to act in the middle of a scan.
    std::function<void()> onYield;
    // Runs when a message box shows, before it is answered.
    std::function<void(const Message&)> onMessage;
    // Paths (native) whose attribute queries fail.
    QSet<QString> failingAttributes;
    // Filesystem types by drive letter.
    QMap<QChar, QString> filesystemTypes;
    // The primary screen's available area.
    QRect screenTwips{0, 0, 1920 * 15, 1080 * 15};
    // Runs on the flush's worker thread before the real flush, to make it last.
    std::function<void()> duringFlush;
    // When set, the task-bar progress and the notifications also go out through it.
    DesktopSignals* desktop = nullptr;

    QStringList messageTexts() const;

    QString readSetting(const QString& key, const QString& defaultValue) override;
    void writeSetting(const QString& key, const QString& value) override;

    QList<Drive> drives() override { return m_table.drives(); }
    QString applicationPath() override { return m_applicationPath; }
    QString toLettered(const QString& nativePath) override {
        return m_table.toLettered(nativePath);
    }
    QString toNative(const QString& letteredPath) override {
        return m_table.toNative(letteredPath);
    }

    QStringList listSubfolders(const QString& folder, QStringList* files = nullptr) override;
    int fileAttributes(const QString& path) override;
    void flushWrites() override;

    void shellOpen(const QString& file, const QString& workingFolder, int showCommand) override;
    void openWebAddress(const QString& address) override { webAddresses.append(address); }
    void endProgram() override { ++endProgramCalls; }

    void setTaskbarProgress(double fraction, bool visible) override;
    void notify(const QString& summary, const QString& body) override;
    void alertWindow(QWidget*) override { ++alerts; }

    Picture loadPicture(const QString& path) override;

    double secondsSinceMidnight() override { return clockSeconds; }
    double steadySeconds() override { return clockSeconds; }
    void seedRandom(double seed) override { randomSeeds.append(seed); }
    double nextRandom() override;

    QRect screenAreaTwips() override { return screenTwips; }

    void yieldEvents() override;
    void waitWithEvents(int ms) override;
    void repaintWhileBusy() override;

    QString openFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           int flags) override;
    QString browseForFolder(QWidget* owner, const QString& title) override;

    // The file system, for tests that inject faults into its copies.
    LocalFileSystem& files() { return *this; }
    // The filesystem type of a path ("vfat", "exfat", "ext4", ...): the one filesystemTypes
    // gives its drive letter, else the real one; empty when unknown.
    QString filesystemType(const QString& path);

protected:
    int showMessageBox(const QString& text, int flags, const QString& title) override;
    void flushOnWorker() override;

private:
    void rebuildTable();

    QTemporaryDir m_root;
    QList<Drive> m_driveList;
    DriveTable m_table;
    QString m_settingsFile;
    std::unique_ptr<QSettings> m_settings;
    QString m_applicationPath;
};

} // namespace carvelo
