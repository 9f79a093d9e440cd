#include "Views/Portfolio/NeuralMaturityWidget.hpp"

#include <cmath>

#include <QConicalGradient>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

#include "Kit/InputRest.hpp"
#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Paint.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Portal/DarkBlur.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace T = PortfolioTexts;

namespace {

const QColor sky(110, 168, 254);
const QColor mint(74, 222, 128);
const QColor mist(199, 204, 214);
const QColor snow(245, 247, 250);
const QColor ink(14, 16, 22);
const QColor peach(255, 215, 178);
const QColor sage(165, 214, 176);

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QFont eyebrowFont(double size)
{
    QFont font = Theme::font(size, Theme::Weight::semibold);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(0.13 * size));
    return font;
}

QFont figureFont(double size, Theme::Weight weight)
{
    QFont font = Theme::font(size, weight);
    font.setStyleStrategy(QFont::PreferAntialias); // the system face's figures are of equal width
    return font;
}

// Draws a text with its left edge at x, vertically centred on y; gives the x after it.
double text(QPainter& painter, double x, double y, const QString& value, const QFont& font, const QColor& colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    painter.drawText(QPointF(x, y + (metrics.ascent() - metrics.descent()) / 2), value);
    return x + metrics.horizontalAdvance(value);
}

double textWidth(const QString& value, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(value);
}

void divider(QPainter& painter, double x, double y)
{
    painter.fillRect(QRectF(x, y - Theme::px(7), 1, Theme::px(14)), Theme::white(0.08));
}

void symbol(QPainter& painter, const QString& name, double x, double y, double size, const QColor& colour, const QWidget& widget)
{
    painter.drawPixmap(QPointF(x, y - size / 2), Symbols::pixmap(name, colour, size, false, widget.devicePixelRatioF()));
}

// The three dots that bob one after another.
void dots(QPainter& painter, double x, double y, double seconds)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double t = Motion::animated() ? seconds - 0.15 * i : 0.6;
        const double phase = 0.5 - 0.5 * std::cos(M_PI * std::fmod(std::max(t, 0.0), 1.2) / 0.6);
        painter.setBrush(Theme::scaled(mist, 0.95 * lerp(0.55, 1, phase)));
        const double size = Theme::px(3);
        painter.drawEllipse(QRectF(x + Theme::px(4) + i * (size + Theme::px(3)), y - size / 2 - Theme::px(3) * phase, size, size));
    }
}

// The turning gradient's colours: the glow's when `glow`, else the rim's.
void wheelStops(QGradient& gradient, bool glow)
{
    gradient.setColorAt(0, Theme::scaled(Theme::Portal::orange(), glow ? 0.95 : 0.9));
    gradient.setColorAt(1 / 3.0, Theme::scaled(sky, 0.7));
    gradient.setColorAt(2 / 3.0, Theme::scaled(mint, glow ? 0.7 : 0.6));
    gradient.setColorAt(1, Theme::scaled(Theme::Portal::orange(), glow ? 0.95 : 0.9));
}

// A premultiplied pixel times a / 256.
inline quint32 times(quint32 pixel, quint32 a)
{
    const quint32 rb = (((pixel & 0x00ff00ffu) * a) >> 8) & 0x00ff00ffu;
    const quint32 ag = (((pixel >> 8) & 0x00ff00ffu) * a) & 0xff00ff00u;
    return rb | ag;
}

// One pass of a box blur of that radius along rows (or columns) of a premultiplied picture, with
// clear pixels beyond its edges.
void boxPass(QImage& image, int radius, bool rows)
{
    const int lines = rows ? image.height() : image.width();
    const int length = rows ? image.width() : image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    const int step = rows ? 1 : static_cast<int>(stride);
    const quint32 width = 2 * radius + 1;
    std::vector<quint32> line(length);
    for (int l = 0; l < lines; ++l) {
        quint32* first = rows ? bits + l * stride : bits + l;
        for (int i = 0; i < length; ++i) line[i] = first[i * step];
        quint32 sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) return;
            const quint32 px = line[i];
            for (int c = 0; c < 4; ++c) sum[c] += sign * ((px >> (8 * c)) & 0xff);
        };
        for (int i = -radius; i < radius; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            quint32 out = 0;
            for (int c = 0; c < 4; ++c) out |= ((sum[c] + width / 2) / width) << (8 * c);
            first[i * step] = out;
            add(i - radius, -1);
        }
    }
}

// A Gaussian blur of that deviation (in the picture's pixels), as three box blurs each way.
void blur(QImage& image, double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, radius, true);
        boxPass(image, radius, false);
    }
}

// The glow of a shell at an angle: the turning colours over the shell grown by `margin`, blurred,
// drawn small (it holds no detail) and placed over `place` in the shell's coordinates.
QImage glowPicture(const QRectF& box, double progress, double angle, QRectF& place)
{
    const double margin = Theme::px(lerp(16, 28, progress));
    // Blurred "with radius r": a Gaussian of deviation r / 2.
    const double sigma = Theme::px(lerp(22, 32, progress)) / 2;
    const QRectF grown = box.adjusted(-margin, -margin, margin, margin);
    const QRectF area = grown.adjusted(-2.5 * sigma, -2.5 * sigma, 2.5 * sigma, 2.5 * sigma);
    // A pixel every 5 points: the blur leaves nothing finer.
    const double scale = 0.2;
    QImage picture(static_cast<int>(std::ceil(area.width() * scale)), static_cast<int>(std::ceil(area.height() * scale)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-area.topLeft());
        QConicalGradient colours(box.center(), -angle);
        wheelStops(colours, true);
        painter.fillPath(Paint::rounded(grown, Theme::px(lerp(19, 26, progress))), colours);
    }
    blur(picture, sigma * scale);
    place = QRectF(area.topLeft(), QSizeF(picture.width() / scale, picture.height() / scale));
    return picture;
}

// How many angles the glow is drawn at: under the ink it changes by a visible step (three quarters
// of a level) only every so many degrees.
int glowStepsFor(double opacity)
{
    if (opacity <= 0) return 1;
    // The ink lets 22 % through; the glow's colours differ by up to 223 levels over a third of the
    // turn.
    const double levelsPerDegree = opacity * 0.22 * 223 / 120;
    return std::clamp(static_cast<int>(std::ceil(360 * levelsPerDegree / 0.75)), 1, 72);
}

class Chevron : public QAbstractButton {
public:
    explicit Chevron(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(Theme::ipx(22), Theme::ipx(22));
        setCursor(Qt::PointingHandCursor);
    }
    void setUp(bool up)
    {
        up_ = up;
        setAccessibleName(up ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.07), 1));
        painter.setBrush(Theme::white(0.025));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const double size = Theme::px(9);
        painter.translate(width() / 2.0, height() / 2.0);
        if (up_) painter.rotate(180);
        painter.drawPixmap(QPointF(-size / 2, -size / 2),
                           Symbols::pixmap(QStringLiteral("chevron.down"), Theme::Portal::text2(), size, true, devicePixelRatioF()));
    }

private:
    bool up_ = true;
};

} // namespace

NeuralMaturityWidget::NeuralMaturityWidget(QWidget* parent)
    : QWidget(parent), resize_(new QVariantAnimation(this)), turn_(new QTimer(this)), frames_(new QTimer(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Agent Neural Maturity"));
    setFixedHeight(0);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.32, 0.72), QPointF(0.2, 1.0), QPointF(1, 1));
    resize_->setEasingCurve(curve);
    resize_->setDuration(560);
    connect(resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        relayout();
        // Halfway the face changes (pill or card), and with it what moves.
        updateMotion();
    });
    // Each frame only lays the rim's pixels at the new angle over the pictures drawn for this size
    // and state, and repaints the band along the edge where they lie; the glow under the fill
    // moves the whole shell only when it has turned by a visible step.
    turn_->setInterval(frameMs);
    turn_->setTimerType(Qt::PreciseTimer);
    connect(turn_, &QTimer::timeout, this, [this] {
        const qint64 since = sinceFrame_.isValid() ? sinceFrame_.restart() : frameMs;
        if (!sinceFrame_.isValid()) sinceFrame_.start();
        advanceTurn(since);
    });
    rest_ = new InputRest(*this, restAfter, [this](bool awake) {
        // The first frame after the rest moves the turn one frame on.
        if (!awake) sinceFrame_.invalidate();
        updateMotion();
    });
    frames_->setInterval(33);
    connect(frames_, &QTimer::timeout, this, [this] { update(shell().toAlignedRect()); });
    turning_ = new MotionGate(*this, *turn_);
    waving_ = new MotionGate(*this, *frames_);
    clock_.start();
    QImage wheel(wheelSize, 1, QImage::Format_ARGB32_Premultiplied);
    wheel.fill(Qt::transparent);
    {
        QPainter painter(&wheel);
        QLinearGradient colours(0, 0, wheelSize, 0);
        wheelStops(colours, false);
        painter.fillRect(wheel.rect(), colours);
    }
    const auto* line = reinterpret_cast<const quint32*>(wheel.constScanLine(0));
    rimWheel_.assign(line, line + wheelSize);
    auto* chevron = new Chevron(this);
    chevron_ = chevron;
    connect(chevron_, &QAbstractButton::clicked, this, [this] { setCollapsed(!collapsed_); });
    chevron->setUp(true);
    setInputs(0, 0, false, 0, 0);
}

void NeuralMaturityWidget::setInputs(double ageDays, double avgApr, bool pending, int64_t positionCount, double topApr)
{
    ageDays_ = ageDays;
    avgApr_ = avgApr;
    pending_ = pending;
    positionCount_ = positionCount;
    topApr_ = topApr;
    figures_ = T::maturityFigures(ageDays, avgApr, topApr);
    relayout();
    updateMotion();
}

T::MaturityFace NeuralMaturityWidget::face() const
{
    return T::maturityFace(pending_, positionCount_, progress_ < 0.5);
}

void NeuralMaturityWidget::setCollapsed(bool collapsed)
{
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    static_cast<Chevron*>(chevron_)->setUp(collapsed);
    resize_->stop();
    if (Motion::animated() && isVisible()) {
        resize_->setStartValue(progress_);
        resize_->setEndValue(collapsed ? 0.0 : 1.0);
        resize_->start();
    } else {
        progress_ = collapsed ? 0 : 1;
        relayout();
    }
    updateMotion();
}

void NeuralMaturityWidget::setHovered(bool hover)
{
    if (hover == hover_) return;
    hover_ = hover;
    relayout();
}

QSizeF NeuralMaturityWidget::shellSize(bool collapsed, double offeredWidth)
{
    if (collapsed) return {Theme::px(collapsedWidth), Theme::px(collapsedHeight)};
    return {std::min(0.92 * offeredWidth, Theme::px(expandedMaxWidth)), Theme::px(areaHeight)};
}

QRectF NeuralMaturityWidget::shell() const
{
    const QSizeF from = shellSize(true, width()), to = shellSize(false, width());
    const QSizeF size(lerp(from.width(), to.width(), progress_), lerp(from.height(), to.height(), progress_));
    // From the strip's top, so it stands right while the strip's new height waits for the layout.
    const double top = Theme::px(topPadding) - (hover_ ? Theme::px(2) : 0);
    return QRectF((width() - size.width()) / 2, top, size.width(), size.height());
}

bool NeuralMaturityWidget::waving() const
{
    return frames_->isActive();
}

void NeuralMaturityWidget::relayout()
{
    const bool empty = face() == T::MaturityFace::none;
    // The strip is as tall as the shell now plus its margins, so the page above gives way to it
    // instead of lying under it.
    const double shellHeight = lerp(Theme::px(collapsedHeight), Theme::px(areaHeight), progress_);
    setFixedHeight(empty ? 0 : static_cast<int>(std::ceil(Theme::px(topPadding) + shellHeight + Theme::px(bottomPadding))));
    const QRectF box = shell();
    // Only the shell takes the pointer; the page below gets every other click.
    setMask(empty ? QRegion(0, 0, 1, 1) : QRegion(box.toAlignedRect().adjusted(-1, -1, 1, 1)));
    chevron_->setVisible(!empty);
    const int side = chevron_->width();
    if (progress_ < 0.5)
        chevron_->move(static_cast<int>(box.right() - Theme::px(12) - side), static_cast<int>(box.center().y() - side / 2.0));
    else
        chevron_->move(static_cast<int>(box.right() - Theme::px(26) - side), static_cast<int>(box.top() + Theme::px(20)));
    update();
}

void NeuralMaturityWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rest_->wake();
}

void NeuralMaturityWidget::updateMotion()
{
    const bool on = face() != T::MaturityFace::none;
    turning_->setWanted(on && rest_->awake());
    // The wave, the scan and the dots move on every frame; the pill only turns its rim. They rest
    // with the turn: each of their frames repaints the whole shell.
    waving_->setWanted(on && rest_->awake() && face() != T::MaturityFace::pill);
}

void NeuralMaturityWidget::resizeEvent(QResizeEvent*)
{
    relayout();
}


void NeuralMaturityWidget::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(shell().contains(event->position()));
}

void NeuralMaturityWidget::leaveEvent(QEvent*)
{
    setHovered(false);
}

bool NeuralMaturityWidget::turning() const
{
    return turn_->isActive();
}

void NeuralMaturityWidget::advanceTurn(qint64 milliseconds)
{
    if (milliseconds > 3 * frameMs) milliseconds = frameMs;
    spin_ = std::fmod(spin_ + 360.0 * static_cast<double>(std::max<qint64>(milliseconds, 0)) / turnMs, 360.0);
    if (face() == T::MaturityFace::none || !isVisible()) return;
    Layers& now = layers();
    const bool whole = glowStep(now) != now.shownStep;
    composeFrame(now);
    if (whole) update(QRect(QPoint(static_cast<int>(std::floor(now.origin.x() / now.ratio)), static_cast<int>(std::floor(now.origin.y() / now.ratio))),
                            QSize(static_cast<int>(std::ceil(now.size.width() / now.ratio)) + 1,
                                  static_cast<int>(std::ceil(now.size.height() / now.ratio)) + 1)));
    else update(rimBand());
}

QRegion NeuralMaturityWidget::rimBand() const
{
    const QRectF box = shell();
    const double radius = Theme::px(lerp(19, 26, progress_));
    // The rim's corners come in from the edges by 0.29 of the radius at most.
    const int band = static_cast<int>(std::ceil(0.3 * radius)) + 2;
    const QRect outer = box.toAlignedRect().adjusted(-1, -1, 1, 1);
    return QRegion(outer).subtracted(QRegion(outer.adjusted(band, band, -band, -band)));
}

int NeuralMaturityWidget::glowStep(const Layers& layers) const
{
    return std::min(layers.glowSteps - 1, static_cast<int>(spin_ / 360.0 * layers.glowSteps));
}

NeuralMaturityWidget::Layers& NeuralMaturityWidget::layers()
{
    const QRectF box = shell();
    const double ratio = devicePixelRatioF();
    Layers* found = nullptr;
    for (Layers& known : layers_) {
        if (known.shell == box && known.ratio == ratio && known.pending == pending_ && known.hover == hover_ && known.progress == progress_)
            found = &known;
        else {
            // Only the small pictures of the states not shown are kept.
            known.under = known.frame = QImage();
            known.shownStep = -1;
        }
    }
    if (found) return *found;
    // Sizes passed through while the size changes are not kept.
    const bool atRest = progress_ == 0 || progress_ == 1;
    std::erase_if(layers_, [](const Layers& known) { return known.progress != 0 && known.progress != 1; });
    if (atRest && layers_.size() >= 4) layers_.erase(layers_.begin());

    Layers made;
    made.shell = box;
    made.ratio = ratio;
    made.pending = pending_;
    made.hover = hover_;
    made.progress = progress_;
    const QRectF device(box.left() * ratio, box.top() * ratio, box.width() * ratio, box.height() * ratio);
    made.origin = QPoint(static_cast<int>(std::floor(device.left())) - 1, static_cast<int>(std::floor(device.top())) - 1);
    made.size = QSize(static_cast<int>(std::ceil(device.right())) + 1 - made.origin.x(),
                      static_cast<int>(std::ceil(device.bottom())) + 1 - made.origin.y());
    const T::ShellLook rest = T::shellLook(pending_, true, hover_), open = T::shellLook(pending_, false, hover_);
    made.glowSteps = rest.glow && open.glow ? glowStepsFor(lerp(*rest.glow, *open.glow, progress_)) : 1;
    made.glows.resize(static_cast<std::size_t>(made.glowSteps));

    // The rim's outline, drawn once; each of its pixels then takes its colour from the wheel.
    QImage outline(made.size, QImage::Format_ARGB32_Premultiplied);
    outline.setDevicePixelRatio(ratio);
    outline.fill(Qt::transparent);
    const double radius = Theme::px(lerp(19, 26, progress_));
    const QPointF shift = -QPointF(made.origin) / ratio;
    drawInBands(outline, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(shift);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Paint::rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    });
    const double opacity = lerp(rest.rim, open.rim, progress_);
    const QPointF centre = box.center();
    for (int y = 0; y < outline.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(outline.constScanLine(y));
        for (int x = 0; x < outline.width(); ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha == 0) continue;
            // Where a turning gradient at angle 0 puts this pixel: a full turn counter-clockwise
            // from three o'clock.
            const double dx = (made.origin.x() + x + 0.5) / ratio - centre.x(), dy = (made.origin.y() + y + 0.5) / ratio - centre.y();
            double t = 1 - std::atan2(dy, dx) / (2 * M_PI);
            t -= std::floor(t);
            made.rim.push_back({.offset = y * made.size.width() + x,
                                .wheel = static_cast<quint16>(static_cast<int>(t * wheelSize) & (wheelSize - 1)),
                                .coverage = static_cast<quint16>(std::lround(alpha * opacity * 256 / 255))});
        }
    }
    ++picturesMade_;
    layers_.push_back(std::move(made));
    return layers_.back();
}

void NeuralMaturityWidget::compose(Layers& layers, int step)
{
    const QRectF box = layers.shell;
    const double progress = layers.progress;
    const T::ShellLook rest = T::shellLook(layers.pending, true, layers.hover), open = T::shellLook(layers.pending, false, layers.hover);
    QImage& glow = layers.glows[static_cast<std::size_t>(step)];
    if (glow.isNull() && rest.glow && open.glow) {
        glow = glowPicture(box, progress, 360.0 * step / layers.glowSteps, layers.glowPlace);
        ++picturesMade_;
    }
    const double radius = Theme::px(lerp(19, 26, progress));
    const QPainterPath shape = Paint::rounded(box, radius);
    if (layers.under.isNull()) {
        layers.under = QImage(layers.size, QImage::Format_ARGB32_Premultiplied);
        layers.under.setDevicePixelRatio(layers.ratio);
    }
    layers.under.fill(Qt::transparent);
    const QPointF shift = -QPointF(layers.origin) / layers.ratio;
    const bool wash = !layers.pending && progress >= 0.5;
    drawInBands(layers.under, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(shift);
        painter.setClipPath(shape, Qt::IntersectClip);
        // The material here is a flat dark fill standing in for a live blur of what lies behind,
        // which would soften the glow rather than hide it: the glow lies over it, under the ink.
        DarkBlur::paint(painter, shape, 1);
        if (!glow.isNull()) {
            painter.setOpacity(lerp(*rest.glow, *open.glow, progress));
            painter.drawImage(layers.glowPlace, glow);
            painter.setOpacity(1);
        }
        painter.fillPath(shape, Theme::scaled(ink, 0.78));
        if (wash) {
            // The card's orange wash from above its top-leading corner, fading in with its face.
            QRadialGradient colours(QPointF(box.left() + 0.15 * box.width(), box.top() - 0.1 * box.height()), Theme::px(330));
            colours.setColorAt(0, Theme::scaled(Theme::Portal::orange(), 0.1));
            colours.setColorAt(1, Qt::transparent);
            painter.setOpacity(2 * progress - 1);
            painter.fillRect(box, colours);
        }
    });
    layers.frame = layers.under.copy();
    layers.shownStep = step;
}

void NeuralMaturityWidget::composeFrame(Layers& layers)
{
    const int step = glowStep(layers);
    if (layers.shownStep != step || layers.frame.isNull()) compose(layers, step);
    const auto* from = reinterpret_cast<const quint32*>(layers.under.constBits());
    auto* to = reinterpret_cast<quint32*>(layers.frame.bits());
    // The turning gradient at angle -spin moves every colour on by spin / 360 of the wheel.
    const int turned = static_cast<int>(std::lround(spin_ / 360.0 * wheelSize));
    for (const RimPixel& pixel : layers.rim) {
        const quint32 colour = times(rimWheel_[(pixel.wheel + turned) & (wheelSize - 1)], pixel.coverage);
        to[pixel.offset] = colour + times(from[pixel.offset], 256 - qAlpha(colour));
    }
}

void NeuralMaturityWidget::paintEvent(QPaintEvent* event)
{
    if (face() == T::MaturityFace::none) return;
    Layers& now = layers();
    if (now.frame.isNull() || now.shownStep != glowStep(now)) composeFrame(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = shell();
    const double radius = Theme::px(lerp(19, 26, progress_));
    const QPainterPath shape = Paint::rounded(box, radius);
    const QPointF at = QPointF(now.origin) / now.ratio;
    // The face lies inside the band along the edge, which most frames repaint alone.
    const int band = static_cast<int>(std::ceil(0.3 * radius)) + 2;
    const QRectF inside = box.adjusted(band, band, -band, -band);
    const double faceOpacity = progress_ < 0.5 ? 1 - 2 * progress_ : 2 * progress_ - 1;
    // Piece by piece, in bands of rows: Qt hands a tall fill to its pool of threads.
    for (const QRect& piece : event->region()) {
        drawInBands(painter, piece, now.ratio, [&](QPainter& layer) {
            Paint::shadow(layer, box, radius, Theme::px(35), Theme::px(28), 0.55);
            layer.drawImage(at, now.frame);
            if (!inside.intersects(layer.clipBoundingRect())) return;
            layer.setClipPath(shape, Qt::IntersectClip);
            layer.setOpacity(faceOpacity);
            switch (face()) {
            case T::MaturityFace::pill: paintPill(layer, box); break;
            case T::MaturityFace::pendingPill: paintPendingPill(layer, box); break;
            case T::MaturityFace::card: paintCard(layer, box); break;
            case T::MaturityFace::pendingCard: paintPendingCard(layer, box); break;
            case T::MaturityFace::none: break;
            }
        });
    }
}

void NeuralMaturityWidget::paintPill(QPainter& painter, const QRectF& box)
{
    const double y = box.center().y();
    const double gap = Theme::px(10);
    double x = box.left() + Theme::px(14);
    x = text(painter, x, y, QStringLiteral("Maturity"), eyebrowFont(10.5), mist) + gap;
    x = text(painter, x, y, QString::number(figures_.percent) + '%', figureFont(12.5, Theme::Weight::semibold), Theme::Portal::text()) + gap;
    divider(painter, x, y);
    x += 1 + gap;
    x = text(painter, x, y, QStringLiteral("Top"), eyebrowFont(10.5), Theme::Portal::text3()) + gap;
    const QString top = figures_.dynamic ? figures_.topApr : figures_.topApr + '%';
    x = text(painter, x, y, top, figureFont(12.5, Theme::Weight::semibold), mint) + gap;
    divider(painter, x, y);
    x += 1 + gap;
    symbol(painter, QStringLiteral("clock"), x, y, Theme::px(10), Theme::Portal::text2(), *this);
    text(painter, x + Theme::px(15), y, figures_.ageShort, figureFont(11.5, Theme::Weight::regular), Theme::Portal::text2());
}

void NeuralMaturityWidget::paintPendingPill(QPainter& painter, const QRectF& box)
{
    const double y = box.center().y();
    const double gap = Theme::px(10);
    double x = box.left() + Theme::px(14);
    symbol(painter, QStringLiteral("checkmark.circle"), x, y, Theme::px(11), mint, *this);
    x += Theme::px(11) + gap;
    x = text(painter, x, y, QStringLiteral("Deposit received"), eyebrowFont(10.5), mist) + gap;
    divider(painter, x, y);
    x += 1 + gap;
    x = text(painter, x, y, QStringLiteral("Selecting pools"), Theme::font(12), mist);
    dots(painter, x, y, clock_.elapsed() / 1000.0);
}

void NeuralMaturityWidget::paintHeader(QPainter& painter, const QRectF& box, bool pending)
{
    const double top = box.top() + Theme::px(20);
    const double y = top + Theme::px(11);
    text(painter, box.left() + Theme::px(26), y, QStringLiteral("Agent Neural Maturity"), eyebrowFont(11), mist);
    // The chip, left of the chevron.
    const QFont chipFont = figureFont(11, Theme::Weight::regular);
    const QString label = pending ? QStringLiteral("Deposit received") : figures_.ageLong;
    const double iconSize = Theme::px(10);
    const double chipWidth = Theme::px(9) + iconSize + Theme::px(6) + textWidth(label, chipFont) + Theme::px(10);
    const double chipHeight = QFontMetricsF(chipFont).height() + Theme::px(8);
    const QRectF chip(box.right() - Theme::px(26) - Theme::px(22) - Theme::px(8) - chipWidth, y - chipHeight / 2, chipWidth, chipHeight);
    const QPainterPath capsule = Paint::capsule(chip.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(capsule, pending ? Theme::scaled(mint, 0.06) : Theme::white(0.04));
    painter.setPen(QPen(pending ? Theme::scaled(mint, 0.22) : Theme::white(0.07), 1));
    painter.drawPath(capsule);
    const double x = chip.left() + Theme::px(9);
    symbol(painter, pending ? QStringLiteral("checkmark.circle") : QStringLiteral("clock"), x, y, iconSize,
           pending ? mint : Theme::Portal::text2(), *this);
    text(painter, x + iconSize + Theme::px(6), y, label, chipFont, pending ? sage : Theme::Portal::text2());
}

void NeuralMaturityWidget::paintCard(QPainter& painter, const QRectF& box)
{
    // (Its orange wash lies in the pictures under the face.)
    paintHeader(painter, box, false);

    const double left = box.left() + Theme::px(26), right = box.right() - Theme::px(26);
    const double figuresTop = box.top() + Theme::px(20 + 22 + 18);
    auto anchor = [&](const QString& label, const QString& value, bool percent, bool destination, bool leading) {
        const QFont caption = eyebrowFont(10);
        const QFont number = figureFont(percent ? 26 : 18, Theme::Weight::semibold);
        const QFont sign = figureFont(13, Theme::Weight::medium);
        const double valueWidth = textWidth(value, number) + (percent ? Theme::px(2) + textWidth(QStringLiteral("%"), sign) : 0);
        const double captionWidth = textWidth(label, caption);
        const double width = std::max({Theme::px(96), valueWidth, captionWidth});
        const double x0 = leading ? left : right - width;
        const double captionX = leading ? x0 : x0 + width - captionWidth;
        const double captionY = figuresTop + Theme::px(6);
        text(painter, captionX, captionY, label, caption, Theme::Portal::text3());
        const double baseline = figuresTop + Theme::px(12 + 3) + QFontMetricsF(figureFont(26, Theme::Weight::semibold)).ascent();
        const double valueX = leading ? x0 : x0 + width - valueWidth;
        painter.setFont(number);
        painter.setPen(destination ? mint : snow);
        painter.drawText(QPointF(valueX, baseline), value);
        if (percent) {
            painter.setFont(sign);
            painter.setPen(Theme::scaled(destination ? mint : snow, 0.55));
            painter.drawText(QPointF(valueX + textWidth(value, number) + Theme::px(2), baseline), QStringLiteral("%"));
        }
        return width;
    };
    const double avgWidth = anchor(QStringLiteral("Avg APR"), figures_.avgApr, true, false, true);
    const double topWidth = anchor(QStringLiteral("Top APR"), figures_.topApr, !figures_.dynamic, true, false);

    // The wave between the figures.
    const QRectF wave(left + avgWidth + Theme::px(24), figuresTop, right - topWidth - Theme::px(24) - (left + avgWidth + Theme::px(24)),
                      Theme::px(60));
    if (wave.width() > 0) {
        const double w = wave.width(), h = wave.height();
        const double seconds = Motion::animated() ? clock_.elapsed() / 1000.0 + 0.3 : 1.3;
        const double phase = 0.5 - 0.5 * std::cos(2 * M_PI * std::fmod(seconds, 5.2) / 5.2);
        painter.save();
        painter.translate(wave.topLeft());
        painter.fillRect(QRectF(0, h / 2 - 0.5, w, 1), Theme::white(0.08));
        QPainterPath path(QPointF(0, h / 2));
        const double step = w / 20;
        for (int i = 0; i < 20; ++i)
            path.quadTo(QPointF((i + 0.5) * step, h / 2 + (i % 2 == 0 ? -8 : 8) * Theme::px(1)), QPointF((i + 1) * step, h / 2));
        const double head = phase * w;
        painter.save();
        painter.setClipRect(QRectF(std::max(head - 0.43 * w, 0.0), 0, 0.43 * w, h), Qt::IntersectClip);
        QLinearGradient stroke(QPointF(0, 0), QPointF(w, 0));
        stroke.setColorAt(0, Theme::scaled(Theme::Portal::orange(), 0));
        stroke.setColorAt(0.25, Theme::scaled(Theme::Portal::orange(), 0.55));
        stroke.setColorAt(1, Theme::Portal::orange());
        painter.setPen(QPen(QBrush(stroke), Theme::px(1.5)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
        painter.setPen(Qt::NoPen);
        painter.setBrush(peach);
        painter.drawEllipse(QPointF(head, h / 2), Theme::px(3), Theme::px(3));
        painter.restore();
    }

    const double footer = figuresTop + Theme::px(60 + 18 + 8);
    text(painter, left, footer, QStringLiteral("Your agent matures over time"), Theme::font(12.5), Theme::scaled(Theme::Portal::text(), 0.72));
    const QFont percentFont = figureFont(15, Theme::Weight::semibold), signFont = figureFont(11, Theme::Weight::medium);
    const QString percent = QString::number(figures_.percent);
    double x = right - textWidth(QStringLiteral("%"), signFont) - Theme::px(3) - textWidth(percent, percentFont) - Theme::px(3) -
               Theme::px(6) - textWidth(QStringLiteral("Maturity"), eyebrowFont(10));
    x = text(painter, x, footer, QStringLiteral("Maturity"), eyebrowFont(10), Theme::Portal::text3()) + Theme::px(6) + Theme::px(3);
    x = text(painter, x, footer, percent, percentFont, snow) + Theme::px(3);
    text(painter, x, footer, QStringLiteral("%"), signFont, Theme::scaled(snow, 0.5));
}

void NeuralMaturityWidget::paintPendingCard(QPainter& painter, const QRectF& box)
{
    paintHeader(painter, box, true);
    const double centre = box.center().x();
    double y = box.top() + Theme::px(20 + 22 + 18 + 4 + 10);
    auto centred = [&](const QString& value, const QFont& font, const QColor& colour, double extra = 0) {
        const double w = textWidth(value, font) + extra;
        return text(painter, centre - w / 2, y, value, font, colour);
    };
    centred(QStringLiteral("Your agent is selecting pools"), Theme::font(15, Theme::Weight::semibold), snow);
    y += Theme::px(10 + 12 + 1);
    // The scan: a highlight sweeping left to right along a faint track.
    const QRectF track(centre - Theme::px(190), y - Theme::px(1), Theme::px(380), Theme::px(2));
    painter.save();
    const QPainterPath capsule = Paint::capsule(track);
    painter.setClipPath(capsule, Qt::IntersectClip);
    painter.fillPath(capsule, Theme::white(0.05));
    const double t = Motion::animated() ? std::fmod(clock_.elapsed() / 1000.0, 2.2) / 2.2 : 0.5;
    const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    const double x = lerp(-1, 3.33, eased) * 0.3 * track.width();
    QLinearGradient sweep(QPointF(track.left() + x, 0), QPointF(track.left() + x + 0.3 * track.width(), 0));
    sweep.setColorAt(0, Qt::transparent);
    sweep.setColorAt(0.5, Theme::scaled(Theme::Portal::orange(), 0.85));
    sweep.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(track.left() + x, track.top(), 0.3 * track.width(), track.height()), sweep);
    painter.restore();
    y += Theme::px(12 + 9);
    const double end = centred(QStringLiteral("Analyzing risk-adjusted yield across 25,000+ pools"),
                               Theme::font(12.5, Theme::Weight::medium), mist, Theme::px(4 + 15));
    dots(painter, end, y, clock_.elapsed() / 1000.0);
    y += Theme::px(12 + 4 + 9);
    QFont eta = Theme::font(11, Theme::Weight::semibold);
    eta.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(0.9));
    const QString first = QStringLiteral("ETA"), bullet = QStringLiteral("  •  "),
                  rest = QStringLiteral("48–72 HOURS TO SET UP YOUR AGENT FOR THE FIRST TIME");
    const double w = textWidth(first + bullet + rest, eta);
    double ex = centre - w / 2;
    ex = text(painter, ex, y, first, eta, Theme::scaled(Theme::Portal::text2(), 0.85));
    ex = text(painter, ex, y, bullet, eta, Theme::scaled(Theme::Portal::text2(), 0.5));
    text(painter, ex, y, rest, eta, Theme::scaled(Theme::Portal::text2(), 0.85));
}

} // namespace kovra
