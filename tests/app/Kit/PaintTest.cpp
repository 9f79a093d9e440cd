// The kit's soft shadow is drawn from a small picture whose middle row and column are stretched;
// it must look the same as the shadow drawn layer by layer over its whole size, wherever the
// rectangle falls on the pixel grid and at every device pixel ratio. Pictures drawn ahead on the
// paint workers look the same as pictures drawn in one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTest>
#include <QWidget>

#include "Kit/Paint.hpp"
#include "Kit/PaintWorkers.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

struct ShadowCase {
    const char* what;
    QRectF rect;
    double radius, blur, dy, opacity;
    double ratio;
    QPointF translation;
};

QImage draw(const ShadowCase& c, bool layered)
{
    const QSize points(700, 600);
    QImage image(points * static_cast<int>(c.ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(c.translation);
    if (layered) Paint::shadowLayers(painter, c.rect, c.radius, c.blur, c.dy, c.opacity);
    else Paint::shadow(painter, c.rect, c.radius, c.blur, c.dy, c.opacity);
    return image;
}

// The largest difference of one colour channel between the two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                                std::abs(qGreen(left[x]) - qGreen(right[x])), std::abs(qBlue(left[x]) - qBlue(right[x]))});
        }
    }
    return largest;
}

} // namespace

TEST(Paint, AStretchedShadowLooksLikeTheLayeredOne)
{
    test::qtApp();
    const ShadowCase cases[] = {
        {"the unlock card", QRectF(112, 58, 472, 520), 22, 24, 16, 0.28, 1, {}},
        {"fractions of a pixel at every edge", QRectF(100.3, 40.7, 401.45, 300.2), 22.4, 26.4, 17.6, 0.28, 1, {}},
        {"a button's small shadow", QRectF(200, 200, 160, 44), 12, 10, 4, 0.3, 1, {}},
        {"sharp corners", QRectF(80, 80, 300, 200), 0, 12, 6, 0.5, 1, {}},
        {"twice the pixels", QRectF(60.5, 50.25, 300, 240), 18, 20, 8, 0.4, 2, {}},
        {"a translated painter", QRectF(10, 10, 300, 240), 18, 20, 8, 0.4, 1, {30, 40}},
        {"too short to stretch across", QRectF(100, 100, 40, 300), 16, 24, 8, 0.4, 1, {}},
        {"a capsule: too short to stretch down", QRectF(200.5, 200, 300, 52), 26, 10, 4, 0.3, 1, {}},
        {"a capsule at twice the pixels", QRectF(200.5, 200.25, 300, 52), 26, 10, 4, 0.3, 2, {}},
        {"a small square drawn whole", QRectF(300.5, 300.5, 12, 12), 3, 30, 4, 0.5, 2, {}},
        {"a fractional translation: drawn whole", QRectF(10, 10, 300, 240), 18, 20, 8, 0.4, 1, {30.5, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage layered = draw(c, true);
        QImage stretched = draw(c, false);
        EXPECT_NE(layered, draw({c.what, c.rect, c.radius, c.blur, c.dy, 0, c.ratio, c.translation}, true))
            << "the case draws a shadow";
        // The rasteriser's anti-aliasing of a sharp corner may differ by a hair where the layers meet
        // it at another place on its sampling grid; the same shadow one pixel over differs by 9 or more.
        EXPECT_LE(largestDifference(layered, stretched), 2);
        EXPECT_GE(largestDifference(layered, draw({c.what, c.rect.translated(1, 0), c.radius, c.blur, c.dy, c.opacity,
                                                   c.ratio, c.translation}, true)), 9);
    }
}

// A picture drawn ahead on a worker serves only the shadow it was drawn for: one prepared for a
// neighbouring shadow (another device pixel ratio, other fractions of a pixel, another opacity,
// radius or blur) leaves the drawn shadow what the layers make it.
TEST(Paint, APreparedShadowPictureServesOnlyItsOwnShadow)
{
    test::qtApp();
    const ShadowCase card{"the unlock card", QRectF(112.5, 58, 472, 520), 22, 24, 16, 0.28, 1, {}};
    auto with = [&card](auto change) {
        ShadowCase c = card;
        change(c);
        return c;
    };
    const std::pair<const char*, ShadowCase> neighbours[] = {
        {"itself", card},
        {"twice the pixels", with([](ShadowCase& c) { c.ratio = 2; })},
        {"half a point over", with([](ShadowCase& c) { c.rect.translate(0.5, 0); })},
        {"a quarter point taller", with([](ShadowCase& c) { c.rect.adjust(0, 0, 0, 0.25); })},
        {"darker", with([](ShadowCase& c) { c.opacity = 0.4; })},
        {"rounder", with([](ShadowCase& c) { c.radius = 26; })},
        {"softer", with([](ShadowCase& c) { c.blur = 30; })},
    };
    const QImage layered = draw(card, true);
    for (const auto& [what, neighbour] : neighbours) {
        SCOPED_TRACE(what);
        Paint::prepareShadow(neighbour.rect, neighbour.radius, neighbour.blur, neighbour.dy, neighbour.opacity,
                             neighbour.ratio);
        paintWorkers().waitForDone();
        EXPECT_LE(largestDifference(layered, draw(card, false)), 2);
        // The prepared picture serves its own shadow too.
        EXPECT_LE(largestDifference(draw(neighbour, true), draw(neighbour, false)), 2);
    }
    // Prepared for a painter moved by whole points, the picture serves it as well.
    const ShadowCase moved = with([](ShadowCase& c) { c.translation = {30, 40}; });
    Paint::prepareShadow(moved.rect, moved.radius, moved.blur, moved.dy, moved.opacity, moved.ratio);
    paintWorkers().waitForDone();
    EXPECT_LE(largestDifference(draw(moved, true), draw(moved, false)), 2);
}

TEST(Paint, OneFillOfTwoColoursComposedLooksLikeBothFills)
{
    test::qtApp();
    const std::pair<QColor, QColor> pairs[] = {
        {QColor::fromRgbF(1, 1, 1, 0.02f), QColor(10, 13, 21, 183)},
        {QColor(255, 103, 35, 40), QColor(65, 124, 255, 30)},
        {QColor(0, 0, 0, 0), QColor(20, 21, 27, 200)},
        {QColor(240, 242, 248, 255), QColor(8, 9, 14, 120)},
    };
    for (const QColor& beneath : {QColor(8, 9, 14), QColor(Qt::white), QColor(120, 60, 200)}) {
        for (const auto& [top, bottom] : pairs) {
            QImage twice(4, 4, QImage::Format_ARGB32_Premultiplied), once = twice;
            twice.fill(beneath);
            once.fill(beneath);
            {
                QPainter painter(&twice);
                painter.fillRect(twice.rect(), bottom);
                painter.fillRect(twice.rect(), top);
            }
            QPainter(&once).fillRect(once.rect(), Paint::over(top, bottom));
            EXPECT_LE(largestDifference(twice, once), 1) << top.name(QColor::HexArgb).toStdString() << " over "
                                                          << bottom.name(QColor::HexArgb).toStdString();
        }
    }
}

// A glow spreads the colour of what a shape covers as a Gaussian would: whole over the middle of
// a wide shape, fading outward the same way on every side, all but gone where its radius ends, and
// nothing at all without a radius beyond the shape itself. Its pixels are the colour, premultiplied.
TEST(Paint, AGlowFadesEvenlyToNothingWhereItsRadiusEnds)
{
    test::qtApp();
    struct Case {
        const char* what;
        double radius;
        QColor colour;
        double ratio;
    };
    const Case cases[] = {
        {"the unlock card's name", 30, QColor(255, 103, 35, 31), 1},
        {"a small radius, opaque", 6, QColor(40, 200, 120), 1},
        {"twice the pixels", 60, QColor(255, 103, 35, 31), 2},
        {"no radius", 0, QColor(90, 30, 200, 128), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int margin = static_cast<int>(std::ceil(c.radius));
        const int side = 120; // the shape: a square, wide enough for a whole middle
        QImage shape(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(c.ratio);
        shape.fill(Qt::transparent);
        QPainter(&shape).fillRect(QRectF(margin / c.ratio, margin / c.ratio, side / c.ratio, side / c.ratio), Qt::black);

        const QImage glow = Paint::glow(shape, c.radius, c.colour);
        ASSERT_EQ(glow.size(), shape.size());
        EXPECT_EQ(glow.devicePixelRatio(), c.ratio);
        const int middle = shape.width() / 2;
        const QRgb centre = glow.pixel(middle, middle);
        EXPECT_EQ(centre, qPremultiply(c.colour.rgba())) << "the colour itself";

        // Along a row and a column from the middle outward: never rising, the same on both sides.
        for (int from = middle; from < shape.width() - 1; ++from) {
            const int mirror = shape.width() - 1 - from;
            EXPECT_GE(qAlpha(glow.pixel(from, middle)), qAlpha(glow.pixel(from + 1, middle))) << "column " << from;
            EXPECT_LE(std::abs(qAlpha(glow.pixel(from, middle)) - qAlpha(glow.pixel(mirror, middle))), 1);
            EXPECT_LE(std::abs(qAlpha(glow.pixel(middle, from)) - qAlpha(glow.pixel(from, middle))), 2);
        }
        const int edge = margin + side; // the first column past the shape
        if (c.radius == 0) {
            EXPECT_EQ(qAlpha(glow.pixel(edge, middle)), 0);
            EXPECT_EQ(qAlpha(glow.pixel(edge - 1, middle)), c.colour.alpha());
            continue;
        }
        // Across the shape's edge, half the colour (the pixels either side of it share it out);
        // where the radius ends, next to nothing.
        EXPECT_NEAR((qAlpha(glow.pixel(edge - 1, middle)) + qAlpha(glow.pixel(edge, middle))) / 2.0,
                    c.colour.alpha() / 2.0, c.colour.alpha() * 0.02 + 1);
        EXPECT_LE(qAlpha(glow.pixel(shape.width() - 1, middle)), c.colour.alpha() * 0.03 + 1);
        EXPECT_GT(qAlpha(glow.pixel(edge + margin / 3, middle)), 0) << "a glow, not a hard edge";
    }
}

// A picture drawn ahead a band of rows at a time (so that Qt never hands its fills to the global
// pool) is the picture drawn in one pass, pixel for pixel, at every device pixel ratio.
TEST(Paint, APictureDrawnInBandsIsThePictureDrawnAtOnce)
{
    test::qtApp();
    QImage dots(7, 300, QImage::Format_ARGB32_Premultiplied);
    dots.fill(QColor(255, 103, 35, 90));
    const std::pair<const char*, std::function<void(QPainter&)>> drawings[] = {
        {"a rounded shape filled and stroked",
         [](QPainter& painter) {
             painter.setRenderHint(QPainter::Antialiasing);
             const QPainterPath shape = Paint::rounded(QRectF(20.5, 13.25, 410, 377.5), 22);
             painter.fillPath(shape, QColor(10, 13, 21, 183));
             painter.setPen(QPen(QColor(255, 255, 255, 18), 1));
             painter.drawPath(shape);
         }},
        {"a glow", [](QPainter& painter) {
             QRadialGradient gradient(QPointF(300, 90), 260);
             gradient.setColorAt(0, QColor(65, 124, 255, 30));
             gradient.setColorAt(1, QColor(65, 124, 255, 0));
             painter.fillRect(QRectF(40, 0, 460, 350), gradient);
         }},
        {"a soft shadow", [](QPainter& painter) { Paint::shadowLayers(painter, QRectF(60, 40, 300, 280), 18, 24, 8, 0.3); }},
        {"an image, and a clip of the drawing's own",
         [&dots](QPainter& painter) {
             painter.drawImage(QPointF(96, 0), dots);
             painter.setClipRect(QRectF(0, 100, 500, 2.5), Qt::IntersectClip);
             painter.fillRect(QRectF(0, 0, 500, 400), QColor(255, 255, 255, 20));
         }},
    };
    for (double ratio : {1.0, 2.0, 1.5}) {
        for (const auto& [what, draw] : drawings) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(ratio));
            QImage once(QSize(500, 400) * ratio, QImage::Format_ARGB32_Premultiplied);
            once.setDevicePixelRatio(ratio);
            once.fill(QColor(8, 12, 20));
            QImage banded = once;
            {
                QPainter painter(&once);
                draw(painter);
            }
            drawInBands(banded, draw);
            EXPECT_EQ(largestDifference(once, banded), 0);
        }
    }
}

// A new window gets its backing store at its own size before it is shown, and its memory is
// brought in by a worker. A window resized before its first paint replaces its store only once
// nothing touches the first one any more.
TEST(PaintWorkers, ANewWindowHasItsBackingStoreBeforeItsFirstPaint)
{
    test::qtApp();
    QWidget window;
    window.resize(420, 300);
    (void)window.winId();
    const auto touching = prepareBackingStore(window);
    ASSERT_TRUE(touching);
    ASSERT_TRUE(window.backingStore());
    EXPECT_EQ(window.backingStore()->size(), QSize(420, 300));
    window.resize(640, 480);
    // The window's resize ends the touching (or the worker is through): only then may the store
    // that is touched be freed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return touching->done(); }, 60'000));
    window.backingStore()->resize(window.size());

    // Shown at the new size, the window paints whole.
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(8, 12, 20));
    window.setPalette(colours);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shown = window.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(shown.pixelColor(639, 479), QColor(8, 12, 20));
}
