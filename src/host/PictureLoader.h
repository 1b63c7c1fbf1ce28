#pragma once

#include "host/DriveLetters.h"
#include "host/Pictures.h"

#include <QByteArray>

namespace carvelo {

// Reads pictures, Windows cursor files included (with their hot spot).
class PictureLoader : public Pictures {
public:
    explicit PictureLoader(DriveLetters& drives);

    Picture loadPicture(const QString& path) override;

    // Throws HostError when the file cannot be read or holds no picture.
    static Picture load(const QString& nativePath);
    static Picture fromData(const QByteArray& data);

private:
    DriveLetters& m_drives;
};

} // namespace carvelo
