#pragma once

#include "engine/CopyProbe.h"
#include "engine/Fd.h"
#include "engine/FilesystemRules.h"
#include "engine/HostError.h"
#include "engine/PendingFile.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace carvelo {

// A complete copy's claim on a name: the name, its source, and in a run the destination as the
// run tells names apart.
struct NameClaim {
    QByteArray name;
    std::pair<dev_t, ino_t> source;
    QByteArray sourcePath;
    QByteArray runKey;
};

// Small files take their names in batches: while the next batch is copied, a second thread
// writes the last one to the device in a single sweep, far cheaper than writing each file out
// on its own. Each file takes its name once its data is written, so a card pulled before the
// flush never shows an empty or partial file under a final name. A new folder's times wait
// with its files (a name given later would change them).
class NamingBatches {
public:
    // A complete small file waiting for its name, or a new folder's times.
    struct Waiting {
        // The folder outlives the file, whose temporary name, if it has one, goes with it.
        std::shared_ptr<Fd> folder;
        std::unique_ptr<PendingFile> file; // none: the folder's times
        dev_t dev = 0;
        FilesystemRules::Durability durability = FilesystemRules::Durability::Sync;
        NameClaim claim; // a folder's times: its source path only
        QByteArray folderPath;
        timespec times[2] = {};
        bool replaced = false; // the name was given over an older file
    };
    // Names, on the copy's thread, what the sweep's thread left: a temporary to rename, or a name
    // taken meanwhile. Throws to refuse.
    using Namer = std::function<void(Waiting& entry)>;
    // Told of each file that could not take its name; the others still do.
    using Failed = std::function<void(const QString& description, const QByteArray& sourcePath)>;

    // Told of each file the sweep's thread named.
    using Arrived = std::function<void()>;

    NamingBatches(const CopyProbe& probe, Namer namer, Failed failed, Arrived arrived);
    ~NamingBatches();
    NamingBatches(const NamingBatches&) = delete;
    NamingBatches& operator=(const NamingBatches&) = delete;

    // The folder the copy writes into, named when it is gone.
    void setDestination(const QByteArray& destination) { m_destination = destination; }
    // Nothing waits for a name.
    bool idle() const { return m_filling.empty() && m_writing.empty(); }
    // Adds an entry; a full batch starts its sweep (after the last one has settled).
    void add(Waiting&& entry, qint64 bytes);
    // Every waiting entry takes its name. Throws what ends the copy: a device that fails (the
    // batch it was sweeping takes no names) or a destination that is full or gone.
    void finish();
    // After the copy failed: complete files still take their names, and what the batches fail
    // with then is given back, since the copy's own failure is the one reported.
    std::optional<HostError> finishAfterFailure() noexcept;

private:
    // What the second thread did with a batch: how the sweep failed (nothing when the batch's data
    // is on the device), how many of the batch's entries, from the first, it then dealt with, and
    // which of those could not take their names.
    struct Sweep {
        std::optional<HostError> failure;
        size_t named = 0;
        std::vector<std::pair<size_t, HostError>> failed;
    };
    void start();
    void settle();
    // After a failed sweep: the entry's own data made durable, or the reason it cannot be.
    void syncAlone(const Waiting& entry) const;
    // Where names and data reach the device in any order, the folders where a name replaced an
    // older file are written out: that file's blocks are free to be reused by the next copy, so
    // its folder must no longer name it on the device. A new name that has not reached the device
    // is only a file not yet arrived, which the flush before "Done." settles.
    void writeOutFolders(const std::vector<Waiting>& batch) const;

    static Sweep sweep(std::vector<Waiting>& batch,
                       const std::function<void(CopyProbe::Step, const QByteArray&)>& note);

    const CopyProbe& m_probe;
    Namer m_namer;
    Failed m_failed;
    Arrived m_arrived;
    QByteArray m_destination;
    using Clock = std::chrono::steady_clock;
    int m_most;
    int m_least;
    Clock::time_point m_fillingSince;
    std::vector<Waiting> m_filling;
    qint64 m_fillingBytes = 0;
    // The batch and its descriptors are the second thread's until settle() has waited for it.
    std::vector<Waiting> m_writing;
    std::future<Sweep> m_writingDone;
};

} // namespace carvelo
