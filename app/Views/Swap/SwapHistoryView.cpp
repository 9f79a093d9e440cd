/*
 * Draws the swap history from the model's state and keeps the widgets in step with its signals.
 * The constructor connects the two and renders once; render clears the list and picks the loading
 * card, the empty state or the cards, while append adds cards from a given record on. Each card
 * leaves its four column boxes and its icon pair in the view's vectors, and lineUp and
 * showPictures later work on those pointers instead of searching the widgets. The pointers lead
 * into the list, so render must empty the vectors whenever it clears the list.
 */
#include "Views/Swap/SwapHistoryView.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/PlacedColumn.hpp"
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

// The layout comes back without an owner: the caller must install it on a widget or add it to
// another layout, which then owns it.
QVBoxLayout* column(int spacing)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(Theme::ipx(spacing));
    stack->setContentsMargins(0, 0, 0, 0);
    return stack;
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from the lowest eight, so 0x34C759
// gives 52, 199, 89; higher bits are ignored.
QColor colourOf(uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The cards' columns after the title, each in a box of its name; a card without a hash or an
// explorer link keeps an empty box in its place.
const std::array<QString, 4> columnNames{QStringLiteral("amountColumn"), QStringLiteral("hashColumn"),
                                         QStringLiteral("statusColumn"), QStringLiteral("explorerColumn")};

// The page kit's spacing, between the day groups and between the cards.
constexpr double pageSpacing = 16;

QWidget* columnBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

SwapHistoryView::SwapHistoryView(SwapHistoryModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // From here the view owns the model, and Qt deletes it as a child of the view.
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

    // The list has a layout of its own below the header, so render can clear it without touching
    // the title or the export button. It must be inside the page's layout before the first render,
    // which takes the parent of new widgets from it.
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(content->spacing());
    content->addLayout(list_);
    // The stretch takes the spare height, which keeps a short list at the top of the page.
    content->addStretch(1);

    connect(model_, &SwapHistoryModel::changed, this, &SwapHistoryView::render);
    connect(model_, &SwapHistoryModel::appended, this, [this](std::size_t first) {
        append(first);
        showControls();
    });
    connect(model_, &SwapHistoryModel::controlsChanged, this, &SwapHistoryView::showControls);
    connect(model_, &SwapHistoryModel::picturesChanged, this, &SwapHistoryView::showPictures);
    // The model starts loading when it is made, before these connections exist, so the first
    // drawing reads its state directly instead of waiting for a signal.
    render();
}

// Rebuilds the list from nothing. The stored pointers and widths are reset together with the
// layout: a leftover group column would make append add to a removed widget, and old widths would
// keep the new columns as wide as the former list.
void SwapHistoryView::render()
{
    clearLayout(list_);
    groupColumn_ = nullptr;
    more_ = nullptr;
    groups_.clear();
    pairs_.clear();
    for (auto& boxes : columns_) boxes.clear();
    widest_ = {};
    QWidget* parent = list_->parentWidget();
    if (model_->loading()) {
        list_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Loading swap history..."), std::nullopt, parent));
    } else if (model_->items().empty()) {
        list_->addWidget(new EmptyCard(QStringLiteral("tray"), QStringLiteral("No swaps yet"),
                                       QStringLiteral("Your swap history will appear here."), parent));
        auto* start = new Button(QStringLiteral("Start Swapping"), Button::Kind::primary, parent);
        start->setMaximumWidth(Theme::ipx(220));
        connect(start, &QAbstractButton::clicked, model_, &SwapHistoryModel::openSwap);
        list_->addWidget(start, 0, Qt::AlignHCenter);
    } else {
        append(0);
    }
    showControls();
}

// Adds cards for the records from position `first` on. It works for a full drawing, with 0, and
// for a further step alike, because missing groups are opened on the way and records before
// `first` are skipped.
void SwapHistoryView::append(std::size_t first)
{
    // card() stores its icon pair at the record's position, so the vector must cover every record
    // before a card is built.
    pairs_.resize(model_->items().size(), nullptr);
    // Remembers how many boxes each column held before this step, so that lineUp can tell the new
    // ones from those already measured.
    std::array<std::size_t, columnCount> firstBox{};
    for (std::size_t c = 0; c < columnCount; ++c) firstBox[c] = columns_[c].size();
    // The day groups and their cards stand in columns that place them by hand: a step places its
    // cards below those drawn, and none drawn before is laid out again.
    if (!groupColumn_) {
        groupColumn_ = new PlacedColumn(pageSpacing, list_->parentWidget());
        list_->insertWidget(0, groupColumn_);
    }
    const std::vector<SwapHistoryRules::Group>& groups = model_->groups();
    std::vector<std::pair<PlacedColumn*, QWidget*>> made;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const SwapHistoryRules::Group& group = groups[g];
        // The model only ever adds groups, so a label not at its place here is a new group.
        if (g >= groups_.size() || groups_[g].label != group.label) {
            GroupBox opened{group.label, new PlacedColumn(pageSpacing, groupColumn_)};
            opened.box->setObjectName(QStringLiteral("swapGroup"));
            opened.box->append(secondary(text(group.label), 12, opened.box));
            groupColumn_->insert(static_cast<int>(g), opened.box);
            // The new box goes to the same place in the column and in groups_, so both stay in the
            // model's order. With A and C drawn and A, B, C in the model, position 1 finds C
            // instead of B and inserts B; at position 2, C matches again.
            groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(g), opened);
        }
        PlacedColumn* box = groups_[g].box;
        // The search relies on a group's records being in ascending order. With records 3, 18, 21
        // and 24 and `first` 20, it starts at 21, and a group without new records adds nothing.
        for (auto index = std::lower_bound(group.records.begin(), group.records.end(), first);
             index != group.records.end(); ++index)
            made.emplace_back(box, card(*index, box));
    }
    // Lined up before they are placed and shown, the new cards are laid out once.
    lineUp(firstBox);
    for (const auto& [box, frame] : made) box->append(frame);
}

void SwapHistoryView::lineUp(const std::array<std::size_t, columnCount>& first)
{
    for (std::size_t c = 0; c < columnCount; ++c) {
        std::vector<QWidget*>& boxes = columns_[c];
        int widest = widest_[c];
        // Only new boxes are measured, since widest_ already covers the earlier ones. A box
        // without a layout reports Qt's invalid width of -1, so a column with nothing but empty
        // boxes stays at 0.
        for (std::size_t i = first[c]; i < boxes.size(); ++i) widest = std::max(widest, boxes[i]->sizeHint().width());
        // A wider box widens the whole column; else only the new boxes take its width.
        const std::size_t from = widest > widest_[c] ? 0 : first[c];
        widest_[c] = widest;
        for (std::size_t i = from; i < boxes.size(); ++i) boxes[i]->setFixedWidth(widest);
    }
}

void SwapHistoryView::showControls()
{
    // The button depends on a running export alone: with no records it stays enabled, as the model
    // answers that case with an alert.
    export_->setEnabled(!model_->exporting());
    const bool shown = !model_->loading() && !model_->items().empty() && model_->hasMore();
    if (!shown) {
        if (more_) {
            // Detaching removes the button from the layout at once, while deleteLater keeps the
            // object alive until control is back in the event loop, in case this runs during the
            // button's own click.
            more_->hide();
            more_->setParent(nullptr);
            more_->deleteLater();
            more_ = nullptr;
        }
        return;
    }
    // The button is kept from one step to the next. When it is made, the cards are already in the
    // list, so adding it at the end puts it below them.
    if (!more_) {
        more_ = new Button(model_->loadMoreTitle(), Button::Kind::secondary, list_->parentWidget());
        more_->setObjectName(QStringLiteral("loadMore"));
        connect(more_, &QAbstractButton::clicked, model_, &SwapHistoryModel::loadMore);
        list_->addWidget(more_);
    }
    more_->setText(model_->loadMoreTitle());
    more_->setEnabled(!model_->loadingMore());
}

void SwapHistoryView::showPictures()
{
    // Only the icons are replaced, and the pair keeps its fixed size, so new pictures do not move
    // the cards.
    for (std::size_t index = 0; index < pairs_.size(); ++index)
        if (pairs_[index]) fillPair(pairs_[index], index);
}

void SwapHistoryView::fillPair(QWidget* pair, std::size_t index)
{
    // A pair is filled when its card is made and again when pictures come; without this the old
    // icons would remain under the new ones.
    qDeleteAll(pair->findChildren<SwapTokenIcon*>(QString(), Qt::FindDirectChildrenOnly));
    // The two icons overlap by 8 points, the destination's on top.
    const SwapSelection from = model_->icon(index, false), to = model_->icon(index, true);
    auto* source = new SwapTokenIcon(from.token, from.network, 30, pair);
    auto* destination = new SwapTokenIcon(to.token, to.network, 30, pair);
    // Each icon is 30 wide and the second starts at 22, which gives the overlap of 8 and the
    // pair's total width of 52. Being created later, the destination is stacked above the source.
    destination->move(Theme::ipx(22), 0);
    // Qt leaves a child hidden when it is added to a parent already on screen, as happens on a
    // refill, so both icons are shown explicitly.
    source->show();
    destination->show();
}

// Builds one record's card and returns it unplaced. It adds exactly one box to each of the four
// columns, even where the box stays empty, so the columns keep equal counts; append must line up
// the new boxes afterwards.
QWidget* SwapHistoryView::card(std::size_t index, QWidget* parent)
{
    const SwapHistoryRules::Card values = model_->card(index);
    auto* frame = new GlassFrame(14, false, 14, 10, parent);
    frame->setObjectName(QStringLiteral("swapCard"));
    QVBoxLayout* stack = frame->stack();

    auto* top = new QHBoxLayout;
    top->setSpacing(Theme::ipx(16));
    auto* pair = new QWidget(frame);
    pair->setFixedSize(Theme::ipx(52), Theme::ipx(30));
    fillPair(pair, index);
    pairs_[index] = pair;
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
    // The stretch pushes the boxes that follow to the right edge, where their shared widths make
    // them line up from card to card, however long the titles are.
    top->addStretch(1);

    QWidget* amountBox = columnBox(columnNames[0], frame);
    columns_[0].push_back(amountBox);
    auto* amounts = column(2);
    amountBox->setLayout(amounts);
    amounts->addWidget(secondary(QStringLiteral("Amount"), 11, amountBox));
    amounts->addWidget(strong(text(values.source.amount + " " + values.source.symbol), 13, amountBox));
    amounts->addWidget(secondary(text(values.destination.amount + " " + values.destination.symbol), 11, amountBox));
    top->addWidget(amountBox);

    QWidget* hashBox = columnBox(columnNames[1], frame);
    columns_[1].push_back(hashBox);
    if (!values.hash.empty()) {
        auto* hash = column(2);
        hashBox->setLayout(hash);
        hash->addWidget(secondary(text(values.hashLabel), 11, hashBox));
        // Hashes in the address face, so that "0x" never reads as a times sign.
        QLabel* shown = makeLabel(text(values.shownHash), Theme::addressFont(13, Theme::Weight::semibold),
                                  Theme::textPrimary(), hashBox);
        shown->setObjectName(QStringLiteral("hash"));
        // The menu gets the full hash, not the shown text of the label.
        CopyMenu::attach(shown, CopyMenu::Kind::hash, text(values.hash), text(values.copyExplorerLink));
        hash->addWidget(shown);
    }
    top->addWidget(hashBox);

    QWidget* statusBox = columnBox(columnNames[2], frame);
    columns_[2].push_back(statusBox);
    auto* status = column(2);
    statusBox->setLayout(status);
    status->addWidget(secondary(QStringLiteral("Status"), 11, statusBox));
    QLabel* label = strong(text(values.status.label), 13, statusBox, colourOf(values.status.rgb));
    label->setObjectName(QStringLiteral("status"));
    status->addWidget(label);
    top->addWidget(statusBox);

    QWidget* explorerBox = columnBox(columnNames[3], frame);
    columns_[3].push_back(explorerBox);
    if (!values.explorerLink.empty()) {
        auto* row = new QHBoxLayout(explorerBox);
        row->setContentsMargins(0, 0, 0, 0);
        auto* explorer = new Button(QStringLiteral("View on Explorer"), Button::Kind::small, explorerBox);
        explorer->setSymbol(QStringLiteral("arrow.up.right.square"));
        // The captured position stays right for the card's life: "Load More" adds records at the
        // end, and a new load draws new cards.
        connect(explorer, &QAbstractButton::clicked, model_, [this, index] { model_->openExplorer(index); });
        row->addWidget(explorer);
    }
    top->addWidget(explorerBox);
    stack->addLayout(top);

    auto* bottom = new QHBoxLayout;
    // The text is read once, when the card is drawn, and does not advance until the list is drawn
    // again.
    bottom->addWidget(secondary(model_->relativeTime(index), 12, frame));
    bottom->addStretch(1);
    if (!values.sourceLine.empty())
        bottom->addWidget(makeLabel(text(values.sourceLine), Theme::addressFont(11), Theme::textSecondary(), frame));
    stack->addLayout(bottom);
    return frame;
}

} // namespace kovra
