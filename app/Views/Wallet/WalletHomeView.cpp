#include "Views/Wallet/WalletHomeView.hpp"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Wallet/ActivityRow.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"

namespace kovra {
namespace {

// The wallet symbol in a small rounded square tinted orange.
class WalletBadge : public QWidget {
public:
    explicit WalletBadge(QWidget* parent) : QWidget(parent) { setFixedSize(Theme::ipx(40), Theme::ipx(40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(11), Theme::scaled(Theme::orange(), 0.14), Qt::transparent);
        const double side = Theme::px(20);
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(QStringLiteral("wallet.pass"), Theme::orange(), side, true, devicePixelRatioF()));
    }
};

Button* smallButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new Button(title, Button::Kind::small, parent);
    button->setSymbol(symbol);
    return button;
}

Button* actionButton(const QString& title, const QString& symbol, Button::Kind kind, QWidget* parent)
{
    auto* button = new Button(title, kind, parent);
    button->setSymbol(symbol);
    return button;
}

} // namespace

WalletHomeView::WalletHomeView(WalletHomeModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    model_->chooseExportFile = [this](const QString& name) { return chooseExportFile(name); };

    auto* page = ContentPage::fill(this, 920);
    QVBoxLayout* content = page->content();
    QWidget* column = page->column();
    content->addLayout(buildHeader(column));
    content->addWidget(buildBalance(column));
    content->addLayout(buildTools(column));
    heading_ = makeLabel(QString(), Theme::font(14, Theme::Weight::semibold), Theme::textSecondary(), column);
    content->addWidget(heading_);
    list_ = new QVBoxLayout;
    list_->setSpacing(Theme::ipx(10));
    content->addLayout(list_);
    content->addStretch(1);

    // One full turn of the refresh symbol, again and again while refreshing.
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) { refresh_->setSymbolRotation(angle.toDouble()); });
    spinning_ = new MotionGate(*refresh_, *spin_);
    spinning_->setWanted(false);
    connect(model_, &WalletHomeModel::changed, this, &WalletHomeView::render);
    render();
}

// The account and its address.
QLayout* WalletHomeView::buildHeader(QWidget* column)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    header->addWidget(new WalletBadge(column));
    name_ = makeLabel(QString(), Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), column);
    name_->setObjectName(QStringLiteral("accountName"));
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
    total_->setMinimumHeight(Theme::ipx(54));
    balance->stack()->addWidget(totalPlaceholder_);
    balance->stack()->addWidget(total_);
    totalNote_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary(), balance);
    totalNote_->setObjectName(QStringLiteral("totalNote"));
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
    connect(tabs_, &SegmentedPicker::currentChanged, this, [this](int index) {
        model_->setTab(index == 0 ? WalletHomeModel::Tab::tokens : WalletHomeModel::Tab::activity);
    });
    connect(networks_, &MenuButton::chosen, this, [this](int index) {
        const auto choices = model_->networkChoices();
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size()) model_->changeNetwork(choices[static_cast<std::size_t>(index)].symbol);
    });
    return tools;
}

std::optional<QString> WalletHomeView::chooseExportFile(const QString& proposedName)
{
    QFileDialog dialog(this, QStringLiteral("Export CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

void WalletHomeView::render()
{
    const bool tokens = model_->tab() == WalletHomeModel::Tab::tokens;
    name_->setText(model_->accountName());
    address_->setAddress(model_->publicKey());
    totalPlaceholder_->setVisible(model_->isLoading());
    total_->setVisible(!model_->isLoading());
    total_->setText(model_->totalText());
    totalNote_->setText(model_->totalNote());
    totalNote_->setVisible(!model_->isLoading() && !totalNote_->text().isEmpty());
    tabs_->setCurrent(tokens ? 0 : 1);

    // The filter applies to both tabs, so it shows on both.
    importToken_->setVisible(tokens);
    refresh_->setVisible(tokens);
    export_->setVisible(!tokens);
    export_->setEnabled(!model_->isExporting());
    networks_->setTitle(model_->networkLabel());
    QStringList titles;
    int checked = -1;
    for (const auto& choice : model_->networkChoices()) {
        if (checked < 0 && choice.symbol == model_->selectedNetwork()) checked = static_cast<int>(titles.size());
        titles << choice.title;
    }
    networks_->setChoices(titles, checked);
    if (spinning_->wanted() && !model_->isRefreshing()) refresh_->setSymbolRotation(0);
    spinning_->setWanted(model_->isRefreshing());

    heading_->setText(tokens ? QStringLiteral("Token Portfolio") : QStringLiteral("Recent Activity"));
    if (tokens) renderTokens();
    else renderActivity();
}

void WalletHomeView::clearList()
{
    // A row may be the sender of the click being handled.
    clearLayout(list_);
}

void WalletHomeView::renderTokens()
{
    const JsonArray shown = model_->filteredTokens();
    const QString key = model_->isLoading() ? QStringLiteral("tokens loading")
                                            : QStringLiteral("tokens ") + QString::fromStdString(Json(shown).dump());
    if (key == shownList_) return;
    shownList_ = key;
    clearList();
    QWidget* column = heading_->parentWidget();
    if (model_->isLoading()) {
        for (int i = 0; i < 5; ++i) list_->addWidget(new Skeleton(68, std::nullopt, column));
        return;
    }
    if (shown.empty()) {
        list_->addWidget(new EmptyCard(QStringLiteral("bitcoinsign.circle"), QStringLiteral("No tokens yet"),
                                       QStringLiteral("Add a token or switch networks to see available balances."), column));
        return;
    }
    for (const Json& token : shown) {
        auto* row = new TokenRow(token, [model = model_, token] { model->openToken(token); }, column);
        if (WalletHomeModel::hasContract(token))
            CopyMenu::attach(row, CopyMenu::Kind::token, RecordText::qtext(token, "tokenAddress"), QString());
        list_->addWidget(row);
    }
}

void WalletHomeView::renderActivity()
{
    const QString key = model_->isTransactionsLoading()
                            ? QStringLiteral("activity loading")
                            : QStringLiteral("activity %1 %2").arg(model_->historyGeneration()).arg(shownActivity_);
    if (key == shownList_) return;
    shownList_ = key;
    clearList();
    QWidget* column = heading_->parentWidget();
    if (model_->isTransactionsLoading()) {
        for (int i = 0; i < 4; ++i) list_->addWidget(new Skeleton(82, std::nullopt, column));
        return;
    }
    if (model_->transactions().empty()) {
        list_->addWidget(new EmptyCard(QStringLiteral("repeat"), QStringLiteral("No activity yet"),
                                       QStringLiteral("Your transfers and swaps will appear here once transactions are recorded."),
                                       column));
        return;
    }
    int left = shownActivity_;
    for (const auto& group : model_->activityGroups()) {
        if (left <= 0) break;
        auto* label = makeLabel(QString::fromStdString(group.label), Theme::font(12, Theme::Weight::semibold),
                                Theme::textSecondary(), column);
        label->setContentsMargins(Theme::ipx(4), Theme::ipx(6), 0, 0);
        list_->addWidget(label);
        for (std::size_t item : group.items) {
            if (left-- <= 0) break;
            const Json& record = model_->transactions().at(item);
            auto* row = new ActivityRow(record, column);
            connect(row, &QAbstractButton::clicked, model_, [model = model_, record] { model->openTransaction(record); });
            list_->addWidget(row);
        }
    }
    const int total = static_cast<int>(model_->transactions().size());
    if (total > shownActivity_) {
        auto* more = new Button(QStringLiteral("Show more (%1 of %2 shown)").arg(shownActivity_).arg(total), Button::Kind::small,
                                column);
        connect(more, &QAbstractButton::clicked, this, [this] {
            shownActivity_ += activityPage;
            render();
        });
        list_->addWidget(more, 0, Qt::AlignHCenter);
    }
}

} // namespace kovra
