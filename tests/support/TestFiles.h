#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace carvelo {

// Writes a file with its folders, replacing what was there; a failure fails the running test.
void writeFile(const QString& nativePath, const QByteArray& content = QByteArrayLiteral("x"));
// Writes a picture of one colour as a PNG file, with its folders.
void writePicture(const QString& nativePath, QSize size, QColor colour = Qt::darkCyan);

} // namespace carvelo
