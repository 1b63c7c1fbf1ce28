#pragma once

#include "engine/SourceNames.h"

#include <QByteArray>

namespace carvelo {

// How many bytes a copy will write, for the progress bar.
class TreeMeasure {
public:
    // Bytes of the matching files, or of everything below the matching folders; never throws.
    // Links inside are not followed; an entry taken by its name is.
    static qint64 bytes(const QByteArray& folder, const SourceNames& names, bool folders);
};

} // namespace carvelo
