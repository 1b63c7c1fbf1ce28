#include "host/DriveTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace carvelo {

namespace {

const QChar kCatchAllLetter = QLatin1Char('Z');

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

DriveTable DriveTable::fromSpecification(const QString& value, QStringList* errors) {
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
                errors->append(QStringLiteral("CARVELO_DRIVES: skipped \"%1\": %2").arg(entry, why));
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
    // Doubled separators (E:\\ for a drive root) name the same folder as single ones.
    const QStringList parts = lettered.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString native = drive->nativeRoot;
    for (const QString& part : parts) {
        if (!native.endsWith(QLatin1Char('/')))
            native += QLatin1Char('/');
        native += part;
    }
    return native;
}

QString DriveTable::toLettered(const QString& native) const {
    const QString path = QDir::cleanPath(native);
    const Drive* best = nullptr;
    for (const Drive& drive : m_drives) {
        const QString& root = drive.nativeRoot;
        if (root.isEmpty())
            continue;
        const bool holds = path == root || root == QLatin1String("/") ||
                           path.startsWith(root + QLatin1Char('/'));
        if (holds && (!best || root.size() > best->nativeRoot.size()))
            best = &drive;
    }
    if (!best)
        return path;
    QString rest = path.mid(best->nativeRoot.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QString(best->letter) + QStringLiteral(":\\") + rest;
}

} // namespace carvelo

namespace carvelo {

DriveTable DriveTable::detect(const QString&, const QString& homeFolder) {
    Drive home;
    home.letter = QLatin1Char('C');
    home.type = DriveType::Fixed;
    home.ready = true;
    home.nativeRoot = QDir::cleanPath(homeFolder);
    return DriveTable({home});
}

} // namespace carvelo
