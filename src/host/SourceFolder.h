#pragma once

#include <QString>

namespace carvelo {

// A folder a copy or a count reads (lettered or native, with or without a closing separator),
// and which of its entries it takes: every one, or the one of exactly that name. Wildcards mean
// nothing here: an entry named "*" is that entry.
struct SourceFolder {
    QString folder;
    QString name; // empty: every entry

    static SourceFolder every(const QString& folder) { return {folder, QString()}; }
    // The entry a path names, in the folder above it; a path without a folder names nothing.
    static SourceFolder entry(const QString& path);

    bool all() const { return name.isEmpty(); }
};

} // namespace carvelo
