#pragma once
// The "Agent Neural Maturity" card in its own strip under the portfolio page, the strip as tall as
// the card (so it never lies over a row or a figure): collapsed a pill, expanded a card; active (maturity percent, age, average and top APR, with a wave between
// the two figures) or pending (a deposit arrived, the agent is selecting pools). Size, corner and
// opacities move together on one 0.56 s curve; the rim and glow turn smoothly once every 6 s, and
// like the portal backdrop's breath the turn rests where it stands a while after the last input in
// its window and goes on from there with the next; it lifts while the pointer is over it. Only the shell takes clicks; the rest of its area lets them
// through. Nothing is drawn, and the strip has no height, unless pending or with positions.
#include <chrono>
#include <vector>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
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
    static constexpr int turnMs = 6000;
    // The rim is drawn again 30 times a second: 2 degrees a frame.
    static constexpr int frameMs = 33;
    // Even drawn from ready pictures, each frame costs a repaint of the window's widgets under the
    // rim: turning without end would keep a core busy by 2 % while nobody touches the wallet.
    static constexpr std::chrono::milliseconds restAfter{5000};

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
    // Whether the wave is being redrawn (only while the active card is shown, resting with the turn).
    bool waving() const;
    // With motion off (Kit/Motion): no turning, no wave, no bobbing, and size changes land at once.

    // The turn's angle in degrees, and whether it turns now.
    double spin() const { return spin_; }
    bool turning() const;
    // When the turn rests: restAfter after the last input at first.
    class InputRest& inputRest() const { return *rest_; }
    // Moves the turn on by that much time, as each frame does with the time since the last one; a
    // frame long after the last (after a pause) moves it only as far as a late frame would.
    void advanceTurn(qint64 milliseconds);
    // How many pictures of the turning layers were made so far: the blurred glow at one of its
    // angles, and the rim's outline, each once per size and state.
    int picturesMade() const { return picturesMade_; }
    // The band along the shell's edge in which the rim lies: a frame whose glow has not moved by a
    // visible step repaints only that.
    QRegion rimBand() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void relayout();
    void updateMotion();
    void paintPill(QPainter& painter, const QRectF& box);
    void paintPendingPill(QPainter& painter, const QRectF& box);
    void paintCard(QPainter& painter, const QRectF& box);
    void paintPendingCard(QPainter& painter, const QRectF& box);
    void paintHeader(QPainter& painter, const QRectF& box, bool pending);

    // The turning layers (glow, fill and rim) of one size and state: the blurred glow at each of
    // its steps and every pixel of the rim with its place on the colour wheel, drawn once; the
    // fill over the glow of the step shown, and the rim over that, composed as the turn goes on.
    struct RimPixel {
        int offset;       // in the picture
        quint16 wheel;    // where it lies on the wheel at angle 0, of wheelSize
        quint16 coverage; // 0..256, with the rim's opacity
    };
    struct Layers {
        QRectF shell;
        double ratio = 1;
        bool pending = false, hover = false;
        double progress = 0;
        QPoint origin; // of the pictures, in device pixels
        QSize size;    // of the pictures, in device pixels
        int glowSteps = 1;
        std::vector<QImage> glows; // small, by step, made as the turn reaches it
        QRectF glowPlace;
        std::vector<RimPixel> rim;
        QImage under; // glow and fill at the step shown
        QImage frame; // and the rim at the angle shown
        int shownStep = -1;
    };
    static constexpr int wheelSize = 1024;
    Layers& layers();
    void compose(Layers& layers, int step);
    void composeFrame(Layers& layers);
    int glowStep(const Layers& layers) const;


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
    QElapsedTimer sinceFrame_;
    std::vector<Layers> layers_; // the latest sizes and states, newest last
    std::vector<quint32> rimWheel_; // the rim's colours around the wheel, premultiplied
    int picturesMade_ = 0;
    QVariantAnimation* resize_;
    QTimer* turn_;
    class InputRest* rest_;
    QTimer* frames_;
    class MotionGate* turning_;
    class MotionGate* waving_;
    QElapsedTimer clock_;
    QAbstractButton* chevron_;
};

} // namespace kovra
