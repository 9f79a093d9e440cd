// Addresses drawn in the interface face read as typed: Inter's contextual forms would turn the "x"
// of "0x3669" into a multiplication sign.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

QList<quint32> glyphsOf(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes();
    return glyphs;
}

} // namespace

TEST(AddressFont, KeepsTheXOfAHexPrefix)
{
    test::qtApp();
    const quint32 x = QRawFont::fromFont(Theme::font(12)).glyphIndexesForString(QStringLiteral("x")).value(0);
    ASSERT_NE(x, 0u);
    // The plain interface face turns it before a digit: what the address face is for.
    EXPECT_NE(glyphsOf(Theme::font(12), QStringLiteral("0x3669")).value(1), x);
    for (const QString& text : {QStringLiteral("0x3669"), QStringLiteral("0xab12"), QStringLiteral("0x0")}) {
        SCOPED_TRACE(text.toStdString());
        const QList<quint32> glyphs = glyphsOf(Theme::addressFont(12, Theme::Weight::semibold), text);
        ASSERT_EQ(glyphs.size(), text.size());
        EXPECT_EQ(glyphs.value(1), QRawFont::fromFont(Theme::addressFont(12, Theme::Weight::semibold))
                                       .glyphIndexesForString(QStringLiteral("x"))
                                       .value(0));
    }
}
