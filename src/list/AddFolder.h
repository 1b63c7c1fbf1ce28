#pragma once

#include "host/EventLoop.h"
#include "host/FileQueries.h"

#include <QStringList>

#include <functional>

namespace carvelo::AddFolder {

// Extends folders (paths ending with a backslash) with the subfolders below them, level by
// level: first the direct subfolders of every entry (in the order of their parents, and within
// one parent in listing order), then theirs, and so on; only the direct ones when recurse is
// false. Each new entry ends with a backslash. Names containing "?" are not entered. A name
// whose attributes cannot be read is not a folder, and a link back into a folder the scan is
// already inside is not entered again, so the scan ends on any tree.
//
// Handles pending events while it lists, so the window stays alive during a long scan; other
// handlers may run meanwhile. Listing failures pass to the caller.
//
// With filesOf, each folder's files (as ListFolderFiles(folder, "*.*") gives them) come from the
// same read as its subfolders: filesOf is called for every folder it lists, in the order of the
// result, so on a failure the calls made are those of the result's first entries.
using FilesOf = std::function<void(const QString& folder, const QStringList& files)>;
void AddSubfolders(FileQueries& files, EventLoop& events, QStringList& folders, bool recurse,
                   const FilesOf& filesOf = {});

} // namespace carvelo::AddFolder
