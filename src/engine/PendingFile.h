#pragma once

#include "engine/Fd.h"

#include <QByteArray>

#include <functional>
#include <sys/types.h>

namespace carvelo {

// The new content of a destination file while it is written: a file without a name
// (O_TMPFILE) where the filesystem has them and the final name is free, otherwise a hidden
// temporary name beside the destination, locked for as long as it is ours. Either way it takes
// the final name only once complete; until then nothing of it stands under that name, and a
// copy that fails leaves nothing behind.
class PendingFile {
public:
    PendingFile(int dirFd, mode_t mode, bool anonymous);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return m_fd.get(); }
    // The filesystem has no files without names; the caller need not ask again.
    bool anonymousRefused() const { return m_anonymousRefused; }
    // No name at all yet: nothing of it is in the folder until commit().
    bool anonymous() const { return !m_named; }
    // The same folder through another descriptor, one that outlives the caller's.
    void setFolder(int dirFd) { m_dirFd = dirFd; }

    // Gives the complete file its final name. mayReplace answers whether the name may be taken
    // (asked before a temporary is renamed, and for a file without a name when its name turns
    // out to be taken after all): it throws to refuse, or answers false to keep what is there,
    // and then the file goes. beforeRename runs just before a rename, when the data must be
    // made durable first.
    bool commit(const QByteArray& finalName, const std::function<bool()>& mayReplace,
                const std::function<void()>& beforeRename);
    // Gives a file without a name its final name if that is free. False, with errno from the
    // link, leaves the file as it was, for commit().
    bool takeFreeName(const QByteArray& finalName);

    // The program's temporary naming: ".carvelo-<pid>-<n>.tmp", exactly.
    static bool isTemporaryName(const char* name);
    // Makes a hidden name of ours for something not complete yet.
    static void temporaryName(char* buffer, size_t size);
    // Removes from a folder the temporaries that a killed run left there: files whose writer has
    // ended and that nothing holds locked, and links whose maker is gone. Nothing else is ever
    // touched.
    static void removeStale(int dirFd);

private:
    void nextName() { temporaryName(m_name, sizeof m_name); }
    // Locks the temporary just made under m_name for as long as it is written, so a later run's
    // clean-up knows it is alive; false when a clean-up removed it before the lock was taken.
    bool holdName();
    // Links the file without a name under a name; fails with EEXIST when the name is taken.
    int link(const char* name) const;

    int m_dirFd;
    Fd m_fd;
    char m_name[64] = {};
    bool m_named = false;
    bool m_done = false;
    bool m_anonymousRefused = false;
    bool m_locked = false;
};

} // namespace carvelo
