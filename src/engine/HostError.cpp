#include "engine/HostError.h"

#include <cerrno>
#include <cstring>

namespace carvelo {

QString HostError::describeErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Permission denied");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Disk full");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("File already exists");
    case EFBIG:
        return QStringLiteral("File too large");
    case ENAMETOOLONG:
        return QStringLiteral("Path too long");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("Bad file name or number");
    case EIO:
        return QStringLiteral("Device I/O error");
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOTCONN: // a FUSE driver that has gone
        return QStringLiteral("Device unavailable");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many files");
    case ELOOP:
        return QStringLiteral("Too many levels of links");
    case EISDIR:
        return QStringLiteral("Path is a folder");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

HostError HostError::destinationErrno(int error) {
    Kind kind = Kind::Other;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        kind = Kind::DestinationFull;
        break;
    case EIO:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOTCONN:
    case EROFS: // a write-protected card takes no later copy either
        kind = Kind::DestinationGone;
        break;
    default:
        break;
    }
    return HostError(describeErrno(error), kind);
}

} // namespace carvelo
