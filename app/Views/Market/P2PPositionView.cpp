/*
 * Shows the positions model as a claim card above a grid of position cards, or as a single note or
 * error. The view builds its header once and rebuilds the body whenever the model emits changed,
 * so cards are snapshots and are not updated in place. The grid does its own placement: one
 * calculation yields the card rectangles for a width, and both the height it reports to the layout
 * and the final geometry come from it.
 */
#include "Views/Market/P2PPositionView.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

QHBoxLayout* line(QWidget* box)
{
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// Shows the figures as they stood when the card was made; busy state and notice are passed in
// because they live in the model and must outlast the card. notice_ stays null when there is no
// notice.
P2PClaimCard::P2PClaimCard(const P2PClaimTexts::Card& card, bool busy, const std::optional<P2PPositionModel::Notice>& notice,
                           QWidget* parent)
    : P2PCard(parent)
{
    setObjectName(QStringLiteral("p2pClaimCard"));
    auto* title = new QWidget(this);
    auto* titleRow = line(title);
    titleRow->setSpacing(Theme::ipx(6));
    auto* gift = new QLabel(title);
    gift->setPixmap(Symbols::pixmap(QStringLiteral("gift"), Theme::textPrimary(), Theme::px(15), false, devicePixelRatioF()));
    titleRow->addWidget(gift);
    titleRow->addWidget(makeLabel(QStringLiteral("Rewards to claim"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), title));
    titleRow->addStretch(1);
    stack()->addWidget(title);
    auto* rows = new QWidget(this);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    column->addWidget(new P2PRow(QStringLiteral("Claimable (USDT on BSC)"), card.claimableText, true, false, rows));
    column->addWidget(new P2PRow(QStringLiteral("Minimum to claim"), card.minimumText, false, false, rows));
    if (!card.onTheWay.isEmpty()) column->addWidget(new P2PRow(QStringLiteral("P2P proceeds on the way"), card.onTheWay, false, false, rows));
    stack()->addWidget(rows);
    if (notice) {
        notice_ = new P2PNotice(notice->ok, notice->text, this);
        notice_->setObjectName(QStringLiteral("p2pClaimNotice"));
        stack()->addWidget(notice_);
    }
    button_ = P2PButton::wide(card.title, this);
    button_->setObjectName(QStringLiteral("p2pClaim"));
    if (busy) button_->setBusy(true, card.title);
    // The button needs both the rules' consent and no claim in progress, the same condition the
    // model checks again in claim().
    button_->setEnabled(card.enabled && !busy);
    connect(button_, &QAbstractButton::clicked, this, &P2PClaimCard::claim);
    stack()->addWidget(button_);
}

P2PCardGrid::P2PCardGrid(std::vector<QWidget*> cards, QWidget* parent) : QWidget(parent), cards_(std::move(cards))
{
    setObjectName(QStringLiteral("p2pPositionGrid"));
    // The cards arrive with another parent and are moved here, since their geometry is set
    // relative to the grid.
    for (QWidget* card : cards_) card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With this flag the surrounding layout asks heightForWidth() for the height, which the fixed
    // vertical policy then keeps from being stretched.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Dividing by the size of one point turns a pixel width into the unscaled points in which the
// column rules are stated.
int P2PCardGrid::columnsAt(int width) { return P2PPositionTexts::columns(width / Theme::px(1)); }

// Computes a rectangle for each card, in the order of cards_, without moving anything. The column
// count must be at least 1, as it is both divisor and loop step. With width 1000, three columns
// and a gap of 14, a card is (1000 - 28) / 3 = 324 wide, and the columns start at 0, 338 and 676.
std::vector<QRect> P2PCardGrid::places(int width) const
{
    const int columns = columnsAt(width);
    const int gap = Theme::ipx(P2PPositionTexts::gap);
    // A width smaller than the gaps would give a negative result, so it is held at 1.
    const int cardWidth = std::max(1, (width - gap * (columns - 1)) / columns);
    std::vector<QRect> out;
    int top = 0;
    for (std::size_t start = 0; start < cards_.size(); start += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(cards_.size(), start + static_cast<std::size_t>(columns));
        int tallest = 0;
        for (std::size_t i = start; i < end; ++i) {
            const QWidget* card = cards_[i];
            const QLayout* layout = card->layout();
            // A card with wrapping content is measured at the width it will really get; others use
            // their size hint.
            const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(cardWidth) : card->sizeHint().height();
            out.emplace_back(static_cast<int>(i - start) * (cardWidth + gap), top, cardWidth, height);
            tallest = std::max(tallest, height);
        }
        // The tallest card sets where the next row begins: heights of 200 and 240 in the first row
        // put the second at 254.
        top += tallest + gap;
    }
    return out;
}

int P2PCardGrid::heightForWidth(int width) const
{
    int height = 0;
    // QRect::bottom() is the last row inside the rectangle, so a card at 0 with height 240 has
    // bottom 239 and needs the + 1. The gap after the last row is not counted, and no cards give
    // 0.
    for (const QRect& place : places(width)) height = std::max(height, place.bottom() + 1);
    return height;
}

QSize P2PCardGrid::sizeHint() const
{
    // Before the first layout the width may be 0, so the height is estimated for one minimum
    // column.
    const int width = this->width() > 0 ? this->width() : Theme::ipx(P2PPositionTexts::columnMinimum);
    return {Theme::ipx(P2PPositionTexts::columnMinimum), heightForWidth(width)};
}

QSize P2PCardGrid::minimumSizeHint() const { return {Theme::ipx(P2PPositionTexts::columnMinimum), 0}; }

void P2PCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    columns_ = columnsAt(width());
    const auto shown = places(width());
    for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setGeometry(shown[i]);
    // The height depends on the width alone. Asking for a new layout after a change of height only
    // would be needless.
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}

P2PPositionView::P2PPositionView(P2PPositionModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pPositionView"));
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("My Position"), QString(), 1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, model_, &P2PPositionModel::back);
    refresh_ = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page_);
    refresh_->setObjectName(QStringLiteral("p2pRefresh"));
    connect(refresh_, &QAbstractButton::clicked, model_, &P2PPositionModel::load);
    page_->actions()->addWidget(refresh_);
    auto* sell = new P2PButton(QStringLiteral("Sell"), true, false, QStringLiteral("tag"), page_);
    sell->setObjectName(QStringLiteral("p2pSell"));
    connect(sell, &QAbstractButton::clicked, model_, &P2PPositionModel::sell);
    page_->actions()->addWidget(sell);
    body_ = new QWidget(page_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(14));
    page_->content()->addWidget(body_);
    // The subtitle was left empty above, because the address is known only after a load; render()
    // sets it.
    connect(model_, &P2PPositionModel::changed, this, &P2PPositionView::render);
    render();
}

void P2PPositionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later returns to the page keep what is shown; a fresh load then takes a click on Refresh.
    if (started_) return;
    started_ = true;
    model_->load();
}

void P2PPositionView::render()
{
    const P2PPositionModel& m = *model_;
    refresh_->setSpinning(m.loading());
    page_->setSubtitle(m.subtitle());
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(column);
    // Cleared before the early returns below, so that claimCard() and grid() give null instead of
    // widgets of the previous round.
    claim_ = nullptr;
    grid_ = nullptr;
    switch (m.content()) {
    case P2PPositionModel::Content::loading:
        column->addWidget(new P2PNote(QStringLiteral("Loading your positions…"), false, body_));
        return;
    case P2PPositionModel::Content::error: {
        auto* card = new P2PCard(body_);
        card->setObjectName(QStringLiteral("p2pPositionError"));
        card->stack()->addWidget(new P2PNote(*m.error(), true, card));
        column->addWidget(card);
        return;
    }
    case P2PPositionModel::Content::positions: break;
    }
    // Credits do not depend on positions, so the claim card also appears above the note for an
    // account without any.
    if (const auto card = m.claimCard()) {
        claim_ = new P2PClaimCard(*card, m.claimBusy(), m.claimNotice(), body_);
        connect(claim_, &P2PClaimCard::claim, model_, &P2PPositionModel::claim);
        column->addWidget(claim_);
    }
    const auto cards = m.cards();
    if (cards.empty()) {
        column->addWidget(new P2PNote(QStringLiteral("This account has no release-pool position."), false, body_));
        return;
    }
    std::vector<QWidget*> shown;
    for (const auto& card : cards) shown.push_back(positionCard(card, body_));
    grid_ = new P2PCardGrid(std::move(shown), body_);
    column->addWidget(grid_);
}

QWidget* P2PPositionView::positionCard(const P2PPositionTexts::Card& card, QWidget* parent)
{
    auto* box = new P2PCard(parent);
    box->setObjectName(QStringLiteral("p2pPositionCard"));
    auto* header = new QWidget(box);
    auto* top = line(header);
    top->addWidget(new P2PPill(card.category, card.categoryA ? P2PPill::Kind::a : P2PPill::Kind::b, header));
    top->addStretch(1);
    top->addWidget(makeLabel(card.phase, Theme::font(12.5), Theme::textSecondary(), header));
    box->stack()->addWidget(header);
    auto* lines = new QWidget(box);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    // No spacing here, because each row brings its own margin of 5 above and below.
    column->setSpacing(0);
    for (const auto& item : card.lines) {
        auto* row = new QWidget(lines);
        auto* cells = line(row);
        cells->setContentsMargins(0, Theme::ipx(5), 0, Theme::ipx(5));
        cells->addWidget(makeLabel(item.label, Theme::font(13), Theme::textSecondary(), row));
        cells->addStretch(1);
        // Values marked free stand out in green.
        cells->addWidget(makeLabel(item.value, Theme::font(13, Theme::Weight::semibold), item.free ? Theme::Market::green() : Theme::textPrimary(), row));
        column->addWidget(row);
    }
    box->stack()->addWidget(lines);
    return box;
}

} // namespace kovra
