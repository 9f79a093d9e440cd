/*
 * Builds one position's page once and then refreshes it: the constructor creates the widget tree,
 * and render() copies the model's state into it at each changed signal. Clicks on the back arrow,
 * Retry, "Exit Position" and the tabs go to the model, not to the widgets. The build methods set
 * the pointers that render() and the connections use, so they must run first. Pool and activity
 * rows vary in number, so they are thrown away and made again at each render that shows a
 * position.
 */
#include "Views/Positions/PositionDetailView.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriEmptyCopy.hpp"
#include "Kit/Portal/VantriHero.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Positions/PositionChart.hpp"
#include "Views/Positions/PositionDetailModel.hpp"
#include "Views/Positions/PositionWidgets.hpp"

namespace kovra {

namespace {

QColor signColour(bool positive) { return positive ? Theme::Portal::positive() : Theme::Portal::negative(); }

// A card with an optional heading and a column for rows under it.
QVBoxLayout* listCard(QVBoxLayout* into, const QString& heading)
{
    auto* card = new GlassCard(18, 12);
    if (!heading.isEmpty())
        card->stack()->addWidget(makeLabel(heading, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary()));
    // The rows get a layout of their own, the one handed back, so clearing it at each render
    // leaves the card and its heading standing.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(Theme::ipx(12));
    card->stack()->addLayout(rows);
    into->addWidget(card);
    return rows;
}

// A row of a leading column (two lines) and a trailing one.
QHBoxLayout* twoSided(QWidget* leftTop, QWidget* leftBottom, QWidget* right)
{
    // The row is returned without a parent; it and its widgets get theirs when the caller adds it
    // to a card's layout.
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(Theme::ipx(2));
    left->addWidget(leftTop);
    left->addWidget(leftBottom);
    row->addLayout(left);
    row->addStretch(1);
    if (right) row->addWidget(right, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

PositionDetailView::PositionDetailView(PortalHost& host, const QString& id, PositionDetailModel* model, bool snapshot,
                                       QWidget* parent)
    : QWidget(parent), model_(model ? model : new PositionDetailModel(host, id, Clock::system(), this)), host_(&host)
{
    QVBoxLayout* content = framedPositionPage(this, snapshot, &back_, &page_);
    content->addWidget(buildStateCard());
    content->addWidget(buildDetails());
    content->addStretch(1);

    // Connected only after the page and its parts are built, since back_, retry_, exit_ and tabs_
    // hold no value until then.
    connect(model_, &PositionDetailModel::changed, this, &PositionDetailView::render);
    connect(back_, &QAbstractButton::clicked, model_, &PositionDetailModel::back);
    connect(retry_, &QAbstractButton::clicked, model_, &PositionDetailModel::load);
    connect(exit_, &QAbstractButton::clicked, model_, &PositionDetailModel::exitPosition);
    // The picker's index is cast straight to Tab, so the picker's labels, the stacked pages and
    // the enum must keep one order: index 1 is "Pools", the pools page and Tab::pools. A new tab
    // has to take the same place in all three.
    connect(tabs_, &SegmentedPicker::currentChanged, model_,
            [this](int index) { model_->setTab(static_cast<PositionDetailModel::Tab>(index)); });
    // Draws what a given model already holds; a model made here still says loading, so this shows
    // the loading card.
    render();
    // Comes last, so that a change signalled during load() already finds render() connected.
    if (!model) model_->load();
}

// The loading line or the failure with Retry.
QWidget* PositionDetailView::buildStateCard()
{
    // Loading and failure share this card: emptyCard hands out its label for the text, and Retry
    // sits under it, hidden by render() unless a load failed.
    stateCard_ = emptyCard(&stateText_);
    retry_ = new Button(QStringLiteral("Retry"), Button::Kind::small);
    stateCard_->stack()->addWidget(retry_, 0, Qt::AlignLeft);
    return stateCard_;
}

// The heading, the summary card, the tab picker and the tabs' pages.
QWidget* PositionDetailView::buildDetails()
{
    // What needs a loaded position hangs under this one widget, so render() can hide or show it in
    // one call.
    details_ = new QWidget;
    auto* column = new QVBoxLayout(details_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(18));
    hero_ = new VantriHero(QStringLiteral("Position Detail"), QString(), QString());
    column->addWidget(hero_);
    column->addWidget(buildSummary());
    tabs_ = new SegmentedPicker({QStringLiteral("Performance"), QStringLiteral("Pools"), QStringLiteral("Activity")});
    column->addWidget(tabs_, 0, Qt::AlignHCenter);
    // Pages are added in the order of Tab, because render() uses the enum's value as the page
    // index.
    pages_ = new QStackedWidget;
    pages_->addWidget(buildPerformancePage());
    pages_->addWidget(buildPoolsPage());
    pages_->addWidget(buildActivityPage());
    column->addWidget(pages_);
    return details_;
}

// The value with the status badges, invested and PnL, and "Exit Position".
QWidget* PositionDetailView::buildSummary()
{
    auto* summary = new GlassCard(20, 16);
    auto value = makeFigure(QStringLiteral("Current Value"), 28, true);
    value_ = value.value;
    // Two badges stand for one status, since the tint is given at construction: render() writes
    // the same text to both and shows the one that fits the position's active flag.
    activeBadge_ = new Badge(QString(), Theme::Portal::positive(), 0.12);
    otherBadge_ = new Badge(QString(), Theme::textPrimary(), 0.06);
    auto* top = new QHBoxLayout;
    top->addWidget(value.widget, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(activeBadge_, 0, Qt::AlignTop);
    top->addWidget(otherBadge_, 0, Qt::AlignTop);
    summary->stack()->addLayout(top);
    auto invested = makeFigure(QStringLiteral("Invested"), 15, false);
    auto pnl = makeFigure(QStringLiteral("PnL"), 15, false);
    invested_ = invested.value;
    pnl_ = pnl.value;
    auto* figures = new QHBoxLayout;
    figures->addWidget(invested.widget, 1);
    figures->addWidget(pnl.widget, 1);
    summary->stack()->addLayout(figures);
    exit_ = new Button(QStringLiteral("Exit Position"), Button::Kind::small);
    exit_->setSmallStyle(false, false);
    summary->stack()->addWidget(exit_, 0, Qt::AlignLeft);
    return summary;
}

// The PnL cards, and the chart or the line that there is none yet.
QWidget* PositionDetailView::buildPerformancePage()
{
    auto* performance = new QWidget;
    auto* perfColumn = new QVBoxLayout(performance);
    perfColumn->setContentsMargins(0, 0, 0, 0);
    perfColumn->setSpacing(Theme::ipx(12));
    auto* pnlRow = new QHBoxLayout;
    pnlRow->setSpacing(Theme::ipx(12));
    // Each pair carries the address of a member, so one loop builds both cards and leaves each
    // value label where render() finds it.
    for (auto [caption, label] : {std::pair{QStringLiteral("Current PnL"), &currentPnl_},
                                  std::pair{QStringLiteral("PnL Percent"), &pnlPercent_}}) {
        auto* card = new GlassCard(18, 6);
        auto figure = makeFigure(caption, 18, false, 6);
        *label = figure.value;
        card->stack()->addWidget(figure.widget);
        pnlRow->addWidget(card, 1);
    }
    perfColumn->addLayout(pnlRow);
    auto* chartCard = new GlassCard(18, 12);
    auto* none = new VantriEmptyCopy(QStringLiteral("No performance snapshots available yet."));
    // Only the inner label is kept; render() goes through its parentWidget() to hide the whole
    // line, not just its text.
    noSnapshots_ = none->label();
    chartCard->stack()->addWidget(none);
    chart_ = new PositionChart;
    chartCard->stack()->addWidget(chart_);
    perfColumn->addWidget(chartCard);
    perfColumn->addStretch(1);
    return performance;
}

QWidget* PositionDetailView::buildPoolsPage()
{
    auto* poolsPage = new QWidget;
    auto* poolsColumn = new QVBoxLayout(poolsPage);
    poolsColumn->setContentsMargins(0, 0, 0, 0);
    poolsColumn->setSpacing(Theme::ipx(12));
    openRows_ = listCard(poolsColumn, QStringLiteral("Open Pools"));
    closedRows_ = listCard(poolsColumn, QStringLiteral("Closed Pools"));
    poolsColumn->addStretch(1);
    return poolsPage;
}

QWidget* PositionDetailView::buildActivityPage()
{
    auto* activityPage = new QWidget;
    auto* activityColumn = new QVBoxLayout(activityPage);
    activityColumn->setContentsMargins(0, 0, 0, 0);
    activityRows_ = listCard(activityColumn, QString());
    activityColumn->addStretch(1);
    return activityPage;
}

void PositionDetailView::render()
{
    const PositionDetailModel& m = *model_;
    // The top bar is built anew only when there is none yet or when the agent name or wallet
    // differs from what the last one was made with. This stands before the early return, so the
    // bar is there while loading too.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.wallet()) {
        navAgent_ = m.agentName();
        navWallet_ = m.wallet();
        placeTopNav(page_->content(), topNav_, new VantriTopNav(*host_, navAgent_, navWallet_, {}, page_->column()));
    }
    // A load in progress hides the details even if the model still holds a position.
    const bool shown = !m.loading() && m.position();
    stateCard_->setVisible(!shown);
    details_->setVisible(shown);
    retry_->setVisible(!m.loading() && !m.error().isEmpty());
    // With no position, no error and no load running, this also falls to the loading text, without
    // Retry.
    stateText_->setText(m.loading() || m.error().isEmpty() ? QString::fromLatin1(PositionDetailModel::loadingText)
                                                           : m.error());
    // The rest needs a loaded position; until there is one, the hidden widgets keep their former
    // contents.
    if (!shown) return;
    const auto s = m.summary();
    hero_->titleLabel()->setText(s.title);
    if (hero_->subtitleLabel()) hero_->subtitleLabel()->setText(s.subtitle);
    value_->setText(s.currentValue);
    activeBadge_->setText(s.status);
    otherBadge_->setText(s.status);
    activeBadge_->setVisible(s.active);
    otherBadge_->setVisible(!s.active);
    invested_->setText(s.invested);
    pnl_->setText(s.pnl);
    setLabelColour(pnl_, signColour(s.pnlPositive));
    exit_->setVisible(s.active);
    tabs_->setCurrent(static_cast<int>(m.tab()));
    pages_->setCurrentIndex(static_cast<int>(m.tab()));

    currentPnl_->setText(s.pnl);
    setLabelColour(currentPnl_, signColour(s.pnlPositive));
    pnlPercent_->setText(s.pnlPercent);
    setLabelColour(pnlPercent_, signColour(s.pnlPercentPositive));
    noSnapshots_->parentWidget()->setVisible(m.snapshots().empty());
    chart_->setVisible(!m.snapshots().empty());
    chart_->setChart(m.chart());

    renderPools(openRows_, false);
    renderPools(closedRows_, true);
    renderActivity();
}

void PositionDetailView::renderPools(QVBoxLayout* rows, bool closed)
{
    // Without this the rows of the last render would stay above the new ones.
    clearLayout(rows);
    const auto pools = model_->poolRows(closed);
    if (pools.empty())
        rows->addWidget(new VantriEmptyCopy(closed ? QStringLiteral("No closed pools.") : QStringLiteral("No open pools.")));
    for (const auto& q : pools) {
        // The value and APR column is wrapped in a widget because twoSided takes its trailing part
        // as a widget, not a layout.
        auto* right = new QWidget;
        auto* column = new QVBoxLayout(right);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Theme::ipx(2));
        column->addWidget(makeLabel(q.value, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()), 0,
                          Qt::AlignRight);
        column->addWidget(makeLabel(q.apr, Theme::font(12), closed ? Theme::textPrimary() : Theme::Portal::positive()), 0,
                          Qt::AlignRight);
        rows->addLayout(twoSided(makeLabel(q.pair, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()),
                                 makeLabel(q.place, Theme::font(12), Theme::textSecondary()), right));
    }
}

void PositionDetailView::renderActivity()
{
    clearLayout(activityRows_);
    const auto activity = model_->activityRows();
    if (activity.empty()) activityRows_->addWidget(new VantriEmptyCopy(QStringLiteral("No activity recorded yet.")));
    for (const auto& a : activity) {
        // A long hash keeps both ends on its one line; the whole text is the tooltip.
        const QFont font = Theme::addressFont(12);
        // Measured with the same font the label is drawn in, so the width limit holds on screen; a
        // reference that fits is left whole.
        auto* reference = makeLabel(QFontMetrics(font).elidedText(a.reference, Qt::ElideMiddle, Theme::ipx(360)), font,
                                    Theme::textPrimary());
        reference->setToolTip(a.reference);
        activityRows_->addLayout(twoSided(makeLabel(a.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()),
                                          makeLabel(a.time, Theme::font(12), Theme::textSecondary()), reference));
    }
}

} // namespace kovra
