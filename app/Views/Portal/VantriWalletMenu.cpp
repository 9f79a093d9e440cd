/*
 * Shows a wallet address as a button and opens a popup under it with entries to copy the address,
 * open the settings or change the wallet. setOpen() makes and dismisses the popup and keeps open_,
 * popup_ and openChanged() in step. The popup can also be closed from outside, in which case its
 * hideEvent() calls setOpen(false). The popup takes its copy title from copyTitle(), so an open
 * popup needs refresh() after copied_ changes.
 */
#include "Views/Portal/VantriWalletMenu.hpp"

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Portal/PortalHost.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

QFont addressFont()
{
    return Theme::monoFont(12, Theme::Weight::semibold);
}

// One entry of the popup: its title, and its symbol at the trailing edge; the whole padded row
// takes the click.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(const QString& title, QString symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol))
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Hover tracking repaints the row when the pointer enters or leaves, which the
        // underMouse() test in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::font(13));
        // 20 is the two 10-point side pads, 8 the gap between title and symbol, 12 the symbol,
        // matching paintEvent(); the height adds 8 points above and below.
        return {metrics.horizontalAdvance(text()) + Theme::ipx(20 + 8 + 12), metrics.height() + Theme::ipx(16)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(8)), Theme::white(isDown() ? 0.1 : 0.06));
        const double pad = Theme::px(10);
        painter.setFont(Theme::font(13));
        painter.setPen(Theme::textPrimary());
        painter.drawText(QRectF(pad, 0, width() - 2 * pad, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        const double side = Theme::px(12);
        painter.drawPixmap(QPointF(width() - pad - side, (height() - side) / 2),
                           Symbols::pixmap(symbol_, Theme::textPrimary(), side, false, devicePixelRatioF()));
    }

private:
    QString symbol_;
};

// The popup under the menu's button; a click outside it closes it (a popup window).
class MenuPopup : public QWidget {
public:
    explicit MenuPopup(VantriWalletMenu* menu)
        : QWidget(menu, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), menu_(menu)
    {
        setObjectName(QStringLiteral("walletMenuPopup"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(Theme::ipx(VantriWalletMenu::popupWidth));
        // add() places entries through layout(), so the layout must be installed before the first
        // entry.
        auto* stack = new QVBoxLayout(this);
        const int pad = Theme::ipx(6);
        stack->setContentsMargins(pad, pad, pad, pad);
        stack->setSpacing(Theme::ipx(2));
        copy_ = add(menu->copyTitle(), QStringLiteral("doc.on.doc"), QStringLiteral("walletMenuCopy"));
        connect(copy_, &QAbstractButton::clicked, menu, &VantriWalletMenu::copyAddress);
        auto* settings = add(QStringLiteral("Settings"), QStringLiteral("gearshape"), QStringLiteral("walletMenuSettings"));
        connect(settings, &QAbstractButton::clicked, menu, &VantriWalletMenu::openSettings);
        auto* change = add(QStringLiteral("Change Wallet"), QStringLiteral("repeat"), QStringLiteral("walletMenuChange"));
        connect(change, &QAbstractButton::clicked, menu, &VantriWalletMenu::changeWallet);
    }
    void refresh()
    {
        if (menu_) copy_->setText(menu_->copyTitle());
        copy_->update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(12), QColor(20, 21, 27), Theme::white(0.1));
    }
    // Qt closes a popup on an outside press and may replay that press to the widget beneath. On
    // the menu's button the replay would become a click, and with open_ already false it would
    // open the popup again. The test uses global coordinates because the popup and the button have
    // different origins.
    void mousePressEvent(QMouseEvent* event) override
    {
        // A click on the menu's own button closes the popup and must not open it again.
        if (menu_ && QRect(menu_->mapToGlobal(QPoint(0, 0)), menu_->size()).contains(event->globalPosition().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay);
        QWidget::mousePressEvent(event);
    }
    // When setOpen(false) itself hides the popup, open_ is already false and the call returns at
    // once, so the two do not recurse.
    void hideEvent(QHideEvent*) override
    {
        // Closed by an outside click or Escape: the menu follows.
        if (menu_) menu_->setOpen(false);
    }

private:
    MenuEntry* add(const QString& title, const QString& symbol, const QString& name)
    {
        auto* entry = new MenuEntry(title, symbol, this);
        entry->setObjectName(name);
        layout()->addWidget(entry);
        return entry;
    }

    QPointer<VantriWalletMenu> menu_;
    MenuEntry* copy_;
};

} // namespace

VantriWalletMenu::VantriWalletMenu(PortalHost& host, const QString& walletAddress, TimerSource& timers, QWidget* parent)
    : QAbstractButton(parent), host_(host), timers_(timers), address_(walletAddress)
{
    setObjectName(QStringLiteral("vantriWalletMenu"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Open wallet menu"));
    setText(shortAddress(address_));
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });
}

// As a child the popup would otherwise go only in the base destructor, after the menu's own
// members are gone. With no popup this deletes null, which does nothing.
VantriWalletMenu::~VantriWalletMenu()
{
    delete popup_.data();
}

QString VantriWalletMenu::shortAddress(const QString& address)
{
    if (address.isEmpty()) return QStringLiteral("\u2014");
    return QString::fromStdString(WalletTokens::shortAddress(address.toStdString()));
}

// sizeHint() depends on the text, so the layout is told as well as the painter. The early return
// spares this work when the top bar passes the same address again on a route change.
void VantriWalletMenu::setWalletAddress(const QString& address)
{
    if (address == address_) return;
    address_ = address;
    setText(shortAddress(address_));
    updateGeometry();
    update();
}

QString VantriWalletMenu::copyTitle() const
{
    return copied_ ? QStringLiteral("Copied!") : QStringLiteral("Copy address");
}

// Asking for the current state does nothing and emits nothing. open_ changes first, so a call that
// comes back in through hideEvent() stops at the first line.
void VantriWalletMenu::setOpen(bool open)
{
    if (open == open_) return;
    open_ = open;
    if (open) {
        auto* popup = new MenuPopup(this);
        popup_ = popup;
        popup->adjustSize();
        // Centred under the button, kept inside the button's window.
        QPoint at = mapToGlobal(QPoint((width() - popup->width()) / 2, height() + Theme::ipx(6)));
        const QRect frame(window()->mapToGlobal(QPoint(0, 0)), window()->size());
        const int margin = Theme::ipx(8);
        // The left bound is applied last and wins when the window is too narrow. For a window at x
        // 0 and 800 wide, a margin of 8 and a popup of 180, right() is 799 and the limit 611, so
        // 700 becomes 611.
        at.setX(std::max(frame.left() + margin, std::min(at.x(), frame.right() - margin - popup->width())));
        popup->move(at);
        popup->show();
    } else if (popup_) {
        // popup_ is cleared before hiding, so nothing reaches a popup on its way out. Deletion is
        // deferred because this can run inside the popup's own hideEvent() or a click on one of
        // its entries.
        QWidget* popup = popup_;
        popup_ = nullptr;
        popup->hide();
        popup->deleteLater();
    }
    update();
    emit openChanged(open_);
}

// The popup stays open, so its title can change to "Copied!" in place; copied_ must be set before
// refresh() reads it.
void VantriWalletMenu::copyAddress()
{
    if (address_.isEmpty()) return;
    CopyMenu::copyText(address_);
    copied_ = true;
    QPointer<VantriWalletMenu> self(this);
    // The callback holds a QPointer, so it does nothing once the menu is gone, and it looks up
    // popup_ when it runs, as the popup may have closed or been reopened since.
    resets_.push_back(timers_.after(copiedFor, [self] {
        if (!self || !self->copied_) return;
        self->copied_ = false;
        if (auto* popup = static_cast<MenuPopup*>(self->popup_.data())) popup->refresh();
    }));
    if (auto* popup = static_cast<MenuPopup*>(popup_.data())) popup->refresh();
}

// The popup closes even when the wallet is locked; only the navigation depends on the state.
void VantriWalletMenu::openSettings()
{
    setOpen(false);
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QStringLiteral("/settings"));
}

void VantriWalletMenu::changeWallet()
{
    setOpen(false);
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QStringLiteral("/wallet/accounts"), false, {{QStringLiteral("returnTo"), QStringLiteral("/vantri")}});
}

// These are the parts paintEvent() steps through: dot 7, gap 8, text, gap 8, chevron 10, plus 12
// at each end, so the text plus 57 points. A change in one must be made in the other.
QSize VantriWalletMenu::sizeHint() const
{
    const QFontMetrics metrics(addressFont());
    const int content = Theme::ipx(7) + Theme::ipx(8) + metrics.horizontalAdvance(text()) + Theme::ipx(8) + Theme::ipx(10);
    return {content + 2 * Theme::ipx(12), std::max(metrics.height(), Theme::ipx(10)) + 2 * Theme::ipx(7)};
}

void VantriWalletMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.8);
    Paint::fillStroke(painter, Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), Theme::surface(),
                      Theme::border());
    double x = Theme::px(12);
    const double middle = height() / 2.0;
    const double dot = Theme::px(7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::green());
    painter.drawEllipse(QRectF(x, middle - dot / 2, dot, dot));
    x += dot + Theme::px(8);
    const QFont font = addressFont();
    painter.setFont(font);
    painter.setPen(Theme::textPrimary());
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + Theme::px(8);
    const double side = Theme::px(10);
    painter.save();
    // Moving the origin to the chevron's centre makes it turn in place, pointing up while open;
    // restore() undoes both steps.
    painter.translate(x + side / 2, middle);
    painter.rotate(open_ ? 180 : 0);
    painter.drawPixmap(QPointF(-side / 2, -side / 2),
                       Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textPrimary(), side, true, devicePixelRatioF()));
    painter.restore();
}

} // namespace kovra
