#pragma once

#include "host/Host.h"

namespace carvelo {

class CommandWindow;
class RunProgress;
class Trap;

// "Start Copying" with its two runs, and the destination folder picker button.
class CopyCommands {
public:
    CopyCommands(Host& host, CommandWindow& window);

    void PushButton1_Click(); // "Start Copying"
    void PushButton2_Click(); // "..."

private:
    // Both runs are part of PushButton1_Click: they report under its trap and its line numbers.
    void CopyCardToComputer(Trap& trap);
    void CopyListToCard(Trap& trap);

    // Ends the run's copies; the files it kept out, a name being taken earlier in the run, fail
    // the step that calls it.
    void endCopyRun();
    // The bytes a run will copy, for the progress bar; 0 when they cannot be counted.
    qint64 measureCard(const QString& sourceRoot);
    qint64 measureEntry(const QString& path, bool isFolder);
    // What a count calls every few hundred entries.
    std::function<void()> whileCounting();

    Host& m_host;
    CommandWindow& m_window;
};

} // namespace carvelo
