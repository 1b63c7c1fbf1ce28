#include "engine/FileCopier.h"

#include "engine/FilesystemRules.h"
#include "engine/Folders.h"
#include "engine/HostError.h"
#include "engine/PendingFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace carvelo {

using namespace FilesystemRules;

namespace {

// Bytes per kernel copy call and per progress step.
constexpr qint64 KernelChunk = qint64(4) << 20;
// Bytes per read and write when the kernel cannot copy between the two filesystems.
constexpr qint64 BufferSize = qint64(1) << 20;
// Direct writes start and end on block boundaries, from memory aligned alike.
constexpr size_t DirectAlignment = 4096;
// Files at least this large start their writeback while they are copied, so that the flush at
// the end of a run finds little left to write.
constexpr qint64 EarlyWritebackFrom = qint64(8) << 20;
// How far the data on its way to the device may trail the copy.
constexpr qint64 WritebackLag = qint64(32) << 20;
// Smaller new files wait for their names in batches of at most this many entries and bytes.
constexpr int NamingBatchMost = 256;
constexpr qint64 NamingBatchBytes = qint64(64) << 20;

[[noreturn]] void fail(const char* description) {
    throw HostError(QString::fromLatin1(description));
}

// Starts writing the chunk just copied to the device, and waits for the data written a few
// chunks ago, so a large file reaches the device while it is copied (the progress shown follows
// the device, and the flush at the end finds little left) without filling memory with dirty pages.
void writeBack(int fd, qint64 offset, qint64 length) {
    int result = ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    const qint64 settled = offset - WritebackLag;
    if (result == 0 && settled > 0) {
        // The chunks before this window were waited for by earlier calls.
        const qint64 from = std::max<qint64>(0, settled - length);
        result = ::sync_file_range(fd, from, settled - from,
                                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                       SYNC_FILE_RANGE_WAIT_AFTER);
    }
    // A device that fails now fails the copy now; a filesystem without the call just goes on.
    if (result != 0 && errno != EINVAL && errno != ENOSYS && errno != ESPIPE)
        HostError::throwDestinationErrno(errno);
}

// Reads up to length bytes, fewer only at the end of the file.
ssize_t readFully(int fd, char* data, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, data + got, length - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            HostError::throwErrno(errno);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

void writeFully(int fd, const char* data, size_t length) {
    for (size_t put = 0; put < length;) {
        const ssize_t n = ::write(fd, data + put, length - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            HostError::throwDestinationErrno(errno);
        }
        put += size_t(n);
    }
}

// Turns direct writes (past the page cache, to the device) on or off for a file.
bool setDirect(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

void setTimes(int fd, const struct stat& source) {
    const timespec times[2] = {source.st_atim, source.st_mtim};
    // FAT keeps times only to two seconds and may refuse them to other owners: not a failure.
    if (::futimens(fd, times) != 0 && errno != EPERM)
        HostError::throwDestinationErrno(errno);
}

} // namespace

namespace {

bool isHiddenEntry(const QByteArray& name) {
    return name.startsWith('.');
}

// Entries per naming batch: each holds up to two descriptors and two batches are open at once,
// so a low limit on open files (1024 is common) must leave room for everything else.
int namingBatchMost() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return NamingBatchMost;
    const auto room = (qint64(limit.rlim_cur) - 256) / 4;
    return int(std::clamp<qint64>(room, 1, NamingBatchMost));
}

} // namespace

// A complete small file waiting for its name until its data is on the device, or the times of a
// new folder waiting until its last file is named (a name given later would change them).
struct FileCopier::Deferred {
    // The folder outlives the file, whose temporary name, if it has one, goes with it.
    std::shared_ptr<Fd> folder;
    std::unique_ptr<PendingFile> file; // none: the folder's times
    dev_t dev = 0;
    Durability durability = Durability::Sync;
    Claim claim;           // a folder's times: its source path only
    QByteArray folderPath; // for the step hook only
    timespec times[2] = {};
};

// What the second thread did with a batch: the sweep's errno (0 when the batch's data is on the
// device), how many of the batch's entries, from the first, it then dealt with, and which of
// those could not take their names.
struct FileCopier::Sweep {
    int error = 0;
    size_t named = 0;
    std::vector<std::pair<size_t, HostError>> failed;
};

struct FileCopier::Run {
    Run(bool overwrite, const CopyOptions& options, CopyProgress* progress)
        : overwrite(overwrite), options(options), progress(progress) {}

    bool overwrite;
    CopyOptions options;
    CopyProgress* progress;
    std::set<DevIno> destinationAncestors;
    std::map<dev_t, QString> types;
    std::set<std::pair<dev_t, dev_t>> noKernelCopy;
    std::set<dev_t> noAnonymousFiles;
    std::set<dev_t> noDirectWrites;
    bool intoItself = false;
    Outcome outcome;
    // Small files are named in batches: while the next batch is copied, a second thread writes
    // the last one to the device in a single sweep, far cheaper than writing each file out on
    // its own. Each file takes its name once its data is written, so a card pulled before the
    // flush never shows an empty or partial file under a final name.
    std::vector<Deferred> filling;
    qint64 fillingBytes = 0;
    int batchMost = namingBatchMost();
    std::vector<Deferred> writing;
    std::future<Sweep> writingDone;
};

// A destination folder open for writing.
struct FileCopier::Target {
    Fd fd;
    std::shared_ptr<Fd> kept; // the same folder for names given later, made when first needed
    QByteArray path;
    dev_t dev = 0;
    bool fresh = false; // made by this call, so known to be empty
    bool typeKnown = false;
    QString type;
    bool written = false;
};

FileCopier::~FileCopier() {
    for (const auto& [dev, written] : m_written)
        ::close(written.fd);
}

void FileCopier::raiseOpenFileLimit() {
    // Many desktops start programs with a soft limit of 1024 open files and a far higher hard
    // one: a batch holds each of its files open, so take what the hard limit allows.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void FileCopier::removeStaleTemporaries(int dirFd, dev_t dev, ino_t ino) {
    if (m_cleaned.insert({dev, ino}).second)
        PendingFile::removeStale(dirFd);
}

const QString& FileCopier::targetType(Run& run, Target& target) {
    if (target.typeKnown)
        return target.type;
    target.typeKnown = true;
    if (m_probe.filesystemType)
        target.type = m_probe.filesystemType(target.path);
    if (target.type.isNull()) {
        const auto found = run.types.find(target.dev);
        if (found != run.types.end()) {
            target.type = found->second;
        } else {
            struct statfs fs {};
            target.type =
                ::fstatfs(target.fd.get(), &fs) == 0 ? typeName(fs.f_type) : QLatin1String("");
            run.types.emplace(target.dev, target.type);
        }
    }
    return target.type;
}

void FileCopier::checkTargetName(Run& run, Target& target, const QByteArray& name) {
    if (!nameAllowedOn(targetType(run, target), name))
        fail("Name not allowed on the destination's filesystem");
}

QByteArray FileCopier::runKey(const QByteArray& destination, const QString& fsType) {
    if (!foldsCase(fsType))
        return destination;
    const QString text = QString::fromUtf8(destination);
    return text.toUtf8() == destination ? text.toCaseFolded().toUtf8() : destination;
}

FileCopier::NameUse FileCopier::nameUse(Run& run, int dirFd, const Claim& claim) {
    if (m_runOpen) {
        // Written by this run from another source: kept. (The same source listed twice is
        // copied again; it brings the same content.)
        const auto earlier = m_runWritten.find(claim.runKey);
        if (earlier != m_runWritten.end() && earlier->second != claim.source)
            return NameUse::KeepOut;
    }
    struct stat old {};
    if (::fstatat(dirFd, claim.name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return NameUse::Free;
        HostError::throwDestinationErrno(errno);
    }
    if (S_ISDIR(old.st_mode))
        HostError::throwErrno(EISDIR);
    // A pipe, socket or device is never replaced: renaming over it would take it away.
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        fail("Path is a special file");
    if (!run.overwrite)
        fail("File already exists");
    // A link is replaced itself, never written through.
    if (!S_ISLNK(old.st_mode) && !(old.st_mode & S_IWUSR))
        fail("Permission denied");
    return idOf(old) == claim.source ? NameUse::Same : NameUse::Replace;
}

void FileCopier::noteWritten(Run& run, Target& target) {
    if (target.written)
        return;
    target.written = true;
    if (m_written.count(target.dev))
        return;
    const int fd = ::fcntl(target.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        HostError::throwErrno(errno);
    m_written.emplace(target.dev, Written{fd, durabilityOf(targetType(run, target)), target.path});
}

void FileCopier::openTargetFolder(Run& run, Target& target, Target& parent,
                                  const QByteArray& name) {
    checkTargetName(run, parent, name);
    if (::mkdirat(parent.fd.get(), name.constData(), 0777) == 0)
        target.fresh = true;
    else if (errno != EEXIST)
        HostError::throwDestinationErrno(errno);
    // Never through a link: one standing where the folder goes (an earlier run may have
    // recreated it from a card) would lead the copy out of the destination.
    target.fd.reset(::openat(parent.fd.get(), name.constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.fd.valid()) {
        // A file or a link stands where the folder should go.
        if (errno == ENOTDIR || errno == ELOOP)
            fail("File already exists");
        HostError::throwDestinationErrno(errno);
    }
    target.path = parent.path + '/' + name;
    if (target.fresh) {
        target.dev = parent.dev;
        target.typeKnown = parent.typeKnown && !m_probe.filesystemType;
        target.type = parent.type;
        // The new folder is an entry written into its parent.
        noteWritten(run, parent);
    } else {
        struct stat st {};
        if (::fstat(target.fd.get(), &st) != 0)
            HostError::throwErrno(errno);
        target.dev = st.st_dev;
        removeStaleTemporaries(target.fd.get(), st.st_dev, st.st_ino);
    }
}

qint64 FileCopier::copyData(Run& run, int in, int out, const struct stat& source, Target& target,
                            const QByteArray& targetName) {
    const qint64 size = source.st_size;
    const bool large = size >= EarlyWritebackFrom;
    const auto devices = std::make_pair(source.st_dev, target.dev);
    // A large file goes to the device straight from our buffer, a whole chunk per write: the
    // page cache's own writeback is far slower on many disks, and a slow card's data no longer
    // piles up in memory. FAT and FUSE, which take direct writes only in part if at all, and
    // filesystems that refuse them go through the cache.
    bool direct = large && durabilityOf(targetType(run, target)) == Durability::Sync &&
                  !run.noDirectWrites.count(target.dev) && setDirect(out, true);
    if (large && !direct)
        run.noDirectWrites.insert(target.dev);
    bool kernel = !direct && !run.noKernelCopy.count(devices);
    QByteArray destination;
    if (m_probe.beforeWrite)
        destination = target.path + '/' + targetName;
    qint64 done = 0;
    while (done < size) {
        const qint64 want = std::min(size - done, kernel || direct ? KernelChunk : BufferSize);
        if (m_probe.beforeWrite)
            m_probe.beforeWrite(destination, done);
        ssize_t written = 0;
        if (kernel) {
            written = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                    // Not between these two filesystems: read and write instead.
                    run.noKernelCopy.insert(devices);
                    kernel = false;
                    continue;
                }
                HostError::throwDestinationErrno(errno);
            }
            if (written == 0 && done == 0) {
                // Some filesystems copy nothing this way; read and write to be sure.
                kernel = false;
                continue;
            }
        } else if (direct) {
            if (!m_directBuffer)
                m_directBuffer.reset(
                    static_cast<char*>(std::aligned_alloc(DirectAlignment, size_t(KernelChunk))));
            if (!m_directBuffer)
                throw std::bad_alloc();
            char* const data = m_directBuffer.get();
            written = readFully(in, data, size_t(want));
            // Only whole blocks go directly; the file's last part goes through the cache.
            const size_t whole = size_t(written) & ~(DirectAlignment - 1);
            size_t put = 0;
            while (put < whole) {
                const ssize_t n = ::write(out, data + put, whole - put);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno == EINVAL && done == 0 && put == 0)
                        break; // no direct writes here after all
                    HostError::throwDestinationErrno(errno);
                }
                put += size_t(n);
            }
            if (put < size_t(written)) {
                if (put < whole)
                    run.noDirectWrites.insert(target.dev);
                setDirect(out, false);
                direct = false;
                writeFully(out, data + put, size_t(written) - put);
                writeBack(out, done + qint64(put), qint64(written) - qint64(put));
            }
        } else {
            if (m_buffer.empty())
                m_buffer.resize(BufferSize);
            written = readFully(in, m_buffer.data(), size_t(want));
            writeFully(out, m_buffer.data(), size_t(written));
            if (large)
                writeBack(out, done, written);
        }
        if (written == 0)
            break; // the source became shorter while we copied it
        if (kernel && large)
            writeBack(out, done, written);
        done += written;
        if (run.progress)
            run.progress->advance(written);
    }
    if (size == 0 && run.progress)
        run.progress->advance(0);
    return done;
}

void FileCopier::copyOneFile(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                             const QByteArray& sourceName, Target& target,
                             const QByteArray& targetName, bool follow) {
    const QByteArray sourcePath =
        sourceFolder.isEmpty() ? sourceName : sourceFolder + '/' + sourceName;
    QByteArray claimed;
    try {
        // O_NONBLOCK: should the name have become a FIFO since it was listed, opening it must
        // not wait for a writer. O_NOFOLLOW inside a tree: a name that became a link since it
        // was listed is not followed either.
        Fd in(::openat(sourceDirFd, sourceName.constData(),
                       O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
        if (!in.valid())
            failSource(errno);
        struct stat source {};
        if (::fstat(in.get(), &source) != 0)
            HostError::throwErrno(errno);
        if (!S_ISREG(source.st_mode))
            return;

        checkTargetName(run, target, targetName);
        const QString& type = targetType(run, target);
        if (!sizeAllowedOn(type, source.st_size))
            fail("File too large for the destination's filesystem");

        Claim claim{targetName, idOf(source), sourcePath, {}};
        if (m_runOpen)
            claim.runKey = runKey(target.path + '/' + targetName, type);
        // A folder made by this call holds nothing yet but what this run gives it.
        bool nameFree = target.fresh;
        if (nameFree && m_runOpen && m_runWritten.count(claim.runKey))
            nameFree = false;
        if (!nameFree) {
            switch (nameUse(run, target.fd.get(), claim)) {
            case NameUse::Free:
                nameFree = true;
                break;
            case NameUse::Replace:
                break;
            case NameUse::Same:
                return; // the file itself: already there
            case NameUse::KeepOut:
                m_runSkipped.push_back(sourcePath);
                if (run.progress)
                    run.progress->advance(source.st_size);
                return;
            }
        }

        // Files without a name are only made where a name given later reaches the device no
        // earlier than the data (not on FAT, exFAT or FUSE, which have none anyway).
        const Durability durability = durabilityOf(type);
        const bool anonymous =
            nameFree && durability == Durability::Sync && !run.noAnonymousFiles.count(target.dev);
        auto pending =
            std::make_unique<PendingFile>(target.fd.get(), source.st_mode & 0777, anonymous);
        if (pending->anonymousRefused())
            run.noAnonymousFiles.insert(target.dev);
        noteWritten(run, target);
        // Claimed before it is complete: a later source of the same name, letter case aside
        // where the filesystem folds it, is kept out even while this one waits in a batch.
        if (m_runOpen && m_runWritten.emplace(claim.runKey, claim.source).second)
            claimed = claim.runKey;
        copyData(run, in.get(), pending->fd(), source, target, targetName);
        setTimes(pending->fd(), source);

        if (source.st_size < EarlyWritebackFrom) {
            if (!target.kept)
                target.kept = keepFolder(target.fd.get());
            Deferred entry;
            pending->setFolder(target.kept->get());
            entry.file = std::move(pending);
            entry.folder = target.kept;
            entry.dev = target.dev;
            entry.durability = durability;
            entry.claim = std::move(claim);
            if (m_probe.step)
                entry.folderPath = target.path;
            defer(run, std::move(entry), source.st_size);
            return;
        }
        // A large file started its writeback while it was copied, so a journaled filesystem
        // records a name given without one no earlier than its blocks.
        giveName(run, *pending, target.fd.get(), claim, target.path, true);
    } catch (HostError& error) {
        // Nothing arrived under the name: a later source may still take it.
        if (!claimed.isEmpty())
            m_runWritten.erase(claimed);
        if (error.nativePath().isEmpty())
            error.setNativePath(sourcePath);
        throw;
    }
}

void FileCopier::giveName(Run& run, PendingFile& file, int dirFd, const Claim& claim,
                          const QByteArray& folderPath, bool syncFirst) {
    const QByteArray destination = m_probe.step ? folderPath + '/' + claim.name : QByteArray();
    const bool anonymous = file.anonymous();
    if (anonymous)
        step(Step::Name, destination);
    file.commit(
        claim.name, [&] { return mayTake(run, dirFd, claim); },
        [&] {
            // A rename may reach the device before the data it names: the data goes first (a
            // batch's sweep did that already), and a failed write shows here.
            if (syncFirst) {
                step(Step::SyncFile, destination);
                if (::fdatasync(file.fd()) != 0)
                    HostError::throwDestinationErrno(errno);
            }
            if (!anonymous)
                step(Step::Name, destination);
        });
}

bool FileCopier::mayTake(Run& run, int dirFd, const Claim& claim) {
    switch (nameUse(run, dirFd, claim)) {
    case NameUse::Free:
    case NameUse::Replace:
        return true;
    case NameUse::Same:
        return false;
    case NameUse::KeepOut:
        m_runSkipped.push_back(claim.sourcePath);
        return false;
    }
    return false;
}

void FileCopier::copyLink(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                          const QByteArray& name, Target& target) {
    const QByteArray sourcePath = sourceFolder + '/' + name;
    try {
        if (!linksAllowedOn(targetType(run, target))) {
            run.outcome.links.push_back(sourcePath);
            return;
        }
        checkTargetName(run, target, name);
        QByteArray content(PATH_MAX, Qt::Uninitialized);
        const ssize_t length =
            ::readlinkat(sourceDirFd, name.constData(), content.data(), size_t(content.size()));
        if (length < 0)
            failSource(errno);
        content.truncate(length);
        if (::symlinkat(content.constData(), target.fd.get(), name.constData()) == 0) {
            noteWritten(run, target);
            return;
        }
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            run.outcome.links.push_back(sourcePath);
            return;
        }
        if (errno != EEXIST)
            HostError::throwDestinationErrno(errno);
        // Only a link is replaced by a link; a file or folder of the name stays.
        struct stat old {};
        if (::fstatat(target.fd.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
            HostError::throwDestinationErrno(errno);
        if (!S_ISLNK(old.st_mode) || !run.overwrite)
            fail("File already exists");
        char temporary[64];
        for (int attempt = 0; attempt < 1000; ++attempt) {
            PendingFile::temporaryName(temporary, sizeof temporary);
            if (::symlinkat(content.constData(), target.fd.get(), temporary) == 0)
                break;
            if (errno != EEXIST)
                HostError::throwDestinationErrno(errno);
            temporary[0] = '\0';
        }
        if (!temporary[0])
            HostError::throwErrno(EEXIST);
        if (::renameat(target.fd.get(), temporary, target.fd.get(), name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(target.fd.get(), temporary, 0); // ours
            HostError::throwDestinationErrno(error);
        }
        noteWritten(run, target);
    } catch (HostError& error) {
        if (error.nativePath().isEmpty())
            error.setNativePath(sourcePath);
        throw;
    }
}

void FileCopier::copyFolder(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                            const QByteArray& name, Target& target, bool follow) {
    Fd child(::openat(sourceDirFd, name.constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (!child.valid())
        failSource(errno);
    struct stat st {};
    if (::fstat(child.get(), &st) != 0)
        HostError::throwErrno(errno);
    if (run.destinationAncestors.count(idOf(st))) {
        run.intoItself = true;
        return;
    }
    Target sub;
    openTargetFolder(run, sub, target, name);
    copyTree(run, child.get(), sourceFolder + '/' + name, sub);
    if (!sub.fresh)
        return;
    if (run.filling.empty() && run.writing.empty()) {
        setTimes(sub.fd.get(), st);
        return;
    }
    Deferred entry;
    entry.folder = sub.kept ? sub.kept : keepFolder(sub.fd.get());
    entry.dev = sub.dev;
    entry.claim.sourcePath = sourceFolder + '/' + name;
    if (m_probe.step)
        entry.folderPath = sub.path;
    entry.times[0] = st.st_atim;
    entry.times[1] = st.st_mtim;
    defer(run, std::move(entry), 0);
}

void FileCopier::defer(Run& run, Deferred&& entry, qint64 bytes) {
    run.filling.push_back(std::move(entry));
    run.fillingBytes += bytes;
    if (int(run.filling.size()) >= run.batchMost || run.fillingBytes >= NamingBatchBytes)
        startWriting(run);
}

void FileCopier::startWriting(Run& run) {
    settleWriting(run);
    if (run.filling.empty())
        return;
    // The batch and its descriptors are the second thread's until settleWriting() has waited
    // for it. Without a thread to spare, the sweep runs when it is waited for.
    run.writing = std::exchange(run.filling, {});
    run.fillingBytes = 0;
    run.writingDone =
        std::async(std::launch::async | std::launch::deferred,
                   [batch = &run.writing, hook = m_probe.step] { return sweep(*batch, hook); });
}

FileCopier::Sweep FileCopier::sweep(std::vector<Deferred>& batch,
                                    const std::function<void(Step, const QByteArray&)>& hook) {
    const auto note = [&hook](Step step, const QByteArray& path) {
        if (hook)
            hook(step, path);
    };
    Sweep result;
    // The data first, each filesystem the way it reaches its device.
    std::set<dev_t> swept;
    for (const Deferred& entry : batch) {
        if (entry.durability == Durability::SyncEachFile) {
            if (entry.file) {
                note(Step::SyncFile, entry.folderPath + '/' + entry.claim.name);
                if (::fdatasync(entry.file->fd()) != 0) {
                    result.error = errno;
                    return result;
                }
            }
            continue;
        }
        if (!swept.insert(entry.dev).second)
            continue;
        const int folder = entry.folder->get();
        note(Step::Sweep, entry.folderPath);
        if (::syncfs(folder) != 0) {
            result.error = errno;
            return result;
        }
        if (entry.durability == Durability::SyncAndFlushFolder) {
            note(Step::FlushFolder, entry.folderPath);
            if (::fsync(folder) != 0) {
                result.error = errno;
                return result;
            }
        }
    }
    // Then the names, overlapping the next batch's copying. A temporary that is renamed, a
    // name that turns out to be taken, and everything after it (a folder's times follow its
    // files) are left to settleWriting(), which knows the run.
    for (Deferred& entry : batch) {
        try {
            if (entry.file) {
                if (!entry.file->anonymous())
                    break;
                note(Step::Name, entry.folderPath + '/' + entry.claim.name);
                if (!entry.file->takeFreeName(entry.claim.name))
                    break;
            } else if (::futimens(entry.folder->get(), entry.times) != 0 && errno != EPERM) {
                break;
            }
        } catch (const HostError& failure) {
            result.failed.emplace_back(result.named, failure);
        }
        ++result.named;
    }
    return result;
}

void FileCopier::settleWriting(Run& run) {
    if (!run.writingDone.valid())
        return;
    Sweep result;
    try {
        result = run.writingDone.get();
    } catch (...) {
        run.writing.clear();
        throw;
    }
    std::vector<Deferred> batch = std::exchange(run.writing, {});
    if (result.error != 0) {
        // Data that may not have reached the device takes no name; the files go with the batch.
        try {
            HostError::throwDestinationErrno(result.error);
        } catch (HostError& failure) {
            failure.setNativePath(batch.front().claim.sourcePath);
            throw;
        }
    }
    for (const auto& [index, failure] : result.failed)
        run.outcome.failed.push_back({failure.description(), batch[index].claim.sourcePath});
    // One name that cannot be given costs no other file of the batch.
    for (Deferred& entry : std::span(batch).subspan(result.named)) {
        try {
            nameDeferred(run, entry);
        } catch (HostError& failure) {
            if (failure.nativePath().isEmpty())
                failure.setNativePath(entry.claim.sourcePath);
            if (failure.endsCopy())
                throw; // the rest of the batch goes without names, as if never copied
            run.outcome.failed.push_back({failure.description(), failure.nativePath()});
        }
    }
}

void FileCopier::nameDeferred(Run& run, Deferred& entry) {
    const int dirFd = entry.folder->get();
    if (!entry.file) {
        if (::futimens(dirFd, entry.times) != 0 && errno != EPERM)
            HostError::throwDestinationErrno(errno);
        return;
    }
    giveName(run, *entry.file, dirFd, entry.claim, entry.folderPath, false);
}

void FileCopier::finishWriting(Run& run) {
    startWriting(run);
    settleWriting(run);
}

void FileCopier::finishWritingAfterFailure(Run& run) noexcept {
    // The copy failed or was cancelled: files already complete still take their names, and the
    // failure that stopped the copy is the one reported. Should the batches fail too, the next
    // flush reports it.
    try {
        finishWriting(run);
    } catch (const HostError& failure) {
        if (!m_setAside)
            m_setAside = failure;
        run.filling.clear();
        run.writing.clear();
    } catch (...) {
        run.filling.clear();
        run.writing.clear();
    }
}

void FileCopier::guarded(Run& run, const QByteArray& sourcePath,
                         const std::function<void()>& copy) {
    try {
        copy();
    } catch (HostError& error) {
        if (error.endsCopy())
            throw;
        run.outcome.failed.push_back(
            {error.description(), error.nativePath().isEmpty() ? sourcePath : error.nativePath()});
    }
}

void FileCopier::walk(Run& run, const std::function<void()>& copy) {
    try {
        copy();
    } catch (const HostError& error) {
        finishWritingAfterFailure(run);
        run.outcome.ended = error;
        return;
    } catch (...) {
        finishWritingAfterFailure(run);
        throw;
    }
    try {
        finishWriting(run);
    } catch (const HostError& error) {
        run.outcome.ended = error;
    }
}

void FileCopier::copyTree(Run& run, int sourceFd, const QByteArray& sourcePath, Target& target) {
    std::vector<FolderEntry> entries;
    try {
        entries = readEntries(sourceFd);
    } catch (HostError& error) {
        error.setNativePath(sourcePath);
        throw;
    }
    for (const FolderEntry& entry : entries) {
        const QByteArray path = sourcePath + '/' + entry.name;
        guarded(run, path, [&] {
            const unsigned char type = typeIn(sourceFd, entry);
            if (type == DT_REG)
                copyOneFile(run, sourceFd, sourcePath, entry.name, target, entry.name, false);
            else if (type == DT_LNK)
                copyLink(run, sourceFd, sourcePath, entry.name, target);
            else if (type == DT_DIR)
                copyFolder(run, sourceFd, sourcePath, entry.name, target, false);
            // FIFOs, sockets and devices are never opened.
        });
    }
}

namespace {

[[noreturn]] void failOffCard(const QByteArray& at) {
    HostError error(QStringLiteral("Destination leads off the card"),
                    HostError::Kind::DestinationOffCard);
    error.setNativePath(at);
    throw error;
}

} // namespace

void FileCopier::openDestination(Target& target, const Destination& destination) {
    if (destination.root.isEmpty()) {
        // The chosen folder itself may be reached through a link; below it nothing is.
        target.fd.reset(::open(destination.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        QByteArray offCard;
        target.fd = openBeneath(destination.root, destination.folder, &offCard);
        if (!offCard.isEmpty())
            failOffCard(offCard);
    }
    if (!target.fd.valid()) {
        // A destination that is not there (any more) takes no copy at all.
        if (errno == ENOENT || errno == ENOTDIR)
            throw HostError(HostError::describeErrno(errno), HostError::Kind::DestinationGone);
        HostError::throwDestinationErrno(errno);
    }
    target.path = destination.folder;
    struct stat st {};
    if (::fstat(target.fd.get(), &st) != 0)
        HostError::throwErrno(errno);
    target.dev = st.st_dev;
    removeStaleTemporaries(target.fd.get(), st.st_dev, st.st_ino);
}

void FileCopier::makeFolder(const Destination& folder) {
    if (folder.root.isEmpty()) {
        if (::mkdir(folder.folder.constData(), 0777) != 0)
            HostError::throwErrno(errno);
        return;
    }
    QByteArray path = folder.folder;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf('/');
    const QByteArray parent = cut > 0 ? path.left(cut) : QByteArray("/");
    const QByteArray name = path.mid(cut + 1);
    QByteArray offCard;
    const Fd parentFd = openBeneath(folder.root, parent, &offCard);
    if (!offCard.isEmpty())
        failOffCard(offCard);
    if (!parentFd.valid())
        HostError::throwErrno(errno);
    // The card's root itself, or a name that climbs: nothing to make below the root.
    if (path.size() <= folder.root.size() || name == "..")
        HostError::throwErrno(EEXIST);
    if (::mkdirat(parentFd.get(), name.constData(), 0777) != 0)
        HostError::throwErrno(errno);
}

void FileCopier::copyEntries(Run& run, int sourceFd, const QByteArray& sourceFolder, Target& target,
                             bool folders) {
    bool matched = false;
    for (const FolderEntry& entry : readEntries(sourceFd)) {
        const QByteArray path = sourceFolder + '/' + entry.name;
        guarded(run, path, [&] {
            const unsigned char type = typeIn(sourceFd, entry);
            if (type == DT_LNK) {
                // A link goes with the folders when it leads to one (as the listing counts it),
                // with the files otherwise.
                struct stat st {};
                const bool toFolder =
                    ::fstatat(sourceFd, entry.name.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
                if (toFolder != folders)
                    return;
            } else if (type != (folders ? DT_DIR : DT_REG)) {
                return;
            }
            matched = true;
            if (run.options.skipHiddenRootEntries && isHiddenEntry(entry.name)) {
                run.outcome.hidden.push_back(entry.name);
                return;
            }
            if (type == DT_LNK)
                copyLink(run, sourceFd, sourceFolder, entry.name, target);
            else if (folders)
                copyFolder(run, sourceFd, sourceFolder, entry.name, target, false);
            else
                copyOneFile(run, sourceFd, sourceFolder, entry.name, target, entry.name, false);
        });
    }
    if (!matched)
        fail(folders ? "Path not found" : "File not found");
}

FileCopier::Outcome FileCopier::copyFiles(const QByteArray& sourceFolder, const Names& names,
                                          const Destination& destination, bool overwrite,
                                          const CopyOptions& options, CopyProgress* progress) {
    const Fd source = openFolder(sourceFolder);
    Run run(overwrite, options, progress);
    Target target;
    openDestination(target, destination);
    walk(run, [&] {
        if (names.all) {
            copyEntries(run, source.get(), sourceFolder, target, false);
            return;
        }
        // The file the user named: a link is followed.
        struct stat st {};
        if (::fstatat(source.get(), names.name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            fail("File not found");
        copyOneFile(run, source.get(), sourceFolder, names.name, target, names.name, true);
    });
    return std::move(run.outcome);
}

FileCopier::Outcome FileCopier::copyFolders(const QByteArray& sourceFolder, const Names& names,
                                            const Destination& destination, bool overwrite,
                                            const CopyOptions& options, CopyProgress* progress) {
    const Fd source = openFolder(sourceFolder);
    Run run(overwrite, options, progress);
    Target target;
    openDestination(target, destination);
    run.destinationAncestors = ancestorsOf(target.fd.get());
    walk(run, [&] {
        if (names.all) {
            copyEntries(run, source.get(), sourceFolder, target, true);
            return;
        }
        // The folder the user named: a link is followed.
        struct stat st {};
        if (::fstatat(source.get(), names.name.constData(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
            fail("Path not found");
        guarded(run, sourceFolder + '/' + names.name,
                [&] { copyFolder(run, source.get(), sourceFolder, names.name, target, true); });
    });
    if (run.intoItself && !run.outcome.ended)
        run.outcome.ended = HostError(QStringLiteral("Cannot copy a folder into itself"));
    return std::move(run.outcome);
}

void FileCopier::copySingleFile(const QByteArray& source, const Destination& folder,
                                const QByteArray& name, CopyProgress* progress) {
    struct stat st {};
    if (::stat(source.constData(), &st) != 0) {
        HostError error(errno == ENOENT ? QStringLiteral("File not found")
                                        : HostError::describeErrno(errno));
        error.setNativePath(source);
        throw error;
    }
    if (!S_ISREG(st.st_mode))
        fail("File not found");
    if (name.isEmpty())
        HostError::throwErrno(EISDIR);

    Run run(true, CopyOptions(), progress);
    Target target;
    openDestination(target, folder);
    walk(run, [&] { copyOneFile(run, AT_FDCWD, QByteArray(), source, target, name, true); });
    if (run.outcome.ended)
        throw *run.outcome.ended;
    if (!run.outcome.failed.empty()) {
        HostError error(run.outcome.failed.front().description);
        error.setNativePath(run.outcome.failed.front().nativePath);
        throw error;
    }
}

void FileCopier::beginRun() {
    m_runOpen = true;
    m_runWritten.clear();
    m_runSkipped.clear();
}

std::vector<QByteArray> FileCopier::endRun() {
    m_runOpen = false;
    m_runWritten.clear();
    return std::exchange(m_runSkipped, {});
}

void FileCopier::flushWrites() {
    m_cleaned.clear();
    int error = 0;
    for (const auto& [dev, written] : m_written) {
        step(Step::Flush, written.path);
        int result = ::syncfs(written.fd);
        // syncfs leaves FAT's data in the device's cache and never reaches a FUSE driver; an
        // fsync of a folder goes all the way.
        if (result == 0 && written.durability != Durability::Sync) {
            step(Step::FlushFolder, written.path);
            result = ::fsync(written.fd);
        }
        if (result != 0 && error == 0)
            error = errno;
        ::close(written.fd);
    }
    m_written.clear();
    const std::optional<HostError> setAside = std::exchange(m_setAside, std::nullopt);
    if (error != 0)
        HostError::throwErrno(error);
    if (setAside)
        throw *setAside;
}

QString FileCopier::filesystemType(const QByteArray& nativePath) const {
    if (m_probe.filesystemType) {
        const QString type = m_probe.filesystemType(nativePath);
        if (!type.isNull())
            return type;
    }
    QByteArray path = nativePath;
    for (;;) {
        struct statfs fs {};
        if (::statfs(path.constData(), &fs) == 0)
            return typeName(fs.f_type);
        const qsizetype cut = path.lastIndexOf('/');
        if (cut < 0 || path == "/")
            return QString();
        path = cut == 0 ? QByteArray("/") : path.left(cut);
    }
}

} // namespace carvelo
