/*
 * Builds the token picker sheet and redraws it from SwapPickerModel. The constructor lays out the
 * fixed parts and keeps two column layouts, which render() empties and refills each time the model
 * emits changed(). Input goes the other way: the search field and the network rows call the model,
 * whose next changed() brings the new rows. A click on a token row goes through choose(), which
 * hands the network and token to the callback and then dismisses the sheet. tokenRows() and
 * networkRows() find the rows again by object name, so the names given while rendering must match
 * the ones they look for.
 */
#include "Views/Swap/SwapPickerView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Swap/SwapIcons.hpp"
#include "Views/Swap/SwapPickerModel.hpp"

namespace kovra {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// A whole-row button on a rounded fill; its children let the clicks through.
class PickerRow : public QAbstractButton {
public:
    PickerRow(double radius, QColor fill, QWidget* parent) : QAbstractButton(parent), radius_(radius), fill_(fill)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Call this once the row has all its children. The attribute is set on the descendants that
    // exist now, at any depth; a label or icon added later would take the click and the row would
    // not emit clicked().
    void finish()
    {
        for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Taken from the row's layout, so a layout must be installed before the row is measured. With
    // the fixed vertical policy this is also the row's height.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The faint white stands in only for a fill with alpha 0. A row that has a fill of its
        // own, such as the current network's, keeps it under the mouse.
        QColor fill = underMouse() && fill_.alpha() == 0 ? Theme::white(0.04) : fill_;
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(radius_), fill, Qt::transparent);
    }

private:
    double radius_;
    QColor fill_;
};

// Wraps a column in a frameless scroll area that scrolls vertically only. The content comes in
// without a parent and setWidget() makes the scroll area its owner. Its layout must be installed
// before this call, as both callers do, or the content may not show.
QScrollArea* scroller(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // Lets the content follow the viewport's width and grow as rows are added, instead of keeping
    // the size it had when it was still empty.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

SwapPickerView::SwapPickerView(SwapPickerModel* model, OnSelect onSelect, QWidget* parent)
    : QWidget(parent), model_(model), onSelect_(std::move(onSelect))
{
    // The view owns the model from here on, so model_ stays valid for the row and search
    // connections as long as the view lives.
    model_->setParent(this);
    setObjectName(QStringLiteral("swapPicker"));
    setFixedSize(Theme::ipx(640), Theme::ipx(560));
    auto* stack = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    stack->setContentsMargins(pad, pad, pad, pad);
    stack->setSpacing(Theme::ipx(14));

    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    auto* back = new ArrowBackButton(this);
    // Leaves without calling onSelect_, so the caller's selection is untouched.
    connect(back, &QAbstractButton::clicked, this, [this] { ModalHost::dismissFrom(this); });
    header->addWidget(back);
    header->addWidget(makeLabel(QStringLiteral("Select Token"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), this));
    header->addStretch(1);
    stack->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(Theme::ipx(14));
    auto* networkList = new QWidget;
    networks_ = new QVBoxLayout(networkList);
    networks_->setContentsMargins(0, 0, 0, 0);
    networks_->setSpacing(Theme::ipx(6));
    auto* networkScroll = scroller(networkList, this);
    networkScroll->setFixedWidth(Theme::ipx(190));
    columns->addWidget(networkScroll);

    auto* tokenColumn = new QVBoxLayout;
    tokenColumn->setSpacing(Theme::ipx(10));
    search_ = new SearchField(QStringLiteral("Search token"), this);
    // Connected straight to the model: the view keeps no search text, and the filtered rows come
    // back through changed().
    connect(search_, &InputField::textChanged, model_, &SwapPickerModel::setSearch);
    tokenColumn->addWidget(search_);
    auto* tokenList = new QWidget;
    tokens_ = new QVBoxLayout(tokenList);
    tokens_->setContentsMargins(0, 0, 0, 0);
    tokens_->setSpacing(Theme::ipx(8));
    tokenColumn->addWidget(scroller(tokenList, this), 1);
    columns->addLayout(tokenColumn, 1);
    stack->addLayout(columns, 1);

    connect(model_, &SwapPickerModel::changed, this, &SwapPickerView::render);
    // Draws the state the model already has; a changed() emitted before the connection above would
    // otherwise be missed.
    render();
}

void SwapPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

// Both columns are rebuilt on each change, even if only a balance arrived. Pointers to rows must
// therefore not be kept across a changed().
void SwapPickerView::render()
{
    renderNetworks();
    renderTokens();
}

void SwapPickerView::renderNetworks()
{
    clearLayout(networks_);
    QWidget* list = networks_->parentWidget();
    if (model_->loadingNetworks()) {
        for (int i = 0; i < 6; ++i) networks_->addWidget(new Skeleton(48, std::nullopt, list));
    } else {
        // network() falls back to the first one offered, so a row is highlighted even before the
        // user has chosen.
        const int64_t current = model_->network().chainId;
        for (const SwapNetwork& network : model_->networks()) {
            auto* row = new PickerRow(9, network.chainId == current ? Theme::white(0.08) : QColor(Qt::transparent), list);
            // Chain id 56 gives "network-56". networkRows() looks for this prefix.
            row->setObjectName(QStringLiteral("network-%1").arg(network.chainId));
            row->setAccessibleName(text(network.name));
            auto* line = new QHBoxLayout(row);
            const int pad = Theme::ipx(8);
            line->setContentsMargins(pad, pad, pad, pad);
            line->setSpacing(Theme::ipx(8));
            auto* icon = new RemoteIcon(22, row);
            const QString symbol = text(network.symbol);
            // The letter is the first character of the symbol, "B" for "BNB". An empty symbol
            // gives an empty letter, since left(1) accepts a short string.
            icon->setFallback(RemoteIcon::letter(symbol.left(1), 11, Theme::scaled(Theme::orange(), 0.18)));
            auto source = SwapIcons::network(network);
            icon->setSource(source ? std::optional<QString>(text(*source)) : std::nullopt);
            line->addWidget(icon);
            line->addWidget(makeLabel(text(network.name), Theme::font(13, Theme::Weight::medium), Theme::textPrimary(), row), 1);
            row->finish();
            // The network is captured by value because the loop variable refers into the model's
            // vector, which can be replaced while the row is still on show.
            connect(row, &QAbstractButton::clicked, this, [this, network] { model_->selectNetwork(network); });
            networks_->addWidget(row);
        }
    }
    // Takes up the spare height so that a short list stays at the top. It is added on each pass
    // because the layout is emptied first.
    networks_->addStretch(1);
}

void SwapPickerView::renderTokens()
{
    clearLayout(tokens_);
    QWidget* list = tokens_->parentWidget();
    if (model_->loadingTokens()) {
        for (int i = 0; i < 6; ++i) tokens_->addWidget(new Skeleton(60, std::nullopt, list));
    } else {
        // Filters and sorts on each call, so the result is taken once per render and used for both
        // the empty check and the rows.
        const std::vector<SwapToken> sorted = model_->sorted();
        // The list is already filtered, so the card also appears when the network has tokens but
        // none matches the search.
        if (sorted.empty())
            tokens_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No tokens found for this network."), std::nullopt, list));
        const SwapNetwork network = model_->network();
        for (const SwapToken& token : sorted) {
            auto* row = new PickerRow(12, Theme::surface(), list);
            // The same name for each token row: tokenRows() uses it to tell rows from
            // placeholders, the empty card and the stretch.
            row->setObjectName(QStringLiteral("token"));
            row->setAccessibleName(text(token.symbol));
            auto* line = new QHBoxLayout(row);
            const int pad = Theme::ipx(10);
            line->setContentsMargins(pad, pad, pad, pad);
            line->setSpacing(Theme::ipx(10));
            line->addWidget(new SwapTokenIcon(token, network, 32, row));
            auto* names = new QVBoxLayout;
            names->setSpacing(Theme::ipx(2));
            names->addWidget(makeLabel(text(token.symbol), Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), row));
            names->addWidget(makeLabel(text(token.name), Theme::font(12), Theme::textSecondary(), row));
            line->addLayout(names, 1);
            auto* amounts = new QVBoxLayout;
            amounts->setSpacing(Theme::ipx(2));
            auto* balance = makeLabel(model_->balanceText(token), Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), row);
            balance->setObjectName(QStringLiteral("balance"));
            amounts->addWidget(balance, 0, Qt::AlignRight);
            amounts->addWidget(makeLabel(text(network.symbol), Theme::font(11), Theme::textSecondary(), row), 0, Qt::AlignRight);
            line->addLayout(amounts);
            row->finish();
            connect(row, &QAbstractButton::clicked, this, [this, token] { choose(token); });
            tokens_->addWidget(row);
        }
    }
    tokens_->addStretch(1);
}

void SwapPickerView::choose(const SwapToken& token)
{
    // The callback runs before the sheet is dismissed, while the view and its model are still
    // there to read. The network is read at the click, not stored with the row. With no callback
    // set, choosing a token just closes the sheet.
    if (onSelect_) onSelect_(model_->network(), token);
    ModalHost::dismissFrom(this);
}

QList<QWidget*> SwapPickerView::tokenRows() const
{
    QList<QWidget*> rows;
    // The trailing stretch is a layout item without a widget, hence the null check before the name
    // is read.
    for (int i = 0; i < tokens_->count(); ++i)
        if (auto* w = tokens_->itemAt(i)->widget(); w && w->objectName() == QStringLiteral("token")) rows.push_back(w);
    return rows;
}

QList<QWidget*> SwapPickerView::networkRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < networks_->count(); ++i)
        if (auto* w = networks_->itemAt(i)->widget(); w && w->objectName().startsWith(QStringLiteral("network-"))) rows.push_back(w);
    return rows;
}

} // namespace kovra
