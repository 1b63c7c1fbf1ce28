#pragma once

#include "host/Clock.h"
#include "host/Desktop.h"
#include "host/Dialogs.h"
#include "host/EventLoop.h"
#include "host/FileCopies.h"
#include "host/FileQueries.h"

#include <functional>
#include <vector>

namespace carvelo {

class CommandWindow;
class RunProgress;
class Trap;

// "Start Copying" with its two runs, and the destination folder picker button.
class CopyCommands {
public:
    CopyCommands(FileQueries& files, FileCopies& copies, Dialogs& dialogs, Desktop& desktop,
                 EventLoop& events, Clock& clock, CommandWindow& window);

    void PushButton1_Click(); // "Start Copying"
    void PushButton2_Click(); // "..."

private:
    // Both runs are part of PushButton1_Click: they report under its trap and its line numbers.
    void CopyCardToComputer(Trap& trap);
    void CopyListToCard(Trap& trap);

    // An entry of the list, as the run read it before its first copy.
    struct ListEntry {
        QString path;
        bool isFolder = false;
    };
    // Where a list run is: its entries, the one being copied and its progress.
    struct ListRun {
        const std::vector<ListEntry>& entries;
        size_t at;
        RunProgress& progress;
    };
    using Count = std::function<qint64()>;
    void copyListEntry(Trap& trap, const ListRun& run);
    void copyDriveRoot(Trap& trap, const ListRun& run, const QString& root,
                       const QString& destination);
    // Runs one copy of the current entry. When it fills or loses the card, its report also
    // counts what the entry (ownFiles, and alsoLeft when given) and the later entries leave.
    void copyEnding(const ListRun& run, const Count& ownFiles, const Count& alsoLeft,
                    const std::function<void()>& copy);
    // Regular files the entries after the current one hold.
    qint64 filesLeftAfter(const ListRun& run);

    // Ends the run's copies; the files it kept out, a name being taken earlier in the run, fail
    // the step that calls it.
    void endCopyRun();
    // The bytes a run will copy, for the progress bar; 0 when they cannot be counted.
    qint64 measureCard(const QString& sourceRoot);
    qint64 measureEntry(const QString& path, bool isFolder);
    // What a count calls every few hundred entries.
    std::function<void()> whileCounting();

    FileQueries& m_files;
    FileCopies& m_copies;
    Dialogs& m_dialogs;
    Desktop& m_desktop;
    EventLoop& m_events;
    Clock& m_clock;
    CommandWindow& m_window;
};

} // namespace carvelo
