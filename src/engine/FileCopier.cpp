#include "engine/FileCopier.h"

#include "engine/DataCopy.h"
#include "engine/FilesystemRules.h"
#include "engine/Folders.h"
#include "engine/HostError.h"
#include "engine/MountedFilesystem.h"
#include "engine/NamingBatches.h"
#include "engine/PendingFile.h"
#include "engine/TreeMeasure.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace carvelo {

using namespace FilesystemRules;

namespace {

[[noreturn]] void fail(const char* description) {
    throw HostError(QString::fromLatin1(description));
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

} // namespace

struct FileCopier::Run {
    Run(FileCopier& copier, bool overwrite, const CopyOptions& options, CopyProgress* progress)
        : overwrite(overwrite), options(options), progress(progress),
          batches(
              copier.m_probe,
              [this, &copier](NamingBatches::Waiting& entry) {
                  // The sweep wrote the data out: the rename needs nothing more.
                  copier.giveName(*this, *entry.file, entry.folder->get(), entry.claim,
                                  entry.folderPath, false, &entry.replaced);
              },
              [this](const QString& description, const QByteArray& sourcePath) {
                  outcome.failed.push_back({description, sourcePath});
              },
              [this] { arrivedOne(); }) {}

    // A file took its name, or was there already.
    void arrivedOne() {
        ++arrived;
        if (progress)
            progress->fileArrived();
    }

    bool overwrite;
    CopyOptions options;
    CopyProgress* progress;
    std::set<DevIno> destinationAncestors;
    std::map<dev_t, QString> types;
    std::set<dev_t> noAnonymousFiles;
    bool intoItself = false;
    // The folder the call copies from, and the names it takes there: a link is recreated only
    // where it leads to one of those.
    QByteArray destination; // the folder the call copies into
    int sourceFd = -1;
    QByteArray sourceFolder;
    SourceNames names;
    // Files that arrived, and files kept out because the run already gave their names.
    qint64 arrived = 0;
    qint64 keptOut = 0;
    Outcome outcome;
    NamingBatches batches;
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

FileCopier::~FileCopier() = default;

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

void FileCopier::removeStaleTemporaries(Run& run, Target& target) {
    // Where letter case folds, one folder may be reached by several names, and a FUSE driver may
    // give each its own inode: the folder is known by its folded path there.
    const QString& type = targetType(run, target);
    QByteArray key;
    if (foldsCase(type)) {
        key = QByteArray::number(quint64(target.dev)) + ':' + RunNames::key(target.path, type);
    } else {
        struct stat st {};
        if (::fstat(target.fd.get(), &st) != 0)
            return;
        key = QByteArray::number(quint64(st.st_dev)) + '/' + QByteArray::number(quint64(st.st_ino));
    }
    if (m_cleaned.insert(key).second)
        PendingFile::removeStale(target.fd.get());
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
            target.type = MountedFilesystem::typeOf(target.fd.get());
            run.types.emplace(target.dev, target.type);
        }
    }
    return target.type;
}

void FileCopier::checkTargetName(Run& run, Target& target, const QByteArray& name) {
    if (!nameAllowedOn(targetType(run, target), name))
        fail("Name not allowed on the destination's filesystem");
}

void FileCopier::noteWritten(Run& run, Target& target) {
    if (target.written)
        return;
    target.written = true;
    if (!m_durable.covers(target.dev))
        m_durable.add(target.dev, target.fd.get(), durabilityOf(targetType(run, target)),
                      target.path);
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
        removeStaleTemporaries(run, target);
    }
}

// Before files are copied into a folder that was there before, both sides of the next few are
// looked at together, on the loop's threads: a second import of an unchanged card is little
// more than these lookups. The looks serve until the walk writes a file: what they tell is
// then looked at again, so a file is only ever kept on a look taken after the last copy.
class FileCopier::LookAhead {
public:
    LookAhead(FileCopier& copier, const Run& run, int sourceFd, const Target& target,
              const std::vector<FolderEntry>& entries, bool files)
        : m_copier(copier), m_sourceFd(sourceFd), m_targetFd(target.fd.get()), m_entries(entries),
          m_wanted(files && run.overwrite && !target.fresh) {}

    // Both sides of entry i, or null where there is nothing to look at ahead.
    const Looked* at(std::size_t i) {
        if (!m_wanted || i >= m_entries.size() || m_entries[i].type != DT_REG)
            return nullptr;
        if (i < m_first || i >= m_first + m_looked.size() || m_copier.m_filesWritten != m_seen)
            lookFrom(i);
        return &m_looked[i - m_first];
    }

private:
    static constexpr std::size_t Ahead = 256;

    void lookFrom(std::size_t first) {
        m_first = first;
        m_seen = m_copier.m_filesWritten;
        m_looked.assign(std::min(Ahead, m_entries.size() - first), Looked());
        m_copier.m_looks.forEach(m_looked.size(), [this](std::size_t k) {
            const FolderEntry& entry = m_entries[m_first + k];
            Looked& looked = m_looked[k];
            if (entry.type != DT_REG)
                return;
            if (::fstatat(m_sourceFd, entry.name.constData(), &looked.source.st,
                          AT_SYMLINK_NOFOLLOW) != 0)
                looked.source.error = errno;
            if (::fstatat(m_targetFd, entry.name.constData(), &looked.there.st,
                          AT_SYMLINK_NOFOLLOW) != 0)
                looked.there.error = errno;
        });
    }

    FileCopier& m_copier;
    const int m_sourceFd;
    const int m_targetFd;
    const std::vector<FolderEntry>& m_entries;
    const bool m_wanted;
    std::vector<Looked> m_looked;
    std::size_t m_first = 0;
    quint64 m_seen = 0;
};

void FileCopier::copyOneFile(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                             const QByteArray& sourceName, Target& target,
                             const QByteArray& targetName, bool follow, const Looked* looked) {
    const QByteArray sourcePath =
        sourceFolder.isEmpty() ? sourceName : sourceFolder + '/' + sourceName;
    const OneFile file{sourceDirFd, sourceName, sourcePath, targetName, follow, looked};
    QByteArray claimed;
    try {
        // In a folder that was there before, what stands under the name is looked at before the
        // source is even opened; a folder made by this call holds nothing to keep.
        std::optional<Look> there;
        if (!target.fresh) {
            Look look;
            if (looked)
                look = looked->there;
            else if (::fstatat(target.fd.get(), targetName.constData(), &look.st,
                               AT_SYMLINK_NOFOLLOW) != 0)
                look.error = errno;
            if (look.error == 0 && keptUnchanged(run, file, target, look.st))
                return;
            // Any other failure is met again, and reported, where the name is decided.
            if (look.error == 0 || look.error == ENOENT)
                there = look;
        }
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

        NameClaim claim{targetName, idOf(source), sourcePath,
                        m_names.keyOf(target.path, targetName, type)};
        const RunNames::Use use =
            useOfName(run, target, claim, there ? &*there : nullptr, source.st_size);
        if (use == RunNames::Use::Same || use == RunNames::Use::KeepOut)
            return;
        const Durability durability = durabilityOf(type);
        std::unique_ptr<PendingFile> pending =
            newFile(run, target, source.st_mode, durability, use == RunNames::Use::Free);
        // Claimed before it is complete: a later source of the same name, letter case aside
        // where the filesystem folds it, is kept out even while this one waits in a batch.
        if (m_names.claim(claim))
            claimed = claim.runKey;
        ++m_filesWritten;
        writeData(run, in.get(), *pending, source, target, targetName, durability);
        nameFile(run, std::move(pending), std::move(claim), target, durability, source.st_size);
    } catch (HostError& error) {
        // Nothing arrived under the name: a later source may still take it.
        if (!claimed.isEmpty())
            m_names.release(claimed);
        if (error.nativePath().isEmpty())
            error.setNativePath(sourcePath);
        throw;
    }
}

RunNames::Use FileCopier::useOfName(Run& run, const Target& target, const NameClaim& claim,
                                    const Look* there, qint64 bytes) {
    // A folder made by this call holds nothing yet but what this run gives it.
    if (target.fresh && !m_names.given(claim.runKey))
        return RunNames::Use::Free;
    const RunNames::Use use = m_names.decide(target.fd.get(), claim, run.overwrite, there);
    if (use == RunNames::Use::Same) {
        run.arrivedOne(); // the file itself: already there
    } else if (use == RunNames::Use::KeepOut) {
        ++run.keptOut;
        if (run.progress)
            run.progress->advance(bytes);
    }
    return use;
}

std::unique_ptr<PendingFile> FileCopier::newFile(Run& run, Target& target, mode_t mode,
                                                 Durability durability, bool nameFree) {
    // Files without a name are only made where a name given later can be made to reach the
    // device no earlier than the data (not on FAT, exFAT or FUSE, which have none anyway).
    const bool anonymous =
        nameFree && (durability == Durability::Sync || durability == Durability::SyncUnordered) &&
        !run.noAnonymousFiles.count(target.dev);
    auto pending = std::make_unique<PendingFile>(target.fd.get(), mode & 0777, anonymous);
    if (pending->anonymousRefused())
        run.noAnonymousFiles.insert(target.dev);
    noteWritten(run, target);
    return pending;
}

void FileCopier::writeData(Run& run, int in, PendingFile& file, const struct stat& source,
                           const Target& target, const QByteArray& targetName,
                           Durability durability) {
    // Direct writes, where the kernel keeps a name after its data or the name waits for an
    // fdatasync anyway; FAT and FUSE drivers are left their own way.
    const qint64 copied = m_data.copy(
        in, file.fd(), source, target.dev,
        durability == Durability::Sync || durability == Durability::SyncUnordered, run.progress,
        m_probe, m_probe.beforeWrite ? target.path + '/' + targetName : QByteArray());
    // A file written to while it was read may be torn: it does not pass for a copy, and what
    // stood under its name stays.
    struct stat after {};
    if (::fstat(in, &after) != 0 || copied != source.st_size || after.st_size != source.st_size ||
        after.st_mtim.tv_sec != source.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != source.st_mtim.tv_nsec)
        fail("Changed while it was copied");
    setTimes(file.fd(), source);
}

void FileCopier::nameFile(Run& run, std::unique_ptr<PendingFile> file, NameClaim&& claim,
                          Target& target, Durability durability, qint64 size) {
    if (size < DataCopy::LargeFrom) {
        if (!target.kept)
            target.kept = keepFolder(target.fd.get());
        NamingBatches::Waiting entry;
        file->setFolder(target.kept->get());
        entry.file = std::move(file);
        entry.folder = target.kept;
        entry.dev = target.dev;
        entry.durability = durability;
        entry.claim = std::move(claim);
        entry.folderPath = target.path;
        run.batches.add(std::move(entry), size);
        return;
    }
    // A large file started its writeback while it was copied, so a journaled filesystem that
    // orders data before names records a name given without one no earlier than its blocks.
    bool replaced = false;
    giveName(run, *file, target.fd.get(), claim, target.path,
             durability != Durability::Sync || !file->anonymous(), &replaced);
    if (replaced)
        m_durable.nameReplaced(durability, target.fd.get(), target.path);
}

bool FileCopier::keptUnchanged(Run& run, const OneFile& file, Target& target,
                               const struct stat& there) {
    // Only a regular file that the copy would replace (a link is replaced, never looked
    // through), and never a temporary of ours, which may hold a copy that never completed.
    if (!run.overwrite || !S_ISREG(there.st_mode) ||
        PendingFile::isTemporaryName(file.targetName.constData()))
        return false;
    struct stat source {};
    if (file.looked) {
        if (file.looked->source.error != 0)
            return false;
        source = file.looked->source.st;
    } else if (::fstatat(file.sourceDirFd, file.sourceName.constData(), &source,
                         file.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (!S_ISREG(source.st_mode) || source.st_size != there.st_size || idOf(source) == idOf(there))
        return false;
    const QString& type = targetType(run, target);
    if (!nameAllowedOn(type, file.targetName))
        return false;
    // The source's filesystem is asked only when the times are not the same to the nanosecond.
    const qint64 apart = nanosecondsApart(source.st_mtim, there.st_mtim);
    if (apart != 0 &&
        (apart >= CoarsestTimeStep ||
         apart >= std::max(timeStepOf(type),
                           timeStepOf(sourceType(run, source.st_dev, file.sourcePath)))))
        return false;
    // Kept, it holds its name in the run as a copy would: a later source of that name stays
    // out. One written earlier in the run from another source keeps this one out (decided the
    // usual way).
    if (!m_names.hold(target.path, file.targetName, type, idOf(source)))
        return false;
    // Whatever else left it in the cache, it is on the device before the run says it is done.
    noteWritten(run, target);
    if (run.progress)
        run.progress->advance(source.st_size);
    run.arrivedOne();
    return true;
}

QString FileCopier::sourceType(Run& run, dev_t dev, const QByteArray& sourcePath) {
    if (m_probe.filesystemType) {
        const QString type = m_probe.filesystemType(sourcePath.left(sourcePath.lastIndexOf('/')));
        if (!type.isNull())
            return type;
    }
    const auto found = run.types.find(dev);
    if (found != run.types.end())
        return found->second;
    return run.types.emplace(dev, MountedFilesystem::typeAt(sourcePath)).first->second;
}

void FileCopier::giveName(Run& run, PendingFile& file, int dirFd, const NameClaim& claim,
                          const QByteArray& folderPath, bool syncFirst, bool* replaced) {
    const QByteArray destination = m_probe.step ? folderPath + '/' + claim.name : QByteArray();
    // A name may reach the device before the data it names: the data goes first (a batch's
    // sweep did that already), and a failed write shows here.
    const auto dataFirst = [&] {
        if (syncFirst)
            m_durable.syncFile(file.fd(), destination);
        step(Step::Name, destination);
    };
    const bool anonymous = file.anonymous();
    if (anonymous)
        dataFirst();
    const bool named = file.commit(
        claim.name, [&] { return mayTake(run, dirFd, claim, replaced); },
        [&] {
            if (!anonymous)
                dataFirst();
        });
    if (named)
        run.arrivedOne();
}

bool FileCopier::mayTake(Run& run, int dirFd, const NameClaim& claim, bool* replaces) {
    switch (m_names.decide(dirFd, claim, run.overwrite)) {
    case RunNames::Use::Free:
        return true;
    case RunNames::Use::Replace:
        if (replaces)
            *replaces = true;
        return true;
    case RunNames::Use::Same:
        run.arrivedOne();
        return false;
    case RunNames::Use::KeepOut:
        ++run.keptOut;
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
        const RunNames::Scope scope{run.sourceFd, run.sourceFolder, run.names,
                                    run.options.skipHiddenRootEntries};
        if (!RunNames::leadsToCopiedEntry(scope, sourceFolder, content)) {
            run.outcome.links.push_back(sourcePath);
            return;
        }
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
    if (run.batches.idle()) {
        setTimes(sub.fd.get(), st);
        return;
    }
    NamingBatches::Waiting entry;
    entry.folder = sub.kept ? sub.kept : keepFolder(sub.fd.get());
    entry.dev = sub.dev;
    entry.claim.sourcePath = sourceFolder + '/' + name;
    entry.folderPath = sub.path;
    entry.times[0] = st.st_atim;
    entry.times[1] = st.st_mtim;
    run.batches.add(std::move(entry), 0);
}

void FileCopier::guarded(Run& run, Target& target, const QByteArray& sourcePath,
                         const std::function<void()>& copy) {
    try {
        copy();
    } catch (HostError& error) {
        // A folder removed while it was written into, or a card whose driver has gone, fails
        // every later file alike: that ends the call, named as such.
        if (error.kind() != HostError::Kind::DestinationFull &&
            error.kind() != HostError::Kind::DestinationOffCard && folderGone(target.fd.get()))
            throw destinationGone(run.destination);
        if (error.endsCopy())
            throw;
        run.outcome.failed.push_back(
            {error.description(), error.nativePath().isEmpty() ? sourcePath : error.nativePath()});
    }
}

void FileCopier::walk(Run& run, const std::function<void()>& copy) {
    // A copy that fails or is cancelled still names the files it completed, and its own failure
    // is the one reported; should the batches fail too, the next flush reports that.
    const auto finishAfterFailure = [&] { m_durable.setAside(run.batches.finishAfterFailure()); };
    try {
        copy();
    } catch (const HostError& error) {
        finishAfterFailure();
        run.outcome.ended = error;
        return;
    } catch (...) {
        finishAfterFailure();
        throw;
    }
    try {
        run.batches.finish();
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
    LookAhead ahead(*this, run, sourceFd, target, entries, true);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry& entry = entries[i];
        const QByteArray path = sourcePath + '/' + entry.name;
        guarded(run, target, path, [&] {
            const unsigned char type = typeIn(sourceFd, entry);
            if (type == DT_REG)
                copyOneFile(run, sourceFd, sourcePath, entry.name, target, entry.name, false,
                            ahead.at(i));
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

void FileCopier::openDestination(Run& run, Target& target, const Destination& destination) {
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
    run.destination = destination.folder;
    run.batches.setDestination(destination.folder);
    struct stat st {};
    if (::fstat(target.fd.get(), &st) != 0)
        HostError::throwErrno(errno);
    target.dev = st.st_dev;
    removeStaleTemporaries(run, target);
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
    const std::vector<FolderEntry> entries = readEntries(sourceFd);
    LookAhead ahead(*this, run, sourceFd, target, entries, !folders);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry& entry = entries[i];
        const QByteArray path = sourceFolder + '/' + entry.name;
        guarded(run, target, path, [&] {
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
                copyOneFile(run, sourceFd, sourceFolder, entry.name, target, entry.name, false,
                            ahead.at(i));
        });
    }
    if (!matched)
        fail(folders ? "Path not found" : "File not found");
}

FileCopier::Outcome FileCopier::copyFiles(const QByteArray& sourceFolder, const Names& names,
                                          const Destination& destination, bool overwrite,
                                          const CopyOptions& options, CopyProgress* progress) {
    const Fd source = openFolder(sourceFolder);
    Run run(*this, overwrite, options, progress);
    run.sourceFd = source.get();
    run.sourceFolder = sourceFolder;
    run.names = names;
    Target target;
    openDestination(run, target, destination);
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
    countNotCopied(run, false);
    return std::move(run.outcome);
}

FileCopier::Outcome FileCopier::copyFolders(const QByteArray& sourceFolder, const Names& names,
                                            const Destination& destination, bool overwrite,
                                            const CopyOptions& options, CopyProgress* progress) {
    const Fd source = openFolder(sourceFolder);
    Run run(*this, overwrite, options, progress);
    run.sourceFd = source.get();
    run.sourceFolder = sourceFolder;
    run.names = names;
    Target target;
    openDestination(run, target, destination);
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
        guarded(run, target, sourceFolder + '/' + names.name,
                [&] { copyFolder(run, source.get(), sourceFolder, names.name, target, true); });
    });
    countNotCopied(run, true);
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

    Run run(*this, true, CopyOptions(), progress);
    Target target;
    openDestination(run, target, folder);
    walk(run, [&] { copyOneFile(run, AT_FDCWD, QByteArray(), source, target, name, true); });
    if (run.outcome.ended)
        throw *run.outcome.ended;
    if (!run.outcome.failed.empty()) {
        HostError error(run.outcome.failed.front().description);
        error.setNativePath(run.outcome.failed.front().nativePath);
        throw error;
    }
}

void FileCopier::countNotCopied(Run& run, bool folders) {
    if (!run.outcome.ended)
        return;
    // What ended the call left the rest uncopied: every file it would have copied that did not
    // arrive, the ones it failed on included; those another source kept out are told apart.
    const qint64 total =
        TreeMeasure::files(run.sourceFolder, run.names, folders, run.options.skipHiddenRootEntries);
    run.outcome.notCopied = std::max<qint64>(0, total - run.arrived - run.keptOut);
}

void FileCopier::beginRun() {
    m_names.begin();
}

std::vector<QByteArray> FileCopier::endRun() {
    return m_names.end();
}

void FileCopier::flushWrites() {
    m_cleaned.clear();
    m_durable.flush();
}

qint64 FileCopier::measureBytes(const QByteArray& folder, const Names& names, bool folders) const {
    return TreeMeasure::bytes(folder, names, folders, &m_looks);
}

QString FileCopier::filesystemType(const QByteArray& nativePath) const {
    if (m_probe.filesystemType) {
        const QString type = m_probe.filesystemType(nativePath);
        if (!type.isNull())
            return type;
    }
    QByteArray path = nativePath;
    for (;;) {
        struct stat st {};
        if (::stat(path.constData(), &st) == 0)
            return MountedFilesystem::typeAt(path);
        const qsizetype cut = path.lastIndexOf('/');
        if (cut < 0 || path == "/")
            return QString();
        path = cut == 0 ? QByteArray("/") : path.left(cut);
    }
}

} // namespace carvelo
