#pragma once

#include "host/DriveLetters.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace carvelo {

// The drives the program names by letter, and the mapping between lettered and native paths.
class DriveTable {
public:
    DriveTable() = default;
    explicit DriveTable(QList<Drive> drives);

    // The catch-all drive: every path outside the other drives, with "/" as its root. It is never
    // offered in a picker, and no other drive takes its letter.
    static constexpr QChar kCatchAllLetter{u'Z'};

    // The drives of this machine, as DriveDetection finds them below systemRoot.
    static DriveTable detect(const QString& systemRoot, const QString& homeFolder,
                             QStringList* errors = nullptr);

    // Parses CARVELO_DRIVES ("E:removable:LABEL:/path;C:fixed::/home/me"). Malformed entries and
    // entries for the catch-all Z: are skipped, each with a line in errors.
    static DriveTable fromVariable(const QString& value, QStringList* errors);

    const QList<Drive>& drives() const { return m_drives; }
    const Drive* find(QChar letter) const;

    // X:\a\b to <root of X>/a/b; an absolute native path stays as it is.
    QString toNative(const QString& lettered) const;
    // A native path to the lettered form of the longest drive root holding it; Z: is "/". A
    // backslash inside a name becomes U+FFFD, as undecodable bytes already are, and toNative
    // refuses a lettered path holding U+FFFD.
    QString toLettered(const QString& native) const;
    // The file dialog's classic answer for the picked files (absolute native paths): one
    // lettered path, or the nearest folder holding them all followed by each file's path below
    // it (components joined by backslashes), separated by NUL characters. Files on different
    // drives share the lettered form of their nearest common native folder (at worst Z:\).
    QString toDialogAnswer(const QStringList& picked) const;

private:
    void ensureCatchAll();

    QList<Drive> m_drives;
};

} // namespace carvelo
