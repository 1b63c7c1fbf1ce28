#pragma once

#include "host/Host.h"

namespace carvelo {

class MainWindow;
class Trap;

// "Start Copying" with its two runs, and the destination folder picker button.
class CopyCommands {
public:
    CopyCommands(Host& host, MainWindow& window);

    void PushButton1_Click(); // "Start Copying"
    void PushButton2_Click(); // "..."

private:
    void CopyCardToComputer(Trap& trap);
    void CopyListToCard(Trap& trap);

    Host& m_host;
    MainWindow& m_window;
};

} // namespace carvelo
