/*
 * Splits a path into the folder above it and its final entry.
 */
#include "host/SourceFolder.h"

#include <algorithm>

namespace carvelo {

SourceFolder SourceFolder::entry(const QString& path) {
    QString trimmed = path;
    // Trailing separators are dropped, all but a lone one: "C:\Docs\" becomes "C:\Docs", cut at
    // index 2 into "C:\" and "Docs".
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('\\')) || trimmed.endsWith('/')))
        trimmed.chop(1);
    const qsizetype cut =
        std::max(trimmed.lastIndexOf(QLatin1Char('\\')), trimmed.lastIndexOf(QLatin1Char('/')));
    if (cut < 0 || cut == trimmed.size() - 1)
        return {QString(), QString()};
    return {trimmed.left(cut + 1), trimmed.mid(cut + 1)};
}

} // namespace carvelo
