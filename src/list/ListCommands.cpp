#include "list/ListCommands.h"

#include "list/TransferListModel.h"
#include "shell/MainWindow.h"
#include "shell/Trap.h"

#include <QDragMoveEvent>
#include <QDropEvent>

namespace carvelo {

ListCommands::ListCommands(Host& host, MainWindow& window) : m_host(host), m_window(window) {}

void ListCommands::PushButton3_Click() {}

void ListCommands::PushButton4_Click() {}

void ListCommands::PushButton5_Click() {}

void ListCommands::PushButton6_Click() {}

void ListCommands::ListView1_DblClick() {}

void ListCommands::ListView1_OLEDragOver(QDragMoveEvent* event) { event->ignore(); }

void ListCommands::ListView1_OLEDragDrop(QDropEvent* event) { event->ignore(); }

} // namespace carvelo
