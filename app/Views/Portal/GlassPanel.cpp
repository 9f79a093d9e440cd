/*
 * Paints a rounded panel over a dark blurred backdrop with a thin outline, and keeps its drop
 * shadow in a separate widget. A child widget is clipped to its own rectangle, so the shadow is a
 * sibling under the same parent, larger than the panel and stacked below it. Changes of parent,
 * position, size, visibility or stacking order lead to placeShadow(), which brings the shadow back
 * in line.
 */
#include "Views/Portal/GlassPanel.hpp"

#include <QEvent>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/DarkBlur.hpp"
#include "Views/Portal/Portal.hpp"

namespace kovra {

namespace {

// Draws a panel's shadow: placed over the panel's rectangle widened by the blur and lowered by the
// offset, below the panel itself.
class PanelShadow : public QWidget {
public:
    PanelShadow(GlassPanel* panel, QWidget* parent) : QWidget(parent), panel_(panel)
    {
        // The shadow widget covers a margin around the panel, and without this it would swallow
        // clicks meant for the widgets there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Used both to widen the geometry and to place the body inside it; the two must agree or the
    // shadow shifts against the panel.
    static int reach() { return Theme::ipx(GlassPanel::shadowBlur + GlassPanel::shadowOffset); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!panel_) return;
        QPainter painter(this);
        const QRectF body(reach(), reach(), panel_->width(), panel_->height());
        Paint::shadow(painter, body, Theme::px(panel_->radius()), Theme::px(GlassPanel::shadowBlur),
                      Theme::px(GlassPanel::shadowOffset), GlassPanel::shadowOpacity);
    }

private:
    QPointer<GlassPanel> panel_;
};

} // namespace

GlassPanel::GlassPanel(double radius, double padding, double spacing, QWidget* parent)
    : QWidget(parent), radius_(radius), stack_(new QVBoxLayout(this))
{
    const int p = Theme::ipx(padding);
    stack_->setContentsMargins(p, p, p, p);
    stack_->setSpacing(Theme::ipx(spacing));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The parent given to the base constructor is set before this class's event() can receive
    // anything, so the first shadow is made here.
    placeShadow();
}

GlassPanel::~GlassPanel()
{
    // The shadow belongs to the panel's parent, not to the panel, so it would otherwise stay
    // behind on screen.
    delete shadow_.data();
}

void GlassPanel::placeShadow()
{
    QWidget* parent = parentWidget();
    // A shadow left under the former parent is destroyed, which also clears shadow_, so the check
    // below makes a new one.
    if (shadow_ && shadow_->parentWidget() != parent) delete shadow_.data();
    if (!parent) return;
    if (!shadow_) shadow_ = new PanelShadow(this, parent);
    const int reach = PanelShadow::reach();
    // With a reach of 30, a 200 × 100 panel at (50, 40) gets a 260 × 160 shadow widget at (20,
    // 10).
    shadow_->setGeometry(geometry().adjusted(-reach, -reach, reach, reach));
    shadow_->setVisible(isVisible());
    shadow_->stackUnder(this);
}

bool GlassPanel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: placeShadow(); break;
    default: break;
    }
    // The base class still handles the event; placing the shadow doesn't consume it.
    return QWidget::event(event);
}

void GlassPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
    // isn't cut off at the edge.
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::rounded(inner, Theme::px(radius_));
    DarkBlur::paint(painter, shape, backdropOpacity);
    painter.setPen(QPen(Portal::line(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace kovra
