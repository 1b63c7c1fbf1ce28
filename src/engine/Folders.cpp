#include "engine/Folders.h"

#include "engine/HostError.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace carvelo {

// A source that is gone is a missing file, not a missing path.
[[noreturn]] void failSource(int error) {
    if (error == ENOENT)
        throw HostError(QStringLiteral("File not found"));
    HostError::throwErrno(error);
}

Fd openFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        HostError::throwErrno(errno);
    return Fd(fd);
}

// The folder itself and every folder above it, up to the root, across mounts.
std::set<DevIno> ancestorsOf(int dirFd) {
    std::set<DevIno> ids;
    struct stat st {};
    if (::fstat(dirFd, &st) != 0)
        return ids;
    ids.insert(idOf(st));
    Fd current(::openat(dirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    while (current.valid() && ::fstat(current.get(), &st) == 0 && ids.insert(idOf(st)).second)
        current = Fd(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return ids;
}

unsigned char typeOf(const struct stat& st) {
    return S_ISLNK(st.st_mode)   ? DT_LNK
           : S_ISDIR(st.st_mode) ? DT_DIR
           : S_ISREG(st.st_mode) ? DT_REG
                                 : DT_UNKNOWN;
}

// The names in a folder (without "." and ".."), with their types as the folder gives them.
std::vector<FolderEntry> readEntries(int dirFd) {
    std::vector<FolderEntry> entries;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A folder that can no longer be read (a card pulled) has nothing more to give.
            throw HostError(HostError::describeErrno(errno), HostError::Kind::SourceGone);
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            entries.push_back({QByteArray(name), entry->d_type});
        }
    }
    // A fixed order, so a copy that stops at a failure stops at the same place every time.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// An entry's type as its folder gives it, or as the entry itself says where the folder does not.
unsigned char typeIn(int dirFd, const FolderEntry& entry) {
    if (entry.type != DT_UNKNOWN)
        return entry.type;
    struct stat st {};
    if (::fstatat(dirFd, entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        failSource(errno);
    return typeOf(st);
}

bool folderGone(int dirFd) {
    struct stat st {};
    return ::fstat(dirFd, &st) != 0 || st.st_nlink == 0;
}

HostError destinationGone(const QByteArray& destination) {
    HostError gone(QStringLiteral("Destination gone"), HostError::Kind::DestinationGone);
    gone.setNativePath(destination);
    return gone;
}

// Another descriptor of a destination folder, for names given after the caller's is closed.
std::shared_ptr<Fd> keepFolder(int dirFd) {
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        HostError::throwErrno(errno);
    return std::make_shared<Fd>(fd);
}

// The folder below root, reached one name at a time without following a link and never above
// root. Invalid, with errno set, when it cannot be reached; *offCard then names the link met, if
// it was one.
Fd openBeneath(const QByteArray& root, const QByteArray& folder, QByteArray* offCard) {
    Fd current(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return current;
    QByteArray reached = root;
    const bool below =
        folder.startsWith(root) &&
        (folder.size() == root.size() || root.endsWith('/') || folder.at(root.size()) == '/');
    if (!below) {
        *offCard = folder;
        errno = EXDEV;
        return Fd();
    }
    for (const QByteArray& name : folder.mid(root.size()).split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (!reached.endsWith('/'))
            reached += '/';
        reached += name;
        if (name == "..") {
            *offCard = reached;
            errno = EXDEV;
            return Fd();
        }
        Fd next(::openat(current.get(), name.constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            struct stat st {};
            if (error == ELOOP ||
                (::fstatat(current.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(st.st_mode)))
                *offCard = reached;
            errno = error;
            return Fd();
        }
        current = std::move(next);
    }
    return current;
}

} // namespace carvelo
