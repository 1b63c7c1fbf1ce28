#pragma once

#include "host/DriveTable.h"

#include <QString>
#include <QStringList>

namespace carvelo {

// Finds the drives of this machine in the kernel's tables: C: is the home folder, other fixed
// disks follow from D: in mount-point order, then removable drives in device order, then optical
// drives, network and RAM filesystems (typed, never offered as cards or disks). The sources
// (proc/self/mountinfo, sys/block/<disk>/<partition>, dev/disk/by-label) are read below a system
// root folder, "/" on a real machine and a fixture tree in tests.
class DriveDetection {
public:
    DriveDetection(QString systemRoot, QString homeFolder);

    // Reads the sources now. What cannot be read is skipped, each with a line in errors.
    DriveTable detect(QStringList* errors = nullptr) const;

private:
    QString m_systemRoot;
    QString m_homeFolder;
};

} // namespace carvelo
