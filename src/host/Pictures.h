#pragma once

#include "engine/HostError.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace carvelo {

// A picture read from disk. Cursor files also carry their hot spot.
struct Picture {
    QImage image;
    QPoint hotSpot{-1, -1};
    // Natural size in twips, 15 to a pixel.
    QSize sizeTwips() const { return image.size() * 15; }
};

// Reads pictures by their lettered or native path; a file that cannot be read, or holds no
// picture, throws HostError.
class Pictures {
public:
    virtual ~Pictures() = default;

    virtual Picture loadPicture(const QString& path) = 0;

protected:
    Pictures() = default;
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;
};

} // namespace carvelo
