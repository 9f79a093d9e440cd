/*
 * Builds a fixed page in the constructor: a header with a refresh button and greyed-out actions, a
 * warning when the service is out of reach, and two cards of numbered steps above a closing line.
 * The model is read once, while the widgets are made, and its change signal is not connected here.
 * A new loading state or configuration therefore shows only when the view is built again. Back and
 * Refresh are wired straight to the model.
 */
#include "Views/Market/P2PExplainerView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {
namespace {

// The market's actions, each with its symbol and whether it is the call to action.
struct Action {
    // Both strings are literals decoded with fromUtf8 when the button is made, so non-ASCII text
    // must be UTF-8.
    const char* text;
    const char* symbol;
    bool primary;
};
constexpr Action marketActions[] = {
    {"My Position", "square.grid.2x2", false}, {"My Orders", "checklist", false},
    {"History", "clock.arrow.circlepath", false}, {"Buy", "cart", true},
    {"Sell", "tag", false},                     {"Connect", "wallet.pass", false},
};

// Builds one card: a heading row with its symbol, then one numbered row per item. The card is a
// child of the parent passed in, but the caller still has to place it in a layout.
P2PCard* steps(const QString& title, const QString& symbol, const std::vector<P2PRuns>& items, QWidget* parent)
{
    auto* card = new P2PCard(parent);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Theme::ipx(8));
    auto* mark = new QLabel(card);
    mark->setPixmap(Symbols::pixmap(symbol, Theme::textPrimary(), Theme::px(15), true, card->devicePixelRatioF()));
    heading->addWidget(mark);
    heading->addWidget(makeLabel(title, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), card));
    heading->addStretch(1);
    card->stack()->addLayout(heading);
    auto* list = new QVBoxLayout;
    list->setSpacing(Theme::ipx(10));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::ipx(8));
        // Numbers start at 1, so item 0 reads "1.". The number has no stretch and sits at the top
        // while the text takes the rest of the width, so wrapped lines stay beside it rather than
        // under it.
        row->addWidget(makeLabel(QString::number(i + 1) + QStringLiteral("."), Theme::font(13), Theme::textSecondary(), card), 0,
                       Qt::AlignTop);
        auto* text = new QLabel(card);
        text->setObjectName(QStringLiteral("p2pStep"));
        // The format is set outright so that Qt does not guess from the content whether the text
        // is markup.
        text->setTextFormat(Qt::RichText);
        text->setText(p2pRichText(items[i]));
        text->setWordWrap(true);
        text->setFont(Theme::font(13));
        p2pWrapWide(text);
        row->addWidget(text, 1);
        list->addLayout(row);
    }
    card->stack()->addLayout(list);
    return card;
}

} // namespace

P2PExplainerView::P2PExplainerView(P2PHomeModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("p2pExplainer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("P2P — Coming Soon"), QString(), 1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, &model, &P2PHomeModel::back);

    auto* refresh = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page_);
    // Reads the loading state once; nothing in this class stops or restarts the spinning later.
    refresh->setSpinning(model.loading());
    connect(refresh, &QAbstractButton::clicked, &model, &P2PHomeModel::load);
    page_->actions()->addWidget(refresh);
    for (const Action& action : marketActions) {
        auto* button = new P2PButton(QString::fromUtf8(action.text), action.primary, false, QString::fromUtf8(action.symbol), page_);
        // These buttons have no click handler, so enabling one here would not make it do anything.
        button->setEnabled(false);
        button->setToolTip(QStringLiteral("Available when P2P opens"));
        page_->actions()->addWidget(button);
    }

    const bool unreachable = model.screen().unreachable;
    if (unreachable)
        page_->content()->addWidget(new P2PBanner(
            P2PBanner::Tone::warn, {{QStringLiteral("We could not reach the P2P service. Try again later.")}}, page_));
    page_->content()->addWidget(makeLabel(QStringLiteral("Here is how it will work."), Theme::font(13.5), Theme::textSecondary(), page_));
    // Null stands for no configuration, which the selling steps must cope with through the
    // phrases; the buying steps take none.
    const auto phrases = P2PExplainer::phrases(model.config() ? &*model.config() : nullptr);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(Theme::ipx(14));
    // Equal stretch gives both cards the same width, and the top alignment keeps the shorter one
    // from being pulled to the height of the other.
    cards->addWidget(steps(QStringLiteral("How selling will work"), QStringLiteral("tag"), P2PExplainer::sellingSteps(phrases), page_), 1,
                     Qt::AlignTop);
    cards->addWidget(steps(QStringLiteral("How buying will work"), QStringLiteral("cart"), P2PExplainer::buyingSteps(), page_), 1,
                     Qt::AlignTop);
    page_->content()->addLayout(cards);
    auto* closing = makeLabel(QStringLiteral("P2P is not open yet. This page will switch to the order book when it opens."),
                              Theme::font(13), Theme::textSecondary(), page_);
    closing->setAlignment(Qt::AlignHCenter);
    closing->setContentsMargins(0, Theme::ipx(8), 0, 0);
    page_->content()->addWidget(closing);
}

} // namespace kovra
