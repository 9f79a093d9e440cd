/*
 * Shows the staked figures as text and as a bar that eases to its new fill. setProgress changes
 * the text at once and sends the animation toward ratio_; each animation step is copied into
 * shown_, the only value the bar paints from. The refresh button exists only when the constructor
 * is asked for it. Its clicks leave as the refresh() signal, and its arrow turns only on
 * setRefreshing, so the owner has to connect the two.
 */
#include "Views/ReleasePool/RPStakeProgress.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

// Reads the owner's private shown_ at each paint and keeps no value of its own, so whoever changes
// shown_ must also call update() on the bar.
class RPStakeProgress::Bar : public QWidget {
public:
    explicit Bar(RPStakeProgress& owner) : QWidget(&owner), owner_(owner)
    {
        setFixedSize(Theme::ipx(280), Theme::ipx(6));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStroke(painter, Paint::capsule(rect()), Theme::white(0.08), Qt::transparent);
        // A negative share draws nothing; more than the limit never passes the track.
        const double share = std::clamp(owner_.shown_, 0.0, 100.0) / 100;
        if (share <= 0) return;
        // With shown_ at 25 a track 280 wide is filled for 70. The gradient spans the filled part,
        // not the track, so its end colour sits at the fill's right edge at any share.
        const QRectF fill(0, 0, width() * share, height());
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, QColor(31, 157, 87));
        gradient.setColorAt(1, Theme::Pool::green());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(Paint::capsule(fill));
    }

private:
    RPStakeProgress& owner_;
};

namespace {

// The refresh arrow, turning while wanted and it could be seen.
class TurningIcon : public QAbstractButton {
public:
    explicit TurningIcon(QWidget* parent) : QAbstractButton(parent), turn_(new SpinnerTurn(*this))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(Theme::ipx(16), Theme::ipx(16));
        // The button shows only a picture, so a screen reader needs this name.
        setAccessibleName(QStringLiteral("Refresh"));
        turn_->setWanted(false);
    }

    SpinnerTurn& turn() const { return *turn_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double size = Theme::px(11);
        // The origin moves to the middle before the rotation and the pixmap is drawn from minus
        // half its size, so the arrow turns about its own centre.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(turn_->angle());
        painter.drawPixmap(QPointF(-size / 2, -size / 2),
                           Symbols::pixmap(QStringLiteral("arrow.clockwise"), Theme::textSecondary(), size, false,
                                           devicePixelRatioF()));
    }

private:
    SpinnerTurn* turn_;
};

} // namespace

RPStakeProgress::RPStakeProgress(bool withRefresh, QWidget* parent) : QWidget(parent), fill_(new QVariantAnimation(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(6));
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(6));
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::RichText); // two runs of our own figures, never a server text
    text_->setFont(Theme::font(12.5));
    setLabelColour(text_, Theme::textPrimary());
    row->addWidget(text_, 0, Qt::AlignVCenter);
    // Without the refresh action refresh_ and turn_ stay null, which is why setRefreshing and
    // turning check turn_ first.
    if (withRefresh) {
        auto* help = new QLabel(this);
        help->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"), Theme::textSecondary(), Theme::px(11), false,
                                        devicePixelRatioF()));
        help->setToolTip(ReleasePoolTexts::slotHelp);
        row->addWidget(help, 0, Qt::AlignVCenter);
        auto* icon = new TurningIcon(this);
        refresh_ = icon;
        turn_ = &icon->turn();
        row->addWidget(refresh_, 0, Qt::AlignVCenter);
        connect(refresh_, &QAbstractButton::clicked, this, &RPStakeProgress::refresh);
    }
    row->addStretch(1);
    column->addLayout(row);
    bar_ = new Bar(*this);
    column->addWidget(bar_);
    fill_->setDuration(400);
    fill_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fill_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        bar_->update();
    });
    // Must come after the label, bar and animation are set up, as setProgress uses all three.
    setProgress(ReleasePoolTexts::progress(nullptr));
}

void RPStakeProgress::setProgress(const ReleasePoolTexts::Progress& progress)
{
    // text() returns this plain form; the label gets the same figures escaped, with the staked
    // part in bold.
    plain_ = progress.staked + progress.rest;
    text_->setText("<b>" + progress.staked.toHtmlEscaped() + "</b>" + progress.rest.toHtmlEscaped());
    // The text above is renewed even when the ratio is the same. Only the animation is left alone,
    // so an ease already on its way to this ratio runs on undisturbed.
    if (progress.ratio == ratio_) return;
    ratio_ = progress.ratio;
    fill_->stop();
    // Starts from what is on show, not from the old goal: if an ease from 20 to 60 is interrupted
    // at 45 by a new ratio of 80, the bar goes on from 45 without a jump.
    fill_->setStartValue(shown_);
    fill_->setEndValue(ratio_);
    // While hidden there is no ease to see, so the bar takes the final value directly. The stop()
    // above keeps an earlier run from overwriting it.
    if (isVisible()) fill_->start();
    else {
        shown_ = ratio_;
        bar_->update();
    }
}

void RPStakeProgress::setRefreshing(bool refreshing)
{
    if (turn_) turn_->setWanted(refreshing);
}

bool RPStakeProgress::turning() const { return turn_ && turn_->turning(); }

} // namespace kovra
