#pragma once

#include "engine/CopyOptions.h"
#include "engine/CopyProgress.h"
#include "engine/HostError.h"
#include "host/SourceFolder.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace carvelo {

// The copies, the counts that go before them and the flush that makes them durable. Paths are
// lettered or absolute native; a failure throws HostError.
class FileCopies {
public:
    virtual ~FileCopies() = default;

    // The copies below run off the window's thread, which meanwhile repaints and calls their
    // progress's show(). They never follow a link met inside what they copy: it is recreated as a
    // link with the same target, or, where the destination holds no links, left out and named
    // in the failure the call ends with once the rest is copied ("Links not copied: ..."). A
    // failure that concerns one file names it: "<reason>: <lettered source path>". A full or
    // vanished destination fails with HostError::endsDestination().
    // The source's files into the folder, replacing files of the same name.
    virtual void copyFiles(const SourceFolder& source, const QString& destinationFolder,
                           bool overwrite, CopyProgress* progress = nullptr,
                           const CopyOptions& options = {}) = 0;
    // The source's folders, with all they hold, into the folder, merging.
    virtual void copyFolders(const SourceFolder& source, const QString& destinationFolder,
                             bool overwrite, CopyProgress* progress = nullptr,
                             const CopyOptions& options = {}) = 0;
    // Exactly that folder (followed if it is itself a link), with all it holds, into
    // destinationFolder/<its name>, merging.
    virtual void copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                            CopyProgress* progress = nullptr) = 0;
    // One file to a full destination path, replacing a file of that name.
    virtual void copySingleFile(const QString& source, const QString& destination,
                                CopyProgress* progress = nullptr) = 0;
    // One click's copies: until endCopyRun, no file a copy wrote is replaced by a later copy of
    // another source (names a FAT card folds together included); those later sources are left
    // out, and endCopyRun gives them, lettered, in the order met.
    virtual void beginCopyRun() = 0;
    virtual QStringList endCopyRun() = 0;
    // Bytes the source's files (or, with folders, everything below its folders) hold;
    // links inside folders count nothing. The count runs off the window's thread, which calls
    // whileCounting, when given, at least once and then every round while it waits.
    virtual qint64 measureBytes(const SourceFolder& source, bool folders,
                                const std::function<void()>& whileCounting = {}) = 0;
    // Regular files among the same, counted alike: what a run that ends early leaves behind.
    virtual qint64 countFiles(const SourceFolder& source, bool folders,
                              const std::function<void()>& whileCounting = {}) = 0;
    // Makes what the copies wrote since the last call durable on its devices. Like the copies
    // and the count, it runs off the window's thread: the windows keep repainting meanwhile
    // (user input stays queued), and a failure is thrown here as ever.
    virtual void flushWrites() = 0;

protected:
    FileCopies() = default;
    FileCopies(const FileCopies&) = delete;
    FileCopies& operator=(const FileCopies&) = delete;
};

} // namespace carvelo
