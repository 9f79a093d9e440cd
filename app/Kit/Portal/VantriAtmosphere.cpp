#include "Kit/Portal/VantriAtmosphere.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Kit/InputRest.hpp"
#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// The cached fall-off is drawn at a quarter of its size and scaled up: it is smooth throughout.
constexpr double cacheScale = 0.25;

// The glow's circle blurred, as a premultiplied image of the colour at full strength: the disc's
// edge smoothed by a Gaussian of half the blur radius (the one-dimensional edge profile, close to
// the exact one for a disc this much wider than the blur).
const QImage& glowImage(const VantriAtmosphere::Glow& glow, double zoom)
{
    static std::map<std::tuple<double, double, QRgb, double>, QImage> cache;
    auto key = std::make_tuple(glow.diameter, glow.blur, glow.colour.rgb(), zoom);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const double radius = glow.diameter / 2;
    const double sigma = glow.blur / 2;
    const double reach = radius + 3 * sigma;
    const int side = std::max(2, static_cast<int>(std::ceil(2 * reach * zoom * cacheScale)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const double centre = side / 2.0;
    const double pointsPerPixel = 1.0 / (zoom * cacheScale);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) * pointsPerPixel;
            const double strength = 0.5 * std::erfc((d - radius) / (sigma * std::sqrt(2.0)));
            const int a = static_cast<int>(std::lround(std::clamp(strength, 0.0, 1.0) * 255));
            row[x] = qPremultiply(qRgba(glow.colour.red(), glow.colour.green(), glow.colour.blue(), a));
        }
    }
    return cache.emplace(key, std::move(image)).first->second;
}

} // namespace

const VantriAtmosphere::Glow& VantriAtmosphere::orangeGlow()
{
    static const Glow glow{Theme::scaled(Theme::orange(), 0.16), 520, 140, QPointF(-260, -260), 0.7, 1.0};
    return glow;
}

const VantriAtmosphere::Glow& VantriAtmosphere::blueGlow()
{
    static const Glow glow{QColor::fromRgbF(59 / 255.f, 108 / 255.f, 1.f, 0.12f), 560, 160, QPointF(320, 220), 0.75, 0.95};
    return glow;
}

double VantriAtmosphere::opacity(const Glow& glow, double pulse)
{
    return glow.dim + (glow.bright - glow.dim) * std::clamp(pulse, 0.0, 1.0);
}

double VantriAtmosphere::breath(qint64 elapsedMilliseconds)
{
    const qint64 cycle = 2 * breathMilliseconds;
    const qint64 phase = ((elapsedMilliseconds % cycle) + cycle) % cycle;
    const double along = phase < breathMilliseconds ? double(phase) / breathMilliseconds
                                                    : 2.0 - double(phase) / breathMilliseconds;
    return (1 - std::cos(M_PI * along)) / 2;
}

// The orange glow's opacity spans (1.0 − 0.7) × 0.16 of full strength over a breath, about
// twelve levels of an 8-bit channel at its brightest: twelve steps, each about one level, draw
// every picture the breath can show. A finer step repaints the page to change no pixel.
int VantriAtmosphere::step(qint64 elapsedMilliseconds)
{
    return static_cast<int>(std::lround(breath(elapsedMilliseconds) * breathSteps));
}

qint64 VantriAtmosphere::untilNextStep(qint64 elapsedMilliseconds)
{
    // A step lasts from about 0.3 s (mid-breath) to about 2 s (at either end); a search in 10 ms
    // strides finds its end to within one stride, and the next sample lands just past it.
    const int now = step(elapsedMilliseconds);
    constexpr qint64 stride = 10;
    for (qint64 ahead = stride; ahead <= 2 * breathMilliseconds; ahead += stride)
        if (step(elapsedMilliseconds + ahead) != now) return ahead;
    return 2 * breathMilliseconds;
}

VantriAtmosphere::VantriAtmosphere(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("vantriAtmosphere"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    connect(timer_, &QTimer::timeout, this, &VantriAtmosphere::tick);
    // The breath waits for the first appearance of an atmosphere that paints.
    motion_ = new MotionGate(*this, *timer_);
    motion_->setWanted(false);
    // It watches input only once it breathes.
    rest_ = new InputRest(*this, restAfter, [this](bool awake) { motion_->setWanted(awake && breathes_); });
}

bool VantriAtmosphere::breathing() const
{
    return motion_->running();
}

VantriAtmosphere* VantriAtmosphere::around(QWidget* content, QWidget* parent)
{
    auto* atmosphere = new VantriAtmosphere(parent);
    atmosphere->setContent(content);
    return atmosphere;
}

void VantriAtmosphere::setContent(QWidget* content)
{
    if (content_ == content) return;
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (!content) return;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
}

bool VantriAtmosphere::paints() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const VantriAtmosphere*>(w)) return false;
    return true;
}

void VantriAtmosphere::showEvent(QShowEvent*)
{
    if (!paints()) {
        breathes_ = false;
        motion_->setWanted(false);
        return;
    }
    if (!Motion::animated()) {
        pulse_ = 1;
        return;
    }
    // The breath starts at rest on the first appearance and runs on from there, as long as input
    // comes now and then.
    if (breathes_) return;
    breathes_ = true;
    tick();
    rest_->wake();
    motion_->setWanted(true);
}

void VantriAtmosphere::tick()
{
    if (!Motion::animated() || !breathes_) {
        timer_->stop();
        pulse_ = 1;
        update();
        return;
    }
    // The time since the tick before, unless the breath paused or rested in between: then it goes
    // on from where it stood, by the one wait that was due.
    if (sinceTick_.isValid()) breathed_ += sinceTick_.elapsed() <= 2 * due_ ? sinceTick_.elapsed() : due_;
    sinceTick_.start();
    const qint64 now = breathed_;
    // The timer runs on, each interval the time to the next step, so the gate can stop and start it.
    due_ = untilNextStep(now);
    timer_->setInterval(static_cast<int>(due_));
    const int drawn = step(now);
    if (drawn == step_) return;
    step_ = drawn;
    pulse_ = breath(now);
    update();
}

void VantriAtmosphere::paintEvent(QPaintEvent* event)
{
    if (!paints()) return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF middle(width() / 2.0, height() / 2.0);
    for (const Glow* glow : {&orangeGlow(), &blueGlow()}) {
        const QImage& image = glowImage(*glow, Theme::zoom());
        const double side = image.width() / cacheScale;
        const QPointF centre = middle + glow->offset * Theme::zoom();
        const QRectF target(centre.x() - side / 2, centre.y() - side / 2, side, side);
        if (!target.intersects(QRectF(event->rect()))) continue;
        painter.setOpacity(glow->colour.alphaF() * opacity(*glow, pulse_));
        painter.drawImage(target, image);
    }
}

} // namespace kovra
