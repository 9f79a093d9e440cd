/*
 * Keeps a second widget beneath a card and paints the card's shadow there. place() does all the
 * work: the constructor calls it once, and the event filter calls it again when the card's parent,
 * geometry, visibility or stacking changes.
 */
#include "Kit/Portal/CardShadow.hpp"

#include <QEvent>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

class ShadowPainter : public QWidget {
public:
    ShadowPainter(const CardShadow& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CardShadow::Look& look = owner_.look();
        const int reach = owner_.reach();
        QPainter painter(this);
        const QRectF body(reach, reach, width() - 2 * reach, height() - 2 * reach);
        Paint::shadow(painter, body, Theme::px(look.radius), Theme::px(look.blur), Theme::px(look.offset), look.opacity);
    }

private:
    // A reference, not a copy: the painter must not outlive its CardShadow, whose destructor
    // deletes it.
    const CardShadow& owner_;
};

} // namespace

CardShadow::CardShadow(QWidget* card, Look look) : QObject(card), card_(card), look_(look)
{
    card_->installEventFilter(this);
    place();
}

CardShadow::~CardShadow()
{
    delete shadow_.data();
}

int CardShadow::reach() const
{
    return Theme::ipx(look_.blur + look_.offset);
}

void CardShadow::place()
{
    QWidget* parent = card_->parentWidget();
    // The shadow is drawn in its parent's coordinates, so a card that moves to another parent gets
    // a new one.
    if (shadow_ && shadow_->parentWidget() != parent) delete shadow_.data();
    if (!parent) return;
    if (!shadow_) shadow_ = new ShadowPainter(*this, parent);
    const int r = reach();
    // With a reach of 20, a 100 by 50 card at (30, 30) gets a 140 by 90 widget at (10, 10).
    shadow_->setGeometry(card_->geometry().adjusted(-r, -r, r, r));
    shadow_->setVisible(card_->isVisible());
    shadow_->stackUnder(card_);
}

bool CardShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange: place(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kovra
