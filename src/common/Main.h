#pragma once

#include "host/Host.h"

#include <QSize>

class QWidget;

namespace carvelo {

// The small routines start-up uses.
namespace Main {

// Centres a window on the screen; outerTwips is its size with borders and title bar.
void CenterForm(Host& host, QWidget& window, QSize outerTwips);
// True when the file system reports a modification time for the path; never fails.
bool FileExists(Host& host, const QString& path);
// On about one start in a hundred, opens the maker's home page (none when it is empty).
void MaybeOpenHomePage(Host& host, const QString& address = QStringLiteral(CARVELO_HOME_PAGE));

} // namespace Main

} // namespace carvelo
