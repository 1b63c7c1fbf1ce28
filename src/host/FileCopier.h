#pragma once

#include "host/Host.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace carvelo {

// Copies files and folder trees on the real disk. Every path here is native (bytes as the
// kernel sees them, so names that are not valid UTF-8 copy as they are).
//
// A file is always written without a name (or under a temporary one) and takes its final name
// only once complete, so a failed copy never leaves a partial file under a final name and never
// loses the file it was replacing. Small new files are named in batches once their data is on
// the device; each call names everything it copied before it returns. Failures throw HostError
// with a plain description.
class FileCopier {
public:
    // Answers the filesystem type of a native folder; a null text asks the real filesystem.
    using TypeQuery = std::function<QString(const QByteArray& nativeFolder)>;
    // Called before each chunk is written; throwing HostError fails the copy there.
    using FaultHook = std::function<void(const QByteArray& nativeDestination, qint64 offset)>;

    // FAT32 holds files of at most 4 GiB - 1 byte.
    static constexpr qint64 FatMaxFileSize = 0xFFFFFFFFLL;

    FileCopier() = default;
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    void setTypeQuery(TypeQuery query) { m_typeQuery = std::move(query); }
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }

    // Which entries of a source folder a call takes: every one, or the one of exactly that name
    // (bytes as given; the filesystem decides letter case). An entry taken by its name is
    // followed if it is a link: the user picked it.
    struct Names {
        bool all = true;
        QByteArray name;
        static Names every() { return {}; }
        static Names exactly(const QByteArray& name) { return {false, name}; }
    };
    // What a copy left out on purpose, for its report once the rest is copied.
    struct Skipped {
        std::vector<QByteArray> hidden; // root names beginning with "." (home folder)
        std::vector<QByteArray> links;  // native source paths of links the destination cannot hold
    };

    // Every file directly in sourceFolder that the names take, into destinationFolder. Links
    // among every entry are recreated as links (those to folders by copyFolders), never followed.
    Skipped copyFiles(const QByteArray& sourceFolder, const Names& names,
                      const QByteArray& destinationFolder, bool overwrite,
                      const CopyOptions& options, CopyProgress* progress);
    // Every folder directly in sourceFolder that the names take, with everything below it, into
    // destinationFolder/<name>, merging with folders that are already there. Links inside are
    // recreated, never followed.
    Skipped copyFolders(const QByteArray& sourceFolder, const Names& names,
                        const QByteArray& destinationFolder, bool overwrite,
                        const CopyOptions& options, CopyProgress* progress);
    // One file to a full destination path, replacing a file of that name.
    void copySingleFile(const QByteArray& source, const QByteArray& destination,
                        CopyProgress* progress);
    // A copy run: between the two calls no file a copy wrote is replaced by a later copy of
    // another source; such sources are skipped and returned, native, in the order met.
    void beginRun();
    std::vector<QByteArray> endRun();
    // One syncfs per filesystem written to since the last call.
    void flushWrites();

    // Bytes of the matching files, or of everything below the matching folders; never throws.
    // Links inside are not followed; an entry taken by its name is. whileCounting, when given,
    // is called every few hundred entries.
    static qint64 measureBytes(const QByteArray& folder, const Names& names, bool folders,
                               const std::function<void()>& whileCounting = {});

    // The type of the filesystem holding the nearest existing folder of the path.
    QString filesystemType(const QByteArray& nativePath) const;
    // The name of a statfs f_type ("vfat", "ext4", ...), empty when unknown.
    static QString filesystemTypeName(long long magic);
    // Whether the filesystem accepts the name (FAT and exFAT refuse some characters and names
    // ending in a dot or a space).
    static bool nameAllowedOn(const QString& fsType, const QByteArray& name);
    static bool sizeAllowedOn(const QString& fsType, qint64 size);

    // The program's temporary naming: ".carvelo-<pid>-<n>.tmp".
    static bool isTemporaryName(const char* name);

private:
    struct Run;
    struct Target;
    struct Deferred;
    struct Sweep;
    void copyTree(Run& run, int sourceFd, const QByteArray& sourcePath, Target& target);
    // Every file (or every folder) directly in the source folder, with the links of that kind;
    // fails when there is none.
    void copyEntries(Run& run, int sourceFd, const QByteArray& sourceFolder, Target& target,
                     bool folders);
    void copyOneFile(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                     const QByteArray& sourceName, Target& target, const QByteArray& targetName,
                     bool follow);
    void copyLink(Run& run, int sourceDirFd, const QByteArray& sourceFolder, const QByteArray& name,
                  Target& target);
    void copyFolder(Run& run, int sourceDirFd, const QByteArray& sourceFolder,
                    const QByteArray& name, Target& target, bool follow);
    // The folder a call copies into.
    void openDestination(Run& run, Target& target, const QByteArray& folder);
    void openTargetFolder(Run& run, Target& target, Target& parent, const QByteArray& name);
    // Before a folder this program did not make is written into: temporaries that a killed run
    // left there go.
    void removeStaleTemporaries(int dirFd, dev_t dev, ino_t ino);
    void checkTargetName(Run& run, Target& target, const QByteArray& name);
    const QString& targetType(Run& run, Target& target);
    void noteWritten(Target& target);
    qint64 copyData(Run& run, int in, int out, const struct stat& source, Target& target,
                    const QByteArray& targetName);
    // Small new files take their names in batches, once a batch's data is on the device.
    void withNaming(Run& run, const std::function<void()>& copy);
    void defer(Run& run, Deferred&& entry, qint64 bytes);
    void startWriting(Run& run);
    void settleWriting(Run& run);
    static size_t nameFreeNames(std::vector<Deferred>& batch);
    void nameDeferred(Run& run, Deferred& entry);
    void finishWriting(Run& run);
    void finishWritingAfterFailure(Run& run) noexcept;

    TypeQuery m_typeQuery;
    FaultHook m_faultHook;
    // One open folder per filesystem written to, for the next flush.
    std::map<dev_t, int> m_written;
    std::vector<char> m_buffer;
    // Folders already rid of stale temporaries since the last flush.
    std::set<std::pair<dev_t, ino_t>> m_cleaned;
    // The open run: each file written (device, inode) with the source it came from.
    bool m_runOpen = false;
    std::map<std::pair<dev_t, ino_t>, std::pair<dev_t, ino_t>> m_runWritten;
    std::vector<QByteArray> m_runSkipped;
};

} // namespace carvelo
