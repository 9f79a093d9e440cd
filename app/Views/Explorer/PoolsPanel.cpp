/*
 * Draws the pool list with its mode buttons, sortable headers, expandable rows and pager. Clicks
 * only call the model; the panel changes when render() is next called and finds that the model's
 * values differ from the last snapshot. build() then discards the whole content and makes it anew,
 * through table() and, for an expanded row, detailFor(). The pointers and maps kept for lookups
 * refer to widgets of the current build, so build() resets them before filling them again.
 */
#include "Views/Explorer/PoolsPanel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/ExplorerPoolsModel.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"

namespace kovra {
namespace {

// A column header: its text in 11.5 points semibold, no chrome, the whole cell clickable.
class HeaderButton : public QAbstractButton {
public:
    // The look and size come from the two overrides below, as QAbstractButton itself paints
    // nothing. The fixed vertical policy keeps the header at its hinted height when the grid has
    // room to spare.
    HeaderButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(Theme::font(11.5, Theme::Weight::semibold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Text height plus 10 scaled units above and below; the width has no padding, since the
        // grid's horizontal spacing separates the columns.
        return {metrics.horizontalAdvance(text()), metrics.height() + 2 * Theme::ipx(10)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Theme::textSecondary());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The clickable area behind a row's cells: the portal orange at 8 % while highlighted.
class RowArea : public QAbstractButton {
public:
    // The highlight is fixed at construction. A change of highlighted pool shows because it alters
    // the state in Seen, which makes render() rebuild the rows.
    RowArea(bool highlighted, QWidget* parent) : QAbstractButton(parent), highlighted_(highlighted)
    {
        setCursor(Qt::PointingHandCursor);
        // As large as the cells it lies under, whatever that is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // A zero hint together with the Ignored policy keeps the area from influencing the grid, so
    // the cells alone set the row's height.
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!highlighted_) return;
        QPainter painter(this);
        QColor tint = Theme::Portal::orange();
        tint.setAlphaF(0.08);
        painter.fillRect(rect(), tint);
    }

private:
    bool highlighted_;
};

QLabel* cell(const QString& text, double size, QWidget* parent)
{
    auto* label = makeLabel(text, Theme::font(size), Theme::textPrimary(), parent);
    // Without this the label would take the click, and the row area beneath it would never get it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// A snapshot of the model values the panel is drawn from. Whatever build() or its helpers read
// from the model must be here as well, or a change in that value alone would leave the old widgets
// standing.
struct PoolsPanel::Seen {
    bool loading;
    QString error;
    std::optional<Json> pools;
    ExplorerPanels::PoolsState state;
    Json history;
    bool historyLoading;
    bool operator==(const Seen&) const = default;
};

PoolsPanel::PoolsPanel(ExplorerPoolsModel& model, std::function<void(const QString&)> openLink, QWidget* parent)
    : QWidget(parent), model_(model), openLink_(std::move(openLink))
{
    setObjectName(QStringLiteral("explorerPools"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new Section(QStringLiteral("Pool Universe"), {}, std::nullopt, this);
    outer->addWidget(section);
    content_ = section->content();
    content_->setSpacing(Theme::ipx(12));
    // Nothing has been seen yet, so this first call always builds and the panel has content from
    // the start.
    render();
}

Button* PoolsPanel::modeButton(const QString& mode) const
{
    auto found = modes_.find(mode);
    // Null for a mode that is not in the current build.
    return found == modes_.end() ? nullptr : found->second.data();
}

QAbstractButton* PoolsPanel::headerButton(const QString& key) const
{
    auto found = headers_.find(key);
    return found == headers_.end() ? nullptr : found->second.data();
}

void PoolsPanel::render()
{
    const ExplorerPoolsModel& m = model_;
    auto seen = std::make_shared<Seen>(
        Seen{m.loading(), m.error(), m.list(), m.state(), m.history(), m.historyLoading()});
    // The comparison is by value, so repeated calls with unchanged data cost no rebuild and keep
    // the existing widgets.
    if (seen_ && *seen_ == *seen) return;
    seen_ = std::move(seen);
    build();
}

void PoolsPanel::build()
{
    clearLayout(content_);
    // These refer to widgets that were just cleared. The single pointers must also go back to null
    // because a build can end without making a detail, a pool link or a pager.
    modes_.clear();
    headers_.clear();
    rows_.clear();
    detail_ = nullptr;
    poolLink_ = nullptr;
    pager_ = nullptr;
    const ExplorerPoolsModel& m = model_;

    // In a box of its own: clearing the content deletes widgets, not the buttons of a bare row.
    auto* modeBox = new QWidget(this);
    auto* modeRow = new QHBoxLayout(modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(Theme::ipx(6));
    // The mode buttons are built before the loading and error check, so the user can still switch
    // mode while the list is loading or has failed.
    for (const ExplorerPanels::Mode& mode : ExplorerPanels::modes()) {
        const QString value = QString::fromLatin1(mode.value);
        auto* button = new Button(ExplorerPanels::modeLabel(mode, m.list()), Button::Kind::small, modeBox);
        button->setSmallStyle(false, m.state().mode == value);
        button->setEnabled(!mode.disabled);
        connect(button, &QAbstractButton::clicked, this, [this, value] { model_.pressMode(value); });
        modeRow->addWidget(button);
        modes_[value] = button;
    }
    modeRow->addStretch(1);
    content_->addWidget(modeBox);

    stateMessage_.clear();
    // Loading wins over an error. In either case build() stops after the message, which leaves the
    // header map and the row list empty and the pager null.
    if (m.loading() || !m.error().isEmpty()) {
        const bool loading = m.loading();
        stateMessage_ = loading ? QStringLiteral("Loading pool universe\u2026") : m.error();
        content_->addWidget(emptyState(loading ? QStringLiteral("Pools") : QStringLiteral("Pools unavailable"), stateMessage_, this));
        return;
    }
    content_->addWidget(table());
    // The pager's page and total come from the list on show, not from the page last asked for, so
    // they match the rows above it.
    const ExplorerPanels::Paging paging = ExplorerPanels::poolPaging(m.list());
    pager_ = new Pager(paging.page, paging.total, [this](int64_t page) { model_.requestPage(page); }, this);
    content_->addWidget(pager_);
}

QWidget* PoolsPanel::table()
{
    const ExplorerPoolsModel& m = model_;
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Theme::ipx(16));
    grid->setVerticalSpacing(0);
    const std::vector<ExplorerPanels::Column>& columns = ExplorerPanels::columns();
    const int count = static_cast<int>(columns.size());
    for (int c = 0; c < count; ++c) {
        const QString key = QString::fromLatin1(columns[static_cast<std::size_t>(c)].key);
        auto* header = new HeaderButton(
            ExplorerPanels::headerText(columns[static_cast<std::size_t>(c)], m.state().sortBy, m.state().sortDir), box);
        header->setObjectName(QStringLiteral("poolHeader_") + key);
        connect(header, &QAbstractButton::clicked, this, [this, key] { model_.pressHeader(key); });
        grid->addWidget(header, 0, c);
        headers_[key] = header;
    }
    const int pad = Theme::ipx(10);
    // Row 0 holds the headers; each pool then takes a divider row, a cell row and, if expanded, a
    // detail row. With two pools and the first expanded, the dividers are at 1 and 4, the cells at
    // 2 and 5 and the detail at 3.
    int gridRow = 1;
    for (const Json& record : ExplorerPanels::poolRecords(m.list())) {
        const ExplorerPanels::PoolRow row = ExplorerPanels::poolRow(record);
        grid->addWidget(dividerLine(box), gridRow++, 0, 1, count);
        // The area goes in first so that the cells lie over it; clicks pass through them to it.
        auto* area = new RowArea(ExplorerPanels::matches(row.id, m.state().highlighted), box);
        area->setObjectName(QStringLiteral("poolRow"));
        // A copy for the click handler, which outlives this pass of the loop.
        const QString id = row.id;
        connect(area, &QAbstractButton::clicked, this, [this, id] { model_.pressRow(id); });
        grid->addWidget(area, gridRow, 0, 1, count);
        rows_.push_back(area);

        auto* pair = new QWidget(box);
        // The attribute also covers the two labels inside, so they need no setting of their own.
        pair->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* pairColumn = new QVBoxLayout(pair);
        pairColumn->setContentsMargins(0, pad, 0, pad);
        pairColumn->setSpacing(Theme::ipx(2));
        pairColumn->addWidget(makeLabel(row.pair, Theme::font(13.5, Theme::Weight::semibold), Theme::textPrimary(), pair));
        pairColumn->addWidget(makeLabel(row.address, Theme::addressFont(11.5), Theme::textSecondary(), pair));
        grid->addWidget(pair, gridRow, 0);
        // Column 0 is the pair, so text c - 1 goes into column c. Five texts serve six columns: a
        // column added to ExplorerPanels::columns() needs its text here, in the same order.
        const QString cells[] = {row.dex, row.network, row.tvl, row.volume, row.apr};
        for (int c = 1; c < count; ++c) grid->addWidget(cell(cells[c - 1], 13, box), gridRow, c);
        ++gridRow;
        if (ExplorerPanels::matches(row.id, m.state().expanded)) {
            detail_ = detailFor(record, row.id);
            grid->addWidget(detail_, gridRow++, 0, 1, count);
        }
    }
    // The pair column gets twice the share of the width that each other column gets.
    for (int c = 0; c < count; ++c) grid->setColumnStretch(c, c == 0 ? 2 : 1);
    return box;
}

QWidget* PoolsPanel::detailFor(const Json& row, const QString& id)
{
    const ExplorerPoolsModel& m = model_;
    // The history may still be loading at this point. The pool card is filled regardless, while
    // the history card below leaves the history texts unused until loading ends.
    const ExplorerPanels::PoolDetail texts = ExplorerPanels::poolDetail(row, id, m.history());
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("poolDetail"));
    auto* cards = new QHBoxLayout(box);
    const int pad = Theme::ipx(10);
    cards->setContentsMargins(0, pad, 0, pad);
    cards->setSpacing(Theme::ipx(14));

    auto* pool = new DetailCard(QStringLiteral("Pool Detail"), texts.subtitle, box);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(Theme::ipx(12));
    // Qualified with the namespace because QWidget has a member function named metric, which an
    // unqualified call inside this class would find first.
    figures->addWidget(kovra::metric(QStringLiteral("Token 0"), texts.token0, pool, true), 1);
    figures->addWidget(kovra::metric(QStringLiteral("Token 1"), texts.token1, pool, true), 1);
    figures->addWidget(kovra::metric(QStringLiteral("Fee Tier"), texts.feeTier, pool), 1);
    figures->addWidget(kovra::metric(QStringLiteral("Trades 24h"), texts.trades, pool), 1);
    pool->content()->addLayout(figures);
    // A pool without a link gets no button, and poolLink_ keeps the null that build() gave it.
    if (!texts.link.isEmpty()) {
        auto* link = new RPLinkButton(QStringLiteral("Open pool page \u2197"), pool);
        link->setObjectName(QStringLiteral("poolPageLink"));
        link->setToolTip(plainToolTip(texts.link));
        // Copied for the handler, since texts ends with this function.
        const QString address = texts.link;
        connect(link, &QAbstractButton::clicked, this, [this, address] { openLink_(address); });
        pool->content()->addWidget(link, 0, Qt::AlignLeft);
        poolLink_ = link;
    }
    // Top alignment lets each card keep its own height; otherwise the shorter one would be
    // stretched to match its neighbour.
    cards->addWidget(pool, 1, Qt::AlignTop);

    const QString loading = QStringLiteral("Loading\u2026");
    auto* history = new DetailCard(QStringLiteral("Pool History"), m.historyLoading() ? loading : texts.historySubtitle, box);
    if (m.historyLoading()) {
        history->content()->addWidget(makeLabel(loading, Theme::font(13), Theme::textSecondary(), history));
    } else {
        history->content()->addWidget(new Sparkline(texts.history, history));
    }
    cards->addWidget(history, 1, Qt::AlignTop);
    return box;
}

} // namespace kovra
