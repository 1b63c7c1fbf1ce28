/*
 * Writes test files and one-colour PNG pictures, creating any missing folders first.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

namespace carvelo {

void writeFile(const QString& nativePath, const QByteArray& content) {
    QDir().mkpath(QFileInfo(nativePath).absolutePath());
    QFile file(nativePath);
    // These macros return from this helper only; the caller runs on, though the test is already
    // marked failed.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(nativePath));
    QCOMPARE(file.write(content), content.size());
}

void writePicture(const QString& nativePath, QSize size, QColor colour) {
    QDir().mkpath(QFileInfo(nativePath).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY2(image.save(nativePath, "PNG"), qPrintable(nativePath));
}

} // namespace carvelo
