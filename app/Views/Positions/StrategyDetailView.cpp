/*
 * Shows a strategy's page from StrategyDetailModel and sends presses back to it. The constructor
 * builds the fixed parts once: a stack with the loading screen at index 0 and the page at index 1,
 * and on the page the total, the error card and the body with its two tabs. From then on each
 * changed() of the model runs render(), which picks the stack page, updates texts in place and
 * builds the tiers and closed cards anew. Tabs, tier headers, cards and buttons change nothing
 * themselves; they call the model, whose signal brings the new state back here.
 */
#include "Views/Positions/StrategyDetailView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Encoding/Units.hpp"
#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/VantriLoadingScreen.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/UnderlineTabs.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Positions/PositionWidgets.hpp"
#include "Views/Positions/StrategyDetailModel.hpp"

namespace kovra {

namespace {

// Splits a 0xRRGGBB value into its channels: 0xF26B1F gives red 242, green 107 and blue 31.
QColor accentOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The strategy's shield on its accent at 12 %, outlined at 35 %.
class StrategyTile : public QWidget {
public:
    StrategyTile() { setFixedSize(Theme::ipx(48), Theme::ipx(48)); }
    void setAccent(const QColor& accent)
    {
        // Setting the colour does not draw anything by itself, so a repaint is requested.
        accent_ = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent_, line = accent_;
        fill.setAlphaF(0.12);
        line.setAlphaF(0.35);
        // The half-pixel inset keeps an outline centred on the rectangle's edge inside the widget;
        // on the bare edge its outer half would be cut off.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), fill, line);
        const double side = Theme::px(20);
        // Half of the free space goes on each side: with no scaling, (48 - 20) / 2 puts the icon
        // 14 pixels in from the left and the top.
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(QStringLiteral("shield"), accent_, side, false, devicePixelRatioF()));
    }

private:
    QColor accent_ = Theme::Portal::orange();
};

// A rounded section on white at 2.8 %, outlined at 8 %.
class TierFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14),
                                 Theme::white(0.028), Theme::white(0.08));
    }
};

// A tier's header: the whole row folds or unfolds the tier.
class TierHeader : public QAbstractButton {
public:
    // The label and count are fixed at construction. A changed count or fold state therefore means
    // a new header, which buildTier() makes on each render.
    TierHeader(const QString& label, const QString& count)
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Theme::ipx(16), Theme::ipx(14), Theme::ipx(16), Theme::ipx(14));
        row->setSpacing(Theme::ipx(10));
        auto* title = makeLabel(label, Theme::font(12, Theme::Weight::semibold), Theme::textPrimary());
        row->addWidget(title);
        auto* pill = makeLabel(count, Theme::font(11), Theme::textSecondary());
        pill->setObjectName(QStringLiteral("tierCount"));
        pill->setContentsMargins(Theme::ipx(8), Theme::ipx(2), Theme::ipx(8), Theme::ipx(2));
        // The alpha runs to 255 here, so 15 is about 6 % white.
        pill->setStyleSheet(QStringLiteral("background: rgba(255,255,255,15); border-radius: %1px;").arg(Theme::ipx(9)));
        row->addWidget(pill);
        row->addStretch(1);
        auto* chevron = new QLabel;
        chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textSecondary(), Theme::px(11), true,
                                           devicePixelRatioF()));
        row->addWidget(chevron);
        // The labels cover much of the row; letting the mouse pass through them makes a press
        // anywhere land on the button itself.
        for (QLabel* child : {title, pill, chevron}) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting to its subclasses, so an override is required. It stays
    // empty because the child labels draw the whole header.
    void paintEvent(QPaintEvent*) override {}
};

// A row with a hairline along its top edge.
class DividedRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Drawing the line at the top separates the first row from the tier's header as well as the
    // rows from each other, and leaves no line under the last one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 1), Theme::white(0.06));
    }
};

// A position of the strategy as a card that opens the position: its number and state over its
// current value.
TapCard* positionCard(const VantriData::Position& p, const QString& state, const char* name)
{
    auto* card = new TapCard(16, 10);
    card->setObjectName(QString::fromLatin1(name));
    auto* first = new QHBoxLayout;
    first->setSpacing(Theme::ipx(10));
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(QStringLiteral("shield"), Theme::textPrimary(), Theme::px(14), false, card->devicePixelRatioF()));
    first->addWidget(icon);
    first->addWidget(makeLabel(QStringLiteral("Position #") + QString::fromStdString(Units::jsString(p.id)),
                               Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()));
    first->addWidget(makeLabel(state, Theme::font(12), Theme::textSecondary()));
    first->addStretch(1);
    card->stack()->addLayout(first);
    auto* second = new QHBoxLayout;
    second->addWidget(makeLabel(QStringLiteral("Current Value"), Theme::font(12), Theme::textSecondary()));
    second->addStretch(1);
    second->addWidget(makeLabel(QString::fromStdString(VantriData::usd(p.currentValueUsd)), Theme::font(14, Theme::Weight::semibold),
                                Theme::textPrimary()));
    card->stack()->addLayout(second);
    return card;
}

// The tier's empty line.
QWidget* emptyTierRow()
{
    auto* row = new DividedRow;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Theme::ipx(16), Theme::ipx(14), Theme::ipx(16), Theme::ipx(14));
    line->addWidget(makeLabel(QString::fromLatin1(StrategyDetailModel::tierEmptyText), Theme::font(13),
                              Theme::textSecondary()));
    return row;
}

// A pool of the tier: its pair over its place, its APR and its current value.
QWidget* poolRow(const VantriData::Pool& pool)
{
    auto* row = new DividedRow;
    row->setObjectName(QStringLiteral("poolRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Theme::ipx(16), Theme::ipx(14), Theme::ipx(16), Theme::ipx(14));
    line->setSpacing(Theme::ipx(14));
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::ipx(2));
    names->addWidget(makeLabel(QString::fromStdString(pool.pair), Theme::font(14, Theme::Weight::semibold),
                               Theme::textPrimary()));
    names->addWidget(makeLabel(StrategyDetailModel::placeText(pool), Theme::font(12), Theme::textSecondary()));
    // The names take the spare width, which pushes the APR and the value to the right edge.
    line->addLayout(names, 1);
    const QString apr = StrategyDetailModel::aprText(pool);
    // Compares with the very word that aprText() returns, so a new wording there must be repeated
    // here or the text loses its smaller size.
    line->addWidget(makeLabel(apr, Theme::font(apr == QLatin1String("Dynamic") ? 11.5 : 13.5, Theme::Weight::medium),
                              Theme::textPrimary()));
    line->addWidget(makeLabel(QString::fromStdString(VantriData::usd(pool.currentValueUsd)),
                              Theme::font(13.5, Theme::Weight::semibold), Theme::textPrimary()));
    return row;
}

} // namespace

// A model made here becomes a child of the view and is deleted with it; one that is passed in is
// left to its owner and is not loaded here. The build functions assign the widgets that the
// connections and render() use, so they must run before both.
StrategyDetailView::StrategyDetailView(PortalHost& host, const QString& id, StrategyDetailModel* model, bool snapshot,
                                       QWidget* parent)
    : QWidget(parent), model_(model ? model : new StrategyDetailModel(host, id, Clock::system(), this)), host_(host),
      stack_(new QStackedLayout(this))
{
    loadingScreen_ = new VantriLoadingScreen(QString::fromLatin1(StrategyDetailModel::loadingTitle), !snapshot);
    // First in the stack, so its index is 0; render() selects the two pages by number and depends
    // on this order.
    stack_->addWidget(loadingScreen_);

    // The portal's frame: the top bar (placed on render), then the page 36 points down.
    page_ = new VantriPage(VantriPage::pageColumnWidth, false, snapshot);
    page_->content()->setSpacing(0);
    auto* frame = new QWidget(page_->column());
    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(0, Theme::ipx(36), 0, 0);
    content->setSpacing(Theme::ipx(18));
    // Holds the place above the total for the page header, which renderHeader() creates later and
    // may replace.
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    content->addLayout(headerSlot_);
    content->addLayout(buildTotal());
    content->addWidget(buildErrorCard());
    content->addWidget(buildBody());
    content->addStretch(1);
    page_->content()->addWidget(frame);
    page_->content()->addStretch(1);
    stack_->addWidget(page_);

    connect(model_, &StrategyDetailModel::changed, this, &StrategyDetailView::render);
    connect(retry_, &QAbstractButton::clicked, model_, &StrategyDetailModel::load);
    // The second tab, index 1, is the closed one. The model takes the choice and its changed()
    // then switches the columns.
    connect(tabs_, &UnderlineTabs::currentChanged, model_, [this](int index) { model_->setShowClosed(index == 1); });
    // Shows the model's present state at once. A new model starts as loading, so the loading
    // screen is up before the load begins, while a model passed in may already have data to show.
    render();
    if (!model) model_->load();
}

// "STRATEGY" over the total, and the strategy's tile at the right.
QLayout* StrategyDetailView::buildTotal()
{
    // The total stays blank and the tile keeps its default colour until renderSummary() fills them
    // in.
    auto* top = new QHBoxLayout;
    auto* totals = new QVBoxLayout;
    totals->setSpacing(Theme::ipx(4));
    auto* caption = makeLabel(QStringLiteral("STRATEGY"), Theme::font(11, Theme::Weight::semibold), Theme::textSecondary());
    QFont captionFont = caption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(captionFont);
    totals->addWidget(caption);
    total_ = makeLabel(QString(), Theme::font(44, Theme::Weight::bold), Theme::textPrimary());
    QFont totalFont = total_->font();
    totalFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
    total_->setFont(totalFont);
    totals->addWidget(total_);
    top->addLayout(totals);
    top->addStretch(1);
    tile_ = new StrategyTile;
    top->addWidget(tile_, 0, Qt::AlignVCenter);
    return top;
}

// The load's failure with Retry.
QWidget* StrategyDetailView::buildErrorCard()
{
    // emptyCard() hands back the card's label through its argument; renderSummary() later writes
    // the error into it.
    errorCard_ = emptyCard(&error_);
    retry_ = new Button(QStringLiteral("Retry"), Button::Kind::small);
    errorCard_->stack()->addWidget(retry_, 0, Qt::AlignLeft);
    return errorCard_;
}

// The figures, the tabs, and the tiers' and the closed positions' columns under them.
QWidget* StrategyDetailView::buildBody()
{
    // Everything that gives way to the error card sits under this one widget, so a failed load
    // hides it in a single call.
    body_ = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(Theme::ipx(18));
    bodyColumn->addLayout(buildFigures());
    tabs_ = new UnderlineTabs({QStringLiteral("Active positions"), QStringLiteral("Closed positions")}, Theme::Portal::orange());
    bodyColumn->addWidget(tabs_, 0, Qt::AlignHCenter);
    // Both columns stay in the layout and are filled on each render; the tab only decides which of
    // them is visible.
    tierBox_ = new QWidget;
    tierRows_ = new QVBoxLayout(tierBox_);
    tierRows_->setContentsMargins(0, 0, 0, 0);
    tierRows_->setSpacing(Theme::ipx(12));
    bodyColumn->addWidget(tierBox_);
    closedBox_ = new QWidget;
    closedRows_ = new QVBoxLayout(closedBox_);
    closedRows_->setContentsMargins(0, 0, 0, 0);
    closedRows_->setSpacing(Theme::ipx(10));
    bodyColumn->addWidget(closedBox_);
    return body_;
}

// The deployed-capital card and the fees card with the APR line.
QLayout* StrategyDetailView::buildFigures()
{
    auto* stats = new QHBoxLayout;
    stats->setSpacing(Theme::ipx(12));
    auto* deployedCard = new GlassCard(16, 6);
    auto deployed = makeFigure(QStringLiteral("Capital Deployed"), 20, false, 6);
    // Only the value label is kept, as the caption does not change after this.
    deployed_ = deployed.value;
    deployedCard->stack()->addWidget(deployed.widget);
    auto* feesCard = new GlassCard(16, 6);
    auto fees = makeFigure(QStringLiteral("Fees Earned"), 20, false, 6);
    fees_ = fees.value;
    setLabelColour(fees_, Theme::Portal::positive());
    feesCard->stack()->addWidget(fees.widget);
    apr_ = makeLabel(QString(), Theme::font(11), Theme::textSecondary());
    feesCard->stack()->addWidget(apr_);
    stats->addWidget(deployedCard, 1);
    stats->addWidget(feesCard, 1);
    return stats;
}

// Asks the stack what is on screen, not the model what it is doing.
bool StrategyDetailView::showsLoading() const { return stack_->currentWidget() == loadingScreen_; }

// Runs on each changed(), whatever caused it: a load step, a tab or a folded tier. The parts below
// must therefore cope with being called again for state they have already shown.
void StrategyDetailView::render()
{
    const StrategyDetailModel& m = *model_;
    stack_->setCurrentIndex(m.loading() ? 0 : 1);
    // While loading, the page is hidden and the model's lists are empty, so the old widgets are
    // left alone until the load has succeeded or failed.
    if (m.loading()) return;
    renderHeader();
    renderSummary();
    renderTiers();
    renderClosed();
}

// The top bar and the page header, made anew only when what they show changes.
void StrategyDetailView::renderHeader()
{
    const StrategyDetailModel& m = *model_;
    // Folding a tier or changing tabs also comes through here; comparing with the values last
    // shown keeps the bar from being rebuilt each time. It is replaced when the agent name or the
    // wallet differs.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.wallet()) {
        navAgent_ = m.agentName();
        navWallet_ = m.wallet();
        placeTopNav(page_->content(), topNav_, new VantriTopNav(host_, navAgent_, navWallet_, {}, page_->column()));
    }
    const QString title = m.title();
    // The header carries its title as a property, which serves as the record of what is shown. The
    // title can still change after the first render, when the closed list brings the first known
    // strategy name.
    if (!header_ || header_->property("title").toString() != title) {
        // The old header is removed once control is back in the event loop, not in the middle of
        // this call.
        if (header_) header_->deleteLater();
        header_ = new VantriPageHeader(host_, QStringLiteral("/vantri"), title);
        header_->setProperty("title", title);
        headerSlot_->addWidget(header_);
    }
}

// The tile, the figures, the error in place of the body, and the chosen tab.
void StrategyDetailView::renderSummary()
{
    const StrategyDetailModel& m = *model_;
    // The tile class is local to these widgets, so the member has a more general type. The cast
    // holds because buildTotal() assigns nothing but a StrategyTile.
    static_cast<StrategyTile*>(tile_)->setAccent(accentOf(m.color()));
    // Lies outside the body and so stays visible after a failed load, where the cleared pools add
    // up to zero.
    total_->setText(m.totalText());
    errorCard_->setVisible(!m.error().isEmpty());
    error_->setText(m.error());
    // The exact opposite of the error card's condition, so one of the two is shown and never both.
    body_->setVisible(m.error().isEmpty());
    deployed_->setText(m.deployedText());
    fees_->setText(m.feesText());
    apr_->setText(m.aprLine());
    // Brings the tab in line with the model. If this reports a change in turn, setShowClosed()
    // finds the value equal and stops there.
    tabs_->setCurrent(m.showClosed() ? 1 : 0);
    tierBox_->setVisible(!m.showClosed());
    closedBox_->setVisible(m.showClosed());
}

// Discards the column and builds it again from the model, so new rows, counts and fold states need
// no separate updates. A click on a tier header leads back here through toggle() and changed(), so
// that header is replaced while its own click is still being handled.
void StrategyDetailView::renderTiers()
{
    const StrategyDetailModel& m = *model_;
    clearLayout(tierRows_);
    // The strategy's own positions first, each opening its page, and the way to all of them.
    auto* positionsHead = new QHBoxLayout;
    positionsHead->addWidget(makeLabel(QStringLiteral("Your positions"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary()));
    positionsHead->addStretch(1);
    auto* all = new Button(QStringLiteral("All positions"), Button::Kind::small);
    all->setObjectName(QStringLiteral("allPositions"));
    connect(all, &QAbstractButton::clicked, model_, &StrategyDetailModel::openAllPositions);
    positionsHead->addWidget(all);
    tierRows_->addLayout(positionsHead);
    for (std::size_t i = 0; i < m.active().size(); ++i) {
        auto* card = positionCard(m.active()[i], QStringLiteral("Active"), "activeCard");
        // Captures the position's index, not the position. It fits the list drawn in this pass,
        // and openActive() checks it again.
        connect(card, &TapCard::clicked, model_, [this, i] { model_->openActive(i); });
        tierRows_->addWidget(card);
    }
    tierRows_->addWidget(makeLabel(QStringLiteral("Pools"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary()));
    // Follows the order of the tiers array, from high to low. A tier without pools still gets its
    // frame, with the empty line inside.
    for (auto tier : StrategyDetailModel::tiers) tierRows_->addWidget(buildTier(tier));
}

// A tier: its header, which folds it, over its pools or its empty line while unfolded.
QWidget* StrategyDetailView::buildTier(StrategyDetailModel::Tier tier)
{
    const StrategyDetailModel& m = *model_;
    const auto pools = m.pools(tier);
    auto* frame = new TierFrame;
    // The number is the enum's value: 0 for high, 1 for medium and 2 for low.
    frame->setObjectName(QStringLiteral("tier-") + QString::number(static_cast<int>(tier)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The count is taken before the fold is considered, so a folded tier still tells how many
    // pools it holds.
    auto* header = new TierHeader(StrategyDetailModel::tierLabel(tier), StrategyDetailModel::countText(pools.size()));
    header->setAccessibleDescription(m.collapsed(tier) ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
    connect(header, &QAbstractButton::clicked, model_, [this, tier] { model_->toggle(tier); });
    column->addWidget(header);
    // A folded tier consists of its header alone; the rows are not created, rather than created
    // and hidden.
    if (!m.collapsed(tier)) {
        if (pools.empty()) column->addWidget(emptyTierRow());
        for (const auto& pool : pools) column->addWidget(poolRow(pool));
    }
    return frame;
}

// The closed positions, each opening its page; while they load, when they failed or when there
// are none, one card that says so.
void StrategyDetailView::renderClosed()
{
    const StrategyDetailModel& m = *model_;
    clearLayout(closedRows_);
    // The list is also empty while it loads and after a failure, so those two cases are told apart
    // first in the text below. Otherwise a failed load would read as having no closed positions.
    if (m.closedLoading() || !m.closedError().isEmpty() || m.closed().empty()) {
        QLabel* text = nullptr;
        auto* card = emptyCard(&text);
        text->setText(m.closedLoading()            ? QString::fromLatin1(StrategyDetailModel::closedLoadingText)
                      : !m.closedError().isEmpty() ? m.closedError()
                                                   : QString::fromLatin1(StrategyDetailModel::closedEmptyText));
        closedRows_->addWidget(card);
        return;
    }
    for (std::size_t i = 0; i < m.closed().size(); ++i) {
        auto* card = positionCard(m.closed()[i], QStringLiteral("Closed"), "closedCard");
        // Works like the active cards, but the index belongs to the closed list, so it must go to
        // openClosed().
        connect(card, &TapCard::clicked, model_, [this, i] { model_->openClosed(i); });
        closedRows_->addWidget(card);
    }
}

} // namespace kovra
