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
    Way way;
    way.large = size >= LargeFrom;
    way.devices = std::make_pair(source.st_dev, targetDev);
    way.targetDev = targetDev;
    way.progress = progress;
    way.probe = &probe;
    way.destination = &destination;
    // A file that takes fewer blocks than its size holds holes: only its data is copied, and the
    // copy keeps the holes (cp does the same). Its ranges start anywhere, so they go through the
    // cache.
    const bool sparse = size > 0 && qint64(source.st_blocks) * 512 < size;
    // A large file goes to the device straight from our buffer, a whole chunk per write: the
    // page cache's own writeback is far slower on many disks, and a slow card's data no longer
    // piles up in memory. FAT and FUSE, which take direct writes only in part if at all, and
    // filesystems that refuse them go through the cache.
    way.direct = way.large && !sparse && directAllowed && !m_noDirectWrites.count(targetDev) &&
                 setDirect(out, true);
    if (way.large && !way.direct && !sparse)
        m_noDirectWrites.insert(targetDev);
    way.kernel = !way.direct && !m_noKernelCopy.count(way.devices);
    if (!sparse) {
        const qint64 done = copyRange(in, out, 0, size, way);
        if (size == 0 && progress)
            progress->advance(0);
        return done;
    }
    for (qint64 at = 0; at < size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno != ENXIO)
                data = at; // no way to tell: all of it is data
            else
                data = size; // nothing but a hole up to the end
        } else {
            hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0 || hole > size)
                hole = size;
        }
        data = std::min<off_t>(data, size);
        if (data > at && progress)
            progress->advance(data - at);
        if (data >= size)
            break;
        if (::lseek(in, data, SEEK_SET) < 0)
            HostError::throwErrno(errno);
        if (::lseek(out, data, SEEK_SET) < 0)
            HostError::throwDestinationErrno(errno);
        const qint64 done = copyRange(in, out, data, hole - data, way);
        if (done < hole - data)
            return data + done; // the source became shorter while we copied it
        at = hole;
    }
    // A hole at the end is the file's length, not data.
    if (::ftruncate(out, size) != 0)
        HostError::throwDestinationErrno(errno);
    return size;
}

qint64 DataCopy::copyRange(int in, int out, qint64 from, qint64 length, Way& way) {
    const qint64 end = from + length;
    qint64 done = from;
    while (done < end) {
        const qint64 want =
            std::min(end - done, way.kernel || way.direct ? KernelChunk : BufferSize);
        if (way.probe->beforeWrite)
            way.probe->beforeWrite(*way.destination, done);
        ssize_t written = 0;
        if (way.kernel) {
            written = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                    // Not between these two filesystems: read and write instead.
                    m_noKernelCopy.insert(way.devices);
                    way.kernel = false;
                    continue;
                }
                HostError::throwDestinationErrno(errno);
            }
            if (written == 0 && done == from) {
                // Some filesystems copy nothing this way; read and write to be sure.
                way.kernel = false;
                continue;
            }
        } else if (way.direct) {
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
                    if (errno == EINVAL && done == from && put == 0)
                        break; // no direct writes here after all
                    HostError::throwDestinationErrno(errno);
                }
                put += size_t(n);
            }
            if (put < size_t(written)) {
                if (put < whole)
                    m_noDirectWrites.insert(way.targetDev);
                setDirect(out, false);
                way.direct = false;
                writeFully(out, data + put, size_t(written) - put);
                writeBack(out, done + qint64(put), qint64(written) - qint64(put));
            }
        } else {
            if (m_buffer.empty())
                m_buffer.resize(BufferSize);
            written = readFully(in, m_buffer.data(), size_t(want));
            writeFully(out, m_buffer.data(), size_t(written));
            if (way.large)
                writeBack(out, done, written);
        }
        if (written == 0)
            break; // the source became shorter while we copied it
        if (way.kernel && way.large)
            writeBack(out, done, written);
        done += written;
        if (way.progress)
            way.progress->advance(written);
    }
    return done - from;
}

} // namespace carvelo
