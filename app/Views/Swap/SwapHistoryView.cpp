#include "Views/Swap/SwapHistoryView.hpp"

#include <algorithm>
#include <array>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SaveDialog.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* secondary(const QString& value, double size, QWidget* parent)
{
    return makeLabel(value, Theme::font(size), Theme::textSecondary(), parent);
}

QLabel* strong(const QString& value, double size, QWidget* parent, const QColor& colour = Theme::textPrimary())
{
    return makeLabel(value, Theme::font(size, Theme::Weight::semibold), colour, parent);
}

QVBoxLayout* column(int spacing)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(Theme::ipx(spacing));
    stack->setContentsMargins(0, 0, 0, 0);
    return stack;
}

QColor colourOf(uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The cards' columns after the title, each in a box of its name; a card without a hash or an
// explorer link keeps an empty box in its place.
const std::array<QString, 4> columnNames{QStringLiteral("amountColumn"), QStringLiteral("hashColumn"),
                                         QStringLiteral("statusColumn"), QStringLiteral("explorerColumn")};

QWidget* columnBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    return box;
}

// Each column as wide as its widest entry in every card, so that the columns line up down the list.
void alignColumns(QWidget* list)
{
    for (const QString& name : columnNames) {
        const QList<QWidget*> boxes = list->findChildren<QWidget*>(name);
        int widest = 0;
        for (QWidget* box : boxes) widest = std::max(widest, box->sizeHint().width());
        for (QWidget* box : boxes) box->setFixedWidth(widest);
    }
}

} // namespace

SwapHistoryView::SwapHistoryView(SwapHistoryModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    model_->chooseExportFile = [this](const QString& name) { return SaveDialog::chooseCSVFile(this, name); };
    auto* page = ContentPage::fill(this, 920);
    QVBoxLayout* content = page->content();
    QWidget* columnWidget = page->column();

    auto* header = new QHBoxLayout;
    auto* title = new PageTitle(std::nullopt, QStringLiteral("Swap History"), columnWidget);
    title->addBackButton();
    connect(title, &PageTitle::back, model_, &SwapHistoryModel::openSwap);
    header->addWidget(title);
    header->addStretch(1);
    export_ = new Button(QStringLiteral("Export CSV"), Button::Kind::small, columnWidget);
    export_->setSymbol(QStringLiteral("square.and.arrow.down"));
    connect(export_, &QAbstractButton::clicked, model_, &SwapHistoryModel::exportCSV);
    header->addWidget(export_);
    content->addLayout(header);

    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(content->spacing());
    content->addLayout(list_);
    content->addStretch(1);

    connect(model_, &SwapHistoryModel::changed, this, &SwapHistoryView::render);
    render();
}

void SwapHistoryView::render()
{
    export_->setEnabled(!model_->exporting());
    clearLayout(list_);
    QWidget* parent = list_->parentWidget();
    if (model_->loading()) {
        list_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Loading swap history..."), std::nullopt, parent));
        return;
    }
    if (model_->items().empty()) {
        list_->addWidget(new EmptyCard(QStringLiteral("tray"), QStringLiteral("No swaps yet"),
                                       QStringLiteral("Your swap history will appear here."), parent));
        auto* start = new Button(QStringLiteral("Start Swapping"), Button::Kind::primary, parent);
        start->setMaximumWidth(Theme::ipx(220));
        connect(start, &QAbstractButton::clicked, model_, &SwapHistoryModel::openSwap);
        list_->addWidget(start, 0, Qt::AlignHCenter);
        return;
    }
    for (const auto& group : model_->groups()) {
        list_->addWidget(secondary(text(group.label), 12, parent));
        for (std::size_t index : group.records) list_->addWidget(card(index, parent));
    }
    alignColumns(parent);
    if (model_->hasMore()) {
        auto* more = new Button(model_->loadMoreTitle(), Button::Kind::secondary, parent);
        more->setObjectName(QStringLiteral("loadMore"));
        more->setEnabled(!model_->loadingMore());
        connect(more, &QAbstractButton::clicked, model_, &SwapHistoryModel::loadMore);
        list_->addWidget(more);
    }
}

QWidget* SwapHistoryView::card(std::size_t index, QWidget* parent)
{
    const SwapHistoryRules::Card values = model_->card(index);
    auto* frame = new GlassFrame(14, false, 14, 10, parent);
    frame->setObjectName(QStringLiteral("swapCard"));
    QVBoxLayout* stack = frame->stack();

    auto* top = new QHBoxLayout;
    top->setSpacing(Theme::ipx(16));
    // The two icons overlap by 8 points, the destination's on top.
    auto* pair = new QWidget(frame);
    pair->setFixedSize(Theme::ipx(52), Theme::ipx(30));
    const SwapSelection from = model_->icon(index, false), to = model_->icon(index, true);
    new SwapTokenIcon(from.token, from.network, 30, pair);
    auto* destination = new SwapTokenIcon(to.token, to.network, 30, pair);
    destination->move(Theme::ipx(22), 0);
    top->addWidget(pair);

    auto* titles = column(2);
    auto* symbols = new QHBoxLayout;
    symbols->setSpacing(Theme::ipx(4));
    symbols->addWidget(strong(text(values.source.symbol), 14, frame));
    auto* arrow = new QLabel(frame);
    arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.right"), Theme::textPrimary(), Theme::px(10), false,
                                     devicePixelRatioF()));
    symbols->addWidget(arrow);
    symbols->addWidget(strong(text(values.destination.symbol), 14, frame));
    symbols->addStretch(1);
    titles->addLayout(symbols);
    titles->addWidget(secondary(text(values.source.network + " to " + values.destination.network), 12, frame));
    top->addLayout(titles);
    top->addStretch(1);

    QWidget* amountBox = columnBox(columnNames[0], frame);
    auto* amounts = column(2);
    amountBox->setLayout(amounts);
    amounts->addWidget(secondary(QStringLiteral("Amount"), 11, amountBox));
    amounts->addWidget(strong(text(values.source.amount + " " + values.source.symbol), 13, amountBox));
    amounts->addWidget(secondary(text(values.destination.amount + " " + values.destination.symbol), 11, amountBox));
    top->addWidget(amountBox);

    QWidget* hashBox = columnBox(columnNames[1], frame);
    if (!values.hash.empty()) {
        auto* hash = column(2);
        hashBox->setLayout(hash);
        hash->addWidget(secondary(text(values.hashLabel), 11, hashBox));
        // Hashes in the address face, so that "0x" never reads as a times sign.
        QLabel* shown = makeLabel(text(values.shownHash), Theme::addressFont(13, Theme::Weight::semibold),
                                  Theme::textPrimary(), hashBox);
        shown->setObjectName(QStringLiteral("hash"));
        CopyMenu::attach(shown, CopyMenu::Kind::hash, text(values.hash), text(values.copyExplorerLink));
        hash->addWidget(shown);
    }
    top->addWidget(hashBox);

    QWidget* statusBox = columnBox(columnNames[2], frame);
    auto* status = column(2);
    statusBox->setLayout(status);
    status->addWidget(secondary(QStringLiteral("Status"), 11, statusBox));
    QLabel* label = strong(text(values.status.label), 13, statusBox, colourOf(values.status.rgb));
    label->setObjectName(QStringLiteral("status"));
    status->addWidget(label);
    top->addWidget(statusBox);

    QWidget* explorerBox = columnBox(columnNames[3], frame);
    if (!values.explorerLink.empty()) {
        auto* row = new QHBoxLayout(explorerBox);
        row->setContentsMargins(0, 0, 0, 0);
        auto* explorer = new Button(QStringLiteral("View on Explorer"), Button::Kind::small, explorerBox);
        explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
        connect(explorer, &QAbstractButton::clicked, model_, [this, index] { model_->openExplorer(index); });
        row->addWidget(explorer);
    }
    top->addWidget(explorerBox);
    stack->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(secondary(model_->relativeTime(index), 12, frame));
    bottom->addStretch(1);
    if (!values.sourceLine.empty())
        bottom->addWidget(makeLabel(text(values.sourceLine), Theme::addressFont(11), Theme::textSecondary(), frame));
    stack->addLayout(bottom);
    return frame;
}

} // namespace kovra
