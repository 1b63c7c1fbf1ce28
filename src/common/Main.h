#pragma once

#include "host/Clock.h"
#include "host/Desktop.h"
#include "host/FileQueries.h"

#include <QSize>

class QWidget;

namespace carvelo {

// The small routines start-up uses.
namespace Main {

// Centres a window on the screen; outerTwips is its size with borders and title bar.
void CenterForm(Desktop& desktop, QWidget& window, QSize outerTwips);
// True when the file system reports a modification time for the path; never fails.
bool FileExists(FileQueries& files, const QString& path);
// On about one start in a hundred, opens the maker's home page (none when it is empty).
void MaybeOpenHomePage(Clock& clock, Desktop& desktop,
                       const QString& address = QStringLiteral(CARVELO_HOME_PAGE));

} // namespace Main

} // namespace carvelo
