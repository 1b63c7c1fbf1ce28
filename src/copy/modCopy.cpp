#include "copy/modCopy.h"

namespace carvelo::modCopy {

void CopyFolder(Host& host, const QString& source, const QString& destination,
                CopyProgress* progress) {
    host.copySingleFile(source, destination, progress);
}

} // namespace carvelo::modCopy
