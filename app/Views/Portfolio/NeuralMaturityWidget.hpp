#pragma once
// The "Agent Neural Maturity" card in its own strip under the portfolio page, the strip as tall as
// the card (so it never lies over a row or a figure): collapsed a pill, expanded a card; active (maturity percent, age, average and top APR, with a wave between
// the two figures) or pending (a deposit arrived, the agent is selecting pools). Size, corner and
// opacities move together on one 0.56 s curve; the rim and glow turn once every 6 s; it lifts
// while the pointer is over it. Only the shell takes clicks; the rest of its area lets them
// through. Nothing is drawn, and the strip has no height, unless pending or with positions.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QWidget>

#include "Views/Portfolio/PortfolioTexts.hpp"

class QTimer;
class QVariantAnimation;

namespace kovra {

class NeuralMaturityWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double areaHeight = 174;
    static constexpr double collapsedWidth = 336;
    static constexpr double collapsedHeight = 38;
    static constexpr double expandedMaxWidth = 660;
    // The strip's margins around the shell: room for the lift on hover above, 24 below.
    static constexpr double topPadding = 10;
    static constexpr double bottomPadding = 24;
    static constexpr int turnStepMs = 100;

    explicit NeuralMaturityWidget(QWidget* parent = nullptr);

    void setInputs(double ageDays, double avgApr, bool pending, int64_t positionCount, double topApr);
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    bool hovered() const { return hover_; }
    void setHovered(bool hover);

    PortfolioTexts::MaturityFace face() const;
    const PortfolioTexts::MaturityFigures& figures() const { return figures_; }
    // The shell's rectangle now (moving while it animates).
    QRectF shell() const;
    // The shell's size at rest for a width offered to the card.
    static QSizeF shellSize(bool collapsed, double offeredWidth);
    QAbstractButton* chevron() const { return chevron_; }
    // Whether the wave is being redrawn (only while the active card is shown).
    bool waving() const;
    // With motion off (Kit/Motion): no turning, no wave, no bobbing, and size changes land at once.

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void relayout();
    void updateMotion();
    void paintPill(QPainter& painter, const QRectF& box);
    void paintPendingPill(QPainter& painter, const QRectF& box);
    void paintCard(QPainter& painter, const QRectF& box);
    void paintPendingCard(QPainter& painter, const QRectF& box);
    void paintHeader(QPainter& painter, const QRectF& box, bool pending);

    double ageDays_ = 0;
    double avgApr_ = 0;
    bool pending_ = false;
    int64_t positionCount_ = 0;
    double topApr_ = 0;
    PortfolioTexts::MaturityFigures figures_;
    bool collapsed_ = true;
    bool hover_ = false;
    double progress_ = 0; // 0 collapsed, 1 expanded
    double spin_ = 0;     // degrees
    QVariantAnimation* resize_;
    QTimer* turn_;
    QTimer* frames_;
    class MotionGate* turning_;
    class MotionGate* waving_;
    QElapsedTimer clock_;
    QAbstractButton* chevron_;
};

} // namespace kovra
