#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <string_view>

// Pictures read by Qt's own reader of the format they are known to have. Qt's general
// decoder first loads every image plugin installed (GIF, ICO, JPEG with libjpeg) to ask each
// whether it reads the bytes, even for a format it reads itself: about a millisecond before
// the first window, and the plugins' memory from then on.

// The server's banners are BMP files: their bytes as a picture, or a null image when they
// are not a BMP file.
QImage DecodeBmp(std::string_view bytes);

// A PNG picture of the program's own (its artwork and icons, compiled in): a null pixmap
// when the file is missing or no PNG file.
QPixmap LoadPng(const QString& path);
