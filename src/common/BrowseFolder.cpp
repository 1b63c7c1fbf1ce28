#include "common/BrowseFolder.h"

namespace carvelo::BrowseFolder {

QString PickFolder(Dialogs& dialogs, QWidget* owner, const QString& title) {
    QString path = dialogs.browseForFolder(owner, title);
    // No path holds a NUL: whatever follows one is not part of the chosen folder.
    const qsizetype end = path.indexOf(QChar(0));
    if (end >= 0)
        path.truncate(end);
    return path;
}

} // namespace carvelo::BrowseFolder
