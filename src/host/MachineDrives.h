#pragma once

#include "host/DriveLetters.h"
#include "host/DriveTable.h"

namespace carvelo {

// The drives of this machine and the program's own folder. The table is read once, at start:
// from CARVELO_DRIVES when it is set, else from the kernel's tables.
class MachineDrives : public DriveLetters {
public:
    // Reads the table now; what cannot be read is said on standard error.
    MachineDrives();
    // A table made elsewhere (a benchmark's, with the catch-all drive only).
    explicit MachineDrives(DriveTable table);

    const DriveTable& table() const { return m_table; }

    QList<Drive> drives() override;
    QString applicationPath() override;
    QString toLettered(const QString& nativePath) override;
    QString toNative(const QString& letteredPath) override;

private:
    static DriveTable readTable();

    DriveTable m_table;
};

} // namespace carvelo
