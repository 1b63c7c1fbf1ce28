#include "list/FolderFiles.h"

#include <exception>

namespace carvelo::FolderFiles {

namespace {
// Ordinary files and read-only, hidden and system ones; no folders.
constexpr int kFileMask = Attr::Hidden | Attr::System;
} // namespace

QStringList ListFolderFiles(FileQueries& files, const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    QStringList names = files.listDirectory(base + pattern, kFileMask);
    // Names whose lettered path cannot lead back to them (a backslash in the name, or bytes that
    // are no text) are left out, as the folder scans leave out every name they cannot examine.
    names.removeIf([](const QString& name) {
        return name.contains(QLatin1Char('\\')) || name.contains(QChar::ReplacementCharacter);
    });
    return names;
}

bool HasBadFileName(FileQueries& files, const QString& path) {
    try {
        files.fileAttributes(path);
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace carvelo::FolderFiles
