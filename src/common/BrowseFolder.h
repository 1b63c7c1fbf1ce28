#pragma once

#include "host/Dialogs.h"

#include <QString>

class QWidget;

namespace carvelo {

// The program's one folder browser.
namespace BrowseFolder {

// Shows the modal folder browser over owner with the title above the tree. Returns the
// chosen folder's full path (a trailing backslash only after a drive root, as in D:\), or the
// empty text when the user cancelled or no file-system path came back.
QString PickFolder(Dialogs& dialogs, QWidget* owner, const QString& title);

} // namespace BrowseFolder

} // namespace carvelo
