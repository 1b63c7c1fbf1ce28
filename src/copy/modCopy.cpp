#include "copy/modCopy.h"

namespace carvelo::modCopy {

void CopyFolder(Host& host, const QString& source, const QString& destination,
                CopyProgress* progress) {
    try {
        host.copySingleFile(source, destination, progress);
    } catch (HostError& error) {
        // The one file did not arrive, whatever the failure says.
        if (error.filesNotCopied() == 0)
            error.setFilesNotCopied(1);
        throw;
    }
}

} // namespace carvelo::modCopy
