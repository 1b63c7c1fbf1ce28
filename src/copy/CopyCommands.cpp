#include "copy/CopyCommands.h"

#include "common/BrowseFolder.h"
#include "common/CommandWindow.h"
#include "common/RunGuard.h"
#include "common/TransferListModel.h"
#include "common/Trap.h"
#include "copy/RunNotice.h"
#include "copy/RunProgress.h"
#include "copy/modCopy.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>
#include <vector>

namespace carvelo {

namespace {

const QString kHandler1 = QStringLiteral("PushButton1_Click");
const QString kHandler2 = QStringLiteral("PushButton2_Click");

// Blank means nothing but space characters; tabs and other white space count as text.
bool isBlank(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char(' '); });
}

// D: or D:\ names a drive's root folder.
bool isDriveRoot(const QString& folder) {
    return folder.size() == 2 && folder[0].isLetter() && folder[1] == QLatin1Char(':');
}

// The last piece of a path: the name of the file it names.
QString lastPiece(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// A file lands inside the destination folder whether or not the folder text ends in a
// separator; a native folder text gets a native separator.
QString fileInFolder(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    const QChar separator =
        folder.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    return folder + separator + name;
}

// Whether a folder holds a subfolder, hidden ones included; a name that cannot be examined
// counts as no folder.
bool holdsSubfolder(FileQueries& files, const QString& folder) {
    const int mask = Attr::Directory | Attr::Hidden | Attr::System;
    const QStringList names = files.listDirectory(folder + QStringLiteral("*"), mask);
    for (const QString& name : names) {
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        try {
            if (files.fileAttributes(folder + name) & Attr::Directory)
                return true;
        } catch (const HostError&) {
        }
    }
    return false;
}

// What a list entry copies, with whether it is folders: one file, one folder, or a drive's root
// files and root folders.
std::vector<std::pair<SourceFolder, bool>> sourcesOf(const QString& path, bool isFolder) {
    if (!isFolder)
        return {{SourceFolder::entry(path), false}};
    QString folder = path;
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    if (isDriveRoot(folder)) {
        const SourceFolder root = SourceFolder::every(folder + QLatin1Char('\\'));
        return {{root, false}, {root, true}};
    }
    return {{SourceFolder::entry(folder), true}};
}

} // namespace

CopyCommands::CopyCommands(FileQueries& files, FileCopies& copies, Dialogs& dialogs,
                           Desktop& desktop, EventLoop& events, Clock& clock, CommandWindow& window)
    : m_files(files), m_copies(copies), m_dialogs(dialogs), m_desktop(desktop), m_events(events),
      m_clock(clock), m_window(window) {}

void CopyCommands::PushButton1_Click() {
    Trap trap(m_dialogs, kHandler1);
    const MainWindowControls& c = m_window.controls();

    if (trap.test(100, [&] { return c.Option1->isChecked(); })) {
        if (trap.test(102, [&] { return c.Combo1->currentIndex() == -1; })) {
            trap.step(104, [&] {
                m_dialogs.messageBox(QStringLiteral("You must select USB Flash Drive."),
                                     Msg::Warning);
            });
            trap.step(106, [&] { c.Combo1->setFocus(); });
            return;
        }
        if (trap.test(108, [&] { return c.Combo2->currentIndex() == -1; })) {
            trap.step(110, [&] {
                m_dialogs.messageBox(QStringLiteral("You must select Hard Drive."), Msg::Warning);
            });
            trap.step(112, [&] { c.Combo2->setFocus(); });
            return;
        }
        if (trap.test(114, [&] { return isBlank(c.Text1->text()); })) {
            trap.step(116, [&] {
                m_dialogs.messageBox(QStringLiteral("Could not copy."), Msg::Warning);
            });
            return;
        }
        trap.step(118, [&] { m_window.setMousePointer(MousePointer::Hourglass); });
        const RunGuard::Run running(m_window.runGuard());
        CopyCardToComputer(trap);
    } else if (trap.test(144, [&] { return c.Option2->isChecked(); })) {
        if (trap.test(146, [&] { return c.Combo3->currentIndex() == -1; })) {
            trap.step(148, [&] {
                m_dialogs.messageBox(QStringLiteral("You must select USB Flash Drive."),
                                     Msg::Warning);
            });
            trap.step(150, [&] { c.Combo3->setFocus(); });
            return;
        }
        if (trap.test(152, [&] { return isBlank(c.Text3->text()); })) {
            trap.step(154, [&] {
                m_dialogs.messageBox(QStringLiteral("Could not copy."), Msg::Warning);
            });
            return;
        }
        trap.step(156, [&] { m_window.setMousePointer(MousePointer::Hourglass); });
        const RunGuard::Run running(m_window.runGuard());
        CopyListToCard(trap);
    }
}

void CopyCommands::CopyCardToComputer(Trap& trap) {
    const MainWindowControls& c = m_window.controls();
    RunProgress progress(m_events, m_clock, m_desktop, c.ProgressBar1);
    RunNotice notice(m_clock, m_desktop, m_window, trap);
    progress.setTotal(measureCard(c.Text2->text()));

    if (trap.test(120, [&] {
            return m_files.listDirectory(c.Text1->text(), Attr::Directory, 1).isEmpty();
        }))
        trap.step(122, [&] { m_files.makeFolder(c.Text1->text()); });
    // The home folder's own hidden entries (settings, keys, start-up programs) are never
    // replaced from a card.
    CopyOptions options;
    options.skipHiddenRootEntries = m_files.isHomeFolder(c.Text1->text());
    // One run: on a disk that folds letter case, A.JPG and a.jpg never replace each other.
    m_copies.beginCopyRun();
    if (trap.test(124, [&] {
            return !m_files.listDirectory(c.Text2->text() + QStringLiteral("*.*"), 0, 1).isEmpty();
        }))
        trap.step(126, [&] {
            m_copies.copyFiles(SourceFolder::every(c.Text2->text()), c.Text1->text(), true,
                               &progress, options);
        });
    trap.step(136, [&] {
        m_copies.copyFolders(SourceFolder::every(c.Text2->text()), c.Text1->text(), true, &progress,
                             options);
    });
    trap.step(136, [&] { endCopyRun(); });
    trap.step(138, [&] { m_window.setMousePointer(MousePointer::Default); });
    // "Done." means the card may be pulled: what was written is on the device first. The flush
    // can take a minute on a slow card, under the hourglass.
    trap.step(140, [&] {
        {
            const RunGuard::BusyPointer busy(m_window.runGuard());
            m_copies.flushWrites();
        }
        notice.closing(progress, c.Text1->text());
        m_dialogs.messageBox(QStringLiteral("Done."), Msg::Ok);
    });
    // A flush that failed has shown its report in place of "Done.".
    notice.closing(progress, c.Text1->text());
    c.ProgressBar1->setValue(0);
}

void CopyCommands::CopyListToCard(Trap& trap) {
    const MainWindowControls& c = m_window.controls();
    TransferListModel& list = m_window.transferList();
    RunProgress progress(m_events, m_clock, m_desktop, c.ProgressBar1);
    RunNotice notice(m_clock, m_desktop, m_window, trap);

    if (trap.test(158, [&] {
            return m_files.listDirectory(c.Text3->text(), Attr::Directory, 1).isEmpty();
        }))
        trap.step(160, [&] { m_files.makeFolder(c.Text3->text()); });
    if (trap.test(162, [&] { return list.count() >= 1; })) {
        // The entries are read once, before the first is copied.
        std::vector<ListEntry> entries;
        trap.step(164, [&] {
            const int count = list.count();
            entries.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                entries.push_back({list.text(i), list.isFolder(i)});
            qint64 total = 0;
            for (const ListEntry& entry : entries)
                total += measureEntry(entry.path, entry.isFolder);
            progress.setTotal(total);
        });
        // One run: a file it wrote is not replaced by a later entry of the same name.
        m_copies.beginCopyRun();
        for (size_t at = 0; at < entries.size(); ++at) {
            copyListEntry(trap, ListRun{entries, at, progress});
            // A full or vanished card takes no more: the run ends as after its last entry.
            if (trap.lastStepEndedDestination())
                break;
        }
        trap.step(186, [&] { endCopyRun(); });
        // "Done." means the card may be pulled: what was written is on the device first.
        trap.step(190, [&] {
            {
                const RunGuard::BusyPointer busy(m_window.runGuard());
                m_copies.flushWrites();
            }
            notice.closing(progress, c.Text3->text());
            m_dialogs.messageBox(QStringLiteral("Done."), Msg::Ok);
        });
    } else {
        trap.step(192, [&] {
            notice.closing(progress, c.Text3->text());
            m_dialogs.messageBox(QStringLiteral("No files added."), Msg::Ok);
        });
    }
    // A flush that failed has shown its report in place of "Done.".
    notice.closing(progress, c.Text3->text());
    trap.step(194, [&] { m_window.setMousePointer(MousePointer::Default); });
    trap.step(196, [&] { c.ProgressBar1->setValue(0); });
}

void CopyCommands::copyListEntry(Trap& trap, const ListRun& run) {
    const MainWindowControls& c = m_window.controls();
    const ListEntry& entry = run.entries[run.at];
    QString path;
    trap.step(166, [&] { path = entry.path; });
    if (trap.test(168, [&] { return entry.isFolder; })) {
        QString source;
        QString destination;
        trap.step(170, [&] { source = path; });
        if (trap.test(172, [&] { return source.endsWith(QLatin1Char('\\')); }))
            trap.step(174, [&] { source.chop(1); });
        trap.step(176, [&] { destination = c.Text3->text(); });
        if (isDriveRoot(source)) {
            copyDriveRoot(trap, run, source + QLatin1Char('\\'), destination);
        } else {
            // Exactly the folder listed: never a sibling, a case variant or a pattern.
            trap.step(178, [&] {
                copyEnding(
                    run, [&] { return m_copies.countFiles(SourceFolder::entry(source), true); }, {},
                    [&] { m_copies.copyFolder(source, destination, &run.progress); });
            });
        }
    } else {
        QString source;
        QString name;
        QString destination;
        trap.step(180, [&] { source = path; });
        trap.step(182, [&] { name = lastPiece(path); });
        trap.step(184, [&] { destination = fileInFolder(c.Text3->text(), name); });
        trap.step(186, [&] {
            copyEnding(
                run, [] { return qint64(1); }, {},
                [&] { modCopy::CopyFolder(m_copies, source, destination, &run.progress); });
        });
    }
}

void CopyCommands::copyDriveRoot(Trap& trap, const ListRun& run, const QString& root,
                                 const QString& destination) {
    // A drive has no folder of its own to copy: its root files and root folders go into the
    // destination, each kind only when the root holds one.
    const SourceFolder drive = SourceFolder::every(root);
    const auto rootFolders = [&] { return m_copies.countFiles(drive, true); };
    if (trap.test(178, [&] {
            return !m_files.listDirectory(root + QStringLiteral("*.*"), 0, 1).isEmpty();
        })) {
        trap.step(178, [&] {
            copyEnding(
                run, [&] { return m_copies.countFiles(drive, false); }, rootFolders,
                [&] { m_copies.copyFiles(drive, destination, true, &run.progress); });
        });
        if (trap.lastStepEndedDestination())
            return;
    }
    if (trap.test(178, [&] { return holdsSubfolder(m_files, root); }))
        trap.step(178, [&] {
            copyEnding(run, rootFolders, {},
                       [&] { m_copies.copyFolders(drive, destination, true, &run.progress); });
        });
}

void CopyCommands::copyEnding(const ListRun& run, const Count& ownFiles, const Count& alsoLeft,
                              const std::function<void()>& copy) {
    try {
        copy();
    } catch (HostError& error) {
        // A full or vanished card takes no later entry: its report counts their files too.
        // (Counted only then: a run that goes well walks no tree twice.)
        if (error.endsDestination()) {
            const qint64 left = (alsoLeft ? alsoLeft() : 0) + filesLeftAfter(run);
            if (left > 0)
                error.addNotCopied(ownFiles(), left);
        }
        throw;
    }
}

qint64 CopyCommands::filesLeftAfter(const ListRun& run) {
    qint64 files = 0;
    for (size_t i = run.at + 1; i < run.entries.size(); ++i) {
        if (!run.entries[i].isFolder) {
            ++files;
            continue;
        }
        for (const auto& [source, folders] : sourcesOf(run.entries[i].path, true))
            files += m_copies.countFiles(source, folders, whileCounting());
    }
    return files;
}

void CopyCommands::endCopyRun() {
    const QStringList kept = m_copies.endCopyRun();
    if (kept.isEmpty())
        return;
    HostError error(QStringLiteral("Not copied, a file of the same name was copied earlier in this "
                                   "run: %1, first: %2")
                        .arg(kept.size() == 1 ? QStringLiteral("1 file")
                                              : QStringLiteral("%1 files").arg(kept.size()),
                             kept.first()));
    error.setFilesNotCopied(int(kept.size()));
    throw error;
}

qint64 CopyCommands::measureCard(const QString& sourceRoot) {
    // Only the progress bar depends on the count: a failure to count costs nothing else.
    try {
        const SourceFolder card = SourceFolder::every(sourceRoot);
        return m_copies.measureBytes(card, false, whileCounting()) +
               m_copies.measureBytes(card, true, whileCounting());
    } catch (const HostError&) {
        return 0;
    }
}

qint64 CopyCommands::measureEntry(const QString& path, bool isFolder) {
    // Only the progress bar depends on the count: a failure to count costs nothing else.
    try {
        qint64 bytes = 0;
        for (const auto& [source, folders] : sourcesOf(path, isFolder))
            bytes += m_copies.measureBytes(source, folders, whileCounting());
        return bytes;
    } catch (const HostError&) {
        return 0;
    }
}

std::function<void()> CopyCommands::whileCounting() {
    // Counting a large card takes a while: the window repaints meanwhile, as during the copy.
    return [this] { m_events.repaintWhileBusy(); };
}

void CopyCommands::PushButton2_Click() {
    Trap trap(m_dialogs, kHandler2);
    QString path;
    trap.step(100, [&] {
        path = BrowseFolder::PickFolder(m_dialogs, m_window.dialogOwner(),
                                        QStringLiteral("Please select folder:"));
    });
    if (trap.test(102, [&] { return path.isEmpty(); }))
        return;
    if (trap.test(104, [&] { return !path.startsWith(QLatin1Char('\\')); })) {
        // A drive root comes back as D:\ and must not end in two separators.
        trap.step(106, [&] {
            path += QLatin1Char('\\');
            path.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
        });
    } else {
        trap.step(108, [&] { path += QLatin1Char('\\'); });
    }
    trap.step(110, [&] { m_window.controls().Text1->setText(path); });
}

} // namespace carvelo
