#include "Views/Onboarding/AuthBackdrop.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QRadialGradient>

#include "Kit/PaintWorkers.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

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
        gradient.setColorAt(1, Theme::scaled(colour, 0));
        const QRectF square(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
        painter.fillRect(area.intersected(square.toAlignedRect()), gradient);
    };
    glow({0.85, 0.15}, 620, Theme::scaled(Theme::orange(), 0.10));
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

} // namespace kovra
