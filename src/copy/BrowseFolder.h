#pragma once

#include "host/Host.h"

#include <QString>

class QWidget;

namespace carvelo::BrowseFolder {

// The program's folder browser: the chosen folder, lettered, with a trailing backslash only for
// a drive root; empty when the user cancelled.
QString PickFolder(Host& host, QWidget* owner, const QString& title);

} // namespace carvelo::BrowseFolder
