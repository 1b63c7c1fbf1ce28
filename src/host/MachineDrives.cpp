/*
 * Answers every drive question from one DriveTable, made once at construction and never read
 * again; each override forwards to it, and applicationPath turns the executable's folder into a
 * lettered path.
 */
#include "host/MachineDrives.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <utility>

namespace carvelo {

MachineDrives::MachineDrives() : m_table(readTable()) {}

MachineDrives::MachineDrives(DriveTable table) : m_table(std::move(table)) {}

DriveTable MachineDrives::readTable() {
    QStringList errors;
    const QByteArray variable = qgetenv("CARVELO_DRIVES");
    // An unset or empty variable falls back to detecting drives from the root and the home folder;
    // either way, problems land in errors instead of failing.
    DriveTable table = variable.isEmpty()
                           ? DriveTable::detect(QStringLiteral("/"), QDir::homePath(), &errors)
                           : DriveTable::fromVariable(QString::fromLocal8Bit(variable), &errors);
    for (const QString& error : errors)
        std::fprintf(stderr, "carvelo: %s\n", qPrintable(error));
    return table;
}

QList<Drive> MachineDrives::drives() {
    return m_table.drives();
}

QString MachineDrives::applicationPath() {
    return m_table.toLettered(QCoreApplication::applicationDirPath());
}

QString MachineDrives::toLettered(const QString& nativePath) {
    return m_table.toLettered(nativePath);
}

QString MachineDrives::toNative(const QString& letteredPath) {
    return m_table.toNative(letteredPath);
}

} // namespace carvelo
