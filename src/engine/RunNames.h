#pragma once

#include "engine/Folders.h"
#include "engine/SourceNames.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <sys/stat.h>
#include <vector>

namespace carvelo {

struct NameClaim;

// What stands under a name, looked at once before a copy into a folder that was there before:
// error is 0 (st holds it) or ENOENT.
struct NameLook {
    int error = 0;
    struct stat st {};
};

// Which copy may take a name. Within a copy run (between begin() and end()) no file a copy
// wrote is replaced by a later copy of another source: the run knows every destination it gave
// a name, letter case aside where the filesystem folds it, and keeps such later sources out.
// Outside a run only what stands under the name decides.
class RunNames {
public:
    // What a complete copy may do with the name it is to take.
    enum class Use { Free, Replace, Same, KeepOut };

    void begin();
    // Ends the run; gives the sources it kept out, native, in the order met.
    std::vector<QByteArray> end();

    // The destination's path, letter case aside where the filesystem folds it.
    static QByteArray key(const QByteArray& destination, const QString& fsType);
    // The key of folder/name in the open run; empty outside a run.
    QByteArray keyOf(const QByteArray& folder, const QByteArray& name,
                     const QString& fsType) const {
        return m_open ? key(folder + '/' + name, fsType) : QByteArray();
    }

    // The one answer to "may this copy take that name?": throws the reason when what stands
    // there must stay (a folder, a special file, a read-only file, any file without overwrite).
    // A look taken just before spares looking again. A source kept out is noted for end().
    Use decide(int dirFd, const NameClaim& claim, bool overwrite, const NameLook* looked = nullptr);
    // Whether the open run already gave the name (to any source).
    bool given(const QByteArray& key) const { return m_open && m_given.count(key) != 0; }
    // Claims the name for the claim's source before its copy is complete, so a later source of
    // that name is kept out even while this one waits for its name. False outside a run or when
    // it was claimed already.
    bool claim(const NameClaim& claim);
    // A claimed name whose copy failed: a later source may still take it.
    void release(const QByteArray& key) { m_given.erase(key); }
    // A file kept as an earlier copy of source holds its name as a copy would; false when the
    // run gave the name to another source (it is then decided the usual way).
    bool hold(const QByteArray& folder, const QByteArray& name, const QString& fsType,
              const DevIno& source);

    // The folder a call copies from, and the entries it takes there.
    struct Scope {
        int sourceFd;
        const QByteArray& sourceFolder;
        const SourceNames& names;
        bool skipHidden; // the home folder's hidden entries are not copied
    };
    // Whether a link in linkFolder (on the source) leads, read from there, to an entry the call
    // copies: only such a link may be recreated under its name.
    static bool leadsToCopiedEntry(const Scope& scope, const QByteArray& linkFolder,
                                   const QByteArray& linkTarget);

private:
    bool m_open = false;
    // Each destination the run gave a name (its key), with the source it came from.
    std::map<QByteArray, DevIno> m_given;
    std::vector<QByteArray> m_keptOut;
};

} // namespace carvelo
