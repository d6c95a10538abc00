/*
 * Decodes pictures with only the reader of one named format, from bytes in memory or from a file.
 */
#include "ui/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace {

QImage Read(QIODevice& device, const char* format)
{
    if (!device.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&device, format);
    // With detection off, bytes of another format give a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QImage DecodeBmp(std::string_view bytes)
{
    // fromRawData does not copy, which is enough because bytes outlives the buffer within this
    // call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    return Read(buffer, "bmp");
}

QPixmap LoadPng(const QString& path)
{
    QFile file(path);
    return QPixmap::fromImage(Read(file, "png"));
}
