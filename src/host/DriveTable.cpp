#include "host/DriveTable.h"

#include "engine/HostError.h"
#include "host/DriveDetection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace carvelo {

namespace {

// Stands in a lettered path for what its form cannot hold: a backslash inside a native name
// (the lettered form would read it as a separator) and bytes that are no text.
const QChar kUnholdable = QChar::ReplacementCharacter;

bool parseType(const QString& text, DriveType* type) {
    static const QList<QPair<QString, DriveType>> kTypes = {
        {QStringLiteral("removable"), DriveType::Removable},
        {QStringLiteral("fixed"), DriveType::Fixed},
        {QStringLiteral("network"), DriveType::Network},
        {QStringLiteral("cdrom"), DriveType::CdRom},
        {QStringLiteral("ram"), DriveType::RamDisk},
        {QStringLiteral("unknown"), DriveType::Unknown},
    };
    for (const auto& [name, value] : kTypes) {
        if (text.compare(name, Qt::CaseInsensitive) == 0) {
            *type = value;
            return true;
        }
    }
    return false;
}

} // namespace

DriveTable::DriveTable(QList<Drive> drives) : m_drives(std::move(drives)) {
    // Roots compare as clean paths: "/media/card/" and "/media/card" are one folder.
    for (Drive& drive : m_drives) {
        if (!drive.nativeRoot.isEmpty())
            drive.nativeRoot = QDir::cleanPath(drive.nativeRoot);
    }
    std::sort(m_drives.begin(), m_drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    ensureCatchAll();
}

void DriveTable::ensureCatchAll() {
    if (find(kCatchAllLetter))
        return;
    Drive root;
    root.letter = kCatchAllLetter;
    root.type = DriveType::Unknown;
    root.ready = true;
    root.nativeRoot = QStringLiteral("/");
    m_drives.append(root);
}

DriveTable DriveTable::detect(const QString& systemRoot, const QString& homeFolder,
                              QStringList* errors) {
    return DriveDetection(systemRoot, homeFolder).detect(errors);
}

DriveTable DriveTable::fromVariable(const QString& value, QStringList* errors) {
    QList<Drive> drives;
    const QStringList entries = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // LETTER:TYPE:LABEL:PATH; the path keeps any further colons.
        const QStringList parts = entry.split(QLatin1Char(':'));
        auto reject = [&](const QString& why) {
            if (errors)
                errors->append(
                    QStringLiteral("CARVELO_DRIVES: skipped \"%1\": %2").arg(entry, why));
        };
        if (parts.size() < 4) {
            reject(QStringLiteral("expected LETTER:TYPE:LABEL:PATH"));
            continue;
        }
        const QString letter = parts[0].trimmed().toUpper();
        if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('Z')) {
            reject(QStringLiteral("the letter must be one of A to Z"));
            continue;
        }
        // Z: stands for every path outside the other drives; given a folder of its own, it
        // would hide the program's own folder and everything else there.
        if (letter[0] == kCatchAllLetter) {
            reject(QStringLiteral("Z: is the catch-all drive for paths outside every other drive "
                                  "(root /) and cannot be given"));
            continue;
        }
        Drive drive;
        drive.letter = letter[0];
        if (!parseType(parts[1].trimmed(), &drive.type)) {
            reject(QStringLiteral("unknown type \"%1\"").arg(parts[1]));
            continue;
        }
        drive.label = parts[2];
        const QString path = parts.mid(3).join(QLatin1Char(':'));
        if (!path.startsWith(QLatin1Char('/'))) {
            reject(QStringLiteral("the path must be absolute"));
            continue;
        }
        if (std::any_of(drives.cbegin(), drives.cend(),
                        [&](const Drive& d) { return d.letter == drive.letter; })) {
            reject(QStringLiteral("letter %1 given twice").arg(drive.letter));
            continue;
        }
        drive.nativeRoot = QDir::cleanPath(path);
        drive.ready = QFileInfo(drive.nativeRoot).isDir();
        drives.append(drive);
    }
    return DriveTable(drives);
}

const Drive* DriveTable::find(QChar letter) const {
    const QChar upper = letter.toUpper();
    for (const Drive& drive : m_drives) {
        if (drive.letter == upper)
            return &drive;
    }
    return nullptr;
}

QString DriveTable::toNative(const QString& lettered) const {
    if (lettered.startsWith(QLatin1Char('/')))
        return lettered;
    if (lettered.size() < 2 || lettered[1] != QLatin1Char(':') || !lettered[0].isLetter())
        throw HostError(QStringLiteral("Path not found"));
    const Drive* drive = find(lettered[0]);
    if (!drive || drive->nativeRoot.isEmpty())
        throw HostError(QStringLiteral("Path not found"));
    // No native name can be made from the stand-in: guessing one could name another file.
    if (lettered.contains(kUnholdable))
        throw HostError(QStringLiteral("Bad file name or number"));
    // Doubled separators (E:\\ for a drive root) name the same folder as single ones, and "/"
    // separates as a backslash does (no native name holds it). "." and ".." are resolved here,
    // never above the drive's root (E:\..\ and E:\../ are E:\), so a lettered path cannot reach
    // outside its drive.
    QString rest = lettered.mid(2);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    QString native = drive->nativeRoot;
    for (const QString& part : kept) {
        if (!native.endsWith(QLatin1Char('/')))
            native += QLatin1Char('/');
        native += part;
    }
    return native;
}

QString DriveTable::toLettered(const QString& native) const {
    const QString path = QDir::cleanPath(native);
    // Only absolute paths lie on a drive; anything else is given back as it came.
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    const Drive* best = nullptr;
    for (const Drive& drive : m_drives) {
        const QString& root = drive.nativeRoot;
        if (root.isEmpty())
            continue;
        const bool holds =
            path == root || root == QLatin1String("/") || path.startsWith(root + QLatin1Char('/'));
        if (holds && (!best || root.size() > best->nativeRoot.size()))
            best = &drive;
    }
    if (!best)
        return path;
    QString rest = path.mid(best->nativeRoot.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    rest.replace(QLatin1Char('\\'), kUnholdable);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QString(best->letter) + QStringLiteral(":\\") + rest;
}

QString DriveTable::toDialogAnswer(const QStringList& picked) const {
    if (picked.isEmpty())
        return QString();
    if (picked.size() == 1)
        return toLettered(picked.first());
    QList<QStringList> paths;
    paths.reserve(picked.size());
    for (const QString& file : picked)
        paths.append(QDir::cleanPath(file).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    // The components of the nearest folder that holds every file.
    const QStringList& first = paths.first();
    qsizetype common = first.size() - 1;
    for (const QStringList& path : std::as_const(paths)) {
        common = std::min(common, path.size() - 1);
        for (qsizetype i = 0; i < common; ++i) {
            if (path[i] != first[i]) {
                common = i;
                break;
            }
        }
    }
    const QString folder = QLatin1Char('/') + first.mid(0, common).join(QLatin1Char('/'));
    QString answer = toLettered(folder);
    for (const QStringList& path : std::as_const(paths)) {
        QStringList below = path.mid(common);
        for (QString& name : below)
            name.replace(QLatin1Char('\\'), kUnholdable);
        answer += QChar(0) + below.join(QLatin1Char('\\'));
    }
    return answer;
}

} // namespace carvelo
