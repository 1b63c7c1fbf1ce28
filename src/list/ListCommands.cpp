#include "list/ListCommands.h"

#include "common/BrowseFolder.h"
#include "common/CommandWindow.h"
#include "common/RunGuard.h"
#include "common/TransferListModel.h"
#include "common/Trap.h"
#include "host/UiLog.h"
#include "list/AddFolder.h"
#include "list/FolderFiles.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QRadioButton>
#include <QTreeView>
#include <QUrl>

#include <exception>
#include <vector>

namespace carvelo {

namespace {

using Marker = TransferListModel::Marker;

const QString kPickTitle = QStringLiteral("Please select folder:");
const QString kAllFiles = QStringLiteral("*.*");

// Flags of the file dialog that adds files.
namespace OpenFlag {
constexpr int ReadOnly = 0x1; // the read-only box ticked
constexpr int AllowMultiSelect = 0x200;
constexpr int Explorer = 0x80000; // the Explorer-style dialog
constexpr int LongNames = 0x200000;
} // namespace OpenFlag

// The samples folder opens in a window of its own, shown at its usual size and place.
constexpr int kShowWindow = 5;

// A drive root picked as "E:\" and then given its own backslash reads "E:\\"; the list keeps
// one.
QString singleRootSeparator(QString path) {
    if (!path.contains(QStringLiteral(":\\\\")))
        return path;
    path.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
    return path;
}

bool startsWithTilde(const QString& name) {
    return name.startsWith(QLatin1Char('~'));
}

// The names of a folder's files that a scan lists: not those beginning with "~".
QStringList withoutTilde(QStringList names) {
    names.removeIf(startsWithTilde);
    return names;
}

// Only a list of files on this machine can be dropped on the list.
bool offersLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return false;
    }
    return true;
}

} // namespace

ListCommands::ListCommands(DriveLetters& drives, FileQueries& files, Dialogs& dialogs,
                           Desktop& desktop, EventLoop& events, CommandWindow& window)
    : m_drives(drives), m_files(files), m_dialogs(dialogs), m_desktop(desktop), m_events(events),
      m_window(window) {}

TransferListModel& ListCommands::list() {
    return m_window.transferList();
}

bool ListCommands::acceptsDrop(const QDropEvent* event) const {
    // Only ever a copy: a file manager told that its files were moved deletes them. A source
    // that offers no copy is refused, and so is every drop while a copy runs.
    return !m_window.runGuard().running() && (event->possibleActions() & Qt::CopyAction) &&
           offersLocalFiles(event->mimeData());
}

QString ListCommands::pickFolder() {
    return BrowseFolder::PickFolder(m_dialogs, m_window.dialogOwner(), kPickTitle);
}

void ListCommands::PushButton3_Click() {
    Trap trap(m_dialogs, QStringLiteral("PushButton3_Click"));
    QStringList names;
    trap.step(100, [&] {
        names = FolderFiles::ListFolderFiles(
            m_files, m_drives.applicationPath() + QStringLiteral("\\Samples"), kAllFiles);
    });
    qsizetype last = 0;
    trap.step(102, [&] { last = names.size(); });
    for (qsizetype i = 1; i <= last; ++i) {
        trap.step(104, [&] {
            list().append(m_drives.applicationPath() + QStringLiteral("\\Samples\\") +
                          names.at(i - 1));
        });
    }
    int answer = 0;
    trap.step(106, [&] {
        answer = m_dialogs.messageBox(
            QStringLiteral("Would you like this software to open the folder where these sample "
                           "files are stored (so that you can view them before working with "
                           "them)?"),
            Msg::YesNo);
    });
    if (trap.test(108, [&] { return answer == Msg::AnswerYes; })) {
        trap.step(108, [&] {
            const QString folder = QLatin1Char('"') + m_drives.applicationPath() +
                                   QStringLiteral("\\Samples\\") + QLatin1Char('"');
            try {
                m_desktop.shellOpen(folder, QStringLiteral("C:\\"), kShowWindow);
            } catch (const HostError& error) {
                // The outcome of opening the folder is not examined.
                qCInfo(carveloUi).noquote()
                    << QStringLiteral("Samples folder not opened: ") + error.description();
            }
        });
    }
}

void ListCommands::PushButton4_Click() {
    Trap trap(m_dialogs, QStringLiteral("PushButton4_Click"));
    const MainWindowControls& c = m_window.controls();

    if (trap.test(100, [&] { return c.Option3->isChecked(); })) {
        AddAllFilesInFolder(trap);
        return;
    }

    // "Add All Folder(s) In Folder": the picked folder and every folder below it.
    if (trap.test(132, [&] { return !c.Option4->isChecked(); }))
        return;
    QString s;
    trap.step(134, [&] { s = pickFolder(); });
    if (trap.test(136, [&] { return s.isEmpty(); }))
        return;
    trap.step(138, [&] { m_window.setMousePointer(MousePointer::Hourglass); });
    QStringList folders;
    if (trap.test(140, [&] { return s.endsWith(QLatin1Char('\\')); })) {
        // A drive root already ends with its backslash.
        trap.step(142, [&] { folders = QStringList{s}; });
        int row = -1;
        trap.step(144, [&] { row = list().append(singleRootSeparator(s)); });
        trap.step(146, [&] { list().setMarker(row, Marker::IsFolder); });
    } else {
        trap.step(148, [&] { folders = QStringList{s + QLatin1Char('\\')}; });
        int row = -1;
        trap.step(150, [&] { row = list().append(singleRootSeparator(s) + QLatin1Char('\\')); });
        trap.step(152, [&] { list().setMarker(row, Marker::IsFolder); });
    }
    trap.step(154, [&] { AddFolder::AddSubfolders(m_files, m_events, folders, true); });
    // The first entry is the picked folder, listed above.
    qint32 counter = 0;
    for (const QString& entry : std::as_const(folders)) {
        if (trap.test(158, [&] { return counter != 0; })) {
            int row = -1;
            trap.step(160, [&] { row = list().append(entry); });
            trap.step(162, [&] { list().setMarker(row, Marker::IsFolder); });
        }
        trap.step(164, [&] { ++counter; });
    }
    trap.step(166, [&] { m_window.setMousePointer(MousePointer::Default); });
}

void ListCommands::PushButton5_Click() {
    Trap trap(m_dialogs, QStringLiteral("PushButton5_Click"));
    const MainWindowControls& c = m_window.controls();

    if (trap.test(100, [&] { return c.Option3->isChecked(); })) {
        AddFiles(trap);
        return;
    }

    // "Add Folder(s)": the picked folder as one item.
    if (trap.test(150, [&] { return !c.Option4->isChecked(); }))
        return;
    QString s;
    trap.step(152, [&] { s = pickFolder(); });
    if (trap.test(154, [&] { return s.isEmpty(); }))
        return;
    trap.step(156, [&] { m_window.setMousePointer(MousePointer::Hourglass); });
    if (trap.test(158, [&] { return s.startsWith(QStringLiteral("\\\\")); })) {
        // A network path keeps its leading double backslash.
        int row = -1;
        trap.step(160, [&] { row = list().append(s + QLatin1Char('\\')); });
        trap.step(162, [&] { list().setMarker(row, Marker::IsFolder); });
    } else {
        int row = -1;
        trap.step(164, [&] { row = list().append(singleRootSeparator(s + QLatin1Char('\\'))); });
        trap.step(166, [&] { list().setMarker(row, Marker::IsFolder); });
    }
    trap.step(168, [&] { m_window.setMousePointer(MousePointer::Default); });
}

void ListCommands::AddAllFilesInFolder(Trap& trap) {
    // "Add All File(s) In Folder": every file below the picked folder.
    QString s;
    trap.step(102, [&] { s = pickFolder(); });
    if (trap.test(104, [&] { return s.isEmpty(); }))
        return;
    trap.step(106, [&] { m_window.setMousePointer(MousePointer::Hourglass); });
    QStringList folders;
    trap.step(108, [&] { folders = QStringList{s + QLatin1Char('\\')}; });
    // Each folder's files are read with its subfolders; the list takes them after the scan,
    // folder by folder, as if each had been listed then.
    std::vector<QStringList> scanned;
    const auto collect = [&](const QString&, const QStringList& names) {
        scanned.push_back(withoutTilde(names));
    };
    trap.step(110, [&] { AddFolder::AddSubfolders(m_files, m_events, folders, true, collect); });
    // Nothing below yields, so the list cannot change under the appends.
    trap.step(112, [&] {
        qsizetype files = 0;
        for (const QStringList& names : scanned)
            files += names.size();
        list().reserveRows(files);
    });
    for (qsizetype k = 0; k < folders.size(); ++k) {
        QString v = folders.at(k);
        trap.step(114, [&] { v.chop(1); });
        QStringList names;
        trap.step(116, [&] {
            // A folder the scan did not reach (it failed before) is listed here.
            names = k < qsizetype(scanned.size())
                        ? std::move(scanned[size_t(k)])
                        : withoutTilde(FolderFiles::ListFolderFiles(m_files, v, kAllFiles));
        });
        // One insertion per folder, its rows marked in it. A name holds no backslash, so the
        // separator after a drive root is mended on the folder alone.
        trap.step(124, [&] {
            list().appendRows(singleRootSeparator(v + QLatin1Char('\\')), names, Marker::IsFile);
        });
    }
    trap.step(130, [&] { m_window.setMousePointer(MousePointer::Default); });
}

void ListCommands::AddFiles(Trap& trap) {
    // "Add File(s)": the files picked in the file dialog.
    QString fileName;
    int flags = 0;
    QString title;
    QString filter;
    trap.step(102, [&] { fileName.clear(); });
    trap.step(104, [&] {
        flags = OpenFlag::LongNames | OpenFlag::Explorer | OpenFlag::AllowMultiSelect |
                OpenFlag::ReadOnly;
    });
    trap.step(106,
              [&] { title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
    trap.step(108, [&] { filter = QStringLiteral("All Files (*.*)|*.*|"); });
    trap.step(110, [&] {
        fileName = m_dialogs.openFileDialog(m_window.dialogOwner(), title, filter, flags);
    });
    if (trap.test(112, [&] { return fileName.isEmpty(); }))
        return;
    // One full path, or the folder followed by the picked names, all separated by NULs.
    QStringList parts;
    trap.step(114, [&] { parts = fileName.split(QChar(0)); });
    const auto badNameMessage = [](const QString& path) {
        return path + QStringLiteral("\r\r") +
               QStringLiteral("was not added because it has bad characters in the filename.");
    };
    if (trap.test(116, [&] { return parts.size() - 1 == 0; })) {
        QString s;
        trap.step(118, [&] { s = parts.at(0); });
        if (trap.test(120, [&] { return !FolderFiles::HasBadFileName(m_files, s); })) {
            int row = -1;
            trap.step(122, [&] { row = list().append(s); });
            trap.step(124, [&] { list().setMarker(row, Marker::IsFile); });
        } else {
            trap.step(126, [&] { m_dialogs.messageBox(badNameMessage(s), Msg::Ok); });
            return;
        }
    } else if (trap.test(128, [&] { return parts.size() - 1 >= 1; })) {
        qsizetype first = 0;
        qsizetype last = -1;
        trap.step(130, [&] { first = 1; });
        trap.step(132, [&] { last = parts.size() - 1; });
        for (qsizetype i = first; i <= last; ++i) {
            QString s;
            trap.step(136, [&] { s = parts.at(0) + QLatin1Char('\\') + parts.at(i); });
            trap.step(138, [&] { s = singleRootSeparator(s); });
            if (trap.test(140, [&] { return !FolderFiles::HasBadFileName(m_files, s); })) {
                int row = -1;
                trap.step(142, [&] { row = list().append(s); });
                trap.step(144, [&] { list().setMarker(row, Marker::IsFile); });
            } else {
                trap.step(146, [&] { m_dialogs.messageBox(badNameMessage(s), Msg::Ok); });
            }
        }
    }
}

void ListCommands::PushButton6_Click() {
    Trap trap(m_dialogs, QStringLiteral("PushButton6_Click"));
    trap.step(100, [&] { list().clear(); });
}

void ListCommands::ListView1_DblClick() {
    // Removes the selected row; with nothing selected, nothing happens and nothing is said.
    try {
        const QItemSelectionModel* selection = m_window.controls().ListView1->selectionModel();
        if (!selection)
            return;
        const QModelIndexList rows = selection->selectedRows();
        if (rows.isEmpty())
            return;
        list().removeAt(rows.first().row());
    } catch (const std::exception&) {
    }
}

void ListCommands::ListView1_OLEDragOver(QDragMoveEvent* event) {
    if (acceptsDrop(event)) {
        // The list only records paths: the source must keep its files, so this is a copy.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // The pointer shows that nothing can be dropped here.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void ListCommands::ListView1_OLEDragDrop(QDropEvent* event) {
    if (!acceptsDrop(event)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    // The paths are taken before anything yields: the drag's data is not ours to keep.
    QStringList dropped;
    for (const QUrl& url : event->mimeData()->urls())
        dropped.append(url.toLocalFile());
    event->setDropAction(Qt::CopyAction);
    event->accept();

    for (const QString& native : std::as_const(dropped)) {
        QString p;
        try {
            p = m_drives.toLettered(native);
            // A folder exists when listing it finds it, and the attributes say what it is.
            const bool exists = !m_files.listDirectory(p, Attr::Directory).isEmpty();
            const bool directory = m_files.fileAttributes(p) & Attr::Directory;
            if (exists && directory)
                addDroppedFolder(p);
            else
                list().append(p);
        } catch (const HostError& error) {
            // A drop has no error report; a path that cannot be read is left out, the rest go
            // on.
            qCInfo(carveloUi).noquote() << QStringLiteral("Drop: skipped ") +
                                               (p.isEmpty() ? native : p) + QStringLiteral(": ") +
                                               error.description();
        }
    }
}

void ListCommands::addDroppedFolder(const QString& path) {
    // A drive root gives "E:\\" here; its files are listed with that doubled separator.
    QStringList folders{path + QLatin1Char('\\')};
    std::vector<QStringList> scanned;
    AddFolder::AddSubfolders(
        m_files, m_events, folders, true,
        [&](const QString&, const QStringList& names) { scanned.push_back(withoutTilde(names)); });
    for (qsizetype k = 0; k < qsizetype(scanned.size()); ++k)
        list().appendRows(folders.at(k), scanned[size_t(k)], Marker::None);
}

} // namespace carvelo
