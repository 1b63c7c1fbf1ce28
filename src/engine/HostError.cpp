/*
 * Turns errno values into the plain words the error report shows, sorts destination write failures
 * into full or gone kinds that end a copy, and keeps a running "N files not copied" count inside a
 * description. destinationErrno takes its words from describeErrno. addNotCopied rewrites a count
 * that an earlier call wrote instead of appending a second one.
 */
#include "engine/HostError.h"

#include <QRegularExpression>

#include <algorithm>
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
        // An errno not listed above falls back to the C library's own text, in the local encoding.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

HostError HostError::destinationErrno(int error) {
    // Errors left as Other, such as EACCES, leave endsCopy false, so the copy goes on with its
    // other files.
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

QString HostError::notCopiedText(qint64 count) {
    return count == 1 ? QStringLiteral("1 file not copied")
                      : QStringLiteral("%1 files not copied").arg(count);
}

void HostError::addNotCopied(qint64 ownFiles, qint64 more) {
    // This finds a count appended by an earlier call. For example, "Disk full; 3 files not copied"
    // with more = 2 becomes "Disk full; 5 files not copied", and m_filesNotCopied grows by 2.
    static const QRegularExpression counted(QStringLiteral("; (\\d+) files? not copied"));
    const QRegularExpressionMatch match = counted.match(m_description);
    if (match.hasMatch()) {
        const qint64 total = match.captured(1).toLongLong() + more;
        m_description.replace(match.capturedStart(), match.capturedLength(),
                              QStringLiteral("; ") + notCopiedText(total));
        m_filesNotCopied += int(more);
    } else {
        // With no count yet, ownFiles plus more is appended. For example, 3 and 2 give "; 5 files
        // not copied". The field takes the larger of any count set earlier and ownFiles, plus
        // more.
        m_description += QStringLiteral("; ") + notCopiedText(ownFiles + more);
        m_filesNotCopied = int(std::max<qint64>(m_filesNotCopied, ownFiles) + more);
    }
}

} // namespace carvelo
