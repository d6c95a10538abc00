#include "ui/Fonts.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Which faces draw text in font.
QStringList Faces(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    return faces;
}

// Runs under an English locale (see CMakeLists.txt), where the font configuration on its own
// would take the Japanese cut for Chinese characters missing from a Latin font. The program
// asks for Chinese fallbacks before its first font is looked up; so does this test.
TEST(Fonts, ChineseTextMissingFromAFontFallsBackToAChineseCut)
{
    PreferChineseFallbacks();
    InstallFontSubstitutes();
    QFont latinOnly(QStringLiteral("DejaVu Sans"));
    const struct
    {
        const char* what;
        QFont font;
    } cases[] = {
        {"the default font", QApplication::font()},
        {"a Latin font", latinOnly},
        {"the window font of the layouts", QFont(QStringLiteral("MS Sans Serif"))},
    };
    for (const auto& c : cases) {
        const QStringList faces = Faces(QStringLiteral("登录直骨"), c.font);
        ASSERT_FALSE(faces.isEmpty()) << c.what;
        for (const QString& face : faces)
            EXPECT_TRUE(face.endsWith(QStringLiteral(" SC")))
                << c.what << ": " << face.toStdString();
    }
}

} // namespace
