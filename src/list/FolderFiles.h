#pragma once

#include "host/FileQueries.h"

#include <QString>
#include <QStringList>

namespace carvelo::FolderFiles {

// The files of a folder that match a pattern ("*.*"): ordinary, read-only, hidden and system
// files, never folders, in the order the listing gives them. A backslash is put between folder
// and pattern when the folder does not end with one. No matching file gives the empty list; a
// folder that cannot be listed throws.
QStringList ListFolderFiles(FileQueries& files, const QString& folder, const QString& pattern);

// True when the attributes of the path cannot be read: such a name cannot be handled further.
// Never throws.
bool HasBadFileName(FileQueries& files, const QString& path);

} // namespace carvelo::FolderFiles
