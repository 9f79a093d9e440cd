/*
 * Covers a page with a dimmed sheet and a centred panel in which the user searches a list of
 * assets and picks one. The search field's text and the page's size both lead to renderRows, which
 * filters the assets, builds the rows anew and places the panel again. The outcome leaves by
 * signal: a clicked row emits chosen with its asset, while Escape or a press beside the panel
 * emits closeRequested. Nothing here hides or deletes the picker, so that is left to whoever
 * receives the signals.
 */
#include "Kit/Portal/AssetPicker.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Portal/DepositGlyph.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriNewPositionRules.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"

namespace kovra {

namespace NP = VantriNewPosition;

namespace {

// The same colour as the background in the panel's style sheet below, handed to the glyphs; change
// the two together.
const QColor panelColour(13, 15, 20);

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Keeps the first six and last four characters: a 42-character address becomes 11 characters, such
// as 0x1234…abcd. Text of ten characters or fewer comes back whole, as the short form would be
// longer.
QString shortContract(const std::string& address)
{
    const QString text = q(address);
    if (text.size() <= 10) return text;
    return text.left(6) + QStringLiteral("…") + text.right(4);
}

// One asset: the whole row takes the click.
class PickerRow : public QAbstractButton {
public:
    // A row reads its asset and its selected state once, here; a change to either shows only when
    // renderRows builds a new row.
    PickerRow(const NP::Asset& asset, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected)
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Theme::ipx(20), Theme::ipx(12), Theme::ipx(20), Theme::ipx(12));
        row->setSpacing(Theme::ipx(14));
        row->addWidget(new StackedGlyphs(asset, true, panelColour, this));
        auto* names = new QVBoxLayout;
        names->setSpacing(Theme::ipx(2));
        auto* title = new QHBoxLayout;
        title->setSpacing(0);
        title->addWidget(makeLabel(q(asset.symbol), Theme::font(14, Theme::Weight::medium), Theme::Portal::text(), this));
        title->addWidget(makeLabel(QStringLiteral(" · ") + q(asset.network.name), Theme::font(13), Theme::Portal::text3(), this));
        title->addStretch(1);
        names->addLayout(title);
        // An asset without a contract address shows its token name on the second line instead.
        names->addWidget(asset.address.empty() ? makeLabel(q(asset.tokenName), Theme::font(11), Theme::Portal::text3(), this)
                                               : makeLabel(shortContract(asset.address), Theme::Portal::mono(11), Theme::Portal::text3(), this));
        row->addLayout(names);
        row->addStretch(1);
        auto* balances = new QVBoxLayout;
        balances->setSpacing(Theme::ipx(1));
        // A named local because fmtTokenAmount takes a pointer; it has to live until that call
        // returns.
        const Json balance(asset.balance);
        const QString amount =
            q(asset.isStable ? VantriPortfolio::withSeparators(asset.balance, 2) : NP::fmtTokenAmount(&balance, false));
        QLabel* figure = makeLabel(amount, Theme::Portal::mono(13, Theme::Weight::medium),
                                   asset.balance > 0 ? Theme::Portal::text() : Theme::Portal::text3(), this);
        figure->setAlignment(Qt::AlignRight);
        balances->addWidget(figure);
        QLabel* caption = makeLabel(asset.balance > 0 ? QStringLiteral("Available") : QStringLiteral("—"), Theme::font(11),
                                    Theme::Portal::text3(), this);
        caption->setAlignment(Qt::AlignRight);
        balances->addWidget(caption);
        row->addLayout(balances);
        // Lets presses on the labels and glyphs reach the button itself. The search is recursive
        // but sees only children that exist by now, so it comes after the last one is added.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool selected() const { return selected_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Selection wins over hover: a selected row keeps its tint and left bar with the pointer
        // over it.
        if (selected_) {
            QColor fill = Theme::Portal::orange();
            fill.setAlphaF(0.08f);
            painter.fillRect(rect(), fill);
            painter.fillRect(QRect(0, 0, Theme::ipx(2), height()), Theme::Portal::orange());
        } else if (underMouse()) {
            painter.fillRect(rect(), Theme::white(0.02));
        }
    }

private:
    bool selected_;
};

} // namespace

// `page` must not be null: it is the parent, gives the first geometry and is watched for resizes.
AssetPicker::AssetPicker(std::vector<NP::Asset> assets, NP::Asset selected, QWidget* page)
    : QWidget(page), assets_(std::move(assets)), selected_(std::move(selected))
{
    setObjectName(QStringLiteral("assetPicker"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(page->rect());
    page->installEventFilter(this);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("assetPickerPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the panel by its id so that its border and background do not pass down to the
    // labels inside.
    panel_->setStyleSheet(QStringLiteral("#assetPickerPanel{background:rgb(13,15,20);border:1px solid rgba(255,255,255,0.11);"
                                         "border-radius:%1px;}")
                              .arg(Theme::ipx(16)));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(Theme::ipx(20), Theme::ipx(18), Theme::ipx(20), Theme::ipx(14));
    head->setSpacing(Theme::ipx(12));
    head->addWidget(makeLabel(QStringLiteral("Select asset"), Theme::font(15, Theme::Weight::medium), Theme::Portal::text(), panel_));
    auto* searchBox = new QWidget(panel_);
    searchBox->setObjectName(QStringLiteral("assetSearchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground, true);
    searchBox->setStyleSheet(QStringLiteral("#assetSearchBox{background:rgba(255,255,255,0.03);border:1px solid "
                                            "rgba(255,255,255,0.06);border-radius:%1px;}")
                                 .arg(Theme::ipx(8)));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    searchRow->setSpacing(Theme::ipx(10));
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), Theme::Portal::text3(), 12, false, devicePixelRatioF()));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(searchBox);
    search_->setObjectName(QStringLiteral("assetSearch"));
    search_->setFrame(false);
    search_->setFont(Theme::font(13));
    search_->setPlaceholderText(QStringLiteral("Search token or network"));
    search_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(Theme::Portal::text().name()));
    search_->installEventFilter(this);
    searchRow->addWidget(search_, 1);
    head->addWidget(searchBox);
    column->addLayout(head);
    column->addWidget(makeRule(Theme::Portal::line(), panel_));
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(0, Theme::ipx(6), 0, Theme::ipx(6));
    listBox->setSpacing(0);
    // The rows have a layout of their own, so renderRows can clear them and leave the "No matches"
    // label in place.
    list_ = new QVBoxLayout;
    list_->setSpacing(0);
    listBox->addLayout(list_);
    noMatches_ = makeLabel(QStringLiteral("No matches"), Theme::font(13), Theme::Portal::text3(), panel_);
    noMatches_->setAlignment(Qt::AlignCenter);
    noMatches_->setContentsMargins(0, Theme::ipx(28), 0, Theme::ipx(28));
    listBox->addWidget(noMatches_);
    column->addLayout(listBox);

    connect(search_, &QLineEdit::textChanged, this, &AssetPicker::setQuery);
    // Reads the search field and sizes the panel, so every widget above must exist first.
    renderRows();
    show();
    raise();
    if (!Snapshot::isSnapshot()) search_->setFocus();
}

// Serves both typing and calls from code. While the user types, the field already holds `query`,
// and setting it again would throw the cursor to the end of the text.
void AssetPicker::setQuery(const QString& query)
{
    if (search_->text() != query) search_->setText(query);
    renderRows();
}

void AssetPicker::renderRows()
{
    rows_ = NP::filterPickerRows(assets_, search_->text().toStdString());
    clearLayout(list_);
    for (const NP::Asset& asset : rows_) {
        // Both ids must match: the same token on another network is a different choice.
        const bool selected = asset.tokenId == selected_.tokenId && asset.network.id == selected_.network.id;
        auto* row = new PickerRow(asset, selected, panel_);
        // The asset is captured by value, since rows_ is replaced at the next render and a
        // reference into it would dangle.
        connect(row, &QAbstractButton::clicked, this, [this, asset] { emit chosen(asset); });
        list_->addWidget(row);
    }
    // The order matters: the label's visibility and the panel's width feed adjustSize, and
    // centring needs the size that results.
    noMatches_->setVisible(rows_.empty());
    const int width = std::min(Theme::ipx(panelMaxWidth), std::max(0, this->width() - Theme::ipx(40)));
    panel_->setFixedWidth(width);
    panel_->adjustSize();
    // Centred, but never less than 20 points from the top: at a scale of one, a 480 high panel on
    // a 500 high page would start at 10 and is put at 20.
    panel_->move((this->width() - panel_->width()) / 2, std::max(Theme::ipx(20), (height() - panel_->height()) / 2));
}

// `index` counts the rows left by the present search, not all assets; outside them the result is
// null.
QWidget* AssetPicker::rowWidget(int index) const
{
    QLayoutItem* item = index >= 0 && index < list_->count() ? list_->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

// Asks for the label's own state; isVisible() would also be false whenever the picker or its page
// is not shown.
bool AssetPicker::showsNoMatches() const
{
    return !noMatches_->isHidden();
}

bool AssetPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        // No layout ties the picker to its page, so it follows by hand, and before renderRows,
        // which measures from the picker's new size.
        setGeometry(parentWidget()->rect());
        renderRows();
    }
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit closeRequested();
        // Stops the key here; passed on, it could climb from the field to keyPressEvent and emit
        // closeRequested twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Answers Escape when the focus is on the picker itself or on a child that ignores the key.
void AssetPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AssetPicker::mousePressEvent(QMouseEvent* event)
{
    // Presses on bare parts of the panel climb up to here too, hence the test. The event stays
    // accepted, so the page beneath does not get it.
    if (!panel_->geometry().contains(event->position().toPoint())) emit closeRequested();
}

void AssetPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The alpha comes to 165 (165.75 cut down). The panel is a child and is painted afterwards, so
    // it is not dimmed.
    painter.fillRect(rect(), QColor(4, 5, 7, static_cast<int>(0.65 * 255)));
}

} // namespace kovra
