/*
 * Linux helpers for copy-reliability tests. A process-wide tally counts injected, pending and lost
 * faults. Descriptor-based functions snapshot, compare, write and remove folder trees, and
 * patterned() makes recognisable file contents. SmallFilesystem mounts a size-limited tmpfs;
 * LoopCard formats an ext4 or exFAT image, attaches it to a loop device and mounts it, with a
 * watchdog that aborts a FUSE card that stops answering. Mounting needs root and permission to
 * mount, tested once by canMount(), and PlainPermissions drops root's permission-bypass
 * capabilities for the current thread while it lives.
 */
#include "Faults.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#ifndef FS_IOC_SHUTDOWN
// Declares the filesystem shutdown ioctl and its flags when the system headers lack them; the flag
// chooses whether the journal is flushed before the filesystem goes down.
#define FS_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
#ifndef FS_SHUTDOWN_FLAGS_LOGFLUSH
#define FS_SHUTDOWN_FLAGS_LOGFLUSH 0x1
#define FS_SHUTDOWN_FLAGS_NOLOGFLUSH 0x2
#endif

namespace carvelo::reliability {

// A function-local static, built on first use and shared by every caller in the process.
Tally& tally() {
    static Tally t;
    return t;
}

// Raises the injected and pending counts by the same amount.
void inject(int faults) {
    tally().injected += faults;
    tally().pending += faults;
}

namespace {

// The names in a folder, without "." and "..", read through a copy of its descriptor.
std::vector<QByteArray> namesIn(int dirFd) {
    std::vector<QByteArray> names;
    // fdopendir takes ownership of the descriptor it is given and closedir closes it, so listing
    // through a duplicate leaves the caller's descriptor open. If duplication fails, fdopendir
    // fails too and an empty list is returned.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips only "." and ".."; names such as ".x" or "..x" are kept.
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Owns one descriptor and closes it on destruction; -1 means none, and copying is disabled so no
// descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Reads until end of file, retrying on EINTR; any other error ends the read and returns what
// arrived so far.
QByteArray readAll(int fd) {
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(buffer, got);
    }
    return content;
}

// Fills the tree keyed by relative paths joined with '/'. Symbolic links are recorded as "->
// target" and never followed; folders get kFolder and are walked; regular files get their
// contents. Other file types, and entries whose stat fails, are left out.
void walk(int dirFd, const QByteArray& prefix, Tree& tree) {
    const std::vector<QByteArray> names = namesIn(dirFd);
    for (const QByteArray& name : names) {
        const QByteArray path = prefix.isEmpty() ? name : prefix + '/' + name;
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlinkat(dirFd, name.constData(), target, sizeof target);
            // readlinkat does not add a terminator, so only the n bytes it returned are used; a
            // failure records just "-> ".
            tree[path] = "-> " + QByteArray(target, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            tree[path] = kFolder;
            const Fd child(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (child.valid())
                walk(child.get(), path, tree);
        } else if (S_ISREG(st.st_mode)) {
            const Fd file(::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            tree[path] = file.valid() ? readAll(file.get()) : QByteArray("<unreadable>");
        }
    }
}

// With no '/' lastIndexOf gives -1, so mid(0) returns the whole path.
QByteArray lastName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Keeps problem messages short: only the first 120 bytes of a path are shown, with "..." after a
// longer one.
QString shown(const QByteArray& path) {
    return QString::fromUtf8(path.left(120)) + (path.size() > 120 ? QStringLiteral("...") : "");
}

} // namespace

// A root that is missing or cannot be opened gives an empty tree.
Tree snapshot(const QByteArray& root) {
    Tree tree;
    const Fd dir(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        walk(dir.get(), QByteArray(), tree);
    return tree;
}

// Re-roots the entries below a folder: with folder "a" and prefix "b", "a/x" becomes "b/x". The
// folder's own entry has no trailing '/' and is left out; an empty folder takes every entry.
Tree subtree(const Tree& tree, const QByteArray& folder, const QByteArray& prefix) {
    Tree out;
    const QByteArray start = folder.isEmpty() ? QByteArray() : folder + '/';
    for (const auto& [path, content] : tree) {
        if (!path.startsWith(start))
            continue;
        const QByteArray rest = path.mid(start.size());
        out[prefix.isEmpty() ? rest : prefix + '/' + rest] = content;
    }
    return out;
}

bool isTemporaryName(const QByteArray& name) {
    return name.startsWith(".carvelo-") && name.endsWith(".tmp");
}

// Takes the tree by value and drops every entry whose last name looks temporary.
Tree withoutTemporaries(Tree tree) {
    std::erase_if(tree, [](const auto& entry) { return isTemporaryName(lastName(entry.first)); });
    return tree;
}

// Compares trees from before and after a run, and returns no problems when nothing was lost. An
// entry that vanished, or one that changed into anything other than its candidate's content,
// counts as lost. A new file counts as lost unless it matches its candidate exactly. Leftover
// temporary files are reported but not counted. The lost count is added to the tally.
QStringList nothingLost(const Tree& before, const Tree& after, const Tree& candidates) {
    QStringList problems;
    int lost = 0;
    const auto candidate = [&](const QByteArray& path) -> const QByteArray* {
        const auto found = candidates.find(path);
        return found == candidates.end() ? nullptr : &found->second;
    };
    for (const auto& [path, content] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            ++lost;
            problems << QStringLiteral("gone: ") + shown(path);
            continue;
        }
        if (now->second == content)
            continue;
        const QByteArray* source = candidate(path);
        // A folder that changed into a file or link is damage even when a candidate matches it.
        if (content == kFolder || !source || now->second != *source) {
            ++lost;
            problems << QStringLiteral("damaged (%1 bytes, was %2): ")
                                .arg(now->second.size())
                                .arg(content.size()) +
                            shown(path);
        }
    }
    for (const auto& [path, content] : after) {
        if (isTemporaryName(lastName(path))) {
            problems << QStringLiteral("temporary file left: ") + shown(path);
            continue;
        }
        if (before.count(path) || content == kFolder)
            continue;
        const QByteArray* source = candidate(path);
        if (!source || content != *source) {
            ++lost;
            problems << QStringLiteral("partial or stray file (%1 bytes, source %2): ")
                                .arg(content.size())
                                .arg(source ? source->size() : -1) +
                            shown(path);
        }
    }
    tally().lost += lost;
    return problems;
}

// Byte i is seed + 7i + i/4096, truncated to a char. Because 7 × 4096 = 28672 is a multiple of
// 256, 7i alone would repeat every 256 bytes; the i/4096 term shifts each 4096-byte block by one,
// so moved or swapped blocks show up.
QByteArray patterned(qint64 size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    char* out = data.data();
    for (qint64 i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + (i >> 12));
    return data;
}

// Walks the relative path, creating each folder with mkdirat (a failure there, such as the folder
// already existing, is ignored) and then opening it. Each parent descriptor is closed as soon as
// the child is open. The last name is created or truncated and written in a loop that accepts
// partial writes. Any failure returns false, and so does a failing close.
bool writeFile(const QByteArray& root, const QByteArray& relative, const QByteArray& content) {
    int dirFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const QList<QByteArray> names = relative.split('/');
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        ::mkdirat(dirFd, names[i].constData(), 0755);
        const int next = ::openat(dirFd, names[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dirFd);
        if (next < 0)
            return false;
        dirFd = next;
    }
    const int fd =
        ::openat(dirFd, names.last().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dirFd);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

namespace {

// Deletes depth-first without following links and without leaving the device it started on. Each
// folder is set to 0700 first so that one made unreadable or unwritable can still be listed and
// emptied. Errors are ignored.
void removeBelow(int dirFd, dev_t dev) {
    const std::vector<QByteArray> names = namesIn(dirFd);
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev)
                continue; // a mount left behind: never reach into it
            ::fchmodat(dirFd, name.constData(), 0700, 0);
            const Fd child(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (child.valid())
                removeBelow(child.get(), dev);
            ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, name.constData(), 0);
        }
    }
}

} // namespace

// Empties the root but keeps the root folder itself; if the root cannot be opened or stat'ed,
// nothing happens.
void removeTree(const QByteArray& root) {
    const Fd dir(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir.valid() && ::fstat(dir.get(), &st) == 0)
        removeBelow(dir.get(), st.st_dev);
}

// Worked out once per process: it needs an effective uid of 0 and a trial tmpfs mount in a fresh
// temporary folder, which is then detached and removed.
bool canMount() {
    static const bool answer = [] {
        if (::geteuid() != 0)
            return false;
        char folder[] = "/tmp/carvelo-mount-XXXXXX";
        if (!::mkdtemp(folder))
            return false;
        const bool mounted = ::mount("carvelo-probe", folder, "tmpfs", 0, "size=64k") == 0;
        if (mounted)
            ::umount2(folder, MNT_DETACH);
        ::rmdir(folder);
        return mounted;
    }();
    return answer;
}

// Does nothing when mounting is not possible. Otherwise tmpfs's size option caps the filesystem at
// the given byte count, so writes run out of space at a known point.
SmallFilesystem::SmallFilesystem(const QByteArray& folder, qint64 bytes) : m_folder(folder) {
    if (!canMount())
        return;
    ::mkdir(folder.constData(), 0755);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted = ::mount("carvelo-card", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

// Detaching lazily lets the unmount go ahead even while files on it are still open; the folder
// itself stays.
SmallFilesystem::~SmallFilesystem() {
    if (m_mounted)
        ::umount2(m_folder.constData(), MNT_DETACH);
}

// Counts the blocks available to unprivileged users times the block size; -1 when statvfs fails.
qint64 SmallFilesystem::freeBytes() const {
    struct statvfs fs {};
    if (::statvfs(m_folder.constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_bsize);
}

namespace {

// Looks only in the system folders and returns an empty string when the tool is not there.
QString systemTool(const QString& name) {
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// Runs a tool with an argument list, never through a shell; the error text when it fails.
QString runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QFileInfo(tool).fileName() + QStringLiteral(" failed: ") +
               QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

} // namespace

// The steps run in order, and the first failure records its reason through fail() and stops: the
// permission check, making a fresh image (only when bytes is positive, otherwise the existing
// image is used), attaching it, then creating the folder and mounting.
LoopCard::LoopCard(const QByteArray& image, const QByteArray& folder, qint64 bytes, Format format)
    : m_image(image), m_folder(folder), m_format(format) {
    if (!canMount()) {
        fail(QStringLiteral("not root, or mounting is not allowed here"));
        return;
    }
    if (bytes > 0 && !makeImage(bytes))
        return;
    if (!attach())
        return;
    ::mkdir(folder.constData(), 0755);
    if (!mount())
        fail(QStringLiteral("cannot mount the card: ") + QString::fromLocal8Bit(strerror(errno)));
}

// ftruncate sizes the image without writing data. The exFAT format also needs the FUSE mount
// helper, since that is how mount() later mounts it.
bool LoopCard::makeImage(qint64 bytes) {
    const QByteArray& image = m_image;
    {
        const Fd file(::open(image.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!file.valid() || ::ftruncate(file.get(), bytes) != 0)
            return fail(QStringLiteral("cannot make the card's image"));
    }
    const bool exfat = m_format == Format::ExfatFuse;
    const QString mkfs =
        systemTool(exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.ext4"));
    if (mkfs.isEmpty() || (exfat && systemTool(QStringLiteral("mount.exfat-fuse")).isEmpty()))
        return fail(exfat ? QStringLiteral("exfatprogs or exfat-fuse is not installed")
                          : QStringLiteral("mkfs.ext4 is not installed"));
    // -m 0 reserves no blocks for root, and turning off lazy table and journal initialisation
    // makes formatting write everything up front rather than in the background.
    QStringList ext4{"-q", "-F", "-m", "0", "-E", "lazy_itable_init=0,lazy_journal_init=0"};
    if (m_format == Format::Ext4NoJournal)
        ext4 << "-O"
             << "^has_journal";
    const QString made = exfat ? runTool(mkfs, {"-L", "CARD", QString::fromLocal8Bit(image)})
                               : runTool(mkfs, ext4 << QString::fromLocal8Bit(image));
    // fail() returns false, so a tool error both records its text and reports failure.
    return made.isEmpty() || fail(made);
}

// LOOP_CTL_GET_FREE names a free device and LOOP_SET_FD binds the image to it. A device taken in
// between fails the bind, and the next attempt asks again, up to 10 times. The control and image
// descriptors close on return; the loop device keeps its own hold on the image.
bool LoopCard::attach() {
    const QByteArray& image = m_image;
    const Fd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    const Fd imageFd(::open(image.constData(), O_RDWR | O_CLOEXEC));
    if (!control.valid() || !imageFd.valid())
        return fail(QStringLiteral("no loop devices here"));
    // Another program may take the same free device first: try again then.
    for (int attempt = 0; attempt < 10 && m_loopFd < 0; ++attempt) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        const QByteArray device = "/dev/loop" + QByteArray::number(number);
        const int fd = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            break;
        if (::ioctl(fd, LOOP_SET_FD, imageFd.get()) != 0) {
            ::close(fd);
            continue;
        }
        m_loopFd = fd;
        m_device = device;
    }
    if (m_loopFd < 0)
        return fail(QStringLiteral("no free loop device"));
    loop_info64 info{};
    // The device lets go of the image once nothing uses it any more.
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    // At most LO_NAME_SIZE - 1 bytes are copied, so the value-initialised last byte remains a
    // terminator.
    std::strncpy(reinterpret_cast<char*>(info.lo_file_name), image.constData(), LO_NAME_SIZE - 1);
    if (::ioctl(m_loopFd, LOOP_SET_STATUS64, &info) != 0)
        return fail(QStringLiteral("cannot set up the loop device"));
    return true;
}

LoopCard::~LoopCard() {
    // The watchdog stays on through the unmount: a FUSE card that no longer answers holds that
    // too.
    const pid_t driver = driverPid();
    // The driver's pid is found before unmounting, so it can still be killed below if the card
    // hung.
    unmount();
    {
        const std::lock_guard lock(m_watchMutex);
        m_watching = false;
    }
    m_watchEnd.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    // m_hung is set only by the watchdog thread, which has been joined by this point.
    if (m_hung) {
        // A card that had to be cut off may still be mounted: let it go now.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
        if (driver > 0)
            ::kill(driver, SIGKILL);
        // Reports the hang as a failure of the test that is running.
        QTest::qFail(qPrintable(QStringLiteral("the FUSE card at %1 stopped answering for %2 s: "
                                               "its connection was aborted")
                                    .arg(QString::fromLocal8Bit(m_folder))
                                    .arg(FuseLifeSeconds)),
                     __FILE__, __LINE__);
    }
    if (m_loopFd >= 0) {
        ::ioctl(m_loopFd, LOOP_CLR_FD, 0);
        ::close(m_loopFd);
    }
    ::unlink(m_image.constData());
}

// Stores the latest problem and returns false so callers can write "return fail(...)".
bool LoopCard::fail(const QString& problem) {
    m_problem = problem;
    return false;
}

// Does nothing when already mounted. An exFAT card is mounted by the FUSE helper and starts the
// watchdog only once; the ext4 formats use the kernel's own mount.
bool LoopCard::mount() {
    if (m_mounted)
        return true;
    if (m_format == Format::ExfatFuse) {
        m_mounted = runTool(systemTool(QStringLiteral("mount.exfat-fuse")),
                            {QString::fromLocal8Bit(m_device), QString::fromLocal8Bit(m_folder)})
                        .isEmpty();
        if (m_mounted && !m_watchdog.joinable()) {
            m_watching = true;
            m_watchdog = std::thread([this] { watch(); });
        }
        return m_mounted;
    }
    // A long commit interval: only an explicit flush puts what was written on the device, so a
    // card stopped before it shows what a run that did not flush would leave. (Without a journal
    // there is nothing to commit.)
    m_mounted = ::mount(m_device.constData(), m_folder.constData(), "ext4", MS_NOSUID | MS_NODEV,
                        m_format == Format::Ext4 ? "commit=600" : nullptr) == 0;
    return m_mounted;
}

// Waits up to FuseLifeSeconds, or until the destructor clears m_watching and notifies. The
// predicate guards against spurious wakeups and against a notification sent before the wait began.
// The lock stays held while aborting, so the destructor's lock waits for the abort to finish.
void LoopCard::watch() {
    std::unique_lock lock(m_watchMutex);
    if (m_watchEnd.wait_for(lock, std::chrono::seconds(FuseLifeSeconds),
                            [this] { return !m_watching; }))
        return;
    // Whatever waits on the card gets its answer (ENOTCONN) and the test goes on to fail.
    std::fprintf(stderr, "FUSE card at %s: no answer for %d s, aborting its connection\n",
                 m_folder.constData(), FuseLifeSeconds);
    m_hung = true;
    abortConnection();
}

// Works only for an exFAT card with a device that can be stat'ed. fusectl is mounted if the
// connections folder is empty. The number combines major and minor as major << 20 | minor, so
// major 1 and minor 2 give 1048578, and writing "1" to that connection's abort file cuts it off.
bool LoopCard::abortConnection() {
    struct stat st {};
    if (m_format != Format::ExfatFuse || m_device.isEmpty() ||
        ::stat(m_device.constData(), &st) != 0)
        return false;
    // The connections are listed where fusectl is mounted, by the kernel's number of the
    // device.
    const char* connections = "/sys/fs/fuse/connections";
    if (QDir(QString::fromLatin1(connections)).isEmpty())
        ::mount("fusectl", connections, "fusectl", 0, nullptr);
    const unsigned long number = (major(st.st_rdev) << 20) | minor(st.st_rdev);
    const QByteArray abort =
        QByteArray(connections) + '/' + QByteArray::number(quint64(number)) + "/abort";
    const Fd file(::open(abort.constData(), O_WRONLY | O_CLOEXEC));
    return file.valid() && ::write(file.get(), "1", 1) == 1;
}

// /proc/<pid>/cmdline separates arguments with NUL bytes, so
// "/usr/sbin/mount.exfat-fuse\0/dev/loop3\0" matches for /dev/loop3. The trailing NUL keeps
// /dev/loop30 from matching. Returns 0 when no process matches.
pid_t LoopCard::driverPid() const {
    // The driver runs as "mount.exfat-fuse <device> <folder>".
    const QByteArray wanted = QByteArray("mount.exfat-fuse") + '\0' + m_device + '\0';
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            return pid;
    }
    return 0;
}

// -f forces a full check even on a clean filesystem and -y answers yes to every repair. It returns
// e2fsck's exit code, or 8 if the check did not finish normally within 60 s; standard output is
// kept only when asked for.
int checkExt4(const QByteArray& image, QString* output) {
    QProcess process;
    process.start(systemTool(QStringLiteral("e2fsck")),
                  {"-f", "-y", QString::fromLocal8Bit(image)});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return 8;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitCode();
}

// Copies the image in 1 MiB chunks; a read error or a short write returns false.
bool LoopCard::imageTo(const QByteArray& path) const {
    // The image file holds what the loop device has written, and nothing still in the mounted
    // filesystem's caches.
    const Fd in(::open(m_image.constData(), O_RDONLY | O_CLOEXEC));
    const Fd out(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!in.valid() || !out.valid())
        return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (::write(out.get(), buffer.data(), size_t(got)) != got)
            return false;
    }
}

// Tries a normal unmount first and then a lazy detach; only when both fail does it return false
// and leave m_mounted set.
bool LoopCard::unmount() {
    if (!m_mounted)
        return true;
    if (::umount2(m_folder.constData(), 0) != 0 && ::umount2(m_folder.constData(), MNT_DETACH) != 0)
        return false;
    m_mounted = false;
    return true;
}

// Takes the filesystem down at once, as a pulled card would be. Later I/O on it fails, and
// logFlush chooses whether the journal reaches the device first.
bool LoopCard::shutDown(bool logFlush) {
    const Fd root(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    __u32 flags = logFlush ? FS_SHUTDOWN_FLAGS_LOGFLUSH : FS_SHUTDOWN_FLAGS_NOLOGFLUSH;
    return root.valid() && ::ioctl(root.get(), FS_IOC_SHUTDOWN, &flags) == 0;
}

// syncfs flushes only the filesystem holding the card's folder, not every mounted one.
void LoopCard::sync() {
    const Fd root(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.valid())
        ::syncfs(root.get());
}

namespace {

// The capabilities that let root bypass file permission checks and ownership rules. All three are
// numbered below 32, so they lie in the first capability word.
constexpr unsigned kOverride =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Calls capget or capset directly. Version 3 uses two 32-bit words per set, and pid 0 in the
// header means the calling thread.
bool capabilities(__user_cap_data_struct* data, bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

// Non-root processes are left alone. For root, both effective words are saved and the three
// override bits are cleared from the first word; m_changed records whether that took effect.
PlainPermissions::PlainPermissions() : m_root(::geteuid() == 0) {
    if (!m_root)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Only the effective set changes, and only for this thread: it can be raised again.
    data[0].effective &= ~kOverride;
    m_changed = capabilities(data, true);
}

// Restores the saved effective sets only if the constructor changed them; raising them again works
// because the permitted set was never touched.
PlainPermissions::~PlainPermissions() {
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    capabilities(data, true);
}

} // namespace carvelo::reliability
