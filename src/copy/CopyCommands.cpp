#include "copy/CopyCommands.h"

#include "shell/MainWindow.h"
#include "shell/Trap.h"

namespace carvelo {

CopyCommands::CopyCommands(Host& host, MainWindow& window) : m_host(host), m_window(window) {}

void CopyCommands::PushButton1_Click() {}

void CopyCommands::PushButton2_Click() {}

void CopyCommands::CopyCardToComputer(Trap&) {}

void CopyCommands::CopyListToCard(Trap&) {}

} // namespace carvelo
