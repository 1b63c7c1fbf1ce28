#pragma once

#include "engine/CopyOptions.h"
#include "engine/CopyProbe.h"
#include "engine/CopyProgress.h"
#include "engine/DataCopy.h"
#include "engine/DurableWrites.h"
#include "engine/FilesystemRules.h"
#include "engine/HostError.h"
#include "engine/RunNames.h"
#include "engine/SharedLoop.h"
#include "engine/SourceNames.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace carvelo {

class PendingFile;
struct NameClaim;
struct FolderEntry;

// Copies files and folder trees on the real disk. Every path here is native (bytes as the
// kernel sees them, so names that are not valid UTF-8 copy as they are).
//
// A file is always written without a name (or under a temporary one) and takes its final name
// only once complete and on the device, so a failed copy or a pulled card never leaves a
// partial file under a final name and never loses the file it was replacing. Small files are
// named in batches after one sweep writes their data out; each call names everything it copied
// before it returns. A file that cannot be copied is noted and the call goes on with the rest;
// failures that end a call throw HostError with a plain description.
class FileCopier {
public:
    using Step = CopyProbe::Step;
    using Probe = CopyProbe;

    FileCopier() = default;
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    Probe& probe() { return m_probe; }

    using Names = SourceNames;
    // A folder a call writes into. With a root, the folder is reached from that root one name
    // at a time without following any link, and never above it: a card's own links and names
    // cannot lead its copies anywhere else. Without one, the path is followed as it stands.
    struct Destination {
        Destination(QByteArray folder, QByteArray root = {}) // NOLINT: a plain folder converts
            : folder(std::move(folder)), root(std::move(root)) {}
        QByteArray folder;
        QByteArray root;
    };
    // One file or folder a call could not copy, and why.
    struct Failure {
        QString description;
        QByteArray nativePath; // the source
    };
    // What a call did not copy, for its report once the rest is copied.
    struct Outcome {
        std::vector<QByteArray> hidden; // root names beginning with "." (home folder)
        std::vector<QByteArray> links;  // native source paths of links the destination cannot hold
        std::vector<Failure> failed;    // in the order met
        // What ended the call before its end: a full or vanished destination, a source folder
        // that can no longer be read; and then how many files did not arrive.
        std::optional<HostError> ended;
        qint64 notCopied = 0;
    };

    // Every file directly in sourceFolder that the names take, into the destination. Links
    // among every entry are recreated as links (those to folders by copyFolders), never followed.
    // A file that cannot be copied is noted and the others are copied.
    Outcome copyFiles(const QByteArray& sourceFolder, const Names& names,
                      const Destination& destination, bool overwrite, const CopyOptions& options,
                      CopyProgress* progress);
    // Every folder directly in sourceFolder that the names take, with everything below it, into
    // destination/<name>, merging with folders that are already there. Links inside are
    // recreated, never followed.
    Outcome copyFolders(const QByteArray& sourceFolder, const Names& names,
                        const Destination& destination, bool overwrite, const CopyOptions& options,
                        CopyProgress* progress);
    // One file into the folder under the given name, replacing a file of that name.
    void copySingleFile(const QByteArray& source, const Destination& folder, const QByteArray& name,
                        CopyProgress* progress);
    // One folder level; its parent is reached as a destination is.
    static void makeFolder(const Destination& folder);
    // A copy run: between the two calls no file a copy wrote is replaced by a later copy of
    // another source; such sources are skipped and returned, native, in the order met.
    void beginRun();
    std::vector<QByteArray> endRun();
    // Makes everything written since the last call durable on its devices: one syncfs per
    // filesystem, and on those whose syncfs leaves data in the device's cache or never reaches
    // their driver (FAT, exFAT, FUSE), an fsync of a folder. Also throws a failure of an earlier
    // sweep that a failed copy had to set aside.
    void flushWrites();

    // Bytes the matching files (and, with folders, everything below the matching folders) hold,
    // looked at on the threads the copies look with.
    qint64 measureBytes(const QByteArray& folder, const Names& names, bool folders) const;

    // The type of the filesystem holding the nearest existing folder of the path.
    QString filesystemType(const QByteArray& nativePath) const;
    // Lets the process hold open as many files as a batch of small files wants; called once
    // at start-up (the rest of the program holds few).
    static void raiseOpenFileLimit();

private:
    struct Run;
    struct Target;
    using Look = NameLook;
    // Both sides of one source file, looked at in the walk's look ahead.
    struct Looked {
        Look source;
        Look there;
    };
    class LookAhead;
    // One file a call copies: its source, and the name it takes in the target folder.
    struct OneFile {
        int sourceDirFd;
        const QByteArray& sourceName;
        const QByteArray& sourcePath;
        const QByteArray& targetName;
        bool follow;          // a link given as the source is followed
        const Looked* looked; // both sides of the file, looked at a moment before; may be null
    };

    // Copies one entry of a walk. A failure that concerns the entry alone is noted in the
    // outcome and the walk goes on; a full or vanished destination or a source folder that can
    // no longer be read ends the call.
    void guarded(Run& run, Target& target, const QByteArray& sourcePath,
                 const std::function<void()>& copy);
    // Runs a call's walk; whatever ends it is kept in the outcome once the complete files have
    // their names.
    void walk(Run& run, const std::function<void()>& copy);
    static void countNotCopied(Run& run, bool folders);
    void copyTree(Run& run, int sourceFd, const QByteArray& sourcePath, Target& target);
    // Every file (or every folder) directly in the source folder, with the links of that kind;
    // fails when there is none.
    void copyEntries(Run& run, int sourceFd, const QByteArray& sourceFolder, Target& target,
                     bool folders);
    // looked, when given: both sides of the file, looked at a moment before.
    void copyOneFile(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                     const QByteArray& sourceName, Target& target, const QByteArray& targetName,
                     bool follow, const Looked* looked = nullptr);
    // What the copy may do with the name it is to take. A file that is already there counts as
    // arrived, and one the run keeps out is counted as such (its bytes as done): the copy ends
    // there for both.
    RunNames::Use useOfName(Run& run, const Target& target, const NameClaim& claim,
                            const Look* there, qint64 bytes);
    // The new file the data goes into, without a name where that is safe.
    std::unique_ptr<PendingFile> newFile(Run& run, Target& target, mode_t mode,
                                         FilesystemRules::Durability durability, bool nameFree);
    // The source's bytes and times into the new file; fails when the source changed meanwhile.
    void writeData(Run& run, int in, PendingFile& file, const struct stat& source,
                   const Target& target, const QByteArray& targetName,
                   FilesystemRules::Durability durability);
    // A complete file takes its name: a small one in a batch, a large one at once.
    void nameFile(Run& run, std::unique_ptr<PendingFile> file, NameClaim&& claim, Target& target,
                  FilesystemRules::Durability durability, qint64 size);
    void copyLink(Run& run, int sourceDirFd, const QByteArray& sourceFolder, const QByteArray& name,
                  Target& target);
    void copyFolder(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                    const QByteArray& name, Target& target, bool follow);
    // The folder a call copies into.
    void openDestination(Run& run, Target& target, const Destination& destination);
    void openTargetFolder(Run& run, Target& target, Target& parent, const QByteArray& name);
    // Before a folder this program did not make is written into: temporaries that a killed run
    // left there go.
    void removeStaleTemporaries(Run& run, Target& target);
    // The quick check: a regular file under the name with the source's size and modification
    // time (at the coarser time step of the two filesystems) is an earlier copy of it and stays
    // as it is, unread, counted as arrived. True when it was kept.
    bool keptUnchanged(Run& run, const OneFile& file, Target& target, const struct stat& there);
    QString sourceType(Run& run, dev_t dev, const QByteArray& sourcePath);
    // Gives a complete file its final name, if it may still take it; syncFirst makes its data
    // durable before a rename could name it. replaced, when given, is set when an older file
    // gave way.
    void giveName(Run& run, PendingFile& file, int dirFd, const NameClaim& claim,
                  const QByteArray& folderPath, bool syncFirst, bool* replaced = nullptr);
    // The run's answer where a complete file is about to be named: whether it may take the name,
    // and whether it replaces a file.
    bool mayTake(Run& run, int dirFd, const NameClaim& claim, bool* replaces = nullptr);
    void checkTargetName(Run& run, Target& target, const QByteArray& name);
    const QString& targetType(Run& run, Target& target);
    void noteWritten(Run& run, Target& target);
    void step(Step step, const QByteArray& nativePath) const {
        if (m_probe.step)
            m_probe.step(step, nativePath);
    }

    Probe m_probe;
    // Which copy may take which name in the open run.
    RunNames m_names;
    // What was written since the last flush, and how each filesystem is made durable.
    DurableWrites m_durable{m_probe};
    DataCopy m_data;
    // The threads the measure and the look ahead share their lookups with.
    mutable SharedLoop m_looks; // holds no state between loops: measuring stays a const call
    // Files whose data a copy began to write: a look ahead taken before the last one is stale.
    quint64 m_filesWritten = 0;
    // Folders already rid of stale temporaries since the last flush.
    std::set<QByteArray> m_cleaned;
};

} // namespace carvelo
