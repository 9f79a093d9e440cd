#include "Views/Portfolio/BriselVaultSummary.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/BriselPreviewBadge.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

constexpr double cardRadius = 18;

QColor faint() { return Theme::scaled(Theme::textSecondary(), 0.72); }
QColor line() { return Theme::white(0.06); }

// One figure tile: the label over its value, on a dark rounded panel.
class Tile : public QWidget {
public:
    Tile(const QString& label, double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity)
    {
        stack_ = new QVBoxLayout(this);
        stack_->setContentsMargins(Theme::ipx(20), Theme::ipx(18), Theme::ipx(20), Theme::ipx(18));
        stack_->setSpacing(Theme::ipx(8));
        stack_->addWidget(makeLabel(label, Theme::font(11.5), faint(), this));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QVBoxLayout* stack() const { return stack_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(14), QColor(8, 9, 12, static_cast<int>(opacity_ * 255)),
                                 line());
    }

private:
    double opacity_;
    QVBoxLayout* stack_;
};

// The bolt in its rounded orange box.
class IconBox : public QWidget {
public:
    explicit IconBox(QWidget* parent) : QWidget(parent) { setFixedSize(Theme::ipx(36), Theme::ipx(36)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(11), Theme::scaled(Theme::orange(), 0.12),
                                 Theme::scaled(Theme::orange(), 0.2));
        const double size = Theme::px(17);
        const QPixmap bolt = Symbols::pixmap(QStringLiteral("bolt"), Theme::orange(), size, true, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2), bolt);
    }
};

} // namespace

BriselVaultSummary::BriselVaultSummary(const VantriPortfolio::BriselSummary& summary, bool preview, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Brisel vault summary"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(Theme::ipx(28), Theme::ipx(26), Theme::ipx(28), Theme::ipx(26));
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    header->addWidget(new IconBox(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(3));
    titles->addWidget(makeLabel(QStringLiteral("Brisel vault"), Theme::font(15, Theme::Weight::semibold),
                                Theme::textPrimary(), this));
    titles->addWidget(makeLabel(QStringLiteral("Managed strategy"), Theme::font(11.5), faint(), this));
    header->addLayout(titles);
    header->addStretch(1);
    badge_ = new BriselPreviewBadge(this);
    header->addWidget(badge_, 0, Qt::AlignTop);
    stack->addLayout(header);
    stack->addSpacing(Theme::ipx(28));

    figuresBox_ = new QWidget(this);
    auto* tiles = new QHBoxLayout(figuresBox_);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(Theme::ipx(12));
    const QFont figure = Theme::monoFont(30, Theme::Weight::medium);
    auto* currentTile = new Tile(QStringLiteral("Current Brisel value"), 0.32, figuresBox_);
    current_ = new FitLabel({}, figure, Theme::textPrimary(), currentTile);
    currentTile->stack()->addWidget(current_);
    auto* depositedTile = new Tile(QStringLiteral("Total deposited into Brisel"), 0.24, figuresBox_);
    deposited_ = new FitLabel({}, figure, Theme::textPrimary(), depositedTile);
    depositedTile->stack()->addWidget(deposited_);
    auto* returnsTile = new Tile(QStringLiteral("Returns"), 0.24, figuresBox_);
    auto* returnLines = new QVBoxLayout;
    returnLines->setSpacing(Theme::ipx(4));
    returns_ = new FitLabel({}, Theme::monoFont(20, Theme::Weight::medium), Theme::green(), returnsTile);
    rate_ = makeLabel({}, Theme::monoFont(11.5), Theme::green(), returnsTile);
    returnLines->addWidget(returns_);
    returnLines->addWidget(rate_);
    returnsTile->stack()->addLayout(returnLines);
    for (Tile* tile : {currentTile, depositedTile, returnsTile}) {
        tile->stack()->addStretch(1);
        tiles->addWidget(tile, 1);
    }
    stack->addWidget(figuresBox_);
    error_ = makeLabel({}, Theme::font(14), QColor(255, 180, 180), this);
    error_->setObjectName(QStringLiteral("briselError"));
    error_->setWordWrap(true);
    error_->setContentsMargins(0, Theme::ipx(18), 0, Theme::ipx(18));
    error_->setVisible(false);
    stack->addWidget(error_);

    stack->addSpacing(Theme::ipx(16));
    stack->addWidget(makeRule(line(), this));
    stack->addSpacing(Theme::ipx(14));
    auto* note = makeLabel(QStringLiteral("Brisel positions are managed by the vault; only value and returns are shown."),
                           Theme::font(12), faint(), this);
    note->setWordWrap(true);
    stack->addWidget(note);

    setSummary(summary, preview);
}

void BriselVaultSummary::setSummary(const VantriPortfolio::BriselSummary& summary, bool preview,
                                    const std::optional<QString>& error)
{
    figures_ = VantriPortfolio::briselVaultFigures(summary);
    badge_->setVisible(preview && !error);
    figuresBox_->setVisible(!error);
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    current_->setText(QString::fromStdString(figures_.current));
    deposited_->setText(QString::fromStdString(figures_.deposited));
    const QColor tone = figures_.gain ? Theme::green() : Theme::red();
    returns_->setText(QString::fromStdString(figures_.returns));
    returns_->setColour(tone);
    rate_->setText(QString::fromStdString(figures_.rate));
    setLabelColour(rate_, tone);
}

void BriselVaultSummary::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::rounded(box, Theme::px(cardRadius));
    painter.save();
    painter.setClipPath(shape);
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    wash.setColorAt(0, Theme::scaled(Theme::orange(), 0.09));
    wash.setColorAt(0.42, QColor(22, 26, 35, static_cast<int>(0.72 * 255)));
    wash.setColorAt(1, QColor(16, 19, 26, static_cast<int>(0.7 * 255)));
    painter.fillPath(shape, wash);
    // The soft glow: a circle of radius 110 centred just inside the top-trailing corner, blurred
    // by 24 and cut off by the card's edge.
    const QPointF centre(box.right() - Theme::px(20), box.top());
    QRadialGradient glow(centre, Theme::px(110 + 48));
    for (double at : {0.0, 0.3, 0.5, 0.65, 0.8, 0.9, 1.0}) {
        // A smooth fall-off, like a blurred disc: full inside, fading over the blur.
        const double fade = at <= 0.3 ? 1.0 : 0.5 * (1 + std::cos(M_PI * (at - 0.3) / 0.7));
        glow.setColorAt(at, Theme::scaled(Theme::orange(), 0.12 * fade));
    }
    painter.fillRect(box, glow);
    painter.restore();
    painter.setPen(QPen(Theme::scaled(Theme::orange(), 0.22), 1));
    painter.drawPath(shape);
}

} // namespace kovra
