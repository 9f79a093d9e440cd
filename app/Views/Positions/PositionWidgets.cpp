/*
 * Builds the widgets and page frames that the position pages are put together from. The functions
 * create a part, hand its inner pointers out through a struct or pointer arguments, and leave the
 * caller to fill in texts and connect signals. TapCard turns mouse and keyboard input into one
 * clicked() signal.
 */
#include "Views/Positions/PositionWidgets.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriEmptyCopy.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

TapCard::TapCard(double padding, double spacing, QWidget* parent) : GlassCard(padding, spacing, parent)
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, and without focus keyPressEvent would get no keys; a mouse click
    // does not move it here.
    setFocusPolicy(Qt::TabFocus);
}

void TapCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is judged at its release: letting go outside the card cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    GlassCard::mouseReleaseEvent(event);
}

void TapCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        // A key that counts as a click stops here; other keys go on to the base class.
        return;
    }
    GlassCard::keyPressEvent(event);
}

Figure makeFigure(const QString& caption, double valueSize, bool bold, int spacing)
{
    Figure out;
    // Has no parent yet, so it belongs to the caller until placed in a layout.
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

GlassCard* emptyCard(QLabel** text)
{
    auto* card = new GlassCard(18, 12);
    auto* copy = new VantriEmptyCopy(QString());
    card->stack()->addWidget(copy);
    *text = copy->label();
    return card;
}

QVBoxLayout* positionPage(QWidget* view, bool snapshot, ArrowBackButton** back)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new VantriPage(VantriPage::pageColumnWidth, false, snapshot);
    outer->addWidget(page);
    QVBoxLayout* content = page->content();
    content->addSpacing(Theme::ipx(44));
    *back = new ArrowBackButton;
    content->addWidget(*back, 0, Qt::AlignLeft);
    return content;
}

QVBoxLayout* framedPositionPage(QWidget* view, bool snapshot, ArrowBackButton** back, VantriPage** page)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    *page = new VantriPage(VantriPage::pageColumnWidth, false, snapshot);
    outer->addWidget(*page);
    (*page)->content()->setSpacing(0);
    // The content gets a frame of its own, so its 18-point spacing holds although the page's
    // column has none, and the top bar can later go in above it.
    auto* frame = new QWidget((*page)->column());
    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(0, Theme::ipx(36), 0, 0);
    content->setSpacing(Theme::ipx(18));
    *back = new ArrowBackButton;
    content->addWidget(*back, 0, Qt::AlignLeft);
    (*page)->content()->addWidget(frame);
    (*page)->content()->addStretch(1);
    return content;
}

} // namespace kovra
