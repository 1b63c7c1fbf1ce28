#include "engine/MountedFilesystem.h"

#include "engine/Fd.h"
#include "engine/FilesystemRules.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace carvelo::MountedFilesystem {

namespace {

// Whether the ext filesystem on a device writes a file's data before the name that points to it:
// only with a journal in ordered (or journal) mode. The kernel lists the options it runs with in
// /proc/fs/ext4/<device>/options; when that cannot be read, the answer is no.
bool extOrdersData(dev_t dev) {
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    char target[512];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* device = std::strrchr(target, '/');
    device = device ? device + 1 : target;
    char path[600];
    std::snprintf(path, sizeof path, "/proc/fs/ext4/%s/options", device);
    const Fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return false;
    char options[4096];
    ssize_t got = 0;
    while (got < ssize_t(sizeof options) - 1) {
        const ssize_t n = ::read(file.get(), options + got, sizeof options - 1 - size_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    options[got] = '\0';
    // One option per line; a filesystem without a journal lists no data= option at all.
    return std::strstr(options, "\ndata=ordered\n") || std::strstr(options, "\ndata=journal\n");
}

QString named(const struct statfs& fs, dev_t dev) {
    const QString type = FilesystemRules::typeName(fs.f_type);
    if (type == QLatin1String("ext4") && !extOrdersData(dev))
        return FilesystemRules::UnorderedExt;
    return type;
}

} // namespace

QString typeOf(int fd) {
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0)
        return QString();
    return named(fs, st.st_dev);
}

QString typeAt(const QByteArray& path) {
    struct statfs fs {};
    struct stat st {};
    if (::statfs(path.constData(), &fs) != 0 || ::stat(path.constData(), &st) != 0)
        return QString();
    return named(fs, st.st_dev);
}

} // namespace carvelo::MountedFilesystem
