/*
 * Shows the swap form and keeps it in line with the view model. The constructor builds the widgets
 * once and then render() fills them, at first directly and later on each changed(). Input goes the
 * other way: edits and clicks call the model, and the result comes back through render(). The
 * token picker follows the same path: the model says which side is being picked, render() presents
 * or dismisses the sheet, and the choice returns through choose(). Quote rows and selectors are
 * rebuilt only when their data differ, while plain texts are set each time.
 */
#include "Views/Swap/SwapView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WarningCard.hpp"
#include "Views/Swap/SwapPickerModel.hpp"
#include "Views/Swap/SwapPickerView.hpp"

namespace kovra {
namespace {

using PickerSide = SwapViewModel::PickerSide;

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* secondary(const QString& value, QWidget* parent)
{
    return makeLabel(value, Theme::font(12), Theme::textSecondary(), parent);
}

// A plain text button ("Max"): orange 12 semibold, dimmed while disabled.
class TextButton : public QAbstractButton {
public:
    TextButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setFont(Theme::font(12, Theme::Weight::semibold));
    }
    QSize sizeHint() const override
    {
        // QAbstractButton has no size hint of its own, so without this the layout would have
        // nothing to size the button by. The text gets 4 extra in width and 2 in height.
        return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(Theme::ipx(4), Theme::ipx(2));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Disabled is tested first, so a disabled button stays at 0.35 whatever its pressed state.
        painter.setOpacity(!isEnabled() ? 0.35 : isDown() ? 0.7 : 1.0);
        painter.setPen(Theme::orange());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A plain symbol button (the unit toggle).
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, const QString& name, double size, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), size_(size)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        setToolTip(name);
        // The box is 6 larger than the symbol, which paintEvent() centres in it: at a scale of
        // one, size 13 gives a box of 19 with 3 on each side.
        setFixedSize(Theme::ipx(size + 6), Theme::ipx(size + 6));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        const double edge = Theme::px(size_);
        painter.drawPixmap(QPointF((width() - edge) / 2, (height() - edge) / 2),
                           Symbols::pixmap(symbol_, Theme::textSecondary(), edge, false, devicePixelRatioF()));
    }

private:
    QString symbol_;
    double size_;
};

// A side's token selector: the token with its network badge, symbol over network, chevron; on a
// capsule of white at 5 %.
class Selector : public QAbstractButton {
public:
    explicit Selector(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Theme::ipx(12), Theme::ipx(8), Theme::ipx(12), Theme::ipx(8));
        row->setSpacing(Theme::ipx(10));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStroke(painter, Paint::capsule(QRectF(rect())), Theme::white(underMouse() ? 0.08 : 0.05), Qt::transparent);
    }
};

QHBoxLayout* line(int spacing = -1)
{
    auto* row = new QHBoxLayout;
    // A negative spacing, the default, keeps the style's own; 0 is a real value and packs the
    // items tightly.
    if (spacing >= 0) row->setSpacing(Theme::ipx(spacing));
    return row;
}

} // namespace

SwapView::SwapView(SwapViewModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // The view owns the model, so the raw model_ pointers in the connections below stay valid
    // while the view lives.
    model_->setParent(this);
    auto* page = ContentPage::fill(this, 620);
    QVBoxLayout* content = page->content();
    QWidget* column = page->column();
    content->addLayout(buildHeader(column));
    content->addWidget(buildPanel(column));
    content->addStretch(1);

    // The empty widget is only a placeholder: render() hands present() the factory of the real
    // picker, as the side isn't known yet.
    sheet_ = new AppSheet(this, [] { return new QWidget; }, QStringLiteral("swap-picker"));
    connect(sheet_, &AppSheet::presentedChanged, this, [this](bool presented) {
        // A sheet closed by the user must clear the model's choice of side; if picker() stayed
        // set, the next render() would present the sheet again.
        if (!presented) model_->closePicker();
    });
    connect(&model_->host(), &SwapHost::publicKeyChanged, this, [this] { pill_->setAddress(model_->host().publicKey()); });
    connect(model_, &SwapViewModel::changed, this, &SwapView::render);
    // The first fill comes last, since render() touches the widgets made above and sheet_.
    render();
}

// The title with its back arrow, "History" and the wallet pill.
QLayout* SwapView::buildHeader(QWidget* column)
{
    auto* header = line();
    auto* title = new PageTitle(std::nullopt, QStringLiteral("Swap"), column);
    title->addBackButton();
    connect(title, &PageTitle::back, model_, &SwapViewModel::goBack);
    header->addWidget(title);
    header->addStretch(1);
    auto* history = new Button(QStringLiteral("History"), Button::Kind::small, column);
    history->setSymbol(QStringLiteral("clock.arrow.circlepath"));
    connect(history, &QAbstractButton::clicked, model_, &SwapViewModel::openHistory);
    header->addWidget(history);
    // The pill takes the key as it is now; later changes arrive through the host's
    // publicKeyChanged, connected in the constructor.
    pill_ = new WalletAddressPill(model_->host().publicKey(), column);
    connect(pill_, &QAbstractButton::clicked, model_, &SwapViewModel::openAccounts);
    header->addWidget(pill_);
    return header;
}

// The source side, the reverse control, the destination side, then the quote's rows, the error and
// the main button.
QWidget* SwapView::buildPanel(QWidget* column)
{
    auto* panel = new Panel(22, 14, column);
    QVBoxLayout* stack = panel->stack();
    stack->addLayout(buildFromRow(panel));
    stack->addLayout(buildSourceRow(panel));
    stack->addLayout(buildReverseRow(panel));
    stack->addLayout(buildToRow(panel));
    stack->addLayout(buildDestRow(panel));
    addQuote(stack, panel);
    return panel;
}

// "From", the source balance and Max.
QLayout* SwapView::buildFromRow(QWidget* panel)
{
    auto* fromRow = line();
    fromRow->addWidget(secondary(QStringLiteral("From"), panel));
    fromRow->addStretch(1);
    srcBalance_ = secondary(QString(), panel);
    fromRow->addWidget(srcBalance_);
    max_ = new TextButton(QStringLiteral("Max"), panel);
    connect(max_, &QAbstractButton::clicked, model_, &SwapViewModel::max);
    fromRow->addWidget(max_);
    return fromRow;
}

// The source token's selector, and at the right the amount over its caption.
QLayout* SwapView::buildSourceRow(QWidget* panel)
{
    auto* sourceRow = line();
    sourceSelector_ = new Selector(QStringLiteral("Source token"), panel);
    // This only tells the model which side is wanted; the sheet is presented by render() once
    // picker() holds it.
    connect(sourceSelector_, &QAbstractButton::clicked, model_, [this] { model_->openPicker(PickerSide::source); });
    sourceRow->addWidget(sourceSelector_, 0, Qt::AlignTop);
    sourceRow->addStretch(1);
    sourceRow->addLayout(buildAmountColumn(panel));
    return sourceRow;
}

// The amount field (with "$" while typing dollars), and under it the caption with the unit toggle.
QLayout* SwapView::buildAmountColumn(QWidget* panel)
{
    auto* amountColumn = new QVBoxLayout;
    amountColumn->setSpacing(Theme::ipx(4));
    auto* amountLine = line(2);
    amountLine->addStretch(1);
    dollar_ = makeLabel(QStringLiteral("$"), Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), panel);
    amountLine->addWidget(dollar_);
    amount_ = new QLineEdit(panel);
    amount_->setObjectName(QStringLiteral("swapAmount"));
    amount_->setPlaceholderText(QStringLiteral("0.0"));
    amount_->setFont(Theme::font(26, Theme::Weight::bold));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setFrame(false);
    amount_->setFixedWidth(Theme::ipx(200));
    amount_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                               .arg(Theme::textPrimary().name()));
    // textEdited fires for typing but not for setText(), so the text render() writes doesn't come
    // back to the model as input. With textChanged it would.
    connect(amount_, &QLineEdit::textEdited, model_, &SwapViewModel::setAmount);
    amountLine->addWidget(amount_);
    amountColumn->addLayout(amountLine);
    auto* captionLine = line(6);
    captionLine->addStretch(1);
    caption_ = secondary(QString(), panel);
    captionLine->addWidget(caption_);
    toggle_ = new SymbolButton(QStringLiteral("repeat"), QStringLiteral("Switch between token and dollar amounts"), 13, panel);
    connect(toggle_, &QAbstractButton::clicked, model_, &SwapViewModel::toggleMode);
    captionLine->addWidget(toggle_);
    amountColumn->addLayout(captionLine);
    return amountColumn;
}

// The reverse button between two rules.
QLayout* SwapView::buildReverseRow(QWidget* panel)
{
    auto* reverseRow = line();
    reverseRow->addWidget(makeRule(Theme::border(), panel), 1);
    auto* reverse = new Button(QString(), Button::Kind::small, panel);
    reverse->setSymbol(QStringLiteral("arrow.left.arrow.right"));
    // A quarter turn makes the left-right arrows point up and down, matching the sides stacked
    // above and below.
    reverse->setSymbolRotation(90);
    reverse->setAccessibleName(QStringLiteral("Reverse"));
    reverse_ = reverse;
    connect(reverse_, &QAbstractButton::clicked, model_, &SwapViewModel::reverse);
    reverseRow->addWidget(reverse_);
    reverseRow->addWidget(makeRule(Theme::border(), panel), 1);
    return reverseRow;
}

// "To" and the destination balance.
QLayout* SwapView::buildToRow(QWidget* panel)
{
    auto* toRow = line();
    toRow->addWidget(secondary(QStringLiteral("To"), panel));
    toRow->addStretch(1);
    destBalance_ = secondary(QString(), panel);
    toRow->addWidget(destBalance_);
    return toRow;
}

// The destination token's selector, and at the right the quoted output over its dollar value.
QLayout* SwapView::buildDestRow(QWidget* panel)
{
    auto* destRow = line();
    destSelector_ = new Selector(QStringLiteral("Destination token"), panel);
    connect(destSelector_, &QAbstractButton::clicked, model_, [this] { model_->openPicker(PickerSide::dest); });
    destRow->addWidget(destSelector_, 0, Qt::AlignTop);
    destRow->addStretch(1);
    auto* outputColumn = new QVBoxLayout;
    outputColumn->setSpacing(Theme::ipx(4));
    output_ = makeLabel(QString(), Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), panel);
    output_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    outputColumn->addWidget(output_, 0, Qt::AlignRight);
    outputUsd_ = secondary(QString(), panel);
    outputColumn->addWidget(outputUsd_, 0, Qt::AlignRight);
    destRow->addLayout(outputColumn);
    return destRow;
}

// The limit warning, the quote's rows, the error line and the main button.
void SwapView::addQuote(QVBoxLayout* stack, QWidget* panel)
{
    warning_ = new WarningCard(std::nullopt, SwapViewModel::limitWarning(), Theme::orange(), panel);
    stack->addWidget(warning_);
    // The rows get a box of their own so that render() can empty their layout and hide the whole
    // block without touching the rest of the panel.
    auto* rowsBox = new QWidget(panel);
    rows_ = new QVBoxLayout(rowsBox);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(Theme::ipx(8));
    stack->addWidget(rowsBox);
    error_ = makeLabel(QString(), Theme::font(12), Theme::red(), panel);
    error_->setWordWrap(true);
    // Caps a long error at four wrapped lines: with a line spacing of 15 the label grows to 60 at
    // most.
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 4);
    stack->addWidget(error_);
    main_ = new Button(QString(), Button::Kind::primary, panel);
    main_->setObjectName(QStringLiteral("swapMain"));
    connect(main_, &QAbstractButton::clicked, model_, &SwapViewModel::review);
    stack->addWidget(main_);
}

// Refills one selector with the token's icon, the two symbols and the chevron. It throws away the
// old content, so render() calls it only when the selection differs.
void SwapView::renderSelector(QAbstractButton* selector, const SwapSelection& selection)
{
    QLayout* row = selector->layout();
    clearLayout(row);
    // Holds because both selectors are made as Selector, whose constructor installs a QHBoxLayout;
    // another kind of layout would make this cast invalid.
    auto* box = static_cast<QHBoxLayout*>(row);
    box->addWidget(new SwapTokenIcon(selection.token, selection.network, 36, selector));
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::ipx(2));
    names->addWidget(makeLabel(text(selection.token.symbol), Theme::font(15, Theme::Weight::bold), Theme::textPrimary(), selector));
    names->addWidget(secondary(text(selection.network.symbol), selector));
    box->addLayout(names);
    auto* chevron = new QLabel(selector);
    chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textSecondary(), Theme::px(13), false,
                                       devicePixelRatioF()));
    box->addWidget(chevron);
    // Without this the icon and labels could take the mouse events meant for the button. It has to
    // run after each refill, as the children are new.
    for (auto* child : selector->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A new symbol can be wider or narrower; this makes the outer layout ask for the size hint
    // again.
    selector->updateGeometry();
}

void SwapView::render()
{
    const SwapViewModel& m = *model_;
    const SwapSelection source = m.effectiveSource();
    const SwapSelection dest = m.effectiveDest();
    // Effective selections are compared with those last drawn, so a changed() that concerns only
    // the amount or quote leaves the icons alone.
    if (shownSource_ != source) {
        shownSource_ = source;
        renderSelector(sourceSelector_, source);
    }
    if (shownDest_ != dest) {
        shownDest_ = dest;
        renderSelector(destSelector_, dest);
    }
    srcBalance_->setText(m.srcBalanceText());
    destBalance_->setText(m.destBalanceText());
    max_->setEnabled(m.canMax());
    dollar_->setVisible(m.inputMode() == SwapViewModel::InputMode::usd);
    // setText() would move the cursor to the end, so the field is written only when the model's
    // amount differs from it. While the model holds just what was typed, the cursor stays put.
    if (amount_->text() != m.amount()) amount_->setText(m.amount());
    caption_->setText(m.amountCaption());
    output_->setText(m.outputText());
    outputUsd_->setText(m.outputUsdText());
    warning_->setVisible(m.showsLimitWarning());

    const std::vector<SwapViewModel::Row> rows = m.quoteRows();
    // rowsShown_ forces the first pass: an empty first quote may equal the initial shownRows_, and
    // then the box would never be hidden.
    if (!rowsShown_ || rows != shownRows_) {
        rowsShown_ = true;
        shownRows_ = rows;
        clearLayout(rows_);
        for (const auto& row : rows) rows_->addWidget(new DataRow(row.label, row.value, rows_->parentWidget()));
        rows_->parentWidget()->setVisible(!rows.empty());
    }
    error_->setText(text(m.quote().error));
    error_->setVisible(!m.quote().error.empty());
    main_->setText(m.buttonTitle());
    main_->setEnabled(m.canSwap());

    // Brings the sheet in line with the model only where they differ, so an open sheet isn't
    // presented again at each changed().
    const bool wanted = m.picker().has_value();
    if (wanted && !sheet_->isPresented()) {
        // Copied now, because the factory may run after picker() has changed.
        const PickerSide side = *m.picker();
        sheet_->present([this, side] { return pickerSheet(side); });
    } else if (!wanted && sheet_->isPresented()) {
        sheet_->dismiss();
    }
}

QWidget* SwapView::pickerSheet(PickerSide side)
{
    const bool source = side == PickerSide::source;
    SwapViewModel* model = model_;
    // The picker gets the selection of the opposite side: when the source is picked,
    // effectiveDest() and true, otherwise effectiveSource() and false.
    auto* picker = new SwapPickerModel(model->host(), source ? model->effectiveDest() : model->effectiveSource(), source,
                                       [model](int64_t chainId) { return model->wallet(chainId); });
    // The choice goes to the model with the side the sheet was opened for; the form is redrawn
    // when the model reports changed().
    return new SwapPickerView(picker, [model, side](const SwapNetwork& network, const SwapToken& token) {
        model->choose(side, network, token);
    });
}

} // namespace kovra
