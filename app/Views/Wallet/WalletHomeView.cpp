/*
 * Builds the wallet home's widgets once and afterwards only updates them from the model. Clicks go
 * straight to the model's actions; the model emits changed, and render() then reads its whole
 * state again, whatever it was that changed. Because that happens often, rows, placeholders and
 * the "Show more" button are compared with what is already shown and replaced only when they
 * differ. Both tabs share one column, where each tab's renderer hides the other's rows before
 * showing its own.
 */
#include "Views/Wallet/WalletHomeView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/ElidedLabel.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/ModelRowStack.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/SaveDialog.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Wallet/ActivityListModel.hpp"
#include "Views/Wallet/ActivityRow.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/TokenListModel.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"

namespace kovra {
namespace {

// The wallet symbol in a small rounded square tinted orange.
class WalletBadge : public QWidget {
public:
    // The size is fixed, so the badge keeps its square shape beside a long account name.
    explicit WalletBadge(QWidget* parent) : QWidget(parent) { setFixedSize(Theme::ipx(40), Theme::ipx(40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(11), Theme::scaled(Theme::orange(), 0.14), Qt::transparent);
        // Half of the space left over goes on each side: in a badge 40 wide, a symbol of 20 starts
        // at 10.
        const double side = Theme::px(20);
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(QStringLiteral("wallet.pass"), Theme::orange(), side, true, devicePixelRatioF()));
    }
};

// For the tools above the list, which are all of the small kind.
Button* smallButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new Button(title, Button::Kind::small, parent);
    button->setSymbol(symbol);
    return button;
}

// For the actions under the total, where the kind is passed in so that Send can stand out as the
// primary one.
Button* actionButton(const QString& title, const QString& symbol, Button::Kind kind, QWidget* parent)
{
    auto* button = new Button(title, kind, parent);
    button->setSymbol(symbol);
    return button;
}

} // namespace

// Takes ownership of the model, then builds from top to bottom. buildTools() has to run before the
// spinner is made, because it creates the refresh button that the spinner turns.
WalletHomeView::WalletHomeView(WalletHomeModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    model_->chooseExportFile = [this](const QString& name) { return SaveDialog::chooseCSVFile(this, name); };

    auto* page = ContentPage::fill(this, 920);
    QVBoxLayout* content = page->content();
    QWidget* column = page->column();
    content->addLayout(buildHeader(column));
    content->addWidget(buildBalance(column));
    content->addLayout(buildTools(column));
    heading_ = makeLabel(QString(), Theme::font(14, Theme::Weight::semibold), Theme::textSecondary(), column);
    content->addWidget(heading_);
    auto* list = new QVBoxLayout;
    list->setSpacing(Theme::ipx(10));
    placeholders_ = new QVBoxLayout;
    placeholders_->setSpacing(Theme::ipx(10));
    // The placeholders have a layout of their own above both row stacks, so clearing them never
    // touches a row.
    list->addLayout(placeholders_);
    tokenRows_ = new TokenListModel(this);
    // The first function makes a row and the second tries to update one in place, answering false
    // when the row cannot take the new token.
    tokenStack_ = new ModelRowStack(
        *tokenRows_,
        [this](const QModelIndex& index, QWidget* owner) -> QWidget* {
            const Json& token = tokenRows_->value(index.row());
            auto* row = new TokenRow(token, {}, owner);
            // The row's token as it shows it now: a price refresh updates the row in place.
            connect(row, &QAbstractButton::clicked, model_, [model = model_, row] { model->openToken(row->token()); });
            // A native coin, or a token without an address, gets no menu, as there would be
            // nothing to copy.
            if (WalletHomeModel::hasContract(token))
                CopyMenu::attach(row, CopyMenu::Kind::token, RecordText::qtext(token, "tokenAddress"), QString());
            return row;
        },
        [this](QWidget* widget, const QModelIndex& index) {
            const Json& token = tokenRows_->value(index.row());
            auto* row = static_cast<TokenRow*>(widget);
            // The copy menu keeps the contract address the row was made with.
            if (WalletHomeModel::hasContract(token) != WalletHomeModel::hasContract(row->token())
                || RecordText::qtext(token, "tokenAddress") != RecordText::qtext(row->token(), "tokenAddress"))
                return false;
            return row->setToken(token);
        },
        10, column);
    activityRows_ = new ActivityListModel(this);
    activityStack_ = new ModelRowStack(
        *activityRows_,
        [this](const QModelIndex& index, QWidget* owner) -> QWidget* {
            // The list mixes day headings with records, so the kind of row is settled before a
            // record is read from it.
            if (activityRows_->isDay(index.row())) {
                auto* label = makeLabel(index.data().toString(), Theme::font(12, Theme::Weight::semibold), Theme::textSecondary(), owner);
                label->setContentsMargins(Theme::ipx(4), Theme::ipx(6), 0, 0);
                return label;
            }
            const Json& record = activityRows_->value(index.row());
            auto* row = new ActivityRow(record, owner);
            // The record is captured by value, because the reference above points into the list
            // model, whose contents are replaced by the next history read. The click then opens
            // the record this row was made for.
            connect(row, &QAbstractButton::clicked, model_, [model = model_, record] { model->openTransaction(record); });
            return row;
        },
        10, column);
    list->addWidget(tokenStack_);
    list->addWidget(activityStack_);
    more_ = new QVBoxLayout;
    list->addLayout(more_);
    content->addLayout(list);
    content->addStretch(1);

    // One full turn of the refresh symbol, again and again while refreshing.
    spin_ = new SpinnerTurn(*refresh_);
    spin_->setWanted(false);
    connect(spin_, &SpinnerTurn::turned, refresh_, &Button::setSymbolRotation);
    // The model began loading in its own constructor, before this connection existed. The render()
    // that follows shows whatever state it has reached by now.
    connect(model_, &WalletHomeModel::changed, this, &WalletHomeView::render);
    render();
}

// The account and its address.
QLayout* WalletHomeView::buildHeader(QWidget* column)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    header->addWidget(new WalletBadge(column));
    name_ = new ElidedLabel(QString(), Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), column);
    name_->setObjectName(QStringLiteral("accountName"));
    // The stretch gives the name all the width that the badge and the address leave, and a longer
    // name is elided.
    header->addWidget(name_, 1);
    address_ = new WalletAddressPill(QString(), column);
    header->addWidget(address_, 0, Qt::AlignVCenter);
    connect(address_, &QAbstractButton::clicked, model_, &WalletHomeModel::openAccounts);
    return header;
}

// The total and the three actions.
QWidget* WalletHomeView::buildBalance(QWidget* column)
{
    auto* balance = new Panel(24, 14, column);
    balance->stack()->addWidget(makeLabel(QStringLiteral("Total Balance"), Theme::font(13), Theme::textSecondary(), balance));
    totalPlaceholder_ = new Skeleton(54, 220, balance);
    total_ = makeLabel(QString(), Theme::font(38, Theme::Weight::bold), Theme::textPrimary(), balance);
    total_->setObjectName(QStringLiteral("total"));
    // The same 54 as the skeleton above it, so the panel does not jump when the total takes the
    // skeleton's place.
    total_->setMinimumHeight(Theme::ipx(54));
    balance->stack()->addWidget(totalPlaceholder_);
    balance->stack()->addWidget(total_);
    totalNote_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary(), balance);
    totalNote_->setObjectName(QStringLiteral("totalNote"));
    // The note can name many tokens and run to two lines of its own, so it wraps instead of
    // widening the panel.
    totalNote_->setWordWrap(true);
    balance->stack()->addWidget(totalNote_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::ipx(12));
    auto* send = actionButton(QStringLiteral("Send"), QStringLiteral("arrow.up.right"), Button::Kind::primary, balance);
    auto* receive = actionButton(QStringLiteral("Receive"), QStringLiteral("arrow.down.left"), Button::Kind::secondary, balance);
    auto* swap = actionButton(QStringLiteral("Swap"), QStringLiteral("repeat"), Button::Kind::secondary, balance);
    for (Button* button : {send, receive, swap}) actions->addWidget(button);
    balance->stack()->addLayout(actions);
    connect(send, &QAbstractButton::clicked, model_, &WalletHomeModel::send);
    connect(receive, &QAbstractButton::clicked, model_, &WalletHomeModel::receive);
    connect(swap, &QAbstractButton::clicked, model_, &WalletHomeModel::swap);
    return balance;
}

// The tabs, the network filter and the tab's tools.
QLayout* WalletHomeView::buildTools(QWidget* column)
{
    auto* tools = new QHBoxLayout;
    tools->setSpacing(Theme::ipx(8));
    tabs_ = new SegmentedPicker({QStringLiteral("Tokens"), QStringLiteral("Activity")}, column);
    tabs_->setFixedWidth(Theme::ipx(200));
    tools->addWidget(tabs_);
    tools->addSpacing(Theme::ipx(4));
    networks_ = new MenuButton(QString(), column);
    tools->addWidget(networks_);
    tools->addStretch(1);
    importToken_ = smallButton(QStringLiteral("Import Token"), QStringLiteral("plus"), column);
    refresh_ = smallButton(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), column);
    export_ = smallButton(QStringLiteral("Export CSV"), QStringLiteral("square.and.arrow.down"), column);
    for (Button* button : {importToken_, refresh_, export_}) tools->addWidget(button);
    connect(importToken_, &QAbstractButton::clicked, model_, &WalletHomeModel::importToken);
    connect(refresh_, &QAbstractButton::clicked, model_, &WalletHomeModel::refresh);
    connect(export_, &QAbstractButton::clicked, model_, &WalletHomeModel::exportCSV);
    // Index 0 is Tokens, in the order the titles were given to the picker; render() maps the tab
    // back the same way.
    connect(tabs_, &SegmentedPicker::currentChanged, this, [this](int index) {
        model_->setTab(index == 0 ? WalletHomeModel::Tab::tokens : WalletHomeModel::Tab::activity);
    });
    // The menu reports only a position, so the choices are read again to find its symbol. They may
    // have changed since the menu was filled, hence the range check, and a negative index is ruled
    // out before the cast would turn it into a huge number.
    connect(networks_, &MenuButton::chosen, this, [this](int index) {
        const auto choices = model_->networkChoices();
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size()) model_->changeNetwork(choices[static_cast<std::size_t>(index)].symbol);
    });
    return tools;
}

// Can be called at any time and as often as needed, since it reads only the model and leaves
// unchanged parts alone. The widgets of both tabs are set on each call, but only the rows of the
// current tab are filled.
void WalletHomeView::render()
{
    const bool tokens = model_->tab() == WalletHomeModel::Tab::tokens;
    name_->setFullText(model_->accountName());
    address_->setAddress(model_->publicKey());
    totalPlaceholder_->setVisible(model_->isLoading());
    total_->setVisible(!model_->isLoading());
    total_->setText(model_->totalText());
    totalNote_->setText(model_->totalNote());
    totalNote_->setVisible(!model_->isLoading() && !totalNote_->text().isEmpty());
    // Should the picker report this as a change, setTab() returns at once for the tab already
    // chosen, so no loop can start.
    tabs_->setCurrent(tokens ? 0 : 1);

    // The filter applies to both tabs, so it shows on both.
    importToken_->setVisible(tokens);
    refresh_->setVisible(tokens);
    export_->setVisible(!tokens);
    export_->setEnabled(!model_->isExporting());
    networks_->setTitle(model_->networkLabel());
    QStringList titles;
    // Stays -1 when no entry carries the selected symbol, and then no entry is marked.
    int checked = -1;
    for (const auto& choice : model_->networkChoices()) {
        // Taken before the title is added, so the size is this entry's position: with the selected
        // network second in the list, one title is there already and checked becomes 1. Only the
        // first match counts.
        if (checked < 0 && choice.symbol == model_->selectedNetwork()) checked = static_cast<int>(titles.size());
        titles << choice.title;
    }
    networks_->setChoices(titles, checked);
    // A refresh turns the symbol and keeps the rows, while the skeletons are for the first load.
    spin_->setWanted(model_->isRefreshing());

    heading_->setText(tokens ? QStringLiteral("Token Portfolio") : QStringLiteral("Recent Activity"));
    if (tokens) renderTokens();
    else renderActivity();
}

// The kind is a plain key for what stands above the rows, and an empty one leaves the space bare.
// Asking for the kind already shown changes nothing, so skeletons are not rebuilt at each render
// while a load runs.
void WalletHomeView::showPlaceholder(const QString& kind)
{
    if (kind == shownPlaceholder_) return;
    shownPlaceholder_ = kind;
    clearLayout(placeholders_);
    // The heading's parent is the page column, which thus need not be stored separately.
    QWidget* column = heading_->parentWidget();
    if (kind == QLatin1String("tokens loading"))
        for (int i = 0; i < 5; ++i) placeholders_->addWidget(new Skeleton(68, std::nullopt, column));
    else if (kind == QLatin1String("activity loading"))
        for (int i = 0; i < 4; ++i) placeholders_->addWidget(new Skeleton(82, std::nullopt, column));
    else if (kind == QLatin1String("no tokens"))
        placeholders_->addWidget(new EmptyCard(QStringLiteral("bitcoinsign.circle"), QStringLiteral("No tokens yet"),
                                               QStringLiteral("Add a token or switch networks to see available balances."), column));
    else if (kind == QLatin1String("no activity"))
        placeholders_->addWidget(new EmptyCard(QStringLiteral("repeat"), QStringLiteral("No activity yet"),
                                               QStringLiteral("Your transfers and swaps will appear here once transactions are recorded."),
                                               column));
}

// "Show more" under the activity rows while records are left out; a total of 0 hides it.
void WalletHomeView::showMore(std::size_t shown, std::size_t total)
{
    const QString title = total > shown ? QStringLiteral("Show more (%1 of %2 shown)").arg(shown).arg(total) : QString();
    // The title holds both counts and so tells whether the button is still right. With 100 of 250
    // read it says "Show more (100 of 250 shown)"; once all 250 are there the title is empty and
    // the button goes.
    if (title == shownMore_) return;
    shownMore_ = title;
    // It may be the button whose click is being handled.
    clearLayout(more_);
    if (title.isEmpty()) return;
    auto* more = new Button(title, Button::Kind::small, heading_->parentWidget());
    connect(more, &QAbstractButton::clicked, model_, &WalletHomeModel::showMoreTransactions);
    more_->addWidget(more, 0, Qt::AlignHCenter);
}

// Leaves the token rows as they were during a first load and only hides them, so they can be
// updated in place once it ends.
void WalletHomeView::renderTokens()
{
    activityStack_->hide();
    // The token list is not paged, so a button left over from the Activity tab is removed.
    showMore(0, 0);
    if (model_->isLoading()) {
        tokenStack_->hide();
        return showPlaceholder(QStringLiteral("tokens loading"));
    }
    tokenRows_->setTokens(model_->filteredTokens());
    // Counted after the filter, so a network without tokens shows the same card as an empty
    // wallet.
    const bool empty = tokenRows_->rowCount() == 0;
    showPlaceholder(empty ? QStringLiteral("no tokens") : QString());
    tokenStack_->setVisible(!empty);
}

void WalletHomeView::renderActivity()
{
    tokenStack_->hide();
    // True for loud reads only. "Show more" reads quietly, so the rows and the button stay where
    // they are until the longer list arrives.
    if (model_->isTransactionsLoading()) {
        activityStack_->hide();
        showMore(0, 0);
        return showPlaceholder(QStringLiteral("activity loading"));
    }
    const JsonArray& records = model_->transactions();
    // Records and day groups come from the same read and are passed on together, with the count
    // covering every record read so far.
    activityRows_->setHistory(records, model_->activityGroups(), static_cast<int>(records.size()));
    const bool empty = records.empty();
    showPlaceholder(empty ? QStringLiteral("no activity") : QString());
    activityStack_->setVisible(!empty);
    // Compares what was read with the size of the whole list, so the button remains just while
    // something is left to read.
    showMore(records.size(), model_->transactionCount());
}

} // namespace kovra
