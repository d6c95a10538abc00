// Pictures are read by Qt's reader of their one format alone: other files are no picture, and
// no image plugin is loaded to ask.

#include "ui/Artwork.h"
#include "ui/Pictures.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A 24-bit BMP file of one colour, made by hand: Qt's own writers would load the plugins.
std::string Bmp(int width, int height, QColor colour)
{
    // Each BMP pixel row is padded to a multiple of four bytes: for width 7, 21 bytes round up to
    // 24.
    const int row = (width * 3 + 3) & ~3;
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    bytes += "BM";
    // Total file size: the 14-byte file header plus the 40-byte information header make the 54
    // bytes before the pixels.
    put(54 + row * height, 4);
    put(0, 4);
    // Offset of the pixel data, directly after both headers.
    put(54, 4);
    put(40, 4); // the information header
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(24, 2);
    // No compression; the next field is the pixel data size, padding included.
    put(0, 4);
    put(row * height, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(static_cast<char>(colour.blue()));
            bytes.push_back(static_cast<char>(colour.green()));
            bytes.push_back(static_cast<char>(colour.red()));
        }
        // Pads the row out to row bytes; nothing is appended when width * 3 is already a multiple
        // of four.
        bytes.append(static_cast<std::size_t>(row - width * 3), '\0');
    }
    return bytes;
}

std::string FileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file yields an empty string, which then decodes to a null image in the same
    // way as the empty case.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

bool ImagePluginMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Reading /proc/self/maps only works where that file exists; elsewhere the open fails and the
    // result is false.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("imageformats");
}

class Pictures : public testing::Test
{
protected:
    // Runs once, before any test in the suite reads an artwork path.
    static void SetUpTestSuite() { InitArtwork(); }
};

TEST_F(Pictures, BannersAreReadAsBmpAndNothingElse)
{
    const QImage decoded = DecodeBmp(Bmp(7, 3, QColor(10, 200, 30)));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(7, 3));
    // Pixel (6, 2) is the far corner: each 7-pixel row takes 21 bytes plus 3 padding bytes, so
    // this colour is right only if the decoder skips the padding.
    EXPECT_EQ(decoded.pixelColor(6, 2), QColor(10, 200, 30));

    const struct
    {
        const char* what;
        std::string bytes;
    } others[] = {
        {"nothing", {}},
        {"a PNG file", FileBytes(artwork::Person)},
        {"a page of text", "<html>not found</html>"},
    };
    for (const auto& other : others)
        EXPECT_TRUE(DecodeBmp(other.bytes).isNull()) << other.what;

    // Checked after all the decodes, so none of them may have mapped an image-format plugin into
    // the process.
    EXPECT_FALSE(ImagePluginMapped());
}

TEST_F(Pictures, ArtworkIsReadAsPngAndNothingElse)
{
    EXPECT_EQ(LoadPng(artwork::Person).size(), QSize(16, 16));
    EXPECT_EQ(LoadPng(artwork::ButtonBar).size(), QSize(553, 35));
    // A missing resource path gives a null image rather than an error.
    EXPECT_TRUE(LoadPng(QStringLiteral(":/assets/no-such-picture.png")).isNull());
    EXPECT_FALSE(ImagePluginMapped());
}

} // namespace
