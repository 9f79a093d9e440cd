#pragma once
// Pieces the position pages share: a glass card the user can press, a two-line figure (caption
// over value) and a card holding one empty-state line.
#include <functional>

#include <QLabel>

class QVBoxLayout;

#include "Kit/Portal/GlassCard.hpp"

namespace kovra {

class ArrowBackButton;
class VantriPage;

// A GlassCard that takes the whole card as its tap area.
class TapCard : public GlassCard {
    Q_OBJECT
public:
    TapCard(double padding, double spacing, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A caption (12 points, secondary) over a value label of the given size and weight.
struct Figure {
    QWidget* widget;
    QLabel* caption;
    QLabel* value;
};
Figure makeFigure(const QString& caption, double valueSize, bool bold, int spacing = 4);

// A card holding one empty-state line; the text is set by the caller.
GlassCard* emptyCard(QLabel** text);

// The position pages' frame: a Vantri page filling `view` with the back arrow at its top (handed out
// through `back`). Returns the page's content column.
QVBoxLayout* positionPage(QWidget* view, bool snapshot, ArrowBackButton** back);
// The same in the frame of the portal's other pages: the back arrow 36 points under the room kept
// for the top bar (the caller places it at the head of `page`'s content with placeTopNav).
QVBoxLayout* framedPositionPage(QWidget* view, bool snapshot, ArrowBackButton** back, VantriPage** page);

} // namespace kovra
