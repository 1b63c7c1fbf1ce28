#pragma once

#include "engine/SourceNames.h"

#include <QByteArray>

namespace carvelo {

class SharedLoop;

// How much a copy will write: bytes for the progress bar, files for a report of what did not
// arrive.
class TreeMeasure {
public:
    // Bytes of the matching files, or of everything below the matching folders; never throws.
    // Links inside are not followed; an entry taken by its name is. With a loop, the entries of
    // each folder are looked at on its threads.
    static qint64 bytes(const QByteArray& folder, const SourceNames& names, bool folders,
                        SharedLoop* loop = nullptr);
    // Regular files among the same, counted alike; without the folder's own entries whose names
    // begin with "." when skipHidden.
    static qint64 files(const QByteArray& folder, const SourceNames& names, bool folders,
                        bool skipHidden);
};

} // namespace carvelo
