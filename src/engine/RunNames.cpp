#include "engine/RunNames.h"

#include "engine/FilesystemRules.h"
#include "engine/HostError.h"
#include "engine/NamingBatches.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace carvelo {

namespace {

[[noreturn]] void fail(const char* description) {
    throw HostError(QString::fromLatin1(description));
}

} // namespace

void RunNames::begin() {
    m_open = true;
    m_given.clear();
    m_keptOut.clear();
}

std::vector<QByteArray> RunNames::end() {
    m_open = false;
    m_given.clear();
    return std::exchange(m_keptOut, {});
}

QByteArray RunNames::key(const QByteArray& destination, const QString& fsType) {
    if (!FilesystemRules::foldsCase(fsType))
        return destination;
    const QString text = QString::fromUtf8(destination);
    return text.toUtf8() == destination ? text.toCaseFolded().toUtf8() : destination;
}

RunNames::Use RunNames::decide(int dirFd, const NameClaim& claim, bool overwrite,
                               const NameLook* looked) {
    if (m_open) {
        // Written by this run from another source: kept. (The same source listed twice is
        // copied again; it brings the same content.)
        const auto earlier = m_given.find(claim.runKey);
        if (earlier != m_given.end() && earlier->second != claim.source) {
            m_keptOut.push_back(claim.sourcePath);
            return Use::KeepOut;
        }
    }
    struct stat old {};
    if (looked) {
        if (looked->error == ENOENT)
            return Use::Free;
        old = looked->st;
    } else if (::fstatat(dirFd, claim.name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Use::Free;
        HostError::throwDestinationErrno(errno);
    }
    if (S_ISDIR(old.st_mode))
        HostError::throwErrno(EISDIR);
    // A pipe, socket or device is never replaced: renaming over it would take it away.
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        fail("Path is a special file");
    if (!overwrite)
        fail("File already exists");
    // A link is replaced itself, never written through.
    if (!S_ISLNK(old.st_mode) && !(old.st_mode & S_IWUSR))
        fail("Permission denied");
    return idOf(old) == claim.source ? Use::Same : Use::Replace;
}

bool RunNames::claim(const NameClaim& claim) {
    return m_open && m_given.emplace(claim.runKey, claim.source).second;
}

bool RunNames::hold(const QByteArray& folder, const QByteArray& name, const QString& fsType,
                    const DevIno& source) {
    if (!m_open)
        return true;
    const QByteArray given = key(folder + '/' + name, fsType);
    const auto earlier = m_given.find(given);
    if (earlier != m_given.end() && earlier->second != source)
        return false;
    m_given.emplace(given, source);
    return true;
}

bool RunNames::leadsToCopiedEntry(const Scope& scope, const QByteArray& linkFolder,
                                  const QByteArray& linkTarget) {
    // Read from where the link stands, the target must stay below the folder the call copies
    // from, and name a file or folder the call copies from there: then, recreated, it leads only
    // to its copy. It is walked on the source one name at a time, never through a link, so
    // ".." means on the source what it will mean in the copy.
    if (linkTarget.isEmpty() || linkTarget.startsWith('/') || scope.sourceFd < 0 ||
        !linkFolder.startsWith(scope.sourceFolder))
        return false;
    QList<QByteArray> names = linkFolder.mid(scope.sourceFolder.size()).split('/');
    names.append(linkTarget.split('/'));
    std::vector<Fd> folders; // below the source folder, as walked
    struct stat st {};
    const auto current = [&] { return folders.empty() ? scope.sourceFd : folders.back().get(); };
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (folders.empty())
                return false; // above the folder copied
            folders.pop_back();
            continue;
        }
        // The entry the user named is followed, as its copy was.
        const bool follow = folders.empty() && !scope.names.all;
        if (folders.empty() && !scope.names.all && name != scope.names.name)
            return false;
        if (folders.empty() && scope.skipHidden && name.startsWith('.'))
            return false;
        Fd next(
            ::openat(current(), name.constData(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
        if (!next.valid() || ::fstat(next.get(), &st) != 0)
            return false;
        const bool last = std::none_of(names.begin() + i + 1, names.end(), [](const QByteArray& n) {
            return !n.isEmpty() && n != ".";
        });
        if (S_ISREG(st.st_mode) && last)
            return true;
        if (!S_ISDIR(st.st_mode))
            return false;
        folders.push_back(std::move(next));
    }
    // A folder it ends in is copied too, but not the folder the copy goes into.
    return !folders.empty();
}

} // namespace carvelo
