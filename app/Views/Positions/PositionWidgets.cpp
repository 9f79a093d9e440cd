#include "Views/Positions/PositionWidgets.hpp"

#include <QKeyEvent>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/VantriEmptyCopy.hpp"

namespace kovra {

TapCard::TapCard(double padding, double spacing, QWidget* parent) : GlassCard(padding, spacing, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TapCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    GlassCard::mouseReleaseEvent(event);
}

void TapCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    GlassCard::keyPressEvent(event);
}

Figure makeFigure(const QString& caption, double valueSize, bool bold, int spacing)
{
    Figure out;
    out.widget = new QWidget;
    auto* column = new QVBoxLayout(out.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(spacing));
    out.caption = makeLabel(caption, Theme::font(12), Theme::textSecondary());
    out.value = makeLabel(QString(), Theme::font(valueSize, bold ? Theme::Weight::bold : Theme::Weight::semibold),
                          Theme::textPrimary());
    column->addWidget(out.caption);
    column->addWidget(out.value);
    return out;
}

namespace {

// Widgets of nested layouts belong to the outer widget: they go with their layout. A widget leaves
// its parent at once (a row may be going from inside its own click) and is deleted later.
void clearItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) clearItems(child);
        delete item;
    }
}

} // namespace

void clearLayout(QVBoxLayout* layout) { clearItems(layout); }

GlassCard* emptyCard(QLabel** text)
{
    auto* card = new GlassCard(18, 12);
    auto* copy = new VantriEmptyCopy(QString());
    card->stack()->addWidget(copy);
    *text = copy->label();
    return card;
}

} // namespace kovra
