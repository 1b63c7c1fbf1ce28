#pragma once

#include "host/Host.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace carvelo {

// The drives the program names by letter, and the mapping between lettered and native paths.
class DriveTable {
public:
    DriveTable() = default;
    explicit DriveTable(QList<Drive> drives);

    // Reads the drives of this machine: C: is the home folder, other fixed disks from D: in
    // mount-point order, then removable drives in device order, then optical drives, network
    // and RAM filesystems (typed, never offered as cards or disks). The sources
    // (proc/self/mountinfo, sys/block/<disk>/<partition>, dev/disk/by-label) are read below
    // systemRoot, which tests point at fixture trees. What cannot be read is skipped, each with
    // a line in errors.
    static DriveTable detect(const QString& systemRoot, const QString& homeFolder,
                             QStringList* errors = nullptr);

    // Parses CARVELO_DRIVES ("E:removable:LABEL:/path;C:fixed::/home/me"). Malformed entries and
    // entries for the catch-all Z: are skipped, each with a line in errors.
    static DriveTable fromVariable(const QString& value, QStringList* errors);

    const QList<Drive>& drives() const { return m_drives; }
    const Drive* find(QChar letter) const;

    // X:\a\b to <root of X>/a/b; an absolute native path stays as it is.
    QString toNative(const QString& lettered) const;
    // A native path to the lettered form of the longest drive root holding it; Z: is "/".
    QString toLettered(const QString& native) const;

private:
    void ensureCatchAll();

    QList<Drive> m_drives;
};

} // namespace carvelo
