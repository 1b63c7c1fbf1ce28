#include "engine/TreeMeasure.h"

#include "engine/Folders.h"
#include "engine/HostError.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace carvelo {

namespace {

// Bytes below one entry of a folder: a file's size, or everything below a folder; a kind not
// asked for, a link met inside a tree, or anything that cannot be read, counts nothing.
qint64 measureEntry(int dirFd, const QByteArray& name, bool files, bool folders, bool follow) {
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return files ? st.st_size : 0;
    if (!S_ISDIR(st.st_mode) || !folders)
        return 0;
    const Fd child(::openat(dirFd, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (!child.valid())
        return 0;
    qint64 bytes = 0;
    try {
        for (const FolderEntry& entry : readEntries(child.get()))
            bytes += measureEntry(child.get(), entry.name, true, true, false);
    } catch (const HostError&) {
        // an unreadable folder counts what was seen of it
    }
    return bytes;
}

} // namespace

qint64 TreeMeasure::bytes(const QByteArray& folder, const SourceNames& names, bool folders) {
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return 0;
    if (!names.all)
        return measureEntry(dir.get(), names.name, !folders, folders, true);
    std::vector<FolderEntry> entries;
    try {
        entries = readEntries(dir.get());
    } catch (const HostError&) {
        return 0;
    }
    qint64 bytes = 0;
    for (const FolderEntry& entry : entries)
        bytes += measureEntry(dir.get(), entry.name, !folders, folders, false);
    return bytes;
}

} // namespace carvelo
