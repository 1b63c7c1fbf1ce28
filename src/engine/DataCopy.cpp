#include "engine/DataCopy.h"

#include "engine/HostError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace carvelo {

namespace {

// Bytes per kernel copy call and per progress step.
constexpr qint64 KernelChunk = qint64(4) << 20;
// Bytes per read and write when the kernel cannot copy between the two filesystems.
constexpr qint64 BufferSize = qint64(1) << 20;
// Direct writes start and end on block boundaries, from memory aligned alike.
constexpr size_t DirectAlignment = 4096;
// How far the data on its way to the device may trail the copy.
constexpr qint64 WritebackLag = qint64(32) << 20;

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

} // namespace

qint64 DataCopy::copy(int in, int out, const struct stat& source, dev_t targetDev,
                      bool directAllowed, CopyProgress* progress, const CopyProbe& probe,
                      const QByteArray& destination) {
    const qint64 size = source.st_size;
    const bool large = size >= LargeFrom;
    const auto devices = std::make_pair(source.st_dev, targetDev);
    // A large file goes to the device straight from our buffer, a whole chunk per write: the
    // page cache's own writeback is far slower on many disks, and a slow card's data no longer
    // piles up in memory. FAT and FUSE, which take direct writes only in part if at all, and
    // filesystems that refuse them go through the cache.
    bool direct =
        large && directAllowed && !m_noDirectWrites.count(targetDev) && setDirect(out, true);
    if (large && !direct)
        m_noDirectWrites.insert(targetDev);
    bool kernel = !direct && !m_noKernelCopy.count(devices);
    qint64 done = 0;
    while (done < size) {
        const qint64 want = std::min(size - done, kernel || direct ? KernelChunk : BufferSize);
        if (probe.beforeWrite)
            probe.beforeWrite(destination, done);
        ssize_t written = 0;
        if (kernel) {
            written = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                    // Not between these two filesystems: read and write instead.
                    m_noKernelCopy.insert(devices);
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
                    m_noDirectWrites.insert(targetDev);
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
        if (progress)
            progress->advance(written);
    }
    if (size == 0 && progress)
        progress->advance(0);
    return done;
}

} // namespace carvelo
