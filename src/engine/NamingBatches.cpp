#include "engine/NamingBatches.h"

#include "engine/Folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <span>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace carvelo {

using FilesystemRules::Durability;
using Step = CopyProbe::Step;

namespace {

// A batch may end once it holds the least entries and has gathered for the span, and must end
// at the most entries or bytes. Each sweep has the device empty its cache: a fast disk copies
// the least entries in a few milliseconds, and sweeping that often leaves the copy waiting on the
// sweeps. Where copying is slower, batches end at the least entries.
constexpr int BatchLeast = 256;
constexpr int BatchMost = 1024;
constexpr qint64 BatchBytes = qint64(64) << 20;
constexpr auto BatchSpan = std::chrono::milliseconds(20);

// Entries per batch: each holds up to two descriptors and two batches are open at once, so a
// low limit on open files (1024 is common) must leave room for everything else.
int batchMost() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return BatchMost;
    const auto room = (qint64(limit.rlim_cur) - 256) / 4;
    return int(std::clamp<qint64>(room, 1, BatchMost));
}

} // namespace

NamingBatches::NamingBatches(const CopyProbe& probe, Namer namer, Failed failed, Arrived arrived)
    : m_probe(probe), m_namer(std::move(namer)), m_failed(std::move(failed)),
      m_arrived(std::move(arrived)), m_most(batchMost()), m_least(std::min(BatchLeast, m_most)) {}

NamingBatches::~NamingBatches() = default;

void NamingBatches::add(Waiting&& entry, qint64 bytes) {
    if (m_filling.empty())
        m_fillingSince = Clock::now();
    m_filling.push_back(std::move(entry));
    m_fillingBytes += bytes;
    const int size = int(m_filling.size());
    if (size >= m_most || m_fillingBytes >= BatchBytes ||
        (size >= m_least && Clock::now() - m_fillingSince >= BatchSpan))
        start();
}

void NamingBatches::start() {
    settle();
    if (m_filling.empty())
        return;
    // Without a thread to spare, the sweep runs when it is waited for.
    m_writing = std::exchange(m_filling, {});
    m_fillingBytes = 0;
    m_writingDone =
        std::async(std::launch::async | std::launch::deferred,
                   [batch = &m_writing, note = m_probe.step] { return sweep(*batch, note); });
}

NamingBatches::Sweep
NamingBatches::sweep(std::vector<Waiting>& batch,
                     const std::function<void(CopyProbe::Step, const QByteArray&)>& note) {
    // The probe's paths are only made when a probe listens: this runs for every small file.
    const auto tell = [&note](Step step, const Waiting& entry, bool file) {
        if (note)
            note(step, file ? entry.folderPath + '/' + entry.claim.name : entry.folderPath);
    };
    Sweep result;
    // The data first, each filesystem the way it reaches its device.
    try {
        std::set<dev_t> swept;
        for (const Waiting& entry : batch) {
            if (entry.durability == Durability::SyncEachFile) {
                if (entry.file) {
                    tell(Step::SyncFile, entry, true);
                    if (::fdatasync(entry.file->fd()) != 0)
                        HostError::throwDestinationErrno(errno);
                }
                continue;
            }
            if (!swept.insert(entry.dev).second)
                continue;
            const int folder = entry.folder->get();
            tell(Step::Sweep, entry, false);
            if (::syncfs(folder) != 0)
                HostError::throwDestinationErrno(errno);
            if (entry.durability == Durability::SyncAndFlushFolder) {
                tell(Step::FlushFolder, entry, false);
                if (::fsync(folder) != 0)
                    HostError::throwDestinationErrno(errno);
            }
        }
    } catch (const HostError& failure) {
        result.failure = failure;
        return result;
    }
    // Then the names, overlapping the next batch's copying. A temporary that is renamed, a
    // name that turns out to be taken, and everything after it (a folder's times follow its
    // files) are left to settle(), on the copy's thread, which knows the run.
    for (Waiting& entry : batch) {
        try {
            if (entry.file) {
                if (!entry.file->anonymous())
                    break;
                tell(Step::Name, entry, true);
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

void NamingBatches::syncAlone(const Waiting& entry) const {
    if (m_probe.step)
        m_probe.step(Step::SyncFile, entry.folderPath + '/' + entry.claim.name);
    if (::fdatasync(entry.file->fd()) != 0)
        HostError::throwDestinationErrno(errno);
}

void NamingBatches::writeOutFolders(const std::vector<Waiting>& batch) const {
    std::set<const Fd*> done;
    for (const Waiting& entry : batch) {
        if (entry.durability != Durability::SyncUnordered || !entry.replaced ||
            !done.insert(entry.folder.get()).second)
            continue;
        if (m_probe.step)
            m_probe.step(Step::FlushFolder, entry.folderPath);
        // Should this fail, the flush before "Done." writes everything out again and says so.
        if (::fsync(entry.folder->get()) != 0) {
            const HostError failure = HostError::destinationErrno(errno);
            if (failure.endsCopy())
                throw failure;
        }
    }
}

void NamingBatches::settle() {
    if (!m_writingDone.valid())
        return;
    Sweep result;
    try {
        result = m_writingDone.get();
    } catch (...) {
        m_writing.clear();
        throw;
    }
    std::vector<Waiting> batch = std::exchange(m_writing, {});
    // A sweep that failed leaves each file to be made durable on its own, unless the device
    // itself is failing: then data that may not have reached it takes no name.
    const bool alone = result.failure.has_value();
    if (alone && result.failure->endsCopy())
        throw *result.failure;
    size_t failedAt = 0;
    for (size_t index = 0; index < result.named; ++index) {
        if (failedAt < result.failed.size() && result.failed[failedAt].first == index) {
            const HostError& failure = result.failed[failedAt++].second;
            m_failed(failure.description(), batch[index].claim.sourcePath);
        } else if (batch[index].file) {
            m_arrived();
        }
    }
    // One name that cannot be given costs no other file of the batch.
    for (Waiting& entry : std::span(batch).subspan(result.named)) {
        try {
            if (!entry.file) {
                if (::futimens(entry.folder->get(), entry.times) != 0 && errno != EPERM)
                    HostError::throwDestinationErrno(errno);
                continue;
            }
            if (alone)
                syncAlone(entry);
            m_namer(entry);
        } catch (HostError& failure) {
            // A folder removed while it waited, or a card whose driver has gone, fails every
            // later name alike: that ends the copy.
            if (failure.kind() != HostError::Kind::DestinationFull &&
                folderGone(entry.folder->get()))
                throw destinationGone(m_destination);
            if (failure.nativePath().isEmpty())
                failure.setNativePath(entry.claim.sourcePath);
            if (failure.endsCopy())
                throw; // the rest of the batch goes without names, as if never copied
            m_failed(failure.description(), failure.nativePath());
        }
    }
    writeOutFolders(batch);
}

void NamingBatches::finish() {
    start();
    settle();
}

std::optional<HostError> NamingBatches::finishAfterFailure() noexcept {
    try {
        finish();
        return std::nullopt;
    } catch (const HostError& failure) {
        m_filling.clear();
        m_writing.clear();
        return failure;
    } catch (...) {
        m_filling.clear();
        m_writing.clear();
        return std::nullopt;
    }
}

} // namespace carvelo
