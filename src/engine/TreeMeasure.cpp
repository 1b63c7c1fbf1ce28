#include "engine/TreeMeasure.h"

#include "engine/Folders.h"
#include "engine/HostError.h"
#include "engine/SharedLoop.h"

#include <algorithm>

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
Measure measureEntry(int dirFd, const QByteArray& name, bool files, bool folders, bool follow,
                     SharedLoop* loop);

// Every entry of a folder: each one looked at (on the loop's threads, when given), then the
// folders among them walked in turn.
Measure measureEntries(int dirFd, const std::vector<FolderEntry>& entries, bool files, bool folders,
                       SharedLoop* loop) {
    std::vector<struct stat> looks(entries.size());
    const auto look = [&](std::size_t i) {
        if (::fstatat(dirFd, entries[i].name.constData(), &looks[i], AT_SYMLINK_NOFOLLOW) != 0)
            looks[i].st_mode = 0;
    };
    if (loop)
        loop->forEach(entries.size(), look);
    else
        for (std::size_t i = 0; i < entries.size(); ++i)
            look(i);
    Measure measure;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (S_ISREG(looks[i].st_mode) && files)
            measure += Measure{looks[i].st_size, 1};
        else if (S_ISDIR(looks[i].st_mode) && folders)
            measure += measureEntry(dirFd, entries[i].name, true, true, false, loop);
    }
    return measure;
}

Measure measureEntry(int dirFd, const QByteArray& name, bool files, bool folders, bool follow,
                     SharedLoop* loop) {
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
    std::vector<FolderEntry> entries;
    try {
        entries = readEntries(child.get());
    } catch (const HostError&) {
        // an unreadable folder counts what was seen of it
    }
    return measureEntries(child.get(), entries, true, true, loop);
}

Measure measure(const QByteArray& folder, const SourceNames& names, bool folders, bool skipHidden,
                SharedLoop* loop) {
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return {};
    if (!names.all)
        return measureEntry(dir.get(), names.name, !folders, folders, true, loop);
    std::vector<FolderEntry> entries;
    try {
        entries = readEntries(dir.get());
    } catch (const HostError&) {
        return {};
    }
    if (skipHidden)
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const FolderEntry& e) { return e.name.startsWith('.'); }),
                      entries.end());
    return measureEntries(dir.get(), entries, !folders, folders, loop);
}

} // namespace

qint64 TreeMeasure::bytes(const QByteArray& folder, const SourceNames& names, bool folders,
                          SharedLoop* loop) {
    return measure(folder, names, folders, false, loop).bytes;
}

qint64 TreeMeasure::files(const QByteArray& folder, const SourceNames& names, bool folders,
                          bool skipHidden) {
    return measure(folder, names, folders, skipHidden, nullptr).files;
}

} // namespace carvelo
