/*
 * Builds an account's card in one go in the constructor, from the account and its marks. The marks
 * are read only there, so showing changed marks takes a new row. The identity area, the small
 * buttons and the context menu all end in the row's own request signals; the row itself changes
 * nothing about the account and leaves the work to whoever listens. Painting draws just the card
 * behind the child widgets, with the outline chosen by active_.
 */
#include "Views/Wallet/AccountRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ElidedLabel.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/WalletListModel.hpp"

namespace kovra {
namespace {

// The name's first letter in a 38-point circle tinted orange.
class Avatar : public QWidget {
public:
    Avatar(const QString& letter, QWidget* parent) : QWidget(parent), letter_(letter)
    {
        setFixedSize(Theme::ipx(38), Theme::ipx(38));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle is filled without an outline. The pen has to be set again before the letter,
        // because drawText draws with the pen and not the brush.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::scaled(Theme::orange(), 0.18));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Theme::textPrimary());
        painter.setFont(Theme::font(15, Theme::Weight::bold));
        painter.drawText(rect(), Qt::AlignCenter, letter_);
    }

private:
    QString letter_;
};

// The unstyled button over the account's identity.
class IdentityButton : public QAbstractButton {
public:
    explicit IdentityButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // QAbstractButton does not measure child widgets, so both sizes come from the layout installed
    // on the button. layout() is null until then, so the layout must be set before anything asks
    // for a size.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // At rest nothing is drawn and the card's surface shows through; the avatar and labels are
        // child widgets that paint themselves.
        if (!isDown()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(10), Theme::white(0.03), Qt::transparent);
    }
};

Button* smallButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new Button(title, Button::Kind::small, parent);
    button->setSymbol(symbol);
    return button;
}

} // namespace

QString AccountRow::initial(const QString& name)
{
    // A character beyond the 16-bit range takes two QChars, so a name that starts with U+1F600
    // (D83D DE00) needs left(2); left(1) would leave half a character. "alice" gives "A". The
    // empty name is answered first because at(0) needs a character to read.
    return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

AccountRow::AccountRow(const AccountInfo& account, const Marks& marks, QWidget* parent)
    : QWidget(parent), account_(account), active_(marks.active)
{
    // With a fixed vertical policy the row keeps the height of its size hint, so spare height in a
    // list is not spread over the cards.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name = QString::fromStdString(account.accountName);
    auto* row = new QHBoxLayout(this);
    const int p = Theme::ipx(14);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(10));

    identity_ = new IdentityButton(this);
    identity_->setAccessibleName(name);
    auto* inner = new QHBoxLayout(identity_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(Theme::ipx(12));
    inner->addWidget(new Avatar(initial(name), identity_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(3));
    auto* line = new QHBoxLayout;
    line->setSpacing(Theme::ipx(8));
    name_ = new ElidedLabel(name, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), identity_);
    name_->setMinimumWidth(Theme::ipx(40));
    // The stretch of 1 gives the name the line's spare width, while the badge, added with 0, keeps
    // to its own size.
    line->addWidget(name_, 1);
    if (marks.active) {
        auto* badge = new QWidget(identity_);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->setSpacing(Theme::ipx(4));
        auto* check = new QLabel(badge);
        check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark"), Theme::green(), Theme::px(11), true, devicePixelRatioF()));
        badgeRow->addWidget(check);
        badgeRow->addWidget(makeLabel(QStringLiteral("Selected"), Theme::font(11, Theme::Weight::semibold), Theme::green(), badge));
        badge->setObjectName(QStringLiteral("selectedBadge"));
        line->addWidget(badge, 0);
    }
    texts->addLayout(line);
    // The monospaced face, as every address: the text face draws "0x" before a digit as "0×".
    address_ = makeLabel(WalletListModel::shortAddress(account.publicKey), Theme::monoFont(12), Theme::textSecondary(), identity_);
    texts->addWidget(address_);
    // The label exists only when there is a reason, so refusal_ stays null for an account that can
    // be deleted and users of refusalLabel() must check for that.
    if (!marks.deleteRefusal.isEmpty()) {
        refusal_ = makeLabel(marks.deleteRefusal, Theme::font(11), Theme::textSecondary(), identity_);
        refusal_->setObjectName(QStringLiteral("deleteRefusal"));
        refusal_->setWordWrap(true);
        texts->addWidget(refusal_);
    }
    inner->addLayout(texts, 1);
    // findChildren searches the whole tree, so the labels inside the badge are covered as well.
    // This has to come after the last child is made: one added later would take mouse events
    // itself instead of leaving them to the identity button.
    for (QWidget* child : identity_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(identity_, 1);

    edit_ = smallButton(QStringLiteral("Edit"), QStringLiteral("pencil"), this);
    copy_ = smallButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), this);
    // Both captions lead to the same hideRequested signal, which does not say which way to go, so
    // the receiver has to work that out from the account's state.
    hide_ = marks.hidden ? smallButton(QStringLiteral("Unhide"), QStringLiteral("eye"), this)
                         : smallButton(QStringLiteral("Hide"), QStringLiteral("eye.slash"), this);
    delete_ = smallButton(QStringLiteral("Delete"), QStringLiteral("trash"), this);
    delete_->setSmallStyle(true, false);
    // An empty reason is what makes an account deletable. The one flag drives both the button and
    // the menu's action, so the two cannot disagree.
    const bool deletable = marks.deleteRefusal.isEmpty();
    delete_->setEnabled(deletable);
    delete_->setToolTip(marks.deleteRefusal);
    for (Button* button : {edit_, copy_, hide_, delete_}) row->addWidget(button, 0, Qt::AlignVCenter);

    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("Edit Account Name")), &QAction::triggered, this, &AccountRow::editRequested);
    connect(menu_->addAction(QStringLiteral("Copy Address")), &QAction::triggered, this, &AccountRow::copyRequested);
    connect(menu_->addAction(marks.hidden ? QStringLiteral("Unhide Wallet") : QStringLiteral("Hide Wallet")), &QAction::triggered,
            this, &AccountRow::hideRequested);
    QAction* remove = menu_->addAction(QStringLiteral("Delete Wallet"));
    remove->setEnabled(deletable);
    connect(remove, &QAction::triggered, this, &AccountRow::deleteRequested);
    // Qt then emits customContextMenuRequested with a point in this widget's coordinates, hence
    // mapToGlobal before the menu opens. popup() returns at once, so no nested event loop runs
    // here.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { menu_->popup(mapToGlobal(at)); });
    // NoContextMenu passes the request on to the parent, so a right click over the identity opens
    // the row's menu too.
    identity_->setContextMenuPolicy(Qt::NoContextMenu);

    connect(identity_, &QAbstractButton::clicked, this, &AccountRow::selectRequested);
    connect(edit_, &QAbstractButton::clicked, this, &AccountRow::editRequested);
    connect(copy_, &QAbstractButton::clicked, this, &AccountRow::copyRequested);
    connect(hide_, &QAbstractButton::clicked, this, &AccountRow::hideRequested);
    connect(delete_, &QAbstractButton::clicked, this, &AccountRow::deleteRequested);
}

void AccountRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the half-unit inset keeps a one-unit outline inside the
    // widget: in a row 300 wide the path runs from 0.5 to 299.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor outline = active_ ? Theme::scaled(Theme::orange(), 0.6) : Theme::border();
    Paint::fillStrokeRounded(painter, box, Theme::px(14), Theme::surface(), outline);
}

} // namespace kovra
