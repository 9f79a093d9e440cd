/*
 * Turns the wallet's positions into a grid of clickable strategy cards. setPositions() groups the
 * positions into cards, compares them with those on show and rebuilds the grid only when something
 * differs. A card button lays out its content in its constructor and is not updated afterwards, so
 * a changed figure means a new button. A click asks the host to open the strategy's page, and
 * card() finds a button again through the object name it was given when built.
 */
#include "Views/Portfolio/ActiveStrategies.hpp"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

namespace P = VantriPortfolio;
namespace T = PortfolioTexts;

namespace {

void paintCardSurface(QWidget& widget)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the box is inset by half a pixel to keep the outline
    // inside the widget: at a width of 300 the path runs from 0.5 to 299.5 and the line covers 0
    // to 300.
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    // The cast drops the fraction of the alpha: 0.65 * 255 = 165.75 becomes 165.
    fill.setColorAt(0, QColor(22, 26, 35, static_cast<int>(0.65 * 255)));
    fill.setColorAt(1, QColor(16, 19, 26, static_cast<int>(0.6 * 255)));
    const QPainterPath shape = Paint::rounded(box, Theme::px(18));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(Theme::Portal::line(), 1));
    painter.drawPath(shape);
}

// A small filled circle.
class Dot : public QWidget {
public:
    Dot(const QColor& colour, double size, QWidget* parent) : QWidget(parent), colour_(colour)
    {
        setFixedSize(Theme::ipx(size), Theme::ipx(size));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

// The share bar: a track and the strategy's part of it.
class ShareTrack : public QWidget {
public:
    ShareTrack(const QColor& colour, double fraction, QWidget* parent) : QWidget(parent), colour_(colour), fraction_(fraction)
    {
        setFixedHeight(Theme::ipx(4));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::capsule(QRectF(rect())), Theme::white(0.05));
        // The fraction is a share of 1, not a percentage: 0.25 on a 200 px track fills 50 px. Zero
        // or less leaves the bare track. The width comes from the layout, so the part is worked
        // out at each paint.
        if (fraction_ > 0) painter.fillPath(Paint::capsule(QRectF(0, 0, width() * fraction_, height())), colour_);
    }

private:
    QColor colour_;
    double fraction_;
};

// One strategy's card, clickable over its whole surface. The content is child widgets in a layout,
// so the card's size follows from them, and paintEvent() draws only the surface behind.
class StrategyCardButton : public QAbstractButton {
public:
    StrategyCardButton(const P::StrategyCard& card, QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, so assistive tools would otherwise have no name to
        // read out.
        setAccessibleName(QString::fromStdString(card.name));
        const QColor colour = Theme::Portal::color(QString::fromStdString(card.color));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Theme::ipx(26), Theme::ipx(24), Theme::ipx(26), Theme::ipx(24));
        column->setSpacing(Theme::ipx(22));

        auto* header = new QHBoxLayout;
        header->setSpacing(Theme::ipx(10));
        header->addWidget(new Dot(colour, 8, this), 0, Qt::AlignVCenter);
        auto* name = new FitLabel(QString::fromStdString(card.name), Theme::font(15, Theme::Weight::medium), Theme::Portal::text(), this);
        header->addWidget(name, 1);
        QLabel* link = RichText::label(this);
        link->setFont(Theme::font(12.5, Theme::Weight::medium));
        // Separate runs let the number use the mono font while the words around it keep the
        // label's own.
        RichText::setRuns(link, {{QStringLiteral("View all "), Theme::Portal::orange2()},
                                 {QString::number(card.allocs), Theme::Portal::orange2(), Theme::Portal::mono(12.5).family(), 0, 400},
                                 {T::poolsWord(card.allocs), Theme::Portal::orange2()}});
        header->addWidget(link, 0, Qt::AlignVCenter);
        auto* arrow = new QLabel(this);
        arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.right"), Theme::Portal::orange2(), Theme::px(10), true, devicePixelRatioF()));
        // The row already puts its spacing of 10 between link and arrow; at scale 1 a spacer of 6
        // - 10 = -4 brings that gap down to 6.
        header->addSpacing(Theme::ipx(6) - header->spacing());
        header->addWidget(arrow, 0, Qt::AlignVCenter);
        column->addLayout(header);

        column->addWidget(new FitLabel(T::moneyText(card.value), Theme::Portal::mono(34, Theme::Weight::medium),
                                       Theme::Portal::text(), this));

        auto* share = new QHBoxLayout;
        share->setSpacing(Theme::ipx(12));
        share->addWidget(new ShareTrack(colour, T::pctFraction(card.pct), this), 1, Qt::AlignVCenter);
        share->addWidget(makeLabel(T::pctText(card.pct), Theme::Portal::mono(12, Theme::Weight::medium), Theme::Portal::text3(), this));
        column->addLayout(share);
        // Presses anywhere on the card must reach the button, so its children let mouse events
        // through. This has to come last, because only children that already exist are marked.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintCardSurface(*this); }
};

// Stands in for the grid while there are no cards. It is a plain widget, so it takes no clicks,
// and it shares the cards' surface.
class NoStrategiesCard : public QWidget {
public:
    explicit NoStrategiesCard(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Theme::ipx(24), Theme::ipx(40), Theme::ipx(24), Theme::ipx(40));
        column->addWidget(makeLabel(QStringLiteral("No active strategies."), Theme::font(13), Theme::Portal::text3(), this), 0,
                          Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintCardSurface(*this); }
};

} // namespace

ActiveStrategies::ActiveStrategies(PortalHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    empty_ = new NoStrategiesCard(this);
    stack->addWidget(empty_);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(Theme::ipx(16));
    grid_->setVerticalSpacing(Theme::ipx(16));
    stack->addLayout(grid_);
}

void ActiveStrategies::setPositions(const std::vector<P::Position>& positions)
{
    auto cards = P::strategyCards(positions);
    // Equal cards keep their buttons, and with them focus and a press in progress. A first call
    // without positions also ends here, with the empty card still visible from the constructor.
    if (cards == cards_ && grid_->count() == static_cast<int>(cards_.size())) return;
    cards_ = std::move(cards);
    clearLayout(grid_);
    empty_->setVisible(cards_.empty());
    const int columns = std::min<int>(static_cast<int>(cards_.size()), 2);
    // The grid layout outlives its items, so both stretches are set each time. A single card gets
    // stretches 1 and 0 and takes the full width; two or more share it equally.
    for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const P::StrategyCard& card = cards_[i];
        auto* button = new StrategyCardButton(card, this);
        button->setObjectName(QString::fromStdString("strategy:" + card.id));
        // Copied because card refers into cards_, which the next setPositions() replaces, while
        // the click handler lives as long as its button.
        const std::string id = card.id, name = card.name;
        connect(button, &QAbstractButton::clicked, this, [this, id, name] {
            if (host_.state() != AuthSession::State::unlocked) return;
            host_.go(T::strategyRoute(id), false, T::strategyRouteState(name));
        });
        // Fills row by row: the fifth card, i = 4, goes to row 2, column 0.
        grid_->addWidget(button, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
    }
}

QWidget* ActiveStrategies::card(const std::string& id) const
{
    // The prefix must match the one set in setPositions().
    return findChild<QWidget*>(QString::fromStdString("strategy:" + id));
}

} // namespace kovra
