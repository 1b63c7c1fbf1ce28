#include "engine/TreeMeasure.h"

#include "engine/Folders.h"
#include "engine/HostError.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace carvelo {

namespace {

struct Measure {
    qint64 bytes = 0;
    qint64 files = 0;
    Measure& operator+=(const Measure& other) {
        bytes += other.bytes;
        files += other.files;
        return *this;
    }
};

// What lies below one entry of a folder: a file, or everything below a folder; a kind not asked
// for, a link met inside a tree, or anything that cannot be read, counts nothing.
Measure measureEntry(int dirFd, const QByteArray& name, bool files, bool folders, bool follow) {
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISREG(st.st_mode))
        return files ? Measure{st.st_size, 1} : Measure{};
    if (!S_ISDIR(st.st_mode) || !folders)
        return {};
    const Fd child(::openat(dirFd, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (!child.valid())
        return {};
    Measure measure;
    try {
        for (const FolderEntry& entry : readEntries(child.get()))
            measure += measureEntry(child.get(), entry.name, true, true, false);
    } catch (const HostError&) {
        // an unreadable folder counts what was seen of it
    }
    return measure;
}

Measure measure(const QByteArray& folder, const SourceNames& names, bool folders, bool skipHidden) {
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return {};
    if (!names.all)
        return measureEntry(dir.get(), names.name, !folders, folders, true);
    std::vector<FolderEntry> entries;
    try {
        entries = readEntries(dir.get());
    } catch (const HostError&) {
        return {};
    }
    Measure total;
    for (const FolderEntry& entry : entries) {
        if (!skipHidden || !entry.name.startsWith('.'))
            total += measureEntry(dir.get(), entry.name, !folders, folders, false);
    }
    return total;
}

} // namespace

qint64 TreeMeasure::bytes(const QByteArray& folder, const SourceNames& names, bool folders) {
    return measure(folder, names, folders, false).bytes;
}

qint64 TreeMeasure::files(const QByteArray& folder, const SourceNames& names, bool folders,
                          bool skipHidden) {
    return measure(folder, names, folders, skipHidden).files;
}

} // namespace carvelo
