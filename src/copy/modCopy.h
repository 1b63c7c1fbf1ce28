#pragma once

#include "host/FileCopies.h"

#include <QString>

namespace carvelo {

namespace modCopy {

// Copies the one file named by source to the full path destination, replacing a file that is
// already there. A failure reaches the caller, so that the run reports it like any other step.
void CopyFolder(FileCopies& copies, const QString& source, const QString& destination,
                CopyProgress* progress = nullptr);

} // namespace modCopy

} // namespace carvelo
