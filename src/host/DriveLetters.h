#pragma once

#include "engine/HostError.h"

#include <QChar>
#include <QList>
#include <QString>

namespace carvelo {

// Drive kinds, numbered as the drive pickers expect them.
enum class DriveType { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CdRom = 4, RamDisk = 5 };

struct Drive {
    QChar letter;
    DriveType type = DriveType::Unknown;
    bool ready = false;
    QString label;      // empty when the volume has none
    QString nativeRoot; // the folder the letter stands for
};

// Drives and paths. Paths are lettered texts (E:\DCIM\) or absolute native paths; only the
// services below the commands see native paths.
class DriveLetters {
public:
    virtual ~DriveLetters() = default;

    virtual QList<Drive> drives() = 0;
    virtual QString applicationPath() = 0; // lettered, without a trailing backslash
    virtual QString toLettered(const QString& nativePath) = 0;
    virtual QString toNative(const QString& letteredPath) = 0;

protected:
    DriveLetters() = default;
    DriveLetters(const DriveLetters&) = delete;
    DriveLetters& operator=(const DriveLetters&) = delete;
};

} // namespace carvelo
