/*
 * Builds a password entry from a bare line edit, a label laid over it as the placeholder and an
 * eye button, and paints the frame and focus ring around them itself. The edit's text and return
 * signals are passed on as the widget's own, and the eye switches the edit's echo mode. One event
 * filter serves two objects: focus changes of the edit repaint the ring, and resizes of the layer
 * holding the edit resize the label.
 */
#include "Views/Onboarding/AuthPasswordField.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Kit/KitStyle.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

class EyeButton : public QAbstractButton {
public:
    explicit EyeButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // A click on the eye leaves the keyboard in the edit, so typing can go on after the
        // toggle.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(Theme::ipx(24), Theme::ipx(24));
    }
    QString symbol = QStringLiteral("eye");

protected:
    void showEvent(QShowEvent*) override
    {
        // Drawn on a worker while the window is still being laid out.
        Symbols::prepare(symbol, Theme::textSecondary(), Theme::px(17), false, devicePixelRatioF());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        double side = Theme::px(17);
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(symbol, Theme::textSecondary(), side, false, devicePixelRatioF()));
    }
};

} // namespace

AuthPasswordField::AuthPasswordField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this))
{
    setMinimumHeight(Theme::ipx(48));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring that reaches 2 points past the field.
    int ring = Theme::ipx(4);
    // paintEvent insets the field by the same 4 points, so the two must change together; the other
    // 14 keep the content off the field's border.
    row->setContentsMargins(Theme::ipx(14) + ring, ring, Theme::ipx(14) + ring, ring);
    row->setSpacing(Theme::ipx(10));

    auto* layers = new QWidget(this);
    auto* stack = new QHBoxLayout(layers);
    stack->setContentsMargins(0, 0, 0, 0);
    edit_->setParent(layers);
    KitStyle::makeBare(*edit_);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setFont(Theme::font(15));
    edit_->setAccessibleName(placeholder);
    stack->addWidget(edit_);
    // Left out of the layout, so that it overlaps the edit rather than sitting beside it;
    // eventFilter gives it the layer's size.
    placeholder_ = new QLabel(layers);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setText(placeholder);
    placeholder_->setFont(Theme::font(15));
    // Clicks on the placeholder reach the edit beneath it.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = placeholder_->palette();
    palette.setColor(QPalette::WindowText, Theme::textSecondary());
    placeholder_->setPalette(palette);
    row->addWidget(layers, 1);
    layers->installEventFilter(this);

    auto* eye = new EyeButton(this);
    eye->setToolTip(QStringLiteral("Show password"));
    toggle_ = eye;
    row->addWidget(eye);
    connect(eye, &QAbstractButton::clicked, this, [this, eye] {
        visible_ = !visible_;
        edit_->setEchoMode(visible_ ? QLineEdit::Normal : QLineEdit::Password);
        eye->symbol = visible_ ? QStringLiteral("eye.slash") : QStringLiteral("eye");
        eye->setToolTip(visible_ ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        eye->update();
    });
    // Unlike textEdited, textChanged also fires for text set by code, so the placeholder returns
    // when the field is cleared from outside.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        placeholder_->setVisible(text.isEmpty());
        emit textChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, &AuthPasswordField::submitted);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
}

bool AuthPasswordField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn) focusedOnce_ = true;
        update();
    }
    // The edit and its layer are the two objects watched here, so what is not the edit is the
    // layer and the cast holds. Watching a third object would need its own test.
    if (watched != edit_ && event->type() == QEvent::Resize) {
        auto* layers = static_cast<QWidget*>(watched);
        placeholder_->setGeometry(0, 0, layers->width(), layers->height());
    }
    return QWidget::eventFilter(watched, event);
}

bool AuthPasswordField::showsFocus() const
{
    if (edit_->hasFocus()) return true;
    // A window keeps its focus widget while inactive; without focusedOnce_ the ring would stay lit
    // after the user switched to another window.
    return !focusedOnce_ && window()->focusWidget() == edit_;
}

AuthPasswordField::Look AuthPasswordField::look(bool focused)
{
    if (focused) return {Theme::scaled(Theme::orange(), 0.5), Theme::scaled(Theme::orange(), 0.12)};
    return {Theme::white(0.09), Theme::scaled(Theme::orange(), 0)};
}

void AuthPasswordField::showEvent(QShowEvent*)
{
    // Runs at every show, so a field that was hidden takes the keyboard again when it comes back.
    edit_->setFocus(Qt::OtherFocusReason);
}

void AuthPasswordField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto colours = look(showsFocus());
    double ring = Theme::px(4);
    QRectF field = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    if (colours.ring.alpha() > 0) {
        // The pen is 4 points wide on a path 2 points outside the field, so the ring covers 0 to 4
        // points beyond it and just fills the margin.
        painter.setPen(QPen(colours.ring, Theme::px(4)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Paint::rounded(field.adjusted(-Theme::px(2), -Theme::px(2), Theme::px(2), Theme::px(2)),
                                        Theme::px(16)));
    }
    Paint::fillStrokeRounded(painter, field, Theme::px(12), Theme::white(0.03), colours.border);
}

} // namespace kovra
