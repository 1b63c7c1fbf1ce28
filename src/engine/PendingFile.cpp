#include "engine/PendingFile.h"

#include "engine/HostError.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace carvelo {

PendingFile::PendingFile(int dirFd, mode_t mode, bool anonymous) : m_dirFd(dirFd) {
    if (anonymous) {
        m_fd.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.valid())
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            HostError::throwDestinationErrno(errno);
        m_anonymousRefused = true;
    }
    for (int attempt = 0; attempt < 1000 && !m_fd.valid(); ++attempt) {
        nextName();
        // O_EXCL: never write into a file that is not ours.
        m_fd.reset(::openat(dirFd, m_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!m_fd.valid()) {
            if (errno != EEXIST)
                break;
            continue;
        }
        if (!holdName())
            m_fd.reset(); // taken away as stale before it was locked: another name
    }
    if (!m_fd.valid())
        HostError::throwDestinationErrno(errno);
    m_named = true;
}

PendingFile::~PendingFile() {
    if (m_done)
        return;
    m_fd.reset();
    if (m_named)
        ::unlinkat(m_dirFd, m_name, 0);
}

bool PendingFile::commit(const QByteArray& finalName, const std::function<bool()>& mayReplace,
                         const std::function<void()>& beforeRename) {
    if (!m_named) {
        if (takeFreeName(finalName))
            return true;
        if (errno != EEXIST)
            HostError::throwDestinationErrno(errno);
        if (!mayReplace())
            return false;
        for (int attempt = 0; attempt < 1000 && !m_named; ++attempt) {
            nextName();
            // Locked before it has a name, so no clean-up ever takes it for stale.
            if (m_locked || ::flock(m_fd.get(), LOCK_EX) == 0)
                m_locked = true;
            if (link(m_name) == 0)
                m_named = true;
            else if (errno != EEXIST)
                HostError::throwDestinationErrno(errno);
        }
        if (!m_named)
            HostError::throwDestinationErrno(EEXIST);
    } else if (!mayReplace()) {
        return false;
    }
    beforeRename();
    // Renamed while still open and locked: another instance cleaning this folder never takes
    // the finished file for a stale temporary.
    if (::renameat(m_dirFd, m_name, m_dirFd, finalName.constData()) != 0)
        HostError::throwDestinationErrno(errno);
    m_done = true;
    if (::close(m_fd.release()) != 0)
        HostError::throwDestinationErrno(errno);
    return true;
}

bool PendingFile::takeFreeName(const QByteArray& finalName) {
    if (m_named || link(finalName.constData()) != 0)
        return false;
    m_done = true;
    if (::close(m_fd.release()) != 0) {
        const int error = errno;
        ::unlinkat(m_dirFd, finalName.constData(), 0); // ours, and perhaps incomplete
        HostError::throwDestinationErrno(error);
    }
    return true;
}

bool PendingFile::holdName() {
    if (::flock(m_fd.get(), LOCK_EX) != 0)
        return true; // no locks on this filesystem: nothing removes it either
    m_locked = true;
    struct stat st {};
    return ::fstat(m_fd.get(), &st) != 0 || st.st_nlink > 0;
}

int PendingFile::link(const char* name) const {
    // Linking by descriptor needs a capability most users lack; /proc names the file too.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(m_fd.get(), "", m_dirFd, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return -1;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_fd.get());
    return ::linkat(AT_FDCWD, path, m_dirFd, name, AT_SYMLINK_FOLLOW);
}

void PendingFile::temporaryName(char* buffer, size_t size) {
    static std::atomic<unsigned> counter{0};
    // Asked each time: a forked child names its temporaries as its own.
    std::snprintf(buffer, size, ".carvelo-%d-%u.tmp", int(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
}

bool PendingFile::isTemporaryName(const char* name) {
    // Exactly what temporaryName() makes, nothing that merely looks alike.
    static constexpr char prefix[] = ".carvelo-";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return false;
    const char* at = name + sizeof prefix - 1;
    const auto digits = [&at] {
        const char* from = at;
        while (*at >= '0' && *at <= '9')
            ++at;
        return at > from;
    };
    if (!digits() || *at++ != '-' || !digits())
        return false;
    return std::strcmp(at, ".tmp") == 0;
}

namespace {

// Whether the process that named a temporary has ended. Our own are never stale, and a process
// that still runs may still be writing, whatever a lock says: a FUSE driver may show one file
// under two inodes, so that the writer's lock is not seen.
bool writerEnded(const char* name) {
    const long pid = std::strtol(name + std::strlen(".carvelo-"), nullptr, 10);
    return pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A link under our temporary naming lives only between its making and its rename, and cannot
// be locked: it is stale when the process named in it is gone, or when it is older than any
// run could leave it.
bool isStaleLinkTemporary(int dirFd, const char* name) {
    constexpr time_t LongestLife = 10 * 60;
    if (writerEnded(name))
        return true;
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
           std::time(nullptr) - st.st_ctim.tv_sec > LongestLife;
}

} // namespace

void PendingFile::removeStale(int dirFd) {
    const Fd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return;
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const ssize_t got = ::getdents64(dir.get(), buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const unsigned char type = entry->d_type;
            if ((type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) ||
                !isTemporaryName(entry->d_name))
                continue;
            if (type == DT_LNK) {
                if (isStaleLinkTemporary(dirFd, entry->d_name))
                    ::unlinkat(dirFd, entry->d_name, 0);
                continue;
            }
            // Only a regular file whose writer has ended and that nothing holds: every writer
            // keeps its temporary locked until it is renamed, and the kernel drops the lock of a
            // killed one.
            if (!writerEnded(entry->d_name))
                continue;
            const Fd file(::openat(dirFd, entry->d_name,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat st {};
            if (!file.valid()) {
                if (errno == ELOOP && isStaleLinkTemporary(dirFd, entry->d_name))
                    ::unlinkat(dirFd, entry->d_name, 0);
                continue;
            }
            if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

} // namespace carvelo
