#pragma once

#include "engine/CopyProbe.h"
#include "engine/FilesystemRules.h"
#include "engine/HostError.h"

#include <QByteArray>

#include <map>
#include <optional>
#include <sys/types.h>

namespace carvelo {

// What the copies wrote that must still reach its devices, and how each filesystem gets there.
// Copies note the folders they write into; the flush makes all of it durable at once: one
// syncfs per filesystem, and on those whose syncfs leaves data in the device's cache or never
// reaches their driver (FAT, exFAT, FUSE), an fsync of a folder as well. The writes that cannot
// wait for the flush (a file's data before its name, a folder where a name replaced an older
// file) go through here too.
class DurableWrites {
public:
    explicit DurableWrites(const CopyProbe& probe) : m_probe(probe) {}
    ~DurableWrites();
    DurableWrites(const DurableWrites&) = delete;
    DurableWrites& operator=(const DurableWrites&) = delete;

    // Whether the filesystem is already to be flushed.
    bool covers(dev_t dev) const { return m_written.count(dev) != 0; }
    // The filesystem of an open folder (folderPath) was written to: the next flush makes it
    // durable the way its durability asks, through a descriptor of its own.
    void add(dev_t dev, int folderFd, FilesystemRules::Durability durability,
             const QByteArray& folderPath);
    // A sweep's failure that a failed copy could not report; the next flush throws it (the first
    // one kept).
    void setAside(std::optional<HostError> failure);
    // Makes everything added since the last flush durable, and throws the first failure, or else
    // what was set aside.
    void flush();

    // One file's data on the device before a name could reach it (destination names it for the
    // probe).
    void syncFile(int fd, const QByteArray& destination) const;
    // A name now stands for a new file in place of an older one. Where names and data reach the
    // device in any order, nothing orders the new name after its data, and the old file's
    // blocks are free for the next copy: the folder is written out now, before they are reused.
    void nameReplaced(FilesystemRules::Durability durability, int folderFd,
                      const QByteArray& folderPath) const;

private:
    void step(CopyProbe::Step step, const QByteArray& nativePath) const {
        if (m_probe.step)
            m_probe.step(step, nativePath);
    }

    const CopyProbe& m_probe;
    // One open folder per filesystem written to, and how to flush it.
    struct Written {
        int fd;
        FilesystemRules::Durability durability;
        QByteArray path;
    };
    std::map<dev_t, Written> m_written;
    std::optional<HostError> m_setAside;
};

} // namespace carvelo
