#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace carvelo {

// What tests watch in the engine and inject into it; the program sets none of it.
struct CopyProbe {
    // The steps that make copies durable and give them their names, in the order they happen
    // (some on the sweep's thread).
    enum class Step {
        Sweep,       // a batch's data written out: syncfs of the folder's filesystem
        FlushFolder, // fsync of a folder, which also empties the device's write cache
        SyncFile,    // fdatasync of one file
        Name,        // a complete file about to take its final name
        Flush,       // the final flush: syncfs of the folder's filesystem
    };

    // The filesystem type of a native folder in place of the real one; a null text asks the
    // real filesystem.
    std::function<QString(const QByteArray& nativeFolder)> filesystemType;
    // Called before each chunk a copy writes; throwing HostError fails the copy there.
    std::function<void(const QByteArray& nativeDestination, qint64 offset)> beforeWrite;
    // Told of each step; throwing HostError from Name fails that file's naming.
    std::function<void(Step step, const QByteArray& nativePath)> step;
};

} // namespace carvelo
