#pragma once

#include "host/Host.h"

#include <QByteArray>

namespace carvelo {

// Reads pictures, Windows cursor files included (with their hot spot).
class PictureLoader {
public:
    // Throws HostError when the file cannot be read or holds no picture.
    static Picture load(const QString& nativePath);
    static Picture fromData(const QByteArray& data);
};

} // namespace carvelo
