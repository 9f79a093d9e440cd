/*
 * Builds the two faces of the page once, in the constructor, and puts them in one stacked layout:
 * the checking view at index 0 and the welcome card at index 1. From then on render() copies the
 * model's state into the existing widgets at each changed(). Button clicks go straight to the
 * model, whose answer comes back through the same signal. Showing the page starts the model's
 * silent check.
 */
#include "Views/Portal/VantriWelcomeView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/VantriWelcomeModel.hpp"

namespace kovra {

namespace {

// A symbol on a disc of its colour at 12 %.
class Badge : public QWidget {
public:
    Badge(const QString& symbol, const QColor& colour, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(symbol), colour_(colour)
    {
        setFixedSize(Theme::ipx(64), Theme::ipx(64));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::scaled(colour_, 0.12));
        painter.drawEllipse(rect());
        const double side = Theme::px(28);
        // Centres the symbol on the disc: at scale 1 a 28 px symbol in a 64 px badge leaves (64 -
        // 28) / 2 = 18 px on each side. The pixmap is requested at paint time with the current
        // device pixel ratio, so it follows the widget to a screen with another ratio.
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(symbol_, colour_, side, true, devicePixelRatioF()));
    }

private:
    QString symbol_;
    QColor colour_;
};

// A capsule of white at 5 % behind its row.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is transparent, so only the fill shows; the row inside comes from a layout
        // that the owner sets on this widget.
        Paint::fillStroke(painter, Paint::capsule(QRectF(rect())), Theme::white(0.05), Qt::transparent);
    }
};

} // namespace

const QString VantriWelcomeView::title = QStringLiteral("DeFi liquidity on autopilot.");
const QString VantriWelcomeView::blurb = QStringLiteral(
    "Vantri authenticates with your EVM wallet, manages strategy positions, and streams IL scan results in the "
    "desktop app.");
const QString VantriWelcomeView::checkingText = QStringLiteral("Checking Vantri Session");

VantriWelcomeView::VantriWelcomeView(PortalHost& host, bool snapshot, QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this))
{
    // The checking view.
    auto* column = new QWidget;
    auto* centre = new QVBoxLayout(column);
    // Equal stretches above and below keep the arrow and its text in the vertical middle at any
    // height.
    centre->addStretch(1);
    auto* spinner = new SpinningArrow(true, Theme::font(34, Theme::Weight::semibold), Theme::textPrimary());
    centre->addWidget(spinner, 0, Qt::AlignHCenter);
    centre->addSpacing(Theme::ipx(14));
    auto* checking = new PulsingText(checkingText);
    checking->setFont(Theme::font(14, Theme::Weight::bold));
    centre->addWidget(checking, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // The member holds the backdrop that wraps the column, not the column itself, because the
    // backdrop is what the stack contains and what showsChecking() compares with.
    checkingView_ = VantriAtmosphere::around(column, nullptr);
    // This must be added before the card: render() selects the pages by number, 0 for checking and
    // 1 for the card. Adding a widget to the stack also gives it a parent, which is why the column
    // was created without one.
    stack_->addWidget(checkingView_);

    // The welcome card.
    auto* card = new VantriFormCard(560);
    auto* content = card->content();
    content->addWidget(new Badge(QStringLiteral("circle.circle"), Theme::Portal::orange()));
    content->addWidget(new VantriEyebrow(PortalGateModel::productName, Theme::Portal::orange2()));
    auto* heading = makeLabel(title, Theme::font(30, Theme::Weight::bold), Theme::textPrimary());
    heading->setWordWrap(true);
    content->addWidget(heading);
    auto* text = makeLabel(blurb, Theme::font(14), Theme::textSecondary());
    text->setWordWrap(true);
    content->addWidget(text);
    auto* chip = new Capsule;
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(Theme::ipx(12), Theme::ipx(7), Theme::ipx(14), Theme::ipx(7));
    chipRow->setSpacing(Theme::ipx(8));
    auto* chipIcon = new QLabel;
    chipIcon->setPixmap(Symbols::pixmap(QStringLiteral("wallet.pass"), Theme::textSecondary(), Theme::px(14), false,
                                        devicePixelRatioF()));
    chipRow->addWidget(chipIcon);
    // The chip's text and the error line start empty; render() fills them from the model.
    chip_ = makeLabel(QString(), Theme::font(13, Theme::Weight::medium), Theme::textPrimary());
    chip_->setObjectName(QStringLiteral("walletChip"));
    chipRow->addWidget(chip_);
    // Maximum keeps the capsule as narrow as its icon and name; otherwise it could stretch across
    // the card.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    content->addWidget(chip, 0, Qt::AlignLeft);
    error_ = new VantriErrorText(QString());
    content->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(12));
    start_ = new VantriLargeButton(QStringLiteral("Get Started"), true);
    back_ = new VantriLargeButton(QStringLiteral("Back to Wallet"), false);
    buttons->addWidget(start_);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    content->addSpacing(Theme::ipx(4));
    content->addLayout(buttons);
    stack_->addWidget(VantriFormCard::page(card, snapshot, nullptr));

    // The view is the model's parent, so the two end together and model() stays valid for the
    // view's whole life.
    model_ = new VantriWelcomeModel(host, this);
    connect(model_, &VantriWelcomeModel::changed, this, &VantriWelcomeView::render);
    connect(start_, &QAbstractButton::clicked, model_, &VantriWelcomeModel::getStarted);
    connect(back_, &QAbstractButton::clicked, model_, &VantriWelcomeModel::backToWallet);
    // Nothing has emitted changed() yet, so the first state is drawn by hand. The model begins
    // with checking() true, and the page therefore opens on the checking view.
    render();
}

void VantriWelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Behind the access gate the page is built before the gate admits the wallet; it checks once
    // it shows.
    model_->start();
}

bool VantriWelcomeView::showsChecking() const
{
    return stack_->currentWidget() == checkingView_;
}

void VantriWelcomeView::render()
{
    const VantriWelcomeModel& m = *model_;
    stack_->setCurrentIndex(m.checking() ? 0 : 1);
    chip_->setText(m.walletName());
    error_->setText(m.error());
    // A hidden line takes no room in the card, so no gap remains between the chip and the buttons
    // without an error.
    error_->setVisible(!m.error().isEmpty());
    start_->setText(m.connecting() ? QStringLiteral("Connecting...") : QStringLiteral("Get Started"));
    start_->setBusy(m.connecting());
    // The model ignores a second press while connecting as well; disabling the button makes that
    // visible.
    start_->setEnabled(!m.connecting());
}

} // namespace kovra
