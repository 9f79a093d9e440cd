/*
 * Builds the explorer page's widgets once and afterwards updates them from the model's signals.
 * The loading view, the status panel and the working page share one column, and render() leaves
 * just one of them unhidden. The model's changed signal leads to render(), the overview model's to
 * renderOverview() and transactionChanged to renderSheet(); user input goes the other way, as
 * calls on the model. The constructor's order matters: the model first, then the widgets that bind
 * to it, then the connections and one pass of all three renderers. The model is started from
 * showEvent, not from the constructor.
 */
#include "Views/Explorer/ExplorerView.hpp"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/VantriLogo.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/PoolsPanel.hpp"
#include "Views/Explorer/PortfolioPanel.hpp"
#include "Views/Explorer/TransactionList.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriTopNav.hpp"

namespace kovra {
namespace {

struct TabEntry {
    const char* key;
    const char* label;
};
// The index in this array is shared with tabs_ and panels_, so the order here must match the order
// in which workingPage() fills panels_. The loops over the tabs run to a fixed 3, which a further
// entry would have to change too.
constexpr TabEntry tabEntries[] = {{"overview", "Overview"}, {"portfolio", "Portfolio"}, {"pools", "Pools"}};

// The search bar's rounded field: white at 4 % with the border line.
class SearchBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of a one-pixel outline in the middle of the edge
        // pixels; on the bare rectangle half of it would fall outside the widget and be cut off.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), Theme::white(0.04),
                                 Theme::border());
    }
};

QLabel* symbolLabel(const QString& name, const QColor& colour, double size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The parent's pixel ratio is used because the pixmap is drawn once, here; without a parent it
    // is 1.
    label->setPixmap(Symbols::pixmap(name, colour, Theme::px(size), false, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

QColor toneColour(int tone)
{
    // Tone 1 is positive and 2 negative; any other value gets the neutral secondary colour.
    if (tone == 1) return Theme::Portal::positive();
    if (tone == 2) return Theme::Portal::negative();
    return Theme::textSecondary();
}

// The orbit logo beside "Loading protocol activity…", centred in the section.
QWidget* loadingRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    const int pad = Theme::ipx(28);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(Theme::ipx(10));
    row->addStretch(1);
    row->addWidget(new VantriLogo(28, box));
    row->addWidget(makeLabel(QStringLiteral("Loading protocol activity\u2026"), Theme::font(13), Theme::textSecondary(), box));
    row->addStretch(1);
    return box;
}

} // namespace

ExplorerView::ExplorerView(PortalHost& host, Options options, ExplorerModel* model, QWidget* parent)
    : QWidget(parent), host_(host), options_(std::move(options))
{
    setObjectName(QStringLiteral("explorerView"));
    model_ = model ? model : new ExplorerModel(host, options_.clock ? *options_.clock : Clock::system());
    // The view takes ownership of a model passed in as well, so the caller must not delete it
    // after the view is gone.
    model_->setParent(this);
    // Set on a model passed in too, so a callback the caller had put there is replaced.
    model_->openLink = [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new VantriPage(VantriPage::pageColumnWidth, false, options_.snapshot, this);
    outer->addWidget(page_);
    page_->content()->setSpacing(Theme::ipx(16));

    // One part shows at a time; the hidden ones take no room, so a status panel is as tall as its
    // own text.
    status_ = new StatusPanel;
    // workingPage() connects widgets to model_ and also creates field_, tabs_, cards_ and
    // activity_, which the renderers use without a null check. It therefore has to run after the
    // model exists and before the first render. The positions here are the numbers shownPart()
    // returns.
    parts_ = {loadingView(), status_, workingPage()};
    for (QWidget* part : parts_) page_->content()->addWidget(part);
    // The stretch takes the spare height, which keeps the shown part at the top of the column.
    page_->content()->addStretch(1);

    // The factory only gives an empty widget to start with; renderSheet() passes the real content
    // to present().
    sheet_ = new AppSheet(this, [] { return new QWidget; }, QStringLiteral("explorer-transaction"));
    // Covers a sheet that is dismissed by itself rather than through the model: the model is told
    // to drop its record, so the two do not disagree about what is open.
    connect(sheet_, &AppSheet::presentedChanged, model_, [this](bool shown) {
        if (!shown) model_->closeTransaction();
    });

    connect(model_, &ExplorerModel::changed, this, &ExplorerView::render);
    connect(&model_->overview(), &ExplorerOverviewModel::changed, this, &ExplorerView::renderOverview);
    connect(model_, &ExplorerModel::transactionChanged, this, &ExplorerView::renderSheet);
    render();
    renderOverview();
    renderSheet();
}

void ExplorerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page comes into view, not just the first time, so
    // appear() is called again on a return to it.
    model_->appear();
}

QWidget* ExplorerView::loadingView()
{
    // Made without a parent; adding it to the page's layout gives it one.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, Theme::ipx(80), 0, Theme::ipx(80));
    column->setSpacing(Theme::ipx(14));
    column->addWidget(new VantriLogo(64, box), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Loading Explorer"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), box),
                      0, Qt::AlignHCenter);
    return box;
}

QWidget* ExplorerView::workingPage()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(16));

    auto* search = new QVBoxLayout;
    search->setSpacing(Theme::ipx(6));
    auto* bar = new SearchBar(box);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(Theme::ipx(16), Theme::ipx(12), Theme::ipx(16), Theme::ipx(12));
    barRow->setSpacing(Theme::ipx(10));
    barRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), Theme::textSecondary(), 14, bar));
    field_ = new QLineEdit(bar);
    field_->setObjectName(QStringLiteral("explorerSearch"));
    field_->setFrame(false);
    // Hashes and addresses in the fixed-pitch face: the text face draws 0x between digits as a
    // multiplication sign.
    field_->setFont(Theme::Portal::mono(14));
    field_->setMaxLength(ExplorerModel::searchLimit);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Theme::textPrimary().name()));
    barRow->addWidget(field_, 1);
    search->addWidget(bar);
    feedback_ = makeLabel({}, Theme::font(12.5), Theme::textSecondary(), box);
    feedback_->setObjectName(QStringLiteral("explorerFeedback"));
    // One line of height is kept even while the text is empty, so the tabs below do not jump when
    // feedback comes and goes.
    feedback_->setMinimumHeight(QFontMetrics(feedback_->font()).height());
    search->addWidget(feedback_);
    column->addLayout(search);
    // textEdited fires for the user's edits but not for setText(), so the text that render()
    // writes into the field does not come back to the model as a new search value.
    connect(field_, &QLineEdit::textEdited, model_, &ExplorerModel::setSearchValue);
    connect(field_, &QLineEdit::returnPressed, model_, &ExplorerModel::search);

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(Theme::ipx(4));
    for (int i = 0; i < 3; ++i) {
        auto* button = new VantriTabButton(QString::fromLatin1(tabEntries[i].label),
                                           Theme::font(13.5, Theme::Weight::semibold), 16, 8, box);
        button->setObjectName(QStringLiteral("explorerTab_") + QLatin1String(tabEntries[i].key));
        const QString key = QString::fromLatin1(tabEntries[i].key);
        // The key is captured by value because it is local to this pass of the loop. A click only
        // asks the model for the tab; the checked state and the visible panel are set in render().
        connect(button, &QAbstractButton::clicked, model_, [this, key] { model_->setTab(key); });
        tabs_[i] = button;
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    column->addLayout(tabRow);

    auto open = [this](const QString& link) { model_->open(link); };
    portfolioPanel_ = new PortfolioPanel(model_->portfolio(), open);
    poolsPanel_ = new PoolsPanel(model_->pools(), open);
    // Same order as tabEntries. All three panels stay in the column for the life of the page, and
    // render() hides those of the inactive tabs.
    panels_ = {overviewPanel(), portfolioPanel_, poolsPanel_};
    for (QWidget* panel : panels_) column->addWidget(panel);
    return box;
}

QWidget* ExplorerView::overviewPanel()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(16));
    QHBoxLayout* row = statRow();
    cards_[0] = new StatCard(QStringLiteral("Protocol TVL"), {}, std::nullopt, false, box);
    cards_[1] = new StatCard(QStringLiteral("Current Pools/Vaults Monitored"), {}, std::nullopt, false, box);
    cards_[2] = new StatCard(QStringLiteral("Avg APR"), {}, QStringLiteral("Protocol-weighted APR across active deployed pools"),
                             true, box);
    for (StatCard* card : cards_) row->addWidget(card, 1);
    column->addLayout(row);
    activity_ = new Section(QStringLiteral("Protocol Activity"), {}, QString(), box);
    column->addWidget(activity_);
    column->addStretch(1);
    return box;
}

int ExplorerView::shownPart() const
{
    // isHidden() reads the widget's own flag, so the answer is right even before the page itself
    // is on screen, when isVisible() would be false for every part.
    for (int i = 0; i < 3; ++i)
        if (!parts_[i]->isHidden()) return i;
    return -1;
}

QAbstractButton* ExplorerView::tabButton(const QString& key) const
{
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(tabEntries[i].key)) return tabs_[i];
    return nullptr;
}

void ExplorerView::render()
{
    const ExplorerModel& m = *model_;
    // The bar is replaced only when it does not exist yet or when the agent or wallet it was built
    // with has changed; other model changes leave the bar and its state alone.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.sessionWallet()) {
        navAgent_ = m.agentName();
        navWallet_ = m.sessionWallet();
        placeTopNav(page_->content(), topNav_,
                    new VantriTopNav(host_, navAgent_, navWallet_, options_.bell, page_->column()));
    }

    // Starts at the status panel. The three cases that cannot show the explorer keep this value
    // and only set the panel's texts; loading and ready pick part 0 or 2.
    int shown = 1;
    switch (m.load()) {
    case ExplorerModel::Load::loading: shown = 0; break;
    case ExplorerModel::Load::ready: shown = 2; break;
    case ExplorerModel::Load::noWallet: status_->setTexts(QStringLiteral("Connect a wallet first"), m.statusMessage()); break;
    case ExplorerModel::Load::denied: status_->setTexts(QStringLiteral("Whitelist is private"), m.statusMessage()); break;
    case ExplorerModel::Load::error: status_->setTexts(QStringLiteral("Couldn't load Explorer"), m.statusMessage()); break;
    }
    for (int i = 0; i < 3; ++i) parts_[i]->setHidden(i != shown);

    // Writing the same text again would move the cursor to the end and drop the selection while
    // the user types, so the field is touched only when it differs from the model.
    if (field_->text() != m.searchValue()) field_->setText(m.searchValue());
    field_->setPlaceholderText(m.placeholder());
    feedback_->setText(m.feedback().text);
    // The colour goes through the palette because the tone can change with each feedback text;
    // QLabel draws plain text in WindowText.
    QPalette palette = feedback_->palette();
    palette.setColor(QPalette::WindowText, toneColour(m.feedback().tone));
    feedback_->setPalette(palette);

    const QString active = m.tab();
    for (int i = 0; i < 3; ++i) {
        tabs_[i]->setChecked(active == QLatin1String(tabEntries[i].key));
        panels_[i]->setHidden(active != QLatin1String(tabEntries[i].key));
    }
    // Only the shown tab keeps its widgets current; a tab rebuilds when it comes into view.
    if (active == QLatin1String("portfolio")) portfolioPanel_->render();
    else if (active == QLatin1String("pools")) poolsPanel_->render();
}

void ExplorerView::renderSheet()
{
    const std::optional<ExplorerTexts::Sheet> shown = model_->sheet();
    if (!shown) return sheet_->setPresented(false);
    // The lambda holds its own copy of the sheet texts, so it does not depend on this function's
    // local if the content is built later.
    sheet_->present([this, shown]() -> QWidget* {
        auto* content = new TransactionSheet(*shown, [this](const QString& link) { model_->open(link); });
        connect(content, &TransactionSheet::closed, model_, &ExplorerModel::closeTransaction);
        return content;
    });
}

void ExplorerView::renderOverview()
{
    const ExplorerOverviewModel& m = model_->overview();
    const ExplorerTexts::HeroTexts hero = m.heroTexts();
    cards_[0]->value()->setText(hero.tvl);
    cards_[1]->value()->setText(hero.pools);
    cards_[2]->value()->setText(hero.apr);
    activity_->setTrailing(m.activityTrailing());
    clearLayout(activity_->content());
    // Reset by hand, since only the last branch makes a new table; transactions() is then null in
    // the other two, whether or not the old widget is already deleted.
    list_ = nullptr;
    // Loading is tested first, so an error still held during a reload does not show.
    if (m.loading()) {
        activity_->content()->addWidget(loadingRow(activity_));
    } else if (!m.error().isEmpty()) {
        activity_->content()->addWidget(emptyState({}, m.error(), activity_));
    } else {
        list_ = new TransactionList(
            m.table(), [this](int64_t page) { model_->overview().requestPage(page); },
            [this](const QString& link) { model_->open(link); }, activity_);
        activity_->content()->addWidget(list_);
    }
}

} // namespace kovra
