/*
 * Turns the portfolio model's state into a tree of widgets that is thrown away and built again as
 * a whole. render() copies what the model holds into a snapshot and stops if it equals the last
 * one; otherwise build() empties the column, forgets the old widgets and adds either one state
 * card or content(). The texts come ready made from the ExplorerPanels and ExplorerTexts helpers,
 * so the code here decides layout, not wording rules. Click handlers pass an id, filter or page to
 * the model and redraw nothing themselves: a change shows at the next render().
 */
#include "Views/Explorer/PortfolioPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/ExplorerPortfolioModel.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"
#include "Views/Explorer/TransactionList.hpp"

namespace kovra {
namespace {

using ExplorerPanels::PanelState;

// Installs the column on `box` as its layout, so `box` must not have one yet. The spacing is given
// unscaled and goes through Theme::ipx() here.
QVBoxLayout* stackOf(QWidget* box, double spacing)
{
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(spacing));
    return column;
}

// A state line (prompt, loading, failure, nothing yet) on the panel's glass surface.
QWidget* stateCard(const QString& title, const QString& message, QWidget* parent)
{
    auto* card = new GlassFrame(16, true, 18, 0, parent);
    card->stack()->addWidget(emptyState(title, message, card));
    return card;
}

// Word wrap lets a long sentence break over several lines instead of forcing its card wider.
QLabel* quiet(const QString& text, QWidget* parent)
{
    auto* label = makeLabel(text, Theme::font(13), Theme::textSecondary(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Everything the panel draws; the panel rebuilds only when it changes.
struct PortfolioPanel::Seen {
    // render() fills these fields by position, so a field added, removed or moved here needs the
    // same change in that list.
    QString wallet;
    bool loading;
    QString error;
    std::optional<Json> portfolio;
    std::optional<Json> transactions;
    QString filter;
    QString vault;
    bool vaultLoading;
    Json history;
    Json positions;
    std::optional<Json> position;
    // Compares field by field, the Json values included, so a new field takes part without further
    // work. Something drawn but not held here would not cause a rebuild when it changed.
    bool operator==(const Seen&) const = default;
};

// The model is held by reference and has to outlive the panel. The first render() finds no
// snapshot yet, so it builds at once and the panel starts with the model's present state.
PortfolioPanel::PortfolioPanel(ExplorerPortfolioModel& model, std::function<void(const QString&)> openLink, QWidget* parent)
    : QWidget(parent), model_(model), openLink_(std::move(openLink))
{
    setObjectName(QStringLiteral("explorerPortfolio"));
    column_ = stackOf(this, 16);
    render();
}

void PortfolioPanel::render()
{
    const ExplorerPortfolioModel& m = model_;
    // The snapshot owns its values: comparing with references into the model would compare the
    // model with itself and never see a change.
    auto seen = std::make_shared<Seen>(Seen{m.wallet(), m.loading(), m.error(), m.vaults(), m.transactions(),
                                            m.strategyFilter(), m.selectedVaultId(), m.vaultLoading(), m.vaultHistory(),
                                            m.vaultPositions(), m.selectedPosition()});
    if (seen_ && *seen_ == *seen) return;
    // Stored before build(), so a render() reached while building, with the model unchanged,
    // returns at the check above instead of starting a second build.
    seen_ = std::move(seen);
    build();
}

// Starts from nothing each time, so scattered state such as an outline or a lit button needs no
// updating in place.
void PortfolioPanel::build()
{
    clearLayout(column_);
    // Emptied by hand because a QPointer turns null only once its widget is destroyed, and even
    // then its entry would stay in the list. The accessors would otherwise report parts of the
    // previous build.
    vaultCards_.clear();
    positionRows_.clear();
    positionDetail_ = nullptr;
    vaultDetail_ = nullptr;
    allStrategies_ = nullptr;
    transactions_ = nullptr;
    const ExplorerPortfolioModel& m = model_;
    const std::vector<Json> active = ExplorerPanels::activeVaults(m.vaults());
    const PanelState state = ExplorerPanels::portfolioState(m.wallet(), m.loading(), m.error(), active.size(), m.transactions());
    // Taken from the state before the branch, content included, so stateTitle() and stateMessage()
    // are empty beside content only if the state carries empty texts for that kind.
    stateTitle_ = state.title;
    stateMessage_ = state.message;
    if (state.kind != PanelState::Kind::content) {
        column_->addWidget(stateCard(state.title, state.message, this));
        return;
    }
    column_->addWidget(content());
}

// Builds the panel from top to bottom: summary figures, vault cards, the selected vault's detail,
// transactions. It fills vaultCards_ and the pointers that build() has just cleared, so it relies
// on being called from there.
QWidget* PortfolioPanel::content()
{
    const ExplorerPortfolioModel& m = model_;
    auto* box = new QWidget(this);
    QVBoxLayout* column = stackOf(box, 16);
    // The same filter as in build(), so the count that chose this view and the cards drawn here
    // agree.
    const std::vector<Json> active = ExplorerPanels::activeVaults(m.vaults());

    const ExplorerPanels::Summary summary = ExplorerPanels::summary(m.vaults(), active.size());
    QHBoxLayout* row = statRow();
    row->addWidget(new StatCard(QStringLiteral("Active Pools"), summary.pools, summary.poolsSub, false, box), 1);
    row->addWidget(new StatCard(QStringLiteral("Current Value"), summary.value,
                                QStringLiteral("Deployed capital, buffer, fees, and execution savings"), false, box),
                   1);
    row->addWidget(
        new StatCard(QStringLiteral("AVG APR"), summary.apr, QStringLiteral("Weighted average across deployed pools"), true, box), 1);
    column->addLayout(row);

    // With no active vault both the cards and the detail are left out, and the history follows the
    // figures directly.
    if (!active.empty()) {
        auto* vaults = new Section(QStringLiteral("Vaults"), {}, std::nullopt, box);
        auto* holder = new QWidget(vaults);
        auto* grid = new ColumnGridLayout(300, 12, holder);
        for (const Json& vault : active) {
            const ExplorerPanels::VaultCard texts = ExplorerPanels::vaultCard(vault);
            auto* card = new CardButton(14, 16, true, holder);
            card->setObjectName(QStringLiteral("vaultCard"));
            card->setOutlined(ExplorerPanels::isSelected(texts.id, m.selectedVaultId()));
            auto* top = new QHBoxLayout;
            top->setSpacing(Theme::ipx(8));
            auto* titles = new QVBoxLayout;
            titles->setSpacing(Theme::ipx(2));
            titles->addWidget(makeLabel(texts.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), card));
            titles->addWidget(makeLabel(texts.subLine, Theme::font(12), Theme::textSecondary(), card));
            top->addLayout(titles, 1);
            top->addWidget(makeLabel(texts.token, Theme::font(12, Theme::Weight::semibold), Theme::textPrimary(), card), 0,
                           Qt::AlignTop);
            card->content()->addLayout(top);
            auto* figures = new QHBoxLayout;
            figures->setSpacing(Theme::ipx(12));
            figures->addWidget(kovra::metric(QStringLiteral("Your Value"), texts.value, card), 1);
            figures->addWidget(kovra::metric(QStringLiteral("Deposited"), texts.deposited, card), 1);
            figures->addWidget(kovra::metric(QStringLiteral("Shares"), texts.shares, card), 1);
            card->content()->addLayout(figures);
            // Lets the pointer reach the card through its labels, so the whole surface acts as one
            // button. findChildren() sees only what exists by now: this has to stay below the last
            // label added.
            for (QWidget* child : card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Copied for the handler, which runs long after `texts` has gone with this turn of the
            // loop.
            const QString id = texts.id;
            connect(card, &QAbstractButton::clicked, this, [this, id] { model_.selectVault(id); });
            grid->addWidget(card);
            vaultCards_.push_back(card);
        }
        vaults->content()->addWidget(holder);
        column->addWidget(vaults);

        // A second pass, so that the detail lies below the whole group of cards and not between
        // two of them. It stops at the first match, giving one detail at most; if the selected id
        // is not among the active vaults, vaultDetail_ stays null.
        for (const Json& vault : active) {
            if (!ExplorerPanels::isSelected(ExplorerPanels::vaultId(vault), m.selectedVaultId())) continue;
            vaultDetail_ = vaultDetailFor(vault);
            column->addWidget(vaultDetail_);
            break;
        }
    }

    auto* history = new Section(QStringLiteral("Transaction History"), {}, ExplorerTexts::activityTrailing(m.transactions()), box);
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, Theme::ipx(10));
    allStrategies_ = new Button(QStringLiteral("All Strategies"), Button::Kind::small, history);
    allStrategies_->setSmallStyle(false, m.strategyFilter() == QLatin1String("all"));
    connect(allStrategies_, &QAbstractButton::clicked, this, [this] { model_.setStrategyFilter(QStringLiteral("all")); });
    filters->addWidget(allStrategies_);
    filters->addStretch(1);
    history->content()->addLayout(filters);
    // openLink_ is copied, not moved, because the next build needs it again.
    transactions_ = new TransactionList(
        ExplorerTexts::table(m.transactions()), [this](int64_t page) { model_.requestPage(page); }, openLink_, history);
    history->content()->addWidget(transactions_);
    column->addWidget(history);
    return box;
}

// Builds the section without a parent; the caller's addWidget() gives it one. While the vault
// loads, both cards say so in subtitle and body, and whatever history and positions the model
// holds meanwhile are not drawn.
QWidget* PortfolioPanel::vaultDetailFor(const Json& vault)
{
    const ExplorerPortfolioModel& m = model_;
    const ExplorerPanels::VaultDetail texts = ExplorerPanels::vaultDetail(vault, m.vaultHistory(), m.vaultPositions());
    auto* section = new Section(texts.title, texts.copy, std::nullopt);
    section->setObjectName(QStringLiteral("vaultDetail"));
    section->content()->setSpacing(Theme::ipx(12));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(Theme::ipx(14));
    const QString loading = QStringLiteral("Loading\u2026");

    auto* nav = new DetailCard(QStringLiteral("NAV History"), m.vaultLoading() ? loading : texts.navSubtitle, section);
    if (m.vaultLoading()) nav->content()->addWidget(quiet(loading, nav));
    else nav->content()->addWidget(new Sparkline(texts.nav, nav));
    // Aligned to the top, so the shorter of the two cards keeps its own height instead of
    // stretching to match its neighbour.
    cards->addWidget(nav, 1, Qt::AlignTop);

    auto* positions = new DetailCard(QStringLiteral("Positions"), m.vaultLoading() ? loading : texts.positionsSubtitle, section);
    const std::vector<ExplorerPanels::PositionRow> rows = ExplorerPanels::positionRows(m.vaultPositions());
    if (m.vaultLoading()) {
        positions->content()->addWidget(quiet(loading, positions));
    } else if (rows.empty()) {
        positions->content()->addWidget(quiet(QStringLiteral("No positions were found in this vault for the connected wallet."), positions));
    }
    // Loops over an empty list while loading, which leaves positionRows_ empty too. The
    // conditional makes a temporary list, and the loop keeps it alive until it ends.
    for (const ExplorerPanels::PositionRow& row : m.vaultLoading() ? std::vector<ExplorerPanels::PositionRow>() : rows) {
        auto* button = new CardButton(10, 10, false, positions);
        button->setObjectName(QStringLiteral("positionRow"));
        // A row without an id shows the plain arrow. Its click stays connected and hands the empty
        // id to the model.
        if (row.id.isEmpty()) button->setCursor(Qt::ArrowCursor);
        auto* line = new QHBoxLayout;
        line->setSpacing(Theme::ipx(8));
        auto* left = new QVBoxLayout;
        left->setSpacing(Theme::ipx(2));
        left->addWidget(makeLabel(row.name, Theme::font(13.5, Theme::Weight::semibold), Theme::textPrimary(), button));
        left->addWidget(makeLabel(row.age, Theme::font(12), Theme::textSecondary(), button));
        line->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(Theme::ipx(2));
        right->addWidget(makeLabel(row.value, Theme::font(13.5, Theme::Weight::semibold), Theme::textPrimary(), button), 0,
                         Qt::AlignRight);
        right->addWidget(makeLabel(row.pnl, Theme::font(12), Theme::textSecondary(), button), 0, Qt::AlignRight);
        line->addLayout(right);
        button->content()->addLayout(line);
        // As on the vault cards, set once the row's labels are all in place.
        for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString id = row.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { model_.openPosition(id); });
        positions->content()->addWidget(button);
        positionRows_.push_back(button);
    }
    cards->addWidget(positions, 1, Qt::AlignTop);
    section->content()->addLayout(cards);

    // Depends on the model's open position alone, not on vaultLoading(), so this card can stand
    // below two cards that still say they are loading.
    if (m.selectedPosition()) {
        const ExplorerPanels::PositionDetail detail = ExplorerPanels::positionDetail(*m.selectedPosition());
        auto* card = new DetailCard(detail.name, detail.status, section);
        card->setObjectName(QStringLiteral("positionDetail"));
        auto* figures = new QHBoxLayout;
        figures->setSpacing(Theme::ipx(12));
        figures->addWidget(kovra::metric(QStringLiteral("Entry Value"), detail.entry, card), 1);
        figures->addWidget(kovra::metric(QStringLiteral("Current Value"), detail.current, card), 1);
        figures->addWidget(kovra::metric(QStringLiteral("PnL"), detail.pnl, card), 1);
        figures->addWidget(kovra::metric(QStringLiteral("Fees Earned"), detail.fees, card), 1);
        card->content()->addLayout(figures);
        card->content()->addWidget(new Sparkline(detail.values, card));
        // Adds to the section's own spacing, setting the position apart from the pair of cards
        // above.
        section->content()->addSpacing(Theme::ipx(12));
        section->content()->addWidget(card);
        positionDetail_ = card;
    }
    return section;
}

} // namespace kovra
