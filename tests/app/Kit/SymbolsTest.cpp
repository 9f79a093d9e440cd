// The symbol pictures: drawn in the asked colour, size and weight, and the same when drawn ahead
// on a paint worker as when drawn at the paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "Kit/PaintWorkers.hpp"
#include "Kit/Symbols.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
};

QImage image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The most opaque pixel, unpremultiplied.
QColor strongest(const QImage& picture)
{
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            QColor c = picture.pixelColor(x, y);
            if (c.alpha() > best.alpha()) best = c;
        }
    return best;
}

} // namespace

// Kept pictures are found again only for the very same symbol: each of colour, size, weight and
// pixel ratio gives another picture.
TEST_F(SymbolsTest, EachLookOfASymbolIsDrawnInItsOwnColourSizeAndWeight)
{
    const QColor red(220, 40, 30);
    const QImage base = image(Symbols::pixmap("eye", red, 17));
    ASSERT_EQ(base.size(), QSize(17, 17));
    EXPECT_EQ(strongest(base).rgb(), red.rgb());
    EXPECT_EQ(image(Symbols::pixmap("eye", red, 17)), base);

    struct Case {
        const char* what;
        QPixmap pixmap;
    };
    QColor faint = red;
    faint.setAlphaF(0.5f);
    const Case cases[] = {
        {"colour", Symbols::pixmap("eye", QColor(30, 40, 220), 17)},
        {"opacity", Symbols::pixmap("eye", faint, 17)},
        {"size", Symbols::pixmap("eye", red, 15)},
        {"weight", Symbols::pixmap("eye", red, 17, true)},
        {"pixel ratio", Symbols::pixmap("eye", red, 17, false, 2)},
        {"name", Symbols::pixmap("eye.slash", red, 17)},
    };
    for (const auto& c : cases) EXPECT_NE(image(c.pixmap), base) << c.what;
    EXPECT_EQ(Symbols::pixmap("eye", red, 17, false, 2).size(), QSize(34, 34));
    EXPECT_EQ(Symbols::pixmap("eye", red, 17, false, 2).devicePixelRatio(), 2);
    EXPECT_LT(std::abs(strongest(image(Symbols::pixmap("eye", faint, 17))).alpha() - 128), 3);
    // An unknown name draws the "photo" symbol.
    EXPECT_EQ(image(Symbols::pixmap("no.such.symbol", red, 17)), image(Symbols::pixmap("photo", red, 17)));
}

// A symbol drawn ahead on a worker is the picture the paint then gets, pixel for pixel the one it
// would have drawn itself.
TEST_F(SymbolsTest, ASymbolDrawnAheadIsTheOneThePaintWouldDraw)
{
    QColor ink(250, 140, 20);
    ink.setAlphaF(0.9f);
    Symbols::prepare("arrow.right", ink, 15, true, 1.5);
    Symbols::prepare("arrow.right", ink, 15, true, 1.5); // asked twice: drawn once
    paintWorkers().waitForDone();
    const QPixmap ahead = Symbols::pixmap("arrow.right", ink, 15, true, 1.5);
    EXPECT_EQ(ahead.devicePixelRatio(), 1.5);

    // The same symbol at a size not drawn yet, drawn here, scaled the same way: the pictures a
    // worker and the paint draw are alike in every pixel.
    const QPixmap here = Symbols::pixmap("arrow.right", ink, 15.01, true, 1.5);
    ASSERT_EQ(ahead.size(), here.size());
    EXPECT_EQ(image(ahead), image(here));
}

// The send button's paper plane is a symbol of its own, not the "photo" stand-in for unknown
// names: its nose points to the upper right, and the lower left corner stays empty.
TEST_F(SymbolsTest, ThePaperPlaneFliesUpToTheRight)
{
    const QColor ink(30, 120, 220);
    ASSERT_FALSE(Symbols::resource("paperplane").isEmpty());
    const QImage plane = image(Symbols::pixmap("paperplane", ink, 48));
    EXPECT_NE(plane, image(Symbols::pixmap("photo", ink, 48)));
    EXPECT_EQ(strongest(plane).rgb(), ink.rgb());
    const auto inked = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) count += plane.pixelColor(x, y).alpha() > 128;
        return count;
    };
    EXPECT_GT(inked(38, 2, 46, 10), 0);  // the nose
    EXPECT_EQ(inked(0, 30, 14, 48), 0);  // below the left wing
    EXPECT_EQ(inked(36, 34, 48, 48), 0); // below the right of the nose
    EXPECT_GT(inked(4, 16, 12, 24), 0);  // the left wing's tip
}

// A lit rating star is filled: its middle is inked, where the outline star's is empty.
TEST_F(SymbolsTest, TheFilledStarIsInkedInsideAndTheOutlineIsNot)
{
    const QColor ink(240, 190, 40);
    const QImage filled = image(Symbols::pixmap("star.fill", ink, 48));
    const QImage outline = image(Symbols::pixmap("star", ink, 48));
    EXPECT_EQ(filled.pixelColor(24, 26).rgb(), ink.rgb());
    EXPECT_EQ(outline.pixelColor(24, 26).alpha(), 0);
    EXPECT_NE(filled, image(Symbols::pixmap("photo", ink, 48)));
}
