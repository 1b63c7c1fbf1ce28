/*
 * Keeps one duplicated folder descriptor per filesystem written to and flushes each with syncfs,
 * adding a folder fsync where its durability is not Sync; the flush then throws its first errno,
 * or else the failure a sweep set aside.
 */
#include "engine/DurableWrites.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace carvelo {

using FilesystemRules::Durability;
using Step = CopyProbe::Step;

DurableWrites::~DurableWrites() {
    for (const auto& [dev, written] : m_written)
        ::close(written.fd);
}

void DurableWrites::add(dev_t dev, int folderFd, Durability durability,
                        const QByteArray& folderPath) {
    if (covers(dev))
        return;
    // A descriptor of its own, closed by flush or the destructor, so the caller may close folderFd
    // at once; the first folder added for a filesystem is the one kept.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        HostError::throwErrno(errno);
    m_written.emplace(dev, Written{fd, durability, folderPath});
}

void DurableWrites::setAside(std::optional<HostError> failure) {
    // Only the first failure is kept; later ones and empty ones are dropped.
    if (failure && !m_setAside)
        m_setAside = std::move(failure);
}

void DurableWrites::flush() {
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
        // The first errno is kept; the later filesystems are still flushed and closed.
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

void DurableWrites::syncFile(int fd, const QByteArray& destination) const {
    step(Step::SyncFile, destination);
    if (::fdatasync(fd) != 0)
        HostError::throwDestinationErrno(errno);
}

void DurableWrites::nameReplaced(Durability durability, int folderFd,
                                 const QByteArray& folderPath) const {
    // Other durabilities need no folder fsync here.
    if (durability != Durability::SyncUnordered)
        return;
    step(Step::FlushFolder, folderPath);
    if (::fsync(folderFd) != 0)
        HostError::throwDestinationErrno(errno);
}

} // namespace carvelo
