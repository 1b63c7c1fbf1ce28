#pragma once

#include "host/Host.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace carvelo {

class Wildcard;

// Copies files and folder trees on the real disk. Every path here is native (bytes as the
// kernel sees them, so names that are not valid UTF-8 copy as they are).
//
// A file is always written beside its destination under a temporary name and renamed over the
// final name only once complete, so a failed copy never leaves a partial file under a final name
// and never loses the file it was replacing. Failures throw HostError with a plain description.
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

    // Every file directly in sourceFolder whose name matches, into destinationFolder.
    void copyFiles(const QByteArray& sourceFolder, const Wildcard& names,
                   const QByteArray& destinationFolder, bool overwrite, CopyProgress* progress);
    // Every folder directly in sourceFolder whose name matches, with everything below it, into
    // destinationFolder/<name>, merging with folders that are already there.
    void copyFolders(const QByteArray& sourceFolder, const Wildcard& names,
                     const QByteArray& destinationFolder, bool overwrite, CopyProgress* progress);
    // One file to a full destination path, replacing a file of that name.
    void copySingleFile(const QByteArray& source, const QByteArray& destination,
                        CopyProgress* progress);
    // One syncfs per filesystem written to since the last call.
    void flushWrites();

    // Bytes of the matching files, or of everything below the matching folders; never throws.
    // whileCounting, when given, is called every few hundred entries.
    static qint64 measureBytes(const QByteArray& folder, const Wildcard& names, bool folders,
                               const std::function<void()>& whileCounting = {});

    // The type of the filesystem holding the nearest existing folder of the path.
    QString filesystemType(const QByteArray& nativePath) const;
    // The name of a statfs f_type ("vfat", "ext4", ...), empty when unknown.
    static QString filesystemTypeName(long long magic);
    // Whether the filesystem accepts the name (FAT and exFAT refuse some characters and names
    // ending in a dot or a space).
    static bool nameAllowedOn(const QString& fsType, const QByteArray& name);
    static bool sizeAllowedOn(const QString& fsType, qint64 size);

private:
    struct Run;
    struct Target;
    void copyTree(Run& run, int sourceFd, Target& target);
    void copyOneFile(Run& run, int sourceDirFd, const QByteArray& sourceName, Target& target,
                     const QByteArray& targetName);
    // The folder a call copies into.
    void openDestination(Target& target, const QByteArray& folder);
    void openTargetFolder(Run& run, Target& target, Target& parent, const QByteArray& name);
    // A new folder is filled under a hidden name and takes its own when complete.
    void openStagingFolder(Run& run, Target& target, Target& parent, const QByteArray& name);
    struct Staged {
        QByteArray stagingName;
        QByteArray name;
    };
    void publishStaged(int parentFd, const std::vector<Staged>& staged, bool complete);
    void publishOne(int parentFd, const QByteArray& stagingName, const QByteArray& name);
    void mergeInto(int fromFd, int toFd);
    void mergeEntry(int fromFd, int toFd, const char* name);
    void checkTargetName(Run& run, Target& target, const QByteArray& name);
    const QString& targetType(Run& run, Target& target);
    void noteWritten(Target& target);
    qint64 copyData(Run& run, int in, int out, const struct stat& source, Target& target,
                    const QByteArray& targetName);

    TypeQuery m_typeQuery;
    FaultHook m_faultHook;
    // One open folder per filesystem written to, for the next flush.
    std::map<dev_t, int> m_written;
    std::vector<char> m_buffer;
};

} // namespace carvelo
