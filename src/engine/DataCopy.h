#pragma once

#include "engine/CopyProbe.h"
#include "engine/CopyProgress.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace carvelo {

// Copies a file's bytes into a new file: by the kernel's own copy where the two filesystems
// allow it, a large file straight to the device where its filesystem takes direct writes,
// otherwise through a buffer. Remembers which filesystems refused which way.
class DataCopy {
public:
    // Files at least this large go to the device while they are copied; smaller ones wait in
    // batches for one sweep.
    static constexpr qint64 LargeFrom = qint64(8) << 20;

    // All of source's bytes from in to out, holes kept as holes; returns how many (fewer when the
    // source shrank). Direct writes only where directAllowed. Each chunk is first shown to the
    // probe (destination names the file for it) and then counted in progress, holes too.
    qint64 copy(int in, int out, const struct stat& source, dev_t targetDev, bool directAllowed,
                CopyProgress* progress, const CopyProbe& probe, const QByteArray& destination);

private:
    // How one file's bytes go, which may change while they do.
    struct Way {
        bool large = false;
        bool direct = false;
        bool kernel = false;
        std::pair<dev_t, dev_t> devices;
        dev_t targetDev = 0;
        CopyProgress* progress = nullptr;
        const CopyProbe* probe = nullptr;
        const QByteArray* destination = nullptr;
    };
    // Length bytes from the files' current offsets, the source's at from; returns how many.
    qint64 copyRange(int in, int out, qint64 from, qint64 length, Way& way);

    std::set<std::pair<dev_t, dev_t>> m_noKernelCopy;
    std::set<dev_t> m_noDirectWrites;
    std::vector<char> m_buffer;
    struct FreeBuffer {
        void operator()(char* data) const { std::free(data); }
    };
    std::unique_ptr<char, FreeBuffer> m_directBuffer; // aligned for direct writes
};

} // namespace carvelo
