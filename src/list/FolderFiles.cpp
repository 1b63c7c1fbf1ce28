#include "list/FolderFiles.h"

#include <exception>

namespace carvelo::FolderFiles {

namespace {
// Ordinary files and read-only, hidden and system ones; no folders.
constexpr int kFileMask = Attr::Hidden | Attr::System;
} // namespace

QStringList ListFolderFiles(Host& host, const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    return host.listDirectory(base + pattern, kFileMask);
}

bool HasBadFileName(Host& host, const QString& path) {
    try {
        host.fileAttributes(path);
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace carvelo::FolderFiles
