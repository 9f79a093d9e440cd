/*
 * Draws and wires the kit's input fields, labelled rows and the wallet address pill. InputField
 * wraps a bare line edit, paints the frame around it and forwards its signals; PasswordField and
 * SearchField then add a button or an icon to the row layout it created. They depend on that
 * layout being a QHBoxLayout and on the base constructor having run first. WalletAddressPill
 * stands apart and paints itself from its button text.
 */
#include "Kit/Fields.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/KitStyle.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

// A flat, borderless icon button of the input fields.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol)
    {
        setCursor(Qt::PointingHandCursor);
        // Clicking the icon leaves the keyboard focus in the text, and Tab passes it by.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(Theme::ipx(22), Theme::ipx(22));
    }
    void setSymbol(const QString& symbol)
    {
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        double side = Theme::px(16);
        // The pixmap is asked for at the screen's pixel ratio, while the centring below works in
        // logical units.
        auto icon = Symbols::pixmap(symbol_, Theme::textSecondary(), side, false, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), icon);
    }

private:
    QString symbol_;
};

} // namespace

InputField::InputField(const QString& placeholder, bool secure, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this))
{
    // The line edit gives up its own frame, since paintEvent draws one around the whole row,
    // including icons added by subclasses.
    KitStyle::makeBare(*edit_);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(Theme::font(14));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (secure) edit_->setEchoMode(QLineEdit::Password);
    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(12);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(8));
    row->addWidget(edit_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the field as a whole goes to the line edit, so callers need not reach inside.
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &InputField::textChanged);
    connect(edit_, &QLineEdit::returnPressed, this, &InputField::submitted);
}

void InputField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The frame is brighter while the line edit, not this widget, holds the focus.
    QColor stroke = edit_->hasFocus() ? Theme::white(0.16) : Theme::border();
    Paint::fillStrokeRounded(painter, rect(), Theme::px(radius_), Theme::white(fill_), stroke);
}

PasswordField::PasswordField(const QString& title, QWidget* parent) : InputField(title, true, parent)
{
    auto* button = new SymbolButton(QStringLiteral("eye"), this);
    button->setAccessibleName(QStringLiteral("Show password"));
    toggle_ = button;
    // The cast holds because InputField's constructor installs a QHBoxLayout. The line edit has
    // the stretch, so the button keeps to the right end.
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this] { setVisibleText(!visible_); });
    connect(edit_, &QLineEdit::textChanged, this, [this] { update(); });
}

// Changes only how the text is displayed; the text itself stays. Echo mode, symbol and accessible
// name are set together so they agree, and the last two describe what the next click will do.
void PasswordField::setVisibleText(bool visible)
{
    visible_ = visible;
    edit_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    // toggle_ is set once, in the constructor, to a SymbolButton, which is what makes this static
    // cast valid.
    auto* button = static_cast<SymbolButton*>(toggle_);
    button->setSymbol(visible ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    button->setAccessibleName(visible ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
}

SearchField::SearchField(const QString& placeholder, QWidget* parent) : InputField(placeholder, false, parent)
{
    // paintEvent reads these two at each painting, so setting them after the base constructor is
    // enough.
    radius_ = 14;
    fill_ = 0.04;
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(Theme::ipx(16), Theme::ipx(12), Theme::ipx(16), Theme::ipx(12));
    row->setSpacing(Theme::ipx(10));
    auto* glass = new QLabel(this);
    glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), Theme::textSecondary(), Theme::px(15), false,
                                     devicePixelRatioF()));
    // Index 0 puts the glass before the line edit, which the base constructor has already added.
    row->insertWidget(0, glass);
    edit_->setFont(Theme::font(14));
}

FieldLabel::FieldLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Set before the text, so that markup in it is shown as typed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(Theme::font(12, Theme::Weight::semibold));
    // Works on a copy of the palette, so the other colours stay as they were.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::textSecondary());
    setPalette(palette);
}

DetailRow::DetailRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(3));
    stack->addWidget(makeLabel(label, Theme::font(12), Theme::textSecondary(), this));
    value_ = makeLabel(value, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    // Lets the user select and copy part of the value; the cursor hints at this.
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setCursor(Qt::IBeamCursor);
    stack->addWidget(value_);
}

WalletAddressPill::WalletAddressPill(const QString& address, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAddress(address);
}

void WalletAddressPill::setAddress(const QString& address)
{
    // The button's text holds the display form only, so the full address cannot be read back from
    // the pill. The new text may have another width, hence the geometry update after it.
    setText(displayAddress(address));
    updateGeometry();
    update();
}

QString WalletAddressPill::displayAddress(const QString& address)
{
    // Handled before shortening, so an empty address reads as a message.
    if (address.isEmpty()) return QStringLiteral("No wallet selected");
    return QString::fromStdString(WalletTokens::shortAddress(address.toStdString()));
}

QSize WalletAddressPill::sizeHint() const
{
    QFontMetrics metrics(Theme::monoFont(13, Theme::Weight::semibold));
    // Must match the steps of paintEvent: dot 8, gap 8, text, gap 8, chevron 12, then 14 of
    // padding on each side. Unscaled, a text 90 wide gives 126 + 28 = 154.
    int content = Theme::ipx(8) + Theme::ipx(8) + metrics.horizontalAdvance(text()) + Theme::ipx(8) + Theme::ipx(12);
    return {content + Theme::ipx(28), std::max(metrics.height(), Theme::ipx(12)) + Theme::ipx(16)};
}

void WalletAddressPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.8);
    // The half-pixel inset centres a one-pixel outline on the pixel grid and keeps it inside the
    // widget.
    auto inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Paint::fillStroke(painter, Paint::capsule(inner), Theme::surface(), Theme::border());
    double x = Theme::px(14);
    double cy = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::green());
    painter.drawEllipse(QPointF(x + Theme::px(4), cy), Theme::px(4), Theme::px(4));
    // Moves past the dot and its gap. Unscaled, the text starts at 30; when 90 wide, it puts the
    // chevron at 128 to 140, leaving 14 of the 154 from sizeHint.
    x += Theme::px(8 + 8);
    auto font = Theme::monoFont(13, Theme::Weight::semibold);
    painter.setFont(font);
    painter.setPen(Theme::textPrimary());
    double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + Theme::px(8);
    double side = Theme::px(12);
    painter.drawPixmap(QPointF(x, cy - side / 2),
                       Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textPrimary(), side, true,
                                       devicePixelRatioF()));
}

} // namespace kovra
