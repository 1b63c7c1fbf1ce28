#pragma once

#include "engine/Fd.h"
#include "engine/HostError.h"

#include <QByteArray>

#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// Reading folders: opening them, their entries in a fixed order, the entries' types. Failures
// throw HostError.
namespace carvelo {

// What identifies a file or folder on this machine.
using DevIno = std::pair<dev_t, ino_t>;
inline DevIno idOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// One name in a folder, with its type as the folder gives it (DT_UNKNOWN where it gives none).
struct FolderEntry {
    QByteArray name;
    unsigned char type;
};

// A source that is gone is a missing file, not a missing path.
[[noreturn]] void failSource(int error);

Fd openFolder(const QByteArray& path);

// The folder itself and every folder above it, up to the root, across mounts.
std::set<DevIno> ancestorsOf(int dirFd);

unsigned char typeOf(const struct stat& st);

// The names in a folder (without "." and ".."), with their types as the folder gives them.
std::vector<FolderEntry> readEntries(int dirFd);

// An entry's type as its folder gives it, or as the entry itself says where the folder does not.
unsigned char typeIn(int dirFd, const FolderEntry& entry);

// Whether an open destination folder is gone: removed, or its filesystem's driver gone.
bool folderGone(int dirFd);
// What ends a copy whose destination (a native folder) is gone.
HostError destinationGone(const QByteArray& destination);

// Another descriptor of a destination folder, for names given after the caller's is closed.
std::shared_ptr<Fd> keepFolder(int dirFd);

// The folder below root, reached one name at a time without following a link and never above
// root. Invalid, with errno set, when it cannot be reached; *offCard then names the link met, if
// it was one.
Fd openBeneath(const QByteArray& root, const QByteArray& folder, QByteArray* offCard);

} // namespace carvelo
