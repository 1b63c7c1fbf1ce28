/*
 * Answers file queries and runs copies on a POSIX file system, with lettered paths turned into
 * native bytes before any system call. Listings read a folder once through an opened descriptor,
 * stat only entries whose type the read leaves unknown, and sort with listingOrder. Copies, counts
 * and the flush run on m_worker while this thread repaints. Copies go through runCopy, where
 * reportOutcome turns m_copier's Outcome into one HostError whose paths are lettered again.
 * destinationOf finds the drive holding a destination, so the copier learns a removable card's
 * root.
 */
#include "host/LocalFileSystem.h"

#include "engine/Fd.h"
#include "engine/Folders.h"
#include "engine/HostError.h"
#include "engine/TreeMeasure.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace carvelo {

namespace {

// "." and ".." are not hidden: the folders bit admits or drops them instead.
bool isHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The order every listing gives: letter case aside first, then exactly. Most names are plain
// ASCII, compared here without the general case folding, to the same result.
bool listingOrder(const QString& a, const QString& b) {
    // Folds only A-Z, which is enough while both strings are ASCII up to the first difference.
    const auto lower = [](char16_t c) -> char16_t {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    };
    // Example: "apple" before "Banana" ('a' 97 < 'b' 98); "Photos" and "photos" fold equal, so the
    // exact compare puts "Photos" ('P' 80) first.
    const qsizetype shorter = std::min(a.size(), b.size());
    int folded = 0;
    for (qsizetype i = 0; i < shorter && folded == 0; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        // On the first non-ASCII character the whole pair is compared with Qt's case folding
        // instead, still falling back to the exact order on a tie.
        if (ca >= 0x80 || cb >= 0x80) {
            folded = a.compare(b, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a < b;
        }
        folded = int(lower(ca)) - int(lower(cb));
    }
    // A folded prefix sorts first: "img" before "IMG1".
    if (folded == 0)
        folded = a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    return folded != 0 ? folded < 0 : a < b;
}

// A folder opened to be listed; invalid when it is not there, which simply lists nothing.
Fd openListed(const QByteArray& nativeFolder) {
    // A missing folder, or a path through a file, gives an invalid descriptor; any other error,
    // such as no permission, throws.
    Fd folder(::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() && errno != ENOENT && errno != ENOTDIR)
        HostError::throwErrno(errno);
    return folder;
}

// Whether an entry leads to a folder, links followed; a dangling link is a file.
bool leadsToFolder(int dirFd, const FolderEntry& entry) {
    // The entry's type from the folder read settles most entries; links and filesystems that
    // report no type need fstatat, which follows links and fails on a dangling one, giving false.
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return entry.type == DT_DIR;
    struct stat st {};
    return ::fstatat(dirFd, entry.name.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Splits a pattern at its last separator: the folder (lettered or native, as given) and the
// name pattern after it ("*" when nothing follows the separator).
void splitPattern(const QString& pattern, QString* folder, QString* name) {
    // Either separator counts. Example: "E:\DCIM\*.JPG" gives folder "E:\DCIM\" and name "*.JPG";
    // "D:" gives "D:\" and "*"; a pattern with neither a separator nor a drive colon throws.
    const qsizetype cut =
        std::max(pattern.lastIndexOf(QLatin1Char('\\')), pattern.lastIndexOf(QLatin1Char('/')));
    if (cut >= 0) {
        *folder = pattern.left(cut + 1);
        *name = pattern.mid(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == QLatin1Char(':')) {
        // "D:*": the drive's root.
        *folder = pattern.left(2) + QLatin1Char('\\');
        *name = pattern.mid(2);
    } else {
        throw HostError(QStringLiteral("Path not found"));
    }
    if (name->isEmpty())
        *name = QStringLiteral("*");
}

// The names a pattern's last part takes: "*" and "*.*" every name, anything else itself.
bool takesEveryName(const QString& name) {
    // "*.jpg" is not a wildcard here: it is taken as one literal name.
    return name == QLatin1String("*") || name == QLatin1String("*.*");
}

// A source taking every name copies all; otherwise only its one name, encoded as the filesystem
// spells it.
FileCopier::Names namesOf(const SourceFolder& source) {
    return source.all() ? FileCopier::Names::every()
                        : FileCopier::Names::exactly(QFile::encodeName(source.name));
}

// A source without a folder fails before anything is converted or opened.
const QString& folderOf(const SourceFolder& source) {
    if (source.folder.isEmpty())
        throw HostError(QStringLiteral("Path not found"));
    return source.folder;
}

// "<what>: a, b, c, d, e and 2 more".
QString listedNames(const QString& what, const QStringList& names) {
    // Example: seven names give "Not copied: a, b, c, d, e and 2 more".
    constexpr int shown = 5;
    QString text = what + QStringLiteral(": ") + names.mid(0, shown).join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

} // namespace

LocalFileSystem::LocalFileSystem(DriveLetters& drives, EventLoop& events, const QString& homeFolder)
    : m_drives(drives), m_events(events), m_homeFolder(homeFolder) {}

LocalFileSystem::~LocalFileSystem() = default;

// stat follows links, so a link reports its target's time; nanoseconds become whole milliseconds
// (123456789 ns adds 123 ms).
QDateTime LocalFileSystem::lastModified(const QString& path) {
    const QByteArray native = nativeBytes(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        HostError::throwErrno(errno);
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
}

QStringList LocalFileSystem::listDirectory(const QString& pattern, int mask, int maxNames) {
    QString folder, namePattern;
    splitPattern(pattern, &folder, &namePattern);
    const bool wantFolders = mask & Attr::Directory;
    const bool wantHidden = mask & Attr::Hidden;
    const Fd dir = openListed(nativeBytes(folder));
    // A folder that is not there lists nothing rather than failing.
    if (!dir.valid())
        return {};
    if (!takesEveryName(namePattern)) {
        // One literal name: the filesystem says whether it is there (and decides letter case).
        const QByteArray name = QFile::encodeName(namePattern);
        struct stat st {};
        bool isDir = false;
        // fstatat follows links first; on ENOENT a second look without following finds a dangling
        // link, which then lists as a file. ENOTDIR, or ENOENT from both looks, lists nothing; any
        // other errno throws.
        if (::fstatat(dir.get(), name.constData(), &st, 0) == 0) {
            isDir = S_ISDIR(st.st_mode);
        } else if (errno != ENOENT ||
                   ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A dangling link lists as a file; anything else missing lists nothing.
            if (errno == ENOENT || errno == ENOTDIR)
                return {};
            HostError::throwErrno(errno);
        }
        const bool dotEntry =
            namePattern == QLatin1String(".") || namePattern == QLatin1String("..");
        // The mask filters the one name as it filters a full listing: a folder or "."/".." needs
        // bit 16, a dot-name needs bit 2.
        if ((isDir && !wantFolders) || (isHiddenName(namePattern) && !wantHidden) ||
            (dotEntry && !wantFolders))
            return {};
        return {namePattern};
    }
    QStringList names;
    // Every folder holds "." and ".." (which the folder reader leaves out); they list as folders.
    if (wantFolders)
        names << QStringLiteral(".") << QStringLiteral("..");
    for (const FolderEntry& entry : readEntries(dir.get())) {
        const QString name = QFile::decodeName(entry.name);
        // Without bit 16 every entry leading to a folder is dropped, links followed, at the cost
        // of a stat only for links and untyped entries.
        if ((!wantFolders && leadsToFolder(dir.get(), entry)) ||
            (isHiddenName(name) && !wantHidden))
            continue;
        names.append(name);
    }
    // Sorted, so every listing of the same folder gives the same order.
    std::sort(names.begin(), names.end(), listingOrder);
    // Cut after sorting, so maxNames 3 keeps the first three in listing order, not the first three
    // read.
    if (maxNames > 0 && names.size() > maxNames)
        names.resize(maxNames);
    return names;
}

// Both lists come from one read of the folder; only links and untyped entries cost a stat.
QStringList LocalFileSystem::listSubfolders(const QString& folder, QStringList* files) {
    const Fd dir = openListed(nativeBytes(folder));
    if (!dir.valid())
        return {};
    QStringList names;
    for (const FolderEntry& entry : readEntries(dir.get())) {
        // Hidden folders are left out, as listDirectory leaves them out without the hidden bit;
        // hidden files are files like any other.
        const bool hidden = entry.name.startsWith('.');
        // With no file list wanted, hidden entries are dropped before any stat.
        if (hidden && !files)
            continue;
        const bool isDir = leadsToFolder(dir.get(), entry);
        // A hidden folder is dropped; a file is kept only when the caller asked for files.
        if (isDir ? hidden : !files)
            continue;
        const QString name = QFile::decodeName(entry.name);
        // A name that does not survive the round trip (its undecodable bytes read as U+FFFD)
        // cannot be examined further, nor can one whose lettered path would read its backslash
        // as a separator.
        if (name.contains(QLatin1Char('\\')) || name.contains(QChar::ReplacementCharacter) ||
            (isDir && QFile::encodeName(name) != entry.name))
            continue;
        (isDir ? names : *files).append(name);
    }
    // Folders and files are sorted separately, each in listing order.
    std::sort(names.begin(), names.end(), listingOrder);
    if (files)
        std::sort(files->begin(), files->end(), listingOrder);
    return names;
}

// The path is checked to survive decoding before stat, so the attributes belong to the file the
// name actually leads to.
int LocalFileSystem::fileAttributes(const QString& path) {
    const QString native = nativePath(path);
    const QByteArray bytes = QFile::encodeName(native);
    // A name that does not survive the round trip cannot be examined.
    if (QFile::decodeName(bytes) != native)
        throw HostError(QStringLiteral("Bad file name or number"));
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0)
        HostError::throwErrno(errno);
    int attributes = 0;
    // A folder never gets ReadOnly; a file gets it when its owner's write bit is clear, whoever
    // runs the program.
    if (S_ISDIR(st.st_mode))
        attributes |= Attr::Directory;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= Attr::ReadOnly;
    // Trailing slashes are trimmed so "/home/u/.cache/" still yields ".cache" and so Hidden; "/"
    // stays "/", whose empty last part is not hidden.
    QString trimmed = native;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (isHiddenName(trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1)))
        attributes |= Attr::Hidden;
    return attributes;
}

QString LocalFileSystem::folderIdentity(const QString& path) {
    const QByteArray native = nativeBytes(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        HostError::throwErrno(errno);
    // Device and inode joined as "dev:ino", e.g. "2049:131"; stat follows links, so a link and its
    // target give the same text.
    return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

// A path that cannot be converted, an empty home folder, or a failed stat all answer false rather
// than throwing.
bool LocalFileSystem::isHomeFolder(const QString& path) {
    QByteArray native;
    try {
        native = nativeBytes(path);
    } catch (const HostError&) {
        return false;
    }
    struct stat st {};
    struct stat home {};
    // The kernel resolves ".", ".." and links exactly as the copies will.
    return !m_homeFolder.isEmpty() && ::stat(native.constData(), &st) == 0 &&
           ::stat(QFile::encodeName(m_homeFolder).constData(), &home) == 0 && S_ISDIR(st.st_mode) &&
           st.st_dev == home.st_dev && st.st_ino == home.st_ino;
}

void LocalFileSystem::makeFolder(const QString& path) {
    try {
        // A failure naming a native path gets that path lettered appended; the caught object
        // itself is changed, so the rethrow carries the new description.
        FileCopier::makeFolder(destinationOf(path));
    } catch (HostError& error) {
        if (!error.nativePath().isEmpty())
            error.setDescription(error.description() + QStringLiteral(": ") +
                                 lettered(error.nativePath()));
        throw;
    }
}

QByteArray LocalFileSystem::readSmallFile(const QString& path, qint64 maxBytes) {
    const QByteArray native = nativeBytes(path);
    // Non-blocking, so a named pipe in the file's place cannot hold the program up.
    const Fd file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        HostError::throwErrno(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        HostError::throwErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw HostError(QStringLiteral("Bad file name or number"));
    // Size is checked before allocating: maxBytes bounds the buffer.
    if (st.st_size > maxBytes)
        throw HostError(QStringLiteral("File too large"));
    QByteArray content;
    content.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    // EINTR retries; a file that grew after fstat is read only up to its stat size.
    while (done < content.size()) {
        const ssize_t got =
            ::read(file.get(), content.data() + done, static_cast<size_t>(content.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            HostError::throwErrno(errno);
        }
        if (got == 0)
            break; // the file shrank while it was read
        done += got;
    }
    content.truncate(done);
    return content;
}

QByteArray LocalFileSystem::nativeBytes(const QString& path) const {
    return QFile::encodeName(nativePath(path));
}

QString LocalFileSystem::lettered(const QByteArray& native) const {
    return m_drives.toLettered(QFile::decodeName(native));
}

// Longest matching root wins: with drives at "/media/u" and "/media/u/CARD", "/media/u/CARD/DCIM"
// belongs to CARD. Matching root plus "/" keeps "/media/u/CARD2" off CARD. Empty roots and "/" are
// skipped, so not every path falls to a root drive.
FileCopier::Destination LocalFileSystem::destinationOf(const QString& folder) const {
    // Lettered paths arrive here with "." and ".." resolved within their drive; a native path
    // typed by the user is taken as the kernel would read it without links.
    const QString native = QDir::cleanPath(nativePath(folder));
    const QList<Drive> drives = m_drives.drives();
    const Drive* holder = nullptr;
    for (const Drive& drive : drives) {
        const QString& root = drive.nativeRoot;
        if (root.isEmpty() || root == QLatin1String("/"))
            continue;
        const bool holds = native == root || native.startsWith(root + QLatin1Char('/'));
        if (holds && (!holder || root.size() > holder->nativeRoot.size()))
            holder = &drive;
    }
    FileCopier::Destination destination(QFile::encodeName(native));
    // Only a removable drive passes its root to the copier; other destinations carry just the
    // path.
    if (holder && holder->type == DriveType::Removable)
        destination.root = QFile::encodeName(holder->nativeRoot);
    return destination;
}

// The same throttle as the host's: eachRound every round, the window's events at most once per 20
// ms across calls.
void LocalFileSystem::runWhileRepainting(const std::function<void()>& work,
                                         const std::function<void()>& eachRound) {
    m_worker.run(work, [&] {
        if (eachRound)
            eachRound();
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 20)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceEvents.start();
    });
}

// The copy runs inside reportOutcome on the worker, so its outcome becomes the exception the
// worker passes back; each round shows progress and repaints without throttling.
void LocalFileSystem::runCopy(const std::function<FileCopier::Outcome()>& copy,
                              CopyProgress* progress) {
    m_worker.run([&] { reportOutcome(copy); },
                 [&] {
                     if (progress)
                         progress->show();
                     m_events.repaintWhileBusy();
                 });
}

void LocalFileSystem::reportOutcome(const std::function<FileCopier::Outcome()>& copy) const {
    // A failure tied to a native path reads "<reason>: <lettered path>"; one without a path keeps
    // its description.
    const auto described = [this](const HostError& error) {
        return error.nativePath().isEmpty()
                   ? error.description()
                   : error.description() + QStringLiteral(": ") + lettered(error.nativePath());
    };
    FileCopier::Outcome outcome;
    try {
        // A thrown HostError, conversion failures included, gets its path lettered and is rethrown
        // unchanged otherwise.
        outcome = copy();
    } catch (HostError& error) {
        error.setDescription(described(error));
        throw;
    }
    QStringList parts;
    // A copy ended early reports why, and how many files it left behind when there are any.
    if (outcome.ended) {
        parts.append(described(*outcome.ended));
        if (outcome.notCopied > 0)
            parts.append(HostError::notCopiedText(outcome.notCopied));
    }
    // One failure reads as "<reason>: <path>"; several become "Not copied: path (reason), ..."
    // with at most five shown.
    if (outcome.failed.size() == 1) {
        const FileCopier::Failure& failure = outcome.failed.front();
        parts.append(failure.description + QStringLiteral(": ") + lettered(failure.nativePath));
    } else if (!outcome.failed.empty()) {
        QStringList names;
        for (const FileCopier::Failure& failure : outcome.failed)
            names.append(lettered(failure.nativePath) + QStringLiteral(" (") + failure.description +
                         QLatin1Char(')'));
        parts.append(listedNames(QStringLiteral("Not copied"), names));
    }
    if (!outcome.hidden.empty()) {
        QStringList names;
        for (const QByteArray& name : outcome.hidden)
            names.append(QFile::decodeName(name));
        parts.append(listedNames(QStringLiteral("Not copied into the home folder"), names));
    }
    if (!outcome.links.empty()) {
        QStringList names;
        for (const QByteArray& path : outcome.links)
            names.append(lettered(path));
        parts.append(listedNames(QStringLiteral("Links not copied"), names));
    }
    // Parts join with "; ". Example: two failures and one skipped link, no early end: kind Other,
    // 3 files not copied. The kind follows the early end when there is one.
    if (!parts.isEmpty()) {
        HostError error(parts.join(QStringLiteral("; ")),
                        outcome.ended ? outcome.ended->kind() : HostError::Kind::Other);
        error.setFilesNotCopied(
            int(outcome.ended ? outcome.notCopied : qint64(outcome.failed.size())) +
            int(outcome.hidden.size() + outcome.links.size()));
        throw error;
    }
}

void LocalFileSystem::copyFiles(const SourceFolder& source, const QString& destinationFolder,
                                bool overwrite, CopyProgress* progress,
                                const CopyOptions& options) {
    // Paths are converted inside the lambda, on the worker, so a bad name fails through
    // reportOutcome like any copy failure.
    runCopy(
        [&] {
            return m_copier.copyFiles(nativeBytes(folderOf(source)), namesOf(source),
                                      destinationOf(destinationFolder), overwrite, options,
                                      progress);
        },
        progress);
}

void LocalFileSystem::copyFolders(const SourceFolder& source, const QString& destinationFolder,
                                  bool overwrite, CopyProgress* progress,
                                  const CopyOptions& options) {
    runCopy(
        [&] {
            return m_copier.copyFolders(nativeBytes(folderOf(source)), namesOf(source),
                                        destinationOf(destinationFolder), overwrite, options,
                                        progress);
        },
        progress);
}

void LocalFileSystem::copyFolder(const QString& sourceFolder, const QString& destinationFolder,
                                 CopyProgress* progress) {
    runCopy(
        [&] {
            QByteArray native = nativeBytes(sourceFolder);
            // Trailing slashes go first: "/media/u/CARD/DCIM/" gives parent "/media/u/CARD" and
            // name "DCIM"; "/DCIM" gives parent "/"; "/" alone throws Path not found.
            while (native.size() > 1 && native.endsWith('/'))
                native.chop(1);
            const qsizetype cut = native.lastIndexOf('/');
            if (cut < 0 || cut == native.size() - 1)
                throw HostError(QStringLiteral("Path not found"));
            const QByteArray parent = cut == 0 ? QByteArray("/") : native.left(cut);
            // Always merges with overwriting and default options.
            return m_copier.copyFolders(parent, FileCopier::Names::exactly(native.mid(cut + 1)),
                                        destinationOf(destinationFolder), true, CopyOptions(),
                                        progress);
        },
        progress);
}

void LocalFileSystem::copySingleFile(const QString& source, const QString& destination,
                                     CopyProgress* progress) {
    runCopy(
        [&] {
            // The destination is a full path: its folder is reached as any destination is.
            const QString native = nativePath(destination);
            // "/tmp/a.jpg" gives folder "/tmp" and name "a.jpg"; "/a.jpg" gives "/"; a path
            // without a slash gives "." and the whole text as name.
            const qsizetype cut = native.lastIndexOf(QLatin1Char('/'));
            const QString folder = cut > 0 ? native.left(cut) : QString(cut == 0 ? "/" : ".");
            m_copier.copySingleFile(nativeBytes(source), destinationOf(folder),
                                    QFile::encodeName(native.mid(cut + 1)), progress);
            // An empty outcome: only a thrown error reports a failure of this copy.
            return FileCopier::Outcome();
        },
        progress);
}

void LocalFileSystem::beginCopyRun() {
    m_copier.beginRun();
}

QStringList LocalFileSystem::endCopyRun() {
    QStringList sources;
    // Sources held back during the run, lettered, in the copier's order.
    for (const QByteArray& native : m_copier.endRun())
        sources.append(lettered(native));
    return sources;
}

qint64 LocalFileSystem::measureBytes(const SourceFolder& source, bool folders,
                                     const std::function<void()>& whileCounting) {
    qint64 bytes = 0;
    runWhileRepainting(
        [&] {
            try {
                bytes =
                    m_copier.measureBytes(nativeBytes(folderOf(source)), namesOf(source), folders);
            } catch (const HostError&) {
                // Only HostError is caught: an unreadable source measures 0 instead of failing the
                // caller.
                bytes = 0; // a path that cannot be named holds nothing
            }
        },
        whileCounting);
    return bytes;
}

qint64 LocalFileSystem::countFiles(const SourceFolder& source, bool folders,
                                   const std::function<void()>& whileCounting) {
    qint64 files = 0;
    runWhileRepainting(
        [&] {
            try {
                files = TreeMeasure::files(nativeBytes(folderOf(source)), namesOf(source), folders,
                                           false);
            } catch (const HostError&) {
                // As in measureBytes, a source that cannot be named counts no files.
                files = 0;
            }
        },
        whileCounting);
    return files;
}

void LocalFileSystem::flushWrites() {
    // On a slow card this takes a minute; the window must not freeze meanwhile.
    runWhileRepainting([this] { flushOnWorker(); });
}

void LocalFileSystem::flushOnWorker() {
    m_copier.flushWrites();
}

// Any HostError, from converting the path or from the copier, gives an empty text.
QString LocalFileSystem::filesystemType(const QString& path) const {
    try {
        return m_copier.filesystemType(nativeBytes(path));
    } catch (const HostError&) {
        return QString();
    }
}

} // namespace carvelo
