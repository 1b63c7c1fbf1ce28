#include "common/BrowseFolder.h"

namespace carvelo::BrowseFolder {

QString PickFolder(Host& host, QWidget* owner, const QString& title) {
    QString path = host.browseForFolder(owner, title);
    // The path ends at the first NUL, as a fixed-size path buffer would end it.
    const qsizetype end = path.indexOf(QChar(0));
    if (end >= 0)
        path.truncate(end);
    return path;
}

} // namespace carvelo::BrowseFolder
