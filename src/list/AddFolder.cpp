#include "list/AddFolder.h"

#include <vector>

namespace carvelo::AddFolder {

namespace {

// One folder of the scan, with the folder it was found in, so a link can be checked against
// the chain of folders that leads to it.
struct Node {
    QString path; // ends with a backslash
    QString identity;
    qsizetype parent = -1;
};

QString identityOf(FileQueries& files, const QString& path) {
    try {
        return files.folderIdentity(path);
    } catch (const HostError&) {
        return QString();
    }
}

// True when the folder is the one at `from` or one of the folders above it in the scan.
bool leadsBack(const std::vector<Node>& nodes, qsizetype from, const QString& identity) {
    if (identity.isEmpty())
        return false;
    for (qsizetype k = from; k >= 0; k = nodes[static_cast<size_t>(k)].parent) {
        if (nodes[static_cast<size_t>(k)].identity == identity)
            return true;
    }
    return false;
}

} // namespace

// Walked one level at a time with a queue rather than by calling itself once per level: the
// result is the same breadth-first order, but a tree hundreds of levels deep costs no stack, and
// the parent chain kept for each folder is what catches a link leading back up.
void AddSubfolders(FileQueries& files, EventLoop& events, QStringList& folders, bool recurse,
                   const FilesOf& filesOf) {
    std::vector<Node> nodes;
    nodes.reserve(static_cast<size_t>(folders.size()));
    for (const QString& folder : folders)
        nodes.push_back(Node{folder, identityOf(files, folder), -1});
    const size_t given = nodes.size();

    size_t levelStart = 0;
    size_t levelEnd = nodes.size();
    while (levelStart < levelEnd) {
        for (size_t k = levelStart; k < levelEnd; ++k) {
            // A copy: adding nodes below may move the vector's storage.
            const QString folder = nodes[k].path;
            // The folders of the listing, without a query per file: a name whose attributes
            // cannot be read is not among them.
            QStringList folderFiles;
            const QStringList names =
                files.listSubfolders(folder, filesOf ? &folderFiles : nullptr);
            if (filesOf)
                filesOf(folder, folderFiles);
            events.yieldEvents();
            for (const QString& name : names) {
                events.yieldEvents();
                if (name.contains(QLatin1Char('?')))
                    continue;
                const QString full = folder + name;
                const QString identity = identityOf(files, full);
                if (leadsBack(nodes, static_cast<qsizetype>(k), identity))
                    continue;
                nodes.push_back(
                    Node{full + QLatin1Char('\\'), identity, static_cast<qsizetype>(k)});
            }
        }
        if (!recurse)
            break;
        levelStart = levelEnd;
        levelEnd = nodes.size();
    }

    folders.reserve(static_cast<qsizetype>(nodes.size()));
    for (size_t k = given; k < nodes.size(); ++k) {
        events.yieldEvents();
        folders.append(nodes[k].path);
    }
}

} // namespace carvelo::AddFolder
