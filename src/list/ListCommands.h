#pragma once

#include "host/Desktop.h"
#include "host/Dialogs.h"
#include "host/DriveLetters.h"
#include "host/EventLoop.h"
#include "host/FileQueries.h"

#include <QString>

class QDragMoveEvent;
class QDropEvent;

namespace carvelo {

class CommandWindow;
class Trap;
class TransferListModel;

// The handlers that fill and empty the transfer list.
class ListCommands {
public:
    ListCommands(DriveLetters& drives, FileQueries& files, Dialogs& dialogs, Desktop& desktop,
                 EventLoop& events, CommandWindow& window);

    void PushButton3_Click(); // "Load Sample/Example Files"
    void PushButton4_Click(); // "Add All File(s) In Folder" / "Add All Folder(s) In Folder"
    void PushButton5_Click(); // "Add File(s)" / "Add Folder(s)"
    void PushButton6_Click(); // "Clear List"
    void ListView1_DblClick();
    void ListView1_OLEDragOver(QDragMoveEvent* event);
    void ListView1_OLEDragDrop(QDropEvent* event);

private:
    // The file choices of PushButton4_Click and PushButton5_Click, under their handler's trap.
    void AddAllFilesInFolder(Trap& trap); // "Add All File(s) In Folder"
    void AddFiles(Trap& trap);            // "Add File(s)"

    TransferListModel& list();
    QString pickFolder();
    // Whether a drag may be dropped here, and then only as a copy.
    bool acceptsDrop(const QDropEvent* event) const;
    // Adds every file below a dropped folder, unmarked.
    void addDroppedFolder(const QString& path);

    DriveLetters& m_drives;
    FileQueries& m_files;
    Dialogs& m_dialogs;
    Desktop& m_desktop;
    EventLoop& m_events;
    CommandWindow& m_window;
};

} // namespace carvelo
