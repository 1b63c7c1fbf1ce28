#include "copy/modCopy.h"

namespace carvelo::modCopy {

void CopyFolder(FileCopies& copies, const QString& source, const QString& destination,
                CopyProgress* progress) {
    try {
        copies.copySingleFile(source, destination, progress);
    } catch (HostError& error) {
        // The one file did not arrive, whatever the failure says.
        if (error.filesNotCopied() == 0)
            error.setFilesNotCopied(1);
        throw;
    }
}

} // namespace carvelo::modCopy
