#include "Views/Onboarding/AuthStyles.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

#include "Kit/Assets.hpp"
#include "Kit/InputWatch.hpp"
#include "Kit/KitStyle.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Paint.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

// ---- Backdrop ----------------------------------------------------------------------------------

namespace {

// The size a main window's layout will give its central widget: the window less a menu bar shown
// in it (as the layout measures it).
QSize centralArea(const QMainWindow& window)
{
    QSize area = window.size();
    auto* menu = window.menuWidget();
    auto* bar = qobject_cast<QMenuBar*>(menu);
    if (menu && !menu->isHidden() && !(bar && bar->isNativeMenuBar())) {
        int height = menu->heightForWidth(std::max(area.width(), menu->minimumWidth()));
        if (height < 0) height = menu->sizeHint().height();
        height = std::clamp(height, menu->minimumSizeHint().height(), menu->maximumHeight());
        area.rheight() -= height;
    }
    return area;
}

QWidget* backdropColumn()
{
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    return column;
}

} // namespace

AuthBackdrop::AuthBackdrop(QWidget* parent)
    : CentredPage(backdropColumn(), parent, 38, 48)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The backdrop paints every pixel of its viewport opaquely: what lies beneath (the window's
    // and the root's fills) is left unpainted.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    content_ = static_cast<QVBoxLayout*>(column()->layout());
}

AuthBackdrop::Grid AuthBackdrop::grid(double width, double height)
{
    Grid grid;
    for (int i = 0;; ++i) {
        double y = 96.0 * i;
        if (y > height) break;
        grid.horizontal.emplace_back(0, y, width, 1);
    }
    for (int i = 0;; ++i) {
        double x = 96.0 * i;
        if (x > width) break;
        grid.vertical.emplace_back(x, 0, 1, height);
    }
    return grid;
}

void AuthBackdrop::draw(QPainter& painter, const QSizeF& size, double zoom)
{
    const QRectF area(QPointF(0, 0), size);
    painter.fillRect(area, QColor(8, 12, 20));
    // The grid is laid out in unzoomed points. A vertical line is drawn as one image column: filled
    // as a shape, each of its pixels is a span of its own, and the lines then cost several
    // milliseconds of the window's first paint.
    auto lines = grid(area.width() / zoom, area.height() / zoom);
    const QColor across = Theme::white(0.035);
    for (const auto& r : lines.horizontal) painter.fillRect(QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, 1), across);
    QImage column(1, std::max(1, static_cast<int>(std::ceil(area.height()))), QImage::Format_ARGB32_Premultiplied);
    column.fill(Theme::white(0.025));
    for (const auto& r : lines.vertical) painter.drawImage(QPointF(std::round(r.x() * zoom), 0), column);
    // Past its radius a glow is fully transparent: only the square around its circle is filled.
    auto glow = [&](QPointF unit, double radius, QColor colour) {
        const QPointF centre(area.width() * unit.x(), area.height() * unit.y());
        const double reach = radius * zoom;
        QRadialGradient gradient(centre, reach);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, withAlpha(colour, 0));
        const QRectF square(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
        painter.fillRect(area.intersected(square.toAlignedRect()), gradient);
    };
    glow({0.85, 0.15}, 620, withAlpha(Theme::orange(), 0.10));
    glow({0.15, 0.85}, 700, QColor(65, 124, 255, static_cast<int>(0.12 * 255)));
}

AuthBackdrop::Look AuthBackdrop::look(const QSize& size, double ratio) const
{
    return {size, ratio, Theme::zoom()};
}

bool AuthBackdrop::hasPicture(double ratio) const
{
    return picture_.holds(look(viewport()->size(), ratio));
}

void AuthBackdrop::prepare(const Look& look)
{
    // A picture at a fractional ratio would not fall on whole device pixels.
    if (look.size.isEmpty() || look.ratio < 1 || look.ratio != std::floor(look.ratio)) return;
    picture_.prepare(look, &AuthBackdrop::picture);
}

QImage AuthBackdrop::picture(const Look& look)
{
    // Opaque and in the window's own format, the picture is copied as it is.
    QImage picture = largeImage(look.size * look.ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(look.ratio);
    drawInBands(picture, [&look](QPainter& painter) { draw(painter, look.size, look.zoom); });
    return picture;
}

bool AuthBackdrop::event(QEvent* event)
{
    // Polished as the screen is made inside a window that is sized but not yet shown: the screen,
    // and the backdrop with it, fill the window's central area, so the picture is started for that
    // size now, well before the window's layout reaches the backdrop.
    auto* window = qobject_cast<QMainWindow*>(this->window());
    if (event->type() == QEvent::Polish && !painted_ && window && !window->isVisible()
        && window->testAttribute(Qt::WA_Resized))
        prepare(look(centralArea(*window), window->devicePixelRatioF()));
    return CentredPage::event(event);
}

bool AuthBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport has its size as the window is laid out to be shown, before the first paint.
    // Later sizes (a window being resized) are drawn as they come, rather than ahead each time.
    if (watched == viewport() && event->type() == QEvent::Resize && !painted_)
        prepare(look(viewport()->size(), viewport()->devicePixelRatioF()));
    return CentredPage::eventFilter(watched, event);
}

void AuthBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painted_ = true;
    // The picture serves only a paint whose device pixels it covers one to one.
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const bool whole = device.type() <= QTransform::TxScale && device.m22() == ratio && ratio == std::floor(ratio)
        && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    // It is kept for the paints that follow: a turning logo or a blinking cursor repaints small
    // parts many times a second, and each would otherwise fill the glows' gradients again. A
    // picture for another size, ratio or zoom gives way to it.
    const QImage picture = whole && !viewport()->size().isEmpty()
        ? picture_.picture(look(viewport()->size(), ratio), &AuthBackdrop::picture)
        : QImage();
    if (!picture.isNull()) {
        painter.drawImage(QPointF(0, 0), picture);
        return;
    }
    draw(painter, viewport()->size(), Theme::zoom());
}

// ---- Card --------------------------------------------------------------------------------------

AuthCard::AuthCard(QWidget* parent) : QWidget(parent)
{
    setMaximumWidth(Theme::ipx(560));
    setMinimumWidth(Theme::ipx(420));
}

AuthCard::Look AuthCard::look() const
{
    return {size(),
            devicePixelRatioF(),
            QRectF(rect()).adjusted(Theme::px(24), Theme::px(8), -Theme::px(24), -Theme::px(40)),
            Theme::px(22),
            Theme::px(24),
            Theme::px(16)};
}

QImage AuthCard::draw(const Look& look)
{
    QImage picture = largeImage(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    drawInBands(picture, [&look](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF& box = look.box;
        Paint::shadow(painter, box, look.radius, look.blur, look.dy, 0.28);
        auto shape = Paint::rounded(box, look.radius);
        // The faint highlight over the dark glass, composed first: one fill of the large shape.
        painter.fillPath(shape, Paint::over(Theme::white(0.02), QColor(10, 13, 21, static_cast<int>(0.72 * 255))));
        painter.setPen(QPen(Theme::white(0.07), 1));
        painter.drawPath(shape);
        painter.setClipRect(QRectF(box.left(), box.top(), box.width(), 2), Qt::IntersectClip);
        painter.setPen(QPen(Theme::white(0.08), 1));
        painter.drawPath(shape);
    });
    return picture;
}

bool AuthCard::hasPicture() const
{
    return picture_.holds(look());
}

void AuthCard::resizeEvent(QResizeEvent*)
{
    // Drawn on a worker while the window is still being laid out (a later size replaces an earlier
    // one not yet drawn). Once shown, the card is drawn by the paint at each size it comes to: a
    // worker asked at every step of a window being dragged would draw sizes no paint uses.
    if (!painted_) picture_.prepare(look(), &AuthCard::draw);
}

void AuthCard::paintEvent(QPaintEvent*)
{
    painted_ = true;
    QPainter(this).drawImage(QPointF(0, 0), picture_.picture(look(), &AuthCard::draw));
}

// ---- Title glow --------------------------------------------------------------------------------

TitleGlow::TitleGlow(QLabel* title, const QColor& colour, double blur, QWidget* parent)
    : QWidget(parent), title_(title), colour_(colour), blur_(blur)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString()); // decoration only
    title_->installEventFilter(this);
    stackUnder(title_);
    // Placed once the title has been laid out. A title in a column gets the size it asks for, so
    // its picture can be drawn from now on, while the rest of the window is made; were the size
    // to come out otherwise, that size is drawn then.
    picture_.prepare(look(title_->sizeHint()), &TitleGlow::draw);
    setVisible(title_->isVisibleTo(parent));
}

int TitleGlow::margin() const
{
    return static_cast<int>(std::ceil(blur_));
}

TitleGlow::Look TitleGlow::look(const QSize& size) const
{
    return {title_->text(),
            title_->font().toString(),
            static_cast<int>(title_->alignment()),
            size,
            devicePixelRatioF(),
            colour_.rgba(),
            blur_};
}

QImage TitleGlow::draw(const Look& look)
{
    const int margin = static_cast<int>(std::ceil(look.blur));
    const QSize size = look.size.grownBy(QMargins(margin, margin, margin, margin));
    QImage letters(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
    if (letters.isNull()) return letters;
    letters.setDevicePixelRatio(look.ratio);
    letters.fill(Qt::transparent);
    {
        QPainter painter(&letters);
        QFont font;
        font.fromString(look.font);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Where the title's own paint puts its letters.
        painter.drawText(QRectF(QPointF(margin, margin), QSizeF(look.size)), look.alignment, look.text);
    }
    return Paint::glow(letters, look.blur * look.ratio, QColor::fromRgba(look.colour));
}

bool TitleGlow::hasPicture() const
{
    return picture_.holds(look(title_->size()));
}

void TitleGlow::follow()
{
    setGeometry(title_->geometry().marginsAdded(QMargins(margin(), margin(), margin(), margin())));
    // Drawn on a worker while the window is still being laid out; a later look replaces an earlier
    // one not drawn yet.
    if (!title_->size().isEmpty()) picture_.prepare(look(title_->size()), &TitleGlow::draw);
}

bool TitleGlow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FontChange:
            follow();
            break;
        case QEvent::Show: show(); break;
        case QEvent::Hide: hide(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TitleGlow::paintEvent(QPaintEvent*)
{
    if (title_->size().isEmpty()) return;
    QPainter(this).drawImage(QPointF(0, 0), picture_.picture(look(title_->size()), &TitleGlow::draw));
}

// ---- Orbit logo --------------------------------------------------------------------------------

OrbitLogo::OrbitLogo(double size, QWidget* parent)
    : QWidget(parent), size_(size), turn_(new QTimer(this)), rest_(new QTimer(this))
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
    rest_->setSingleShot(true);
    rest_->setInterval(restAfter);
    connect(rest_, &QTimer::timeout, this, [this] {
        gate_->setWanted(false);
        // Woken, it goes on by one step, not by the time it rested.
        sinceFrame_.invalidate();
    });
    new InputWatch(*this, [this] { wake(); });
    rest_->start();
}

void OrbitLogo::setRestAfter(std::chrono::milliseconds rest)
{
    rest_->setInterval(rest);
    wake();
}

void OrbitLogo::wake()
{
    rest_->start();
    gate_->setWanted(true);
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

// ---- Password field ----------------------------------------------------------------------------

namespace {

class EyeButton : public QAbstractButton {
public:
    explicit EyeButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(Theme::ipx(24), Theme::ipx(24));
    }
    QString symbol = QStringLiteral("eye");

protected:
    void showEvent(QShowEvent*) override
    {
        // Drawn on a worker while the window is still being laid out.
        Symbols::prepare(symbol, Theme::textSecondary(), Theme::px(17), false, devicePixelRatioF());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        double side = Theme::px(17);
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(symbol, Theme::textSecondary(), side, false, devicePixelRatioF()));
    }
};

} // namespace

AuthPasswordField::AuthPasswordField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this))
{
    setMinimumHeight(Theme::ipx(48));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring that reaches 2 points past the field.
    int ring = Theme::ipx(4);
    row->setContentsMargins(Theme::ipx(14) + ring, ring, Theme::ipx(14) + ring, ring);
    row->setSpacing(Theme::ipx(10));

    auto* layers = new QWidget(this);
    auto* stack = new QHBoxLayout(layers);
    stack->setContentsMargins(0, 0, 0, 0);
    edit_->setParent(layers);
    KitStyle::makeBare(*edit_);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setFont(Theme::font(15));
    edit_->setAccessibleName(placeholder);
    stack->addWidget(edit_);
    placeholder_ = new QLabel(layers);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setText(placeholder);
    placeholder_->setFont(Theme::font(15));
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = placeholder_->palette();
    palette.setColor(QPalette::WindowText, Theme::textSecondary());
    placeholder_->setPalette(palette);
    row->addWidget(layers, 1);
    layers->installEventFilter(this);

    auto* eye = new EyeButton(this);
    eye->setToolTip(QStringLiteral("Show password"));
    toggle_ = eye;
    row->addWidget(eye);
    connect(eye, &QAbstractButton::clicked, this, [this, eye] {
        visible_ = !visible_;
        edit_->setEchoMode(visible_ ? QLineEdit::Normal : QLineEdit::Password);
        eye->symbol = visible_ ? QStringLiteral("eye.slash") : QStringLiteral("eye");
        eye->setToolTip(visible_ ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        eye->update();
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        placeholder_->setVisible(text.isEmpty());
        emit textChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, &AuthPasswordField::submitted);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
}

bool AuthPasswordField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn) focusedOnce_ = true;
        update();
    }
    if (watched != edit_ && event->type() == QEvent::Resize) {
        auto* layers = static_cast<QWidget*>(watched);
        placeholder_->setGeometry(0, 0, layers->width(), layers->height());
    }
    return QWidget::eventFilter(watched, event);
}

bool AuthPasswordField::showsFocus() const
{
    if (edit_->hasFocus()) return true;
    return !focusedOnce_ && window()->focusWidget() == edit_;
}

AuthPasswordField::Look AuthPasswordField::look(bool focused)
{
    if (focused) return {withAlpha(Theme::orange(), 0.5), withAlpha(Theme::orange(), 0.12)};
    return {Theme::white(0.09), withAlpha(Theme::orange(), 0)};
}

void AuthPasswordField::showEvent(QShowEvent*)
{
    edit_->setFocus(Qt::OtherFocusReason);
}

void AuthPasswordField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto colours = look(showsFocus());
    double ring = Theme::px(4);
    QRectF field = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    if (colours.ring.alpha() > 0) {
        painter.setPen(QPen(colours.ring, Theme::px(4)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Paint::rounded(field.adjusted(-Theme::px(2), -Theme::px(2), Theme::px(2), Theme::px(2)),
                                        Theme::px(16)));
    }
    Paint::fillStrokeRounded(painter, field, Theme::px(12), Theme::white(0.03), colours.border);
}

// ---- Primary button ----------------------------------------------------------------------------

AuthPrimaryButton::AuthPrimaryButton(QWidget* parent) : QAbstractButton(parent), spinning_(new SpinnerTurn(*this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    spinning_->setWanted(false);
}

void AuthPrimaryButton::setContent(const QString& title, bool spinner, bool arrow)
{
    setText(title);
    spinner_ = spinner;
    arrow_ = arrow;
    spinning_->setWanted(spinner);
    update();
}

AuthPrimaryButton::Look AuthPrimaryButton::look(bool enabled, bool hovering, bool pressed)
{
    bool lifted = hovering && enabled;
    Look look;
    look.brightness = lifted ? 0.04 : 0;
    look.shadowOpacity = lifted ? 0.4 : 0.3;
    look.shadowRadius = lifted ? 14 : 10;
    look.shadowDown = lifted ? 6 : 4;
    look.opacity = enabled && pressed ? 0.9 : 1;
    look.lift = lifted && !pressed ? 1 : 0;
    look.fill = enabled ? Theme::orange() : Theme::scaled(Theme::orange(), 0.16);
    look.ink = enabled ? Theme::ink() : Theme::orange();
    if (!enabled) look.shadowOpacity = 0;
    return look;
}

QSize AuthPrimaryButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(15.5, Theme::Weight::semibold));
    return {metrics.horizontalAdvance(text()) + Theme::ipx(80), Theme::ipx(52) + Theme::ipx(8)};
}

void AuthPrimaryButton::enterEvent(QEnterEvent*)
{
    hovering_ = true;
    update();
}

void AuthPrimaryButton::leaveEvent(QEvent*)
{
    hovering_ = false;
    update();
}

QRectF AuthPrimaryButton::capsule(const Look& look) const
{
    return {0, Theme::px(2) - Theme::px(look.lift), static_cast<double>(width()), Theme::px(52)};
}

void AuthPrimaryButton::resizeEvent(QResizeEvent*)
{
    // The resting shadow's picture and the arrow are drawn on a worker while the window is still
    // being laid out.
    const Look l = look(true, false, false);
    const QRectF shape = capsule(l);
    Paint::prepareShadow(shape, shape.height() / 2, Theme::px(l.shadowRadius), Theme::px(l.shadowDown), l.shadowOpacity,
                         devicePixelRatioF());
    if (arrow_)
        Symbols::prepare(QStringLiteral("arrow.right"), look(isEnabled(), false, false).ink, Theme::px(15), true,
                         devicePixelRatioF());
}

void AuthPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Look l = look(isEnabled(), hovering_, isDown());
    painter.setOpacity(l.opacity);
    const QRectF capsule = this->capsule(l);
    if (l.shadowOpacity > 0)
        Paint::shadow(painter, capsule, capsule.height() / 2, Theme::px(l.shadowRadius), Theme::px(l.shadowDown),
                      l.shadowOpacity);
    QColor fill = l.fill;
    if (l.brightness > 0) fill = fill.lighter(static_cast<int>(100 + l.brightness * 100));
    painter.setPen(isEnabled() ? Qt::NoPen : QPen(Theme::scaled(Theme::orange(), 0.3), 1));
    painter.setBrush(fill);
    painter.drawPath(Paint::capsule(capsule));

    QColor ink = l.ink;
    QFont font = Theme::font(15.5, Theme::Weight::semibold);
    painter.setFont(font);
    QFontMetricsF metrics(font);
    double gap = Theme::px(8);
    double spinnerSide = Theme::px(14);
    double arrowSide = Theme::px(15);
    double total = metrics.horizontalAdvance(text()) + (spinner_ ? spinnerSide + gap : 0) + (arrow_ ? arrowSide + gap : 0);
    double x = (width() - total) / 2;
    double cy = capsule.center().y();
    if (spinner_) {
        Spinner::paint(painter, QRectF(x, cy - spinnerSide / 2, spinnerSide, spinnerSide), spinning_->angle(), ink);
        x += spinnerSide + gap;
    }
    painter.setPen(ink);
    double textWidth = metrics.horizontalAdvance(text());
    painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + gap;
    if (arrow_)
        painter.drawPixmap(QPointF(x, cy - arrowSide / 2),
                           Symbols::pixmap(QStringLiteral("arrow.right"), ink, arrowSide, true, devicePixelRatioF()));
}

// ---- Link --------------------------------------------------------------------------------------

AuthLinkButton::AuthLinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AuthLinkButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(13, Theme::Weight::semibold));
    return {metrics.horizontalAdvance(text()) + Theme::ipx(4), metrics.height() + Theme::ipx(4)};
}

void AuthLinkButton::enterEvent(QEnterEvent*)
{
    hovering_ = true;
    update();
}

void AuthLinkButton::leaveEvent(QEvent*)
{
    hovering_ = false;
    update();
}

void AuthLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isDown() ? 0.7 : 1);
    painter.setFont(Theme::font(13, Theme::Weight::semibold));
    painter.setPen(hovering_ ? Theme::textPrimary() : Theme::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace kovra
