/*
 * Hands the folder choice to the host's folder browser and returns its answer.
 */
#include "copy/BrowseFolder.h"

namespace carvelo::BrowseFolder {

QString PickFolder(Host& host, QWidget* owner, const QString& title) {
    return host.browseForFolder(owner, title);
}

} // namespace carvelo::BrowseFolder
