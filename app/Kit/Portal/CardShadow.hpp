#pragma once
// A soft shadow under a card: black at `opacity`, spread over `blur`, moved `offset` points down.
// The shadow reaches past the card's edges, where the card cannot paint, so a companion widget in
// the card's parent draws it; it follows the card's place, size, visibility and stacking, and
// layouts see only the card. Owned by the card.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kovra {

class CardShadow : public QObject {
public:
    struct Look {
        double radius = 0;
        double blur = 0;
        double offset = 0;
        double opacity = 0;
    };

    CardShadow(QWidget* card, Look look);
    ~CardShadow() override;

    // The widget that draws the shadow (a sibling under the card), or nullptr without a parent.
    QWidget* widget() const { return shadow_; }
    const Look& look() const { return look_; }
    // Room the shadow takes beyond the card's edges, in pixels.
    int reach() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* card_;
    Look look_;
    QPointer<QWidget> shadow_;
};

} // namespace kovra
