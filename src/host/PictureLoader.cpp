#include "host/PictureLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace carvelo {

namespace {

// The largest file read as a picture; anything bigger is not one of ours.
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

// Callers check the size first; byte by byte, so no wider read is ever made.
quint16 readLe16(const QByteArray& data, int offset) {
    const auto byte = [&data](int at) { return quint16(static_cast<uchar>(data.at(at))); };
    return quint16(byte(offset) | byte(offset + 1) << 8);
}

} // namespace

PictureLoader::PictureLoader(DriveLetters& drives) : m_drives(drives) {}

Picture PictureLoader::loadPicture(const QString& path) {
    return load(m_drives.toNative(path));
}

Picture PictureLoader::load(const QString& nativePath) {
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(file.error() == QFileDevice::PermissionsError
                            ? QStringLiteral("Permission denied")
                            : QStringLiteral("File not found"));
    if (file.size() > kMaxPictureBytes)
        throw HostError(QStringLiteral("Invalid picture"));
    return fromData(file.readAll());
}

Picture PictureLoader::fromData(const QByteArray& data) {
    Picture picture;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Cursor files: reserved 0, type 2, then per image an entry whose planes and bit-count
    // fields hold the hot spot.
    const bool isCursor = data.size() >= 22 && readLe16(data, 0) == 0 && readLe16(data, 2) == 2 &&
                          readLe16(data, 4) >= 1;
    QImageReader reader(&buffer, isCursor ? QByteArray("cur") : QByteArray());
    reader.setDecideFormatFromContent(!isCursor);
    picture.image = reader.read();
    if (picture.image.isNull())
        throw HostError(QStringLiteral("Invalid picture"));
    if (isCursor) {
        const int x = readLe16(data, 6 + 4);
        const int y = readLe16(data, 6 + 6);
        if (x < picture.image.width() && y < picture.image.height())
            picture.hotSpot = QPoint(x, y);
    }
    return picture;
}

} // namespace carvelo
