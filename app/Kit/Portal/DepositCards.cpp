/*
 * Shows the deposit form as a set of cards and reports what the user does with them. State comes
 * in whole through setInputs, setRows, setMessage or setState; the cards turn it into texts,
 * bounds and button states with the helpers of VantriNewPosition and DepositCards, and signals
 * carry edits and clicks out. Parts whose number varies, such as rows and progress steps, are
 * dropped and built again on each update, so pointers to them must not be kept. The getters that
 * read texts back find labels by object name and parent, so names and nesting matter here.
 */
#include "Kit/Portal/DepositCards.hpp"

#include <cmath>
#include <limits>

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/BriselPreviewBadge.hpp"
#include "Kit/Portal/CardShadow.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"

namespace kovra {

namespace NP = VantriNewPosition;
using VantriPortfolio::withSeparators;

namespace {

// Serves as the upper bound when the given maximum is not finite or not positive; see
// AmountCard::setInputs.
const double infinity = std::numeric_limits<double>::infinity();
const QColor lightRed(255, 180, 180);
const QColor violet(165, 107, 255);
const QColor lightViolet(201, 173, 255);
const QColor pendingGrey(74, 81, 96);
const QColor nearBlack(8, 9, 12);

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

QColor alpha(QColor colour, double opacity)
{
    // Scales the alpha the colour already has instead of replacing it: an opaque colour at 0.35
    // ends at 0.35, one already at 0.5 ends at 0.175.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    return makeLabel(text, font, colour, parent);
}

// A message in a rounded box: the bound message, the progress error.
DepositCard* messageBox(const QString& text, double radius, double padX, double padY, QLabel** out)
{
    // Made without a parent, so the caller has to take it over: AmountCard sets itself as the
    // parent, and ProgressBanner adds the box to its layout, which reparents it.
    auto* box = new DepositCard(radius, alpha(Theme::Portal::red(), 0.07), alpha(Theme::Portal::red(), 0.35));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(Theme::ipx(padX), Theme::ipx(padY), Theme::ipx(padX), Theme::ipx(padY));
    QLabel* message = label(text, Theme::font(13), lightRed, box);
    message->setWordWrap(true);
    layout->addWidget(message);
    if (out) *out = message;
    return box;
}

// A flat button drawn by its owner's colours: presets, the asset button, the deposit button.
class FlatButton : public QAbstractButton {
public:
    // The radius stays fixed for the button's life, and a negative one is turned into half the
    // height at each paint. Colours and padding may change later; each setter asks for the repaint
    // or the new layout that its change needs.
    FlatButton(double radius, QWidget* parent) : QAbstractButton(parent), radius_(radius)
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setColours(QColor fill, QColor outline, QColor text)
    {
        fill_ = fill;
        outline_ = outline;
        text_ = text;
        update();
    }
    void setPadding(double x, double y)
    {
        padX_ = x;
        padY_ = y;
        updateGeometry();
    }
    // A widget drawn before the title (the spinner of work under way), 8 points from it.
    void setLead(QWidget* lead)
    {
        // The lead must be a child of this button, because paintEvent() moves it in the button's
        // coordinates. Only a plain pointer is kept, so it must also live as long as the button
        // does.
        lead_ = lead;
        updateGeometry();
    }
    // Radius -1: a capsule.
    QSize sizeHint() const override
    {
        // A button with a layout (the asset button) is as large as its contents, and the padding
        // has no effect. Otherwise a text 80 wide with a horizontal padding of 20 and a lead 16
        // wide asks for 80 + 40 + 24 = 144 before scaling.
        if (layout()) return layout()->sizeHint();
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + Theme::ipx(2 * padX_) + leadWidth(), metrics.height() + Theme::ipx(2 * padY_)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A capsule follows the drawn box, not the widget: at a height of 40 the box is 39 high
        // and the radius 19.5.
        const double r = radius_ < 0 ? box.height() / 2 : Theme::px(radius_);
        painter.setPen(outline_.alpha() ? QPen(outline_, 1) : Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(box, r, r);
        // With a layout the child widgets show the content, so only the box is painted here.
        if (!layout()) {
            painter.setPen(text_);
            painter.setFont(font());
            // Leaving out the lead's room at the left and centring the text in the rest centres
            // lead and text as a pair. In a button 200 wide with a lead width of 24 and a text of
            // 80, the text starts at 24 + (176 - 80) / 2 = 72 and the lead at 48, so the pair
            // spans 48 to 152.
            const QRect area = rect().adjusted(leadWidth(), 0, 0, 0);
            painter.drawText(area, Qt::AlignCenter, text());
            if (lead_ && lead_->isVisible()) {
                const int textLeft = area.left() + (area.width() - QFontMetrics(font()).horizontalAdvance(text())) / 2;
                lead_->move(textLeft - leadWidth(), (height() - lead_->height()) / 2);
            }
        }
    }
    // Asks whether the lead would show once the button does, not whether it is on screen now. A
    // size hint taken before the window opens therefore already has room for it.
    int leadWidth() const { return lead_ && lead_->isVisibleTo(const_cast<FlatButton*>(this)) ? lead_->sizeHint().width() + Theme::ipx(8) : 0; }

private:
    double radius_;
    double padX_ = 11, padY_ = 5;
    QWidget* lead_ = nullptr;
    QColor fill_ = Qt::transparent, outline_ = Qt::transparent, text_ = Theme::Portal::text2();
};

} // namespace

DepositRow::DepositRow(const QString& text, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(text, Theme::font(12), Theme::textSecondary(), this));
    // The stretch takes the spare width and so keeps the value at the right edge.
    row->addStretch(1);
    value_ = label(value, Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), this);
    row->addWidget(value_);
}

// These texts are labels and keys at once: presetButton() searches by them and presetPressed
// carries them, so a changed label also changes what receivers get.
const QStringList AmountCard::presets = {QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("MAX")};

// Builds the fixed frame once, with empty texts. Call setInputs() before showing the card: the
// render methods behind it fill in the figures and decide which of the overlapping parts are
// visible.
AmountCard::AmountCard(QWidget* parent) : DepositCard(20, parent)
{
    setObjectName(QStringLiteral("amountCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(30), Theme::ipx(26), Theme::ipx(30), Theme::ipx(22));
    column->setSpacing(0);
    column->addLayout(buildHeader());
    column->addSpacing(Theme::ipx(14));
    column->addLayout(buildAmountRow());

    column->addSpacing(Theme::ipx(6));
    tokenLine_ = RichText::label(this);
    tokenLine_->setFont(Theme::font(12));
    column->addWidget(tokenLine_);

    column->addSpacing(Theme::ipx(14));
    column->addLayout(buildPresetRow());

    column->addSpacing(Theme::ipx(10));
    // The box is kept to be shown or hidden as a whole, and bound_ receives the label inside it
    // for the text.
    boundBox_ = messageBox({}, 8, 12, 9, &bound_);
    boundBox_->setParent(this);
    column->addWidget(boundBox_);
    boundsLine_ = label({}, Theme::font(11), Theme::Portal::text3(), this);
    column->addWidget(boundsLine_);
}

// "Deposit amount", and the balance over its dollar value.
QLayout* AmountCard::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Deposit amount"), Theme::font(13), Theme::Portal::text2(), this), 0, Qt::AlignTop);
    header->addStretch(1);
    auto* balances = new QVBoxLayout;
    balances->setSpacing(Theme::ipx(2));
    // Rich text, because renderBalance() mixes two colours and a monospaced family on one line.
    balance_ = RichText::label(this);
    balance_->setFont(Theme::font(12));
    balance_->setAlignment(Qt::AlignRight);
    balanceUsd_ = label({}, Theme::Portal::mono(12), Theme::Portal::text3(), this);
    balanceUsd_->setAlignment(Qt::AlignRight);
    balances->addWidget(balance_);
    balances->addWidget(balanceUsd_);
    header->addLayout(balances);
    return header;
}

// "$", the field (or its still text in pictures) and the asset button.
QLayout* AmountCard::buildAmountRow()
{
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(Theme::ipx(20));
    auto* dollar = label(QStringLiteral("$"), Theme::Portal::mono(60), Theme::Portal::text3(), this);
    amountRow->addWidget(dollar);
    QFont big = Theme::Portal::mono(60, Theme::Weight::medium);
    big.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(-2.4));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("amountField"));
    field_->setFont(big);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("0.00"));
    field_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(Theme::Portal::text().name()));
    // Shares the field's font and stretch, so swapping one for the other in renderAmount() leaves
    // the row's arrangement as it is.
    snapshotText_ = label({}, big, Theme::Portal::text(), this);
    amountRow->addWidget(field_, 1);
    amountRow->addWidget(snapshotText_, 1);
    // textEdited fires for the user's typing but not for setText(), so the amount written back by
    // renderAmount() does not come out again as an edit.
    connect(field_, &QLineEdit::textEdited, this, &AmountCard::amountEdited);
    amountRow->addWidget(buildAssetButton(), 0, Qt::AlignVCenter);
    return amountRow;
}

// The asset's glyphs (placed on input), its symbol over its network, and the chevron; it asks for
// the picker.
QAbstractButton* AmountCard::buildAssetButton()
{
    auto* button = new FlatButton(-1, this);
    button->setObjectName(QStringLiteral("assetButton"));
    button->setColours(Qt::transparent, Theme::Portal::line2(), Theme::Portal::text());
    // Kept as a member because renderAsset() puts the glyphs at index 0, in front of the names
    // added below.
    assetRow_ = new QHBoxLayout(button);
    assetRow_->setContentsMargins(Theme::ipx(10), Theme::ipx(8), Theme::ipx(12), Theme::ipx(8));
    assetRow_->setSpacing(Theme::ipx(10));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    assetSymbol_ = label({}, Theme::font(14, Theme::Weight::semibold), Theme::Portal::text(), button);
    assetNetwork_ = label({}, Theme::font(11), Theme::Portal::text3(), button);
    names->addWidget(assetSymbol_);
    names->addWidget(assetNetwork_);
    assetRow_->addLayout(names);
    auto* chevron = chevron_ = new QLabel(button);
    chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.down"), Theme::Portal::text3(), 10, true, devicePixelRatioF()));
    assetRow_->addWidget(chevron);
    // The labels cover most of the button; letting the mouse through makes a click on them reach
    // the button itself.
    for (QLabel* part : {assetSymbol_, assetNetwork_, chevron}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    assetButton_ = button;
    connect(button, &QAbstractButton::clicked, this, &AmountCard::pickerRequested);
    return button;
}

// The presets at the right.
QLayout* AmountCard::buildPresetRow()
{
    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(Theme::ipx(6));
    presetRow->addStretch(1);
    // The buttons are added to presetButtons_ as FlatButton objects and nothing else is;
    // renderAmount() relies on that when it casts them back.
    for (const QString& preset : presets) {
        auto* presetButton = new FlatButton(6, this);
        presetButton->setText(preset);
        presetButton->setFont(Theme::font(12, Theme::Weight::medium));
        presetButton->setColours(Qt::transparent, Theme::Portal::line2(), Theme::Portal::text2());
        connect(presetButton, &QAbstractButton::clicked, this, [this, preset] { emit presetPressed(preset); });
        presetRow->addWidget(presetButton);
        presetButtons_.push_back(presetButton);
    }
    return presetRow;
}

QAbstractButton* AmountCard::presetButton(const QString& text) const
{
    // Compares the whole text, so "MAX" finds its button and "max" gives nullptr.
    for (QAbstractButton* button : presetButtons_)
        if (button->text() == text) return button;
    return nullptr;
}

// Works out all figures first and only then renders, so that the token line and the bound message
// rest on the same token amount. The method can run again at any time with new inputs; nothing is
// carried over from the previous call except the widgets.
void AmountCard::setInputs(const Inputs& in)
{
    const NP::Asset& asset = in.asset;
    const double price = DepositCards::cardPrice(asset, in.unitPrice);
    // False for a stable asset and for one without a usable price; a NaN price fails the
    // comparison too. It decides between the token amount and the pricing text, and whether the
    // balance has a dollar line.
    const bool haveTokenView = !asset.isStable && price > 0;
    // An empty field counts as zero here, while renderAmount() still shows it as empty.
    const std::string amountText = in.amount.isEmpty() ? std::string("0") : in.amount.toStdString();
    const double amountUsd = NP::parseFloat(amountText);
    // NaN marks a missing quote, so the single test below also turns away quotes that are
    // infinite, zero or negative. In all those cases the token amount is computed from the dollar
    // amount and the unit price instead.
    const double quoted = in.quotedTokens ? JS::number(&*in.quotedTokens) : std::nan("");
    double tokenAmount = 0;
    if (std::isfinite(quoted) && quoted > 0) {
        tokenAmount = quoted;
    } else {
        const Json usd(amountUsd), unit(price);
        tokenAmount = NP::tokensForUsd(asset, &usd, &unit, in.exactTokens);
    }
    // Unusable bounds become ones that exclude nothing: a minimum of NaN or -5 turns into 0, and a
    // maximum of 0 or NaN into infinity. A minimum of 10 with a maximum of 0 therefore means "10
    // or more".
    const double minD = std::isfinite(in.minDeposit) && in.minDeposit > 0 ? in.minDeposit : 0;
    const double maxD = std::isfinite(in.maxDeposit) && in.maxDeposit > 0 ? in.maxDeposit : infinity;
    const std::string message = NP::amountBoundMessage(amountUsd, asset, haveTokenView, maxD, minD, tokenAmount);

    renderBalance(asset, price, haveTokenView);
    renderAmount(in);
    renderAsset(asset);
    renderTokenLine(asset, haveTokenView, tokenAmount);
    renderBounds(message, minD, maxD);
}

// "Balance" with the asset's balance, and its dollar value where the asset has a price.
void AmountCard::renderBalance(const NP::Asset& asset, double price, bool haveTokenView)
{
    const Json balance(asset.balance);
    const QString balanceText =
        q(asset.isStable ? withSeparators(asset.balance, 2) : NP::fmtTokenAmount(&balance, false));
    RichText::setRuns(balance_, {TextRun(QStringLiteral("Balance "), Theme::Portal::text3()),
                                 TextRun(balanceText + QStringLiteral(" ") + q(asset.symbol), Theme::Portal::text2(),
                                         Theme::Portal::mono(12).family())});
    // Hidden for stable assets, and while there is no price to multiply by. At a price of 2,000, a
    // balance of 1.5 gives a value of 3,000.
    balanceUsd_->setVisible(haveTokenView);
    balanceUsd_->setText(QStringLiteral("$") + q(withSeparators(price * asset.balance, 2)));
}

// The field or its still text, and what takes a click while not frozen.
void AmountCard::renderAmount(const Inputs& in)
{
    // Either the caller or the global snapshot mode can ask for the still text, and exactly one of
    // field and label is visible afterwards.
    const bool snapshot = in.snapshot || Snapshot::isSnapshot();
    field_->setVisible(!snapshot);
    snapshotText_->setVisible(snapshot);
    // Writing the same text again would still move the cursor to the end, so typing in the middle
    // of a number would jump. The field is touched only when the state holds something else.
    if (field_->text() != in.amount) field_->setText(in.amount);
    // Frozen: nothing here takes a click, and nothing looks as if it did.
    field_->setReadOnly(in.frozen);
    // The field is only read-only, so its text can still be selected, while the buttons are
    // disabled outright. The cursor is set in both directions because a card can be thawed again.
    assetButton_->setEnabled(!in.frozen);
    assetButton_->setCursor(in.frozen ? Qt::ArrowCursor : Qt::PointingHandCursor);
    chevron_->setVisible(!in.frozen);
    for (QAbstractButton* button : presetButtons_) {
        button->setEnabled(!in.frozen);
        button->setCursor(in.frozen ? Qt::ArrowCursor : Qt::PointingHandCursor);
        static_cast<FlatButton*>(button)->setColours(Qt::transparent, Theme::Portal::line2(),
                                                     in.frozen ? Theme::Portal::text3() : Theme::Portal::text2());
    }
    // Filled even while hidden, so it is right whenever it is shown. An empty amount appears as a
    // faint "0.00", like the field's placeholder.
    snapshotText_->setText(in.amount.isEmpty() ? QStringLiteral("0.00") : in.amount);
    setLabelColour(snapshotText_, in.amount.isEmpty() ? Theme::Portal::text3() : Theme::Portal::text());
}

// The asset button's glyphs, symbol and network.
void AmountCard::renderAsset(const NP::Asset& asset)
{
    // Deleting the old glyphs also takes them out of assetRow_, so the new ones can go in at index
    // 0 without leaving two sets in the row.
    delete glyphs_;
    glyphs_ = new StackedGlyphs(asset, false, Theme::Portal::surface(), assetButton_);
    glyphs_->setAttribute(Qt::WA_TransparentForMouseEvents);
    assetRow_->insertWidget(0, glyphs_);
    assetSymbol_->setText(q(asset.symbol));
    assetNetwork_->setText(QStringLiteral("on ") + q(asset.network.name));
    // The button's size hint comes from its layout, and a longer symbol or network name needs a
    // wider button.
    assetButton_->updateGeometry();
}

// What is sent in tokens, or that the asset is being priced; none for a stable asset.
void AmountCard::renderTokenLine(const NP::Asset& asset, bool haveTokenView, double tokenAmount)
{
    // The text is set below in either case, but a stable asset hides the line. For the others, a
    // missing price gives the "Pricing" text instead of an amount of tokens that could not be
    // worked out.
    tokenLine_->setVisible(!asset.isStable);
    const Json tokens(tokenAmount);
    if (haveTokenView)
        RichText::setRuns(tokenLine_, {TextRun(QStringLiteral("≈ "), Theme::Portal::text3()),
                                       TextRun(q(NP::fmtTokenAmount(&tokens, false)), Theme::Portal::text2(), Theme::Portal::mono(12).family()),
                                       TextRun(QStringLiteral(" ") + q(asset.symbol) + QStringLiteral(" will be sent"),
                                               Theme::Portal::text3())});
    else
        RichText::setRuns(tokenLine_, {TextRun(QStringLiteral("Pricing ") + q(asset.symbol) + QStringLiteral("…"),
                                               Theme::Portal::text3())});
}

// The bound message in its box, or else the bounds line when there are bounds.
void AmountCard::renderBounds(const std::string& message, double minD, double maxD)
{
    // The message and the bounds line are never shown together: a message hides the line, and
    // without a message the line appears only if there are bounds to name. With neither, both are
    // hidden.
    bound_->setText(q(message));
    boundBox_->setVisible(!message.empty());
    const auto bounds = DepositCards::boundsLine(minD, maxD);
    boundsLine_->setText(bounds ? q(*bounds) : QString());
    boundsLine_->setVisible(message.empty() && bounds.has_value());
}

EstimateCard::EstimateCard(QWidget* parent)
    : DepositCard(12, alpha(Theme::Portal::orange(), 0.05), Theme::Portal::line(), parent)
{
    auto* column = new QVBoxLayout(this);
    // Inset as the amount and allocation cards around it, so the columns line up.
    const int p = Theme::ipx(30);
    column->setContentsMargins(p, Theme::ipx(20), p, Theme::ipx(20));
    column->setSpacing(Theme::ipx(6));
    title_ = label({}, Theme::font(13, Theme::Weight::semibold), Theme::Portal::text2(), this);
    column->addWidget(title_);
    // The body has a layout of its own, so it can be emptied and refilled without touching the
    // title above it.
    body_ = new QVBoxLayout;
    body_->setSpacing(Theme::ipx(6));
    column->addLayout(body_);
}

// Replaces the title and everything below it, including a message set earlier. Each row gets one
// "rowLabel" and one "rowValue", the pair that rowTexts() reads back; an empty footnote adds
// neither the label nor the gap before it.
void EstimateCard::setRows(const QString& title, const std::vector<DepositCards::EstimateRow>& rows, const QString& footnote)
{
    title_->setText(title);
    clearLayout(body_);
    for (const auto& row : rows) {
        auto* line = new QWidget(this);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* name = label(q(row.label), Theme::font(12), Theme::Portal::text3(), line);
        name->setObjectName(QStringLiteral("rowLabel"));
        layout->addWidget(name);
        layout->addStretch(1);
        QLabel* value = label(q(row.value), Theme::Portal::mono(12, row.strong ? Theme::Weight::semibold : Theme::Weight::regular),
                              row.strong ? Theme::Portal::text() : Theme::Portal::text2(), line);
        value->setObjectName(QStringLiteral("rowValue"));
        layout->addWidget(value);
        body_->addWidget(line);
    }
    if (!footnote.isEmpty()) {
        body_->addSpacing(Theme::ipx(4));
        QLabel* note = label(footnote, Theme::font(11), Theme::Portal::text3(), this);
        note->setWordWrap(true);
        body_->addWidget(note);
    }
}

// Uses the same body as setRows(), so the card shows either rows or a message, whichever was set
// last. The colour comes from the caller, which knows whether the text is a hint or an error.
void EstimateCard::setMessage(const QString& title, const QString& message, const QColor& colour)
{
    title_->setText(title);
    clearLayout(body_);
    QLabel* text = label(message, Theme::font(12), colour, this);
    text->setObjectName(QStringLiteral("estimateMessage"));
    text->setWordWrap(true);
    body_->addWidget(text);
}

QStringList EstimateCard::rowTexts() const
{
    QStringList out;
    const auto names = findChildren<QLabel*>(QStringLiteral("rowLabel"));
    const auto values = findChildren<QLabel*>(QStringLiteral("rowValue"));
    // Labels and values are matched by position, which holds because setRows() creates one of each
    // per row and in the same order. A row with the label "Fee" and the value "$1" reads "Fee:
    // $1".
    for (int i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i]->parent()) out << names[i]->text() + QStringLiteral(": ") + values[i]->text();
    return out;
}

QString EstimateCard::message() const
{
    const auto found = findChildren<QLabel*>(QStringLiteral("estimateMessage"));
    // The message label is a direct child of the card, so one with the same name anywhere deeper
    // is passed over. After setRows() alone there is no such label and the result is empty.
    for (QLabel* text : found)
        if (text->parentWidget() == this) return text->text();
    return {};
}

namespace {

// One strategy: icon and name, the bar with its knob, the amount and percentage.
class StrategyRow : public QWidget {
public:
    // Formats the amount and percentage once and has no setters: a new share or total takes a new
    // row, as AllocationCard::setInputs() makes it. The percentage sets the fill and knob as well
    // as the text.
    StrategyRow(const NP::Strategy& strategy, double pct, double total, bool disabled, QWidget* parent)
        : QWidget(parent)
        , name_(q(strategy.name))
        , note_(strategy.note ? q(*strategy.note) : QString())
        , colour_(Theme::Portal::color(q(strategy.color)))
        , bolt_(strategy.bolt)
        , pct_(pct)
        , amount_(q(DepositCards::allocationAmount(total, pct)))
        , percent_(q(DepositCards::allocationPercent(pct)))
        , disabled_(disabled)
    {
        // The strategy's id doubles as the object name; AllocationCard::row() searches by it and
        // strategyChosen sends it.
        setObjectName(q(strategy.id));
        setMinimumHeight(Theme::ipx(40));
        setAccessibleName(name_ + QStringLiteral(" — 100%"));
        if (!disabled) setCursor(Qt::PointingHandCursor);
    }
    QString amountText() const { return amount_; }
    QString percentText() const { return percent_; }
    QSize sizeHint() const override { return {Theme::ipx(500), Theme::ipx(44)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so it dims the whole row: icon, texts, bar and knob alike.
        if (disabled_) painter.setOpacity(0.35);
        const double h = height();
        // The label column takes 30% of the width, held between 160 and 200. Unscaled, a row 600
        // wide gives it 180, while one 500 wide would give 150 and is raised to 160.
        const double labelW = std::clamp(width() * 0.3, Theme::px(160), Theme::px(200));
        const double valueW = Theme::px(100);
        const QRectF icon(0, h / 2 - Theme::px(10), Theme::px(20), Theme::px(20));
        if (bolt_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(alpha(Theme::Portal::orange(), 0.12));
            painter.drawRoundedRect(icon, Theme::px(7), Theme::px(7));
            painter.drawPixmap(icon.adjusted(Theme::px(4), Theme::px(4), -Theme::px(4), -Theme::px(4)).toRect(),
                               Symbols::pixmap(QStringLiteral("bolt"), colour_, 12, true, devicePixelRatioF()));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour_);
            painter.drawEllipse(icon.center(), Theme::px(4), Theme::px(4));
        }
        QFont nameFont = Theme::font(13, Theme::Weight::medium);
        painter.setFont(nameFont);
        painter.setPen(Theme::Portal::text());
        const double textX = icon.right() + Theme::px(8);
        const QFontMetricsF metrics(nameFont);
        // The name starts after the icon and its gap, at 28 unscaled, so a label column of 160
        // leaves it 132 before it is cut with an ellipsis.
        const QString name = metrics.elidedText(name_, Qt::ElideRight, labelW - textX);
        const double nameW = metrics.horizontalAdvance(name);
        // The note shares the name's line only if name, a gap of 6 and the whole note fit the
        // label column. The name's width is taken after the cut, since that is what gets drawn.
        const bool oneLine = !note_.isEmpty() && textX + nameW + Theme::px(6) + QFontMetricsF(Theme::font(11)).horizontalAdvance(note_) <= labelW;
        // A single line is centred by its ascent. With the note on a second line, the name's
        // baseline moves to 2 above the middle and the note goes one line height of its own font
        // below that.
        const double baseline = note_.isEmpty() || oneLine ? h / 2 + metrics.ascent() / 2 - 1 : h / 2 - 2;
        painter.drawText(QPointF(textX, baseline), name);
        if (!note_.isEmpty()) {
            painter.setFont(Theme::font(11));
            painter.setPen(Theme::Portal::text3());
            const QPointF at = oneLine ? QPointF(textX + nameW + Theme::px(6), baseline)
                                       : QPointF(textX, baseline + QFontMetricsF(Theme::font(11)).height());
            // A note on its own line can still be too long; it is cut at the label column's end,
            // so it never runs into the bar.
            painter.drawText(at, QFontMetricsF(Theme::font(11)).elidedText(note_, Qt::ElideRight, labelW - at.x()));
        }
        // The bar gets what the two side columns leave, with a gap of 8 on each side. Unscaled, at
        // a width of 500 it runs from 168 for 500 - 160 - 100 - 16 = 224 up to 392, and the values
        // start at 400. In a very narrow row the width stops at 0 instead of going negative.
        const double barX = labelW + Theme::px(8), barW = std::max(0.0, width() - labelW - valueW - Theme::px(16));
        const double track = Theme::px(4), y = h / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.05));
        painter.drawRoundedRect(QRectF(barX, y - track / 2, barW, track), track / 2, track / 2);
        const double fill = DepositCards::fillWidth(barW, pct_);
        painter.setBrush(colour_);
        // At a share that fills nothing, only the faint track and the knob are drawn.
        if (fill > 0) painter.drawRoundedRect(QRectF(barX, y - track / 2, fill, track), track / 2, track / 2);
        const double knob = Theme::px(DepositCards::knobSize);
        const double left = barX + DepositCards::knobLeft(barW, pct_) * (knob / DepositCards::knobSize) /
                                       (knob / DepositCards::knobSize);
        // The dark ring sets the knob off from a filled bar of the same colour; the brush is still
        // the strategy's colour from the fill.
        painter.setPen(QPen(nearBlack, Theme::px(2)));
        painter.drawEllipse(QRectF(left, y - knob / 2, knob, knob));
        painter.setPen(disabled_ ? Theme::Portal::text3() : Theme::Portal::text());
        painter.setFont(Theme::Portal::mono(13));
        // The two value lines meet 2 below the middle: the amount sits at the bottom of the upper
        // box and the percentage at the top of the lower one, so neither depends on the other's
        // font height.
        const QRectF value(width() - valueW, 0, valueW, h / 2 + Theme::px(2));
        painter.drawText(value, Qt::AlignRight | Qt::AlignBottom, amount_);
        painter.setPen(Theme::Portal::text3());
        painter.setFont(Theme::Portal::mono(11));
        painter.drawText(QRectF(width() - valueW, h / 2 + Theme::px(2), valueW, h / 2), Qt::AlignRight | Qt::AlignTop, percent_);
    }

private:
    QString name_, note_;
    QColor colour_;
    bool bolt_;
    double pct_;
    QString amount_, percent_;
    bool disabled_;
};

} // namespace

// Builds the header, the lock note, the empty row list, the APR bar and the floating tooltip. The
// order of the items in the column matters, because setInputs() reaches the gap under the header
// by its index.
AllocationCard::AllocationCard(QWidget* parent) : DepositCard(20, parent)
{
    setObjectName(QStringLiteral("allocationCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(30), Theme::ipx(24), Theme::ipx(30), Theme::ipx(24));
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Fund distribution"), Theme::font(13), Theme::Portal::text2(), this));
    header->addStretch(1);
    previewBadge_ = new BriselPreviewBadge(this);
    header->addWidget(previewBadge_);
    column->addLayout(header);
    column->addSpacing(Theme::ipx(10));
    lockBox_ = new DepositCard(10, alpha(violet, 0.08), alpha(violet, 0.35), this);
    auto* lockLayout = new QVBoxLayout(lockBox_);
    lockLayout->setContentsMargins(Theme::ipx(12), Theme::ipx(9), Theme::ipx(12), Theme::ipx(9));
    lockNote_ = label({}, Theme::font(12), lightViolet, lockBox_);
    lockNote_->setWordWrap(true);
    lockLayout->addWidget(lockNote_);
    column->addWidget(lockBox_);
    // The rows live in a nested layout, so setInputs() can clear them and leave the header and the
    // APR bar in place.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    column->addSpacing(Theme::ipx(18));

    aprBar_ = new DepositCard(12, alpha(Theme::Portal::green(), 0.04), alpha(Theme::Portal::green(), 0.14), this);
    auto* bar = new QHBoxLayout(aprBar_);
    bar->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    bar->setSpacing(Theme::ipx(10));
    auto* chart = new QLabel(aprBar_);
    chart->setPixmap(Symbols::pixmap(QStringLiteral("chart.line.uptrend.xyaxis"), Theme::Portal::green(), 14, false, devicePixelRatioF()));
    chart->setFixedSize(Theme::ipx(26), Theme::ipx(26));
    chart->setAlignment(Qt::AlignCenter);
    // Half of the fixed size of 26 rounds the background into a circle; the two numbers must
    // change together. The "i" further down does the same with 20 and 10.
    chart->setStyleSheet(QStringLiteral("background:rgba(34,197,94,0.12);border-radius:%1px;").arg(Theme::ipx(13)));
    bar->addWidget(chart);
    bar->addWidget(label(QStringLiteral("Top Pool APR"), Theme::font(13), Theme::Portal::text2(), aprBar_), 0, Qt::AlignBaseline);
    aprValue_ = label({}, Theme::Portal::mono(14, Theme::Weight::semibold), Theme::Portal::green(), aprBar_);
    bar->addWidget(aprValue_, 0, Qt::AlignBaseline);
    aprCaption_ = label({}, Theme::font(12), Theme::Portal::text3(), aprBar_);
    bar->addWidget(aprCaption_, 0, Qt::AlignBaseline);
    bar->addStretch(1);
    auto* info = label(QStringLiteral("i"), Theme::font(11), Theme::Portal::text3(), aprBar_);
    info->setFixedSize(Theme::ipx(20), Theme::ipx(20));
    info->setAlignment(Qt::AlignCenter);
    info->setStyleSheet(QStringLiteral("border:1px solid rgba(255,255,255,0.11);border-radius:%1px;").arg(Theme::ipx(10)));
    info->setAccessibleName(QStringLiteral("About Top Pool APR"));
    // Makes Qt send hover events besides the plain enter and leave ones; eventFilter() takes
    // either kind.
    info->setAttribute(Qt::WA_Hover);
    info->installEventFilter(this);
    info_ = info;
    bar->addWidget(info);
    column->addWidget(aprBar_);

    // Not added to the column: it floats over the card, takes no room when shown, and is placed by
    // eventFilter().
    tooltip_ = new DepositCard(10, QColor(15, 18, 25), Theme::Portal::line2(), this);
    auto* tip = new QVBoxLayout(tooltip_);
    tip->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    QLabel* tipText = RichText::label(tooltip_);
    tipText->setFont(Theme::font(12));
    tipText->setWordWrap(true);
    // Wrapped text needs a set width before its height is known, so adjustSize() can size the
    // tooltip to fit.
    tipText->setFixedWidth(Theme::ipx(256));
    RichText::setRuns(tipText,
                      {TextRun(QStringLiteral("Highest live APR among the Ultra-Safe pools Vantri agents are tracking right "
                                              "now, sourced from the per-pool APR cache. Updates as the agents rotate."),
                               Theme::Portal::text2())},
                      3);
    tip->addWidget(tipText);
    tooltip_->hide();
}

QWidget* AllocationCard::row(const QString& id) const
{
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* widget = rows_->itemAt(i)->widget(); widget && widget->objectName() == id) return widget;
    return nullptr;
}

void AllocationCard::setInputs(const Inputs& in)
{
    // Remembered for eventFilter(), since clicks arrive after this call. A locked card keeps its
    // rows at full strength and merely ignores clicks on them.
    locked_ = in.locked;
    previewBadge_->setVisible(in.preview);
    lockNote_->setText(in.lockedNote);
    // A lock without a text shows no empty box, though the rows are locked all the same.
    const bool noteShown = in.locked && !in.lockedNote.isEmpty();
    lockBox_->setVisible(noteShown);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        // The header's gap: 10 above the note, 18 straight to the rows.
        if (QLayoutItem* gap = column->itemAt(1); gap && gap->spacerItem())
            gap->spacerItem()->changeSize(0, Theme::ipx(noteShown ? 10 : 18));
        // A changed spacer has no effect until the layout is invalidated. The spacer is found as
        // item 1 of the column, right after the header, so nothing may be inserted before it in
        // the constructor.
        column->invalidate();
    }
    clearLayout(rows_);
    for (const NP::Strategy& strategy : NP::activeStrategies()) {
        const auto found = in.allocations.find(strategy.id);
        // A strategy missing from the allocations is shown with 0 and not left out.
        const double pct = found == in.allocations.end() ? 0 : found->second;
        auto* row = new StrategyRow(strategy, pct, in.total, false, this);
        // This filter is what makes a row clickable, as StrategyRow handles no mouse events
        // itself.
        row->installEventFilter(this);
        rows_->addWidget(row);
    }
    auto* divider = new QWidget(this);
    auto* line = new QHBoxLayout(divider);
    line->setContentsMargins(0, Theme::ipx(8), 0, Theme::ipx(8));
    line->setSpacing(Theme::ipx(10));
    line->addWidget(makeRule(Theme::Portal::line(), divider), 1, Qt::AlignVCenter);
    line->addWidget(label(QStringLiteral("More strategies coming soon"), Theme::font(11), Theme::Portal::text3(), divider));
    line->addWidget(makeRule(Theme::Portal::line(), divider), 1, Qt::AlignVCenter);
    rows_->addWidget(divider);
    // Upcoming strategies are drawn disabled with a share of 0 and get no event filter, so a click
    // on them never emits strategyChosen.
    for (const NP::Strategy& strategy : NP::soonStrategies())
        rows_->addWidget(new StrategyRow(strategy, 0, in.total, true, this));
    const DepositCards::AprBar apr = DepositCards::aprBar(in.topApr, in.allocations);
    aprValue_->setText(q(apr.value));
    aprCaption_->setText(q(apr.caption));
}

bool AllocationCard::eventFilter(QObject* watched, QEvent* event)
{
    // Serves two kinds of watched widgets: the info mark, whose hover shows and hides the tooltip,
    // and the active rows, whose release of the left button chooses a strategy. The other events
    // go on to the base class.
    if (watched == info_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            // The size must be settled first because the position depends on the width. With the
            // bar's right edge at 570 and a tooltip 280 wide, it goes to x = 290, so the two right
            // edges line up, and its top is 96 above the bar's.
            tooltip_->adjustSize();
            const QPoint corner = aprBar_->geometry().topRight();
            tooltip_->move(corner.x() - tooltip_->width(), corner.y() - Theme::ipx(96));
            tooltip_->raise();
            tooltip_->show();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            tooltip_->hide();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* row = qobject_cast<QWidget*>(watched);
        if (row && !locked_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit strategyChosen(row->objectName());
        // The release is consumed even when the card is locked or another button was used, so it
        // does not travel on to the widgets behind.
        return true;
    }
    return DepositCard::eventFilter(watched, event);
}

void AllocationCard::resizeEvent(QResizeEvent* event)
{
    DepositCard::resizeEvent(event);
    // The tooltip was placed from the bar's old geometry and no layout moves it, so it is hidden
    // until the next hover places it afresh.
    tooltip_->hide();
}

ProgressBanner::ProgressBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressBanner"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // Nothing to report yet; setState() alone shows the banner.
    hide();
}

// Rebuilds the banner from scratch, with a fixed precedence. An error wins over everything and is
// shown alone; pending comes next and cancels done; with no step, no end and no work under way the
// banner hides. Otherwise one box holds the mark, the headline, the steps and, if there is one,
// the transaction line.
void ProgressBanner::setState(bool done, const QString& doneText, const QString& error, const NP::Progress& progress,
                              bool running, bool pending)
{
    clearLayout(stack_);
    if (!error.isEmpty()) {
        QLabel* text = nullptr;
        DepositCard* box = messageBox(error, 12, 16, 12, &text);
        text->setObjectName(QStringLiteral("progressError"));
        // The box's label takes plain text; the spaced lines are rich text, the error escaped in it.
        text->setTextFormat(Qt::RichText);
        RichText::setRuns(text, {TextRun(error, lightRed)}, 4);
        stack_->addWidget(box);
        show();
        return;
    }
    // With both flags set, the steps then come from progress.step instead of the finished marks,
    // and the tone stays orange.
    if (pending) done = false;
    if (progress.step.empty() && !done && !running && !pending) {
        hide();
        return;
    }
    auto* box = new DepositCard(12, alpha(Theme::Portal::orange(), 0.06), alpha(Theme::Portal::orange(), 0.35), this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(Theme::ipx(16), Theme::ipx(14), Theme::ipx(16), Theme::ipx(14));
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(10));
    const QColor tone = done ? Theme::Portal::green() : Theme::Portal::orange2();
    // A finished run has a tick and a pending one a still dot; the spinner turns only while work
    // is under way.
    if (done || pending) {
        header->addWidget(label(done ? QStringLiteral("✓") : QStringLiteral("●"), Theme::font(13, Theme::Weight::semibold), tone, box));
    } else {
        auto* spinner = new ArcSpinner(tone, box);
        spinner->setObjectName(QStringLiteral("progressSpinner"));
        header->addWidget(spinner);
    }
    // Pending shows doneText as it stands. A run that has named neither a step nor a sub-line yet
    // gets the general depositing line, and the rest is left to progressHeadline(). So running
    // with step and sub empty gives depositingLine, while a filled sub goes to progressHeadline().
    const std::string said = pending ? doneText.toStdString()
                             : !done && progress.step.empty() && progress.sub.empty()
                                 ? std::string(DepositCards::depositingLine)
                                 : DepositCards::progressHeadline(done, doneText.toStdString(), progress.sub);
    // The sentence may name a hash: drawn without contextual forms, so its "0x" never reads "0×".
    QLabel* headline = label(q(said), Theme::addressFont(13, Theme::Weight::semibold), tone, box);
    headline->setObjectName(QStringLiteral("progressHeadline"));
    headline->setWordWrap(true);
    header->addWidget(headline, 1);
    column->addLayout(header);
    {
        column->addSpacing(Theme::ipx(10));
        auto* steps = new QHBoxLayout;
        steps->setSpacing(Theme::ipx(12));
        // Colour and weight follow the state: done is green, active is orange and semibold, and
        // the steps still ahead are grey.
        for (const DepositCards::StepMark& step : done ? DepositCards::finishedMarks() : DepositCards::stepMarks(progress.step)) {
            const bool active = step.state == DepositCards::StepState::active;
            const QColor colour = step.state == DepositCards::StepState::done ? Theme::Portal::green()
                                  : active                                    ? Theme::Portal::orange2()
                                                                              : pendingGrey;
            QLabel* text = label(q(step.text()), Theme::font(12, active ? Theme::Weight::semibold : Theme::Weight::medium),
                                 colour, box);
            text->setObjectName(QStringLiteral("progressStep"));
            steps->addWidget(text);
        }
        steps->addStretch(1);
        column->addLayout(steps);
    }
    // No line and no gap are added when there is no transaction to name. The text can be selected
    // with the mouse, so the hash can be copied.
    if (const auto tx = DepositCards::txLine(progress.tx)) {
        column->addSpacing(Theme::ipx(8));
        QLabel* line = label(q(*tx), Theme::Portal::mono(11), Theme::Portal::text3(), box);
        line->setObjectName(QStringLiteral("progressTx"));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    stack_->addWidget(box);
    show();
}

namespace {

QString childText(const QWidget* owner, const char* name)
{
    // Accepts a label only if it sits in a box that is itself a direct child of the owner, the
    // nesting that setState() builds. A layer added between box and banner would make the getters
    // return nothing.
    for (QLabel* found : owner->findChildren<QLabel*>(QString::fromLatin1(name)))
        if (found->parentWidget() && found->parentWidget()->parentWidget() == owner) return found->text();
    return {};
}

} // namespace

QString ProgressBanner::headline() const
{
    return childText(this, "progressHeadline");
}

QStringList ProgressBanner::stepTexts() const
{
    QStringList out;
    // Uses the same nesting test as childText(), but collects every step in the order in which it
    // was built.
    for (QLabel* found : findChildren<QLabel*>(QStringLiteral("progressStep")))
        if (found->parentWidget() && found->parentWidget()->parentWidget() == this) out << found->text();
    return out;
}

QString ProgressBanner::txText() const
{
    return childText(this, "progressTx");
}

ArcSpinner* ProgressBanner::spinner() const
{
    // The spinner is a child of the box like the labels, so the same test applies. The done and
    // pending states and an error create none.
    for (ArcSpinner* found : findChildren<ArcSpinner*>(QStringLiteral("progressSpinner")))
        if (found->parentWidget() && found->parentWidget()->parentWidget() == this) return found;
    return nullptr;
}

QString ProgressBanner::errorText() const
{
    // What the label draws: rich text as its words, plain text as it stands.
    for (QLabel* found : findChildren<QLabel*>(QStringLiteral("progressError"))) {
        if (!found->parentWidget() || found->parentWidget()->parentWidget() != this) continue;
        const bool rich = found->textFormat() == Qt::RichText ||
                          (found->textFormat() == Qt::AutoText && Qt::mightBeRichText(found->text()));
        if (!rich) return found->text();
        // Parsing the rich text drops the markup and undoes the escaping, so an escaped less-than
        // sign comes back as the sign itself and the result matches what the user reads.
        QTextDocument drawn;
        drawn.setHtml(found->text());
        return drawn.toPlainText();
    }
    return {};
}

CoolOffNote::CoolOffNote(QWidget* parent) : DepositCard(12, Theme::white(0.02), Theme::Portal::line(), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(16), Theme::ipx(12), Theme::ipx(16), Theme::ipx(12));
    QLabel* text = RichText::label(this);
    text->setFont(Theme::font(12));
    text->setWordWrap(true);
    // The limits and periods are literals in this text, not values from the engine, so they have
    // to be edited by hand when the rule they describe changes. The weight of 700 marks the two
    // periods.
    RichText::setRuns(text,
                      {TextRun(QStringLiteral("Please note: withdrawals of $1,000 or more have a "), Theme::Portal::text3()),
                       TextRun(QStringLiteral("7-day cool-off period"), Theme::Portal::text2(), {}, 0, 700),
                       TextRun(QStringLiteral(" before funds can be claimed; under $1,000, "), Theme::Portal::text3()),
                       TextRun(QStringLiteral("48 hours"), Theme::Portal::text2(), {}, 0, 700),
                       TextRun(QStringLiteral("."), Theme::Portal::text3())},
                      3);
    column->addWidget(text);
}

SummaryBar::SummaryBar(QWidget* parent) : DepositCard(16, parent)
{
    setObjectName(QStringLiteral("summaryBar"));
    // Not stored, because the shadow makes the bar its QObject parent and is deleted with it. It
    // also follows the bar's moves and stacking by itself.
    new CardShadow(this, {16, shadowBlur, shadowOffset, 0.6});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(24), Theme::ipx(12), Theme::ipx(12), Theme::ipx(12));
    row->setSpacing(Theme::ipx(22));
    auto* amountColumn = new QVBoxLayout;
    amountColumn->setSpacing(Theme::ipx(2));
    amountColumn->addWidget(label(QStringLiteral("Deposit"), Theme::font(11), Theme::Portal::text3(), this));
    amount_ = label({}, Theme::Portal::mono(15, Theme::Weight::medium), Theme::Portal::text(), this);
    amountColumn->addWidget(amount_);
    row->addLayout(amountColumn);
    auto* rule = new QWidget(this);
    rule->setFixedSize(1, Theme::ipx(28));
    rule->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.06);"));
    row->addWidget(rule);
    auto* networkColumn = new QVBoxLayout;
    networkColumn->setSpacing(Theme::ipx(2));
    networkColumn->addWidget(label(QStringLiteral("Network"), Theme::font(11), Theme::Portal::text3(), this));
    network_ = label({}, Theme::font(14, Theme::Weight::medium), Theme::Portal::text(), this);
    networkColumn->addWidget(network_);
    row->addLayout(networkColumn);
    row->addStretch(1);
    auto* button = new FlatButton(10, this);
    button->setObjectName(QStringLiteral("depositButton"));
    button->setFont(Theme::font(14, Theme::Weight::semibold));
    button->setPadding(20, 11);
    // One button has two meanings, told apart at the time of the click: starting over comes first,
    // and a deposit is reported only if the last inputs allowed it. Both flags are set by
    // setInputs().
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (startsOver_) emit newDepositPressed();
        else if (enabled_) emit depositPressed();
    });
    spinner_ = new ArcSpinner(Theme::Portal::text3(), button);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
    // The spinner is a child of the button and its lead, so the button makes room for it and moves
    // it beside the text while it is visible.
    button->setLead(spinner_);
    button_ = button;
    row->addWidget(button);
}

void SummaryBar::setInputs(const Inputs& in)
{
    // One result supplies the label, the permission to deposit and the token count for the summary
    // amount, so the three agree with each other.
    const NP::Cta cta = NP::summaryCta(in.allocSum, in.amount.toStdString(), in.asset, in.paused, in.submitting, &in.tokenAmount);
    amount_->setText(q(DepositCards::summaryAmount(in.amount.toStdString(), in.asset, cta.tokensNum)));
    // No asset chosen yet: the dash keeps the column from being empty.
    network_->setText(in.asset ? q(in.asset->network.name) : QStringLiteral("—"));
    enabled_ = cta.canDeposit;
    startsOver_ = in.end == DepositCards::RunEnd::earlier;
    // The button also works after an earlier run has ended, even when the present inputs allow no
    // deposit, since it then only asks for a new one.
    const bool live = enabled_ || startsOver_;
    auto* button = static_cast<FlatButton*>(button_);
    // A run that has ended is over: no spinner, and the label says how it ended.
    const char* ended = DepositCards::endLabel(in.end);
    const bool spinning = in.submitting && !ended;
    QString text = ended ? QString::fromUtf8(ended) : q(cta.label);
    // The arrow marks a press that leads on: starting over, or a deposit that is allowed and not
    // already being submitted.
    if (startsOver_ || (cta.canDeposit && !in.submitting)) text += QStringLiteral("  →");
    button->setText(text);
    button->setEnabled(live);
    const QColor ink = live ? nearBlack : Theme::Portal::text3();
    if (live) button->setColours(Theme::Portal::orange(), Qt::transparent, ink);
    else button->setColours(Theme::white(0.04), Qt::transparent, ink);
    spinner_->setColour(ink);
    spinner_->setVisible(spinning);
    // Must come after the spinner's visibility is set, because the size hint counts the lead's
    // width only when the lead shows.
    button->updateGeometry();
    button->update();
}

} // namespace kovra
