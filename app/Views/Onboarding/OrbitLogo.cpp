#include "Views/Onboarding/OrbitLogo.hpp"

#include <cmath>

#include <QEvent>
#include <QPainter>

#include "Kit/Assets.hpp"
#include "Kit/InputRest.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

OrbitLogo::OrbitLogo(double size, QWidget* parent)
    : QWidget(parent), size_(size), turn_(new QTimer(this))
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    setAccessibleName(QString()); // decoration only
    // Decoded on a worker meanwhile, the picture is usually ready by the first paint.
    Assets::prepare(QStringLiteral("vantri-orbit-logo.png"));
    // A frame's cost is mostly its way to the screen, however little it changes, so the frames are
    // few: one turn every 14 s in steps of under 3°, ten a second, still reads as smooth for so
    // slow a turn.
    // Precise, so that each frame is one step: a coarse timer's early and late frames would now
    // skip a step, now repeat one.
    turn_->setTimerType(Qt::PreciseTimer);
    turn_->setInterval(frameInterval);
    connect(turn_, &QTimer::timeout, this, &OrbitLogo::advance);
    gate_ = new MotionGate(*this, *turn_);
    rest_ = new InputRest(*this, restAfter, [this](bool awake) {
        gate_->setWanted(awake);
        // Woken, it goes on by one step, not by the time it rested.
        if (!awake) sinceFrame_.invalidate();
    });
    rest_->wake();
}

bool OrbitLogo::isTurning() const
{
    return turn_->isActive();
}

OrbitLogo::Under OrbitLogo::under() const
{
    return {mapTo(window(), QPoint(0, 0)), window()->size(), devicePixelRatioF(), Theme::zoom()};
}

void OrbitLogo::advance()
{
    // The time since the last frame, so that a late frame keeps the pace; after a pause (hidden,
    // window in the background) the logo goes on from where it stood.
    qint64 elapsed = frameInterval.count();
    if (sinceFrame_.isValid() && sinceFrame_.elapsed() <= 3 * elapsed) elapsed = sinceFrame_.elapsed();
    sinceFrame_.start();
    turned_ = (turned_ + elapsed) % turnTime.count();
    const int step = static_cast<int>(turned_ * steps / turnTime.count());
    if (step == step_) return;
    step_ = step;
    angle_ = 360.0 * step_ / steps;
    // Each frame is composed here on a copy of what lies beneath, so that painting it is one copy
    // in bands: repainting the backdrop and the card under a see-through logo, each fill split over
    // Qt's pool, kept the screen busy while it looked still.
    if (beneath_.isNull() || under() != beneathOf_) capture();
    if (!beneath_.isNull()) {
        frame_ = beneath_;
        drawInBands(frame_, [this](QPainter& painter) { drawTurned(painter); });
    }
    update();
}

void OrbitLogo::capture()
{
    forget();
    const Under now = under();
    QWidget* top = window();
    // Copied one to one only at a whole ratio and over an opaque window.
    if (!isVisible() || size().isEmpty() || now.ratio < 1 || now.ratio != std::floor(now.ratio)
        || top->testAttribute(Qt::WA_TranslucentBackground))
        return;
    QImage beneath(size() * static_cast<int>(now.ratio), QImage::Format_RGB32);
    beneath.setDevicePixelRatio(now.ratio);
    // The window drawn where the logo is, without the logo.
    capturing_ = true;
    top->render(&beneath, QPoint(0, 0), QRegion(QRect(now.place, size())));
    capturing_ = false;
    beneath_ = beneath;
    beneathOf_ = now;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OrbitLogo::forget()
{
    beneath_ = QImage();
    frame_ = QImage();
    if (!paintsOpaque()) return;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // See-through again, the logo's place is repainted from beneath.
    update();
}

bool OrbitLogo::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // Whatever moves or changes an ancestor may change what lies beneath the logo.
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) above->installEventFilter(this);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::ScreenChangeInternal:
        forget();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool OrbitLogo::eventFilter(QObject* watched, QEvent* event)
{
    // The window moving on the desktop changes nothing in it.
    const bool window = watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
    switch (event->type()) {
    case QEvent::Move:
        if (!window) forget();
        break;
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ScreenChangeInternal:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OrbitLogo::paintEvent(QPaintEvent*)
{
    if (capturing_) return;
    QPainter painter(this);
    if (!paintsOpaque()) return drawTurned(painter);
    if (frame_.isNull() || under() != beneathOf_) {
        // Something beneath changed unseen: this once the logo is drawn over its old copy, and the
        // place is repainted see-through.
        if (!beneath_.isNull()) painter.drawImage(QPointF(0, 0), beneath_);
        drawTurned(painter);
        QTimer::singleShot(0, this, &OrbitLogo::forget);
        return;
    }
    drawInBands(painter, rect(), frame_.devicePixelRatio(),
                [this](QPainter& band) { band.drawImage(QPointF(0, 0), frame_); });
}

void OrbitLogo::drawTurned(QPainter& painter)
{
    painter.save();
    const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
    const QImage image = Assets::image(QStringLiteral("vantri-orbit-logo.png"));
    if (image.isNull()) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(angle_);
        painter.drawPixmap(box.toRect(), Symbols::pixmap(QStringLiteral("photo"), Theme::textSecondary(), box.width(),
                                                         false, devicePixelRatioF()));
        painter.restore();
        return;
    }
    // The image fitted to the logo's device pixels once: each frame then only turns that small
    // picture instead of scaling the full-size image again.
    const double ratio = devicePixelRatioF();
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QSize pixels = (fitted * ratio).toSize();
    if (fitted_.size() != pixels || fittedFrom_ != image.cacheKey()) {
        fitted_ = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        fittedFrom_ = image.cacheKey();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image's edge is clear, so smoothing the turned square's edge shows nothing; and smoothed,
    // its rows come to the raster engine as enough pieces to be split over Qt's pool each frame.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.drawImage(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), fitted_);
    painter.restore();
}

} // namespace kovra
