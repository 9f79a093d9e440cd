#include "Kit/Paint.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include "Kit/PicturesAhead.hpp"
#include "Kit/Theme.hpp"

namespace kovra::Paint {

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return rounded(rect, std::min(rect.width(), rect.height()) / 2);
}

void fillStroke(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, fill);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void fillStrokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke)
{
    auto inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    fillStroke(painter, rounded(inner, radius), fill, stroke);
}

void glass(QPainter& painter, const QRectF& rect, double radius, bool elevated)
{
    auto inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    auto path = rounded(inner, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a live blur behind it, the dark layer of an elevated surface is a deep tint.
    if (elevated) painter.fillPath(path, QColor(14, 15, 22, static_cast<int>(0.35 * 255)));
    painter.fillPath(path, Theme::surface());
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(path);
    painter.restore();
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF(), b = bottom.alphaF();
    const double alpha = a + b * (1 - a);
    if (alpha <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double upper, double lower) { return static_cast<float>((upper * a + lower * b * (1 - a)) / alpha); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()), static_cast<float>(alpha));
}

namespace {

// One pass of a box blur along each line of an 8-bit coverage image: every value becomes the mean
// of the 2·half+1 values around it, those past the ends counted as zero.
void boxBlurLines(std::vector<int>& values, int width, int height, int half, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    const int span = 2 * half + 1;
    std::vector<int> line(static_cast<std::size_t>(length));
    for (int index = 0; index < lines; ++index) {
        int* first = values.data() + (alongRows ? index * width : index);
        for (int at = 0; at < length; ++at) line[static_cast<std::size_t>(at)] = first[at * step];
        int sum = 0;
        for (int at = 0; at <= half && at < length; ++at) sum += line[static_cast<std::size_t>(at)];
        for (int at = 0; at < length; ++at) {
            first[at * step] = (sum + span / 2) / span;
            if (at + half + 1 < length) sum += line[static_cast<std::size_t>(at + half + 1)];
            if (at - half >= 0) sum -= line[static_cast<std::size_t>(at - half)];
        }
    }
}

} // namespace

QImage glow(const QImage& shape, double radius, const QColor& colour)
{
    const QImage coverage = shape.convertToFormat(QImage::Format_Alpha8);
    const int width = coverage.width();
    const int height = coverage.height();
    std::vector<int> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = coverage.constScanLine(y);
        for (int x = 0; x < width; ++x) values[static_cast<std::size_t>(y) * width + x] = line[x];
    }
    // Three boxes of width w make a Gaussian of variance 3(w² - 1)/12. Its sigma is a quarter of the
    // radius: most of the glow keeps close to the letters, and it has faded well before the radius ends.
    const double sigma = std::max(0.0, radius) / 4;
    const int half = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (half > 0)
        for (bool alongRows : {true, false})
            for (int pass = 0; pass < 3; ++pass) boxBlurLines(values, width, height, half, alongRows);

    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return picture;
    picture.setDevicePixelRatio(shape.devicePixelRatio());
    const QRgb base = colour.rgba();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = qAlpha(base) * values[static_cast<std::size_t>(y) * width + x] / 255;
            line[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), alpha));
        }
    }
    return picture;
}

// The shadow's concentric layers, whose opacities add up to a Gaussian-like fall-off.
void shadowLayers(QPainter& painter, const QRectF& rect, double radius, double blur, double dy, double opacity)
{
    if (opacity <= 0 || blur <= 0) return;
    const QRectF base = rect.translated(0, dy);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int steps = std::max(4, static_cast<int>(blur / 2));
    for (int i = steps; i >= 1; --i) {
        double spread = blur * i / steps;
        double t = 1.0 - static_cast<double>(i) / (steps + 1);
        double alpha = opacity * t * t * 2.2 / steps;
        painter.setBrush(Theme::black(std::min(alpha, 1.0)));
        painter.drawPath(rounded(base.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), radius + spread / 2));
    }
    painter.restore();
}

namespace {

bool isWhole(double value)
{
    return value == std::floor(value);
}

// What decides the pixels of a stretched shadow's small picture.
struct PictureKey {
    QSize size;   // in points
    double ratio; // device pixels per point
    QRectF shape; // the rectangle, in the picture's points
    double radius, blur, opacity;
    bool operator==(const PictureKey&) const = default;
    friend size_t qHash(const PictureKey& key, size_t seed)
    {
        return qHashMulti(seed, key.size, key.ratio, key.shape.x(), key.shape.y(), key.shape.width(),
                          key.shape.height(), key.radius, key.blur, key.opacity);
    }
};

// A shadow laid out for stretching: where its small picture goes on the painter.
struct Stretch {
    PictureKey key;
    double left, top, right, bottom; // the whole shadow's bounds in whole points
    bool stretchesBoth;               // across and down
};

// The layout of a stretched shadow, or nothing when the shadow must be drawn whole.
std::optional<Stretch> stretch(const QRectF& rect, double radius, double blur, double dy, double opacity,
                               const QTransform& transform, double ratio)
{
    if (opacity <= 0 || blur <= 0 || rect.isEmpty()) return std::nullopt;
    const QRectF base = rect.translated(0, dy);
    const double margin = blur / 2 + 2;              // the outermost layer and its anti-aliasing
    const double corner = std::max(radius, 0.0) + 4; // a corner's curve and its anti-aliasing
    const bool stretchable = transform.type() <= QTransform::TxTranslate && isWhole(transform.dx())
        && isWhole(transform.dy()) && isWhole(ratio) && radius <= std::min(base.width(), base.height()) / 2;
    if (!stretchable) return std::nullopt;
    // Along a side too short to stretch (a button's height), the picture is as long as the shadow.
    const double shortX = std::max(0.0, std::floor(base.width() - 2 * corner));
    const double shortY = std::max(0.0, std::floor(base.height() - 2 * corner));

    // The whole shadow's bounds in whole points, and the small picture's (shorter by whole points).
    Stretch out;
    out.stretchesBoth = shortX > 0 && shortY > 0;
    out.left = std::floor(base.left() - margin);
    out.top = std::floor(base.top() - margin);
    out.right = std::ceil(base.right() + margin);
    out.bottom = std::ceil(base.bottom() + margin);
    const QSize size(static_cast<int>(out.right - out.left - shortX), static_cast<int>(out.bottom - out.top - shortY));
    const QRectF shape(base.left() - out.left, base.top() - out.top, base.width() - shortX, base.height() - shortY);
    out.key = {size, ratio, shape, radius, blur, opacity};
    return out;
}

QImage render(const PictureKey& key)
{
    QImage picture(key.size * static_cast<int>(key.ratio), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(key.ratio);
    picture.fill(Qt::transparent);
    drawInBands(picture, [&key](QPainter& layers) { shadowLayers(layers, key.shape, key.radius, key.blur, 0, key.opacity); });
    return picture;
}

// The last few shadow pictures drawn or prepared.
PicturesAhead<PictureKey>& pictures()
{
    static PicturesAhead<PictureKey> shared(8);
    return shared;
}

} // namespace

void shadow(QPainter& painter, const QRectF& rect, double radius, double blur, double dy, double opacity)
{
    if (opacity <= 0 || blur <= 0 || rect.isEmpty()) return;
    // Between its corners the shadow is the same all along each edge. Drawn whole, a card's dozen
    // anti-aliased layers cost milliseconds of a first paint; so the layers are drawn once for a
    // rectangle just longer than its two corners (with the same fractions of a pixel at its edges)
    // and the middle row and column of that picture are stretched over the rest.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto plan = stretch(rect, radius, blur, dy, opacity, painter.worldTransform(), ratio);
    if (!plan) return shadowLayers(painter, rect, radius, blur, dy, opacity);
    const QImage picture = pictures().picture(plan->key, render);

    // Pieces in points: the picture's columns [0, midX), midX, (midX, width) go to the start, the
    // stretched middle and the end of the whole width; the same for rows.
    const int width = plan->key.size.width(), height = plan->key.size.height();
    const int midX = width / 2, midY = height / 2;
    const double xs[] = {0, static_cast<double>(midX), midX + 1.0, static_cast<double>(width)};
    const double ys[] = {0, static_cast<double>(midY), midY + 1.0, static_cast<double>(height)};
    const double toX[] = {plan->left, plan->left + midX, plan->right - (width - midX - 1), plan->right};
    const double toY[] = {plan->top, plan->top + midY, plan->bottom - (height - midY - 1), plan->bottom};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            QRectF target(QPointF(toX[column], toY[row]), QPointF(toX[column + 1], toY[row + 1]));
            QRectF source(QPointF(xs[column] * ratio, ys[row] * ratio), QPointF(xs[column + 1] * ratio, ys[row + 1] * ratio));
            if (target.isEmpty()) continue;
            // Where every layer overlaps, the shadow is one colour: a fill, not a stretched picture
            // (along a side drawn whole, the middle point's device pixels may differ).
            if (row == 1 && column == 1 && plan->stretchesBoth)
                painter.fillRect(target, picture.pixelColor(QPoint(midX, midY) * static_cast<int>(ratio)));
            else
                painter.drawImage(target, picture, source);
        }
    painter.restore();
}

void prepareShadow(const QRectF& rect, double radius, double blur, double dy, double opacity, double ratio)
{
    const auto plan = stretch(rect, radius, blur, dy, opacity, QTransform(), ratio);
    if (!plan) return;
    pictures().prepare(plan->key, render);
}

} // namespace kovra::Paint
