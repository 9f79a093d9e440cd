/*
 * Builds the processing, complete and failed pages as widget trees inside a form card. The
 * processing page is live: its model runs while the page is shown, and each changed signal
 * refreshes the labels and rebuilds the leg rows. The complete page reads its receipt once while
 * it is built, so afterwards only the look of its copy buttons changes. The failed page takes its
 * texts from the route state in the constructor and then stays as it is. Buttons that lead to
 * another page go through goWhenUnlocked, while explorer links open through openWithdrawalLink.
 */
#include "Views/Withdraw/WithdrawalPages.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/DepositCards.hpp"
#include "Kit/Portal/GlassCard.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Withdraw/WithdrawCards.hpp"

namespace kovra {

namespace W = VantriWithdraw;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The navigation buttons go only while the wallet is unlocked.
void goWhenUnlocked(PortalHost& host, const QString& path)
{
    // In any other session state the click is dropped without a message, as the buttons themselves
    // stay enabled.
    if (host.state() == AuthSession::State::unlocked) host.go(path, false, {});
}

// The single-task page around a form card.
VantriFormCard* formPage(QWidget* owner, bool snapshot, double width = 520)
{
    // This installs the owner's layout, and a QWidget holds only one, so a page calls formPage
    // once and puts everything else in the card's content.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new VantriFormCard(width);
    // Either source is enough to ask for a snapshot page: passing false does not switch it off
    // when Snapshot::isSnapshot() is true.
    outer->addWidget(VantriFormCard::page(card, snapshot || Snapshot::isSnapshot(), owner));
    return card;
}

} // namespace

// Creates the labels empty and leaves their text to render(), so there is one place that maps the
// model to the page. The model is a child of the view and goes with it; it is not started here but
// in showEvent.
TransferProcessingView::TransferProcessingView(PortalHost& host, TimerSource& timers, bool snapshot, QWidget* parent)
    : QWidget(parent), host_(host), model_(new TransferProcessingModel(host, timers, this))
{
    setObjectName(QStringLiteral("transferProcessingView"));
    VantriFormCard* card = formPage(this, snapshot);
    QVBoxLayout* column = card->content();
    circle_ = new StatusCircle(false, false, card);
    column->addWidget(circle_);
    column->addWidget(new VantriEyebrow(QStringLiteral("Transfer Processing"), Theme::Portal::orange2(), card));
    title_ = plainLabel({}, Theme::font(30, Theme::Weight::bold), Theme::Portal::text(), card);
    column->addWidget(title_);
    subtitle_ = plainLabel({}, Theme::font(14), Theme::textSecondary(), card);
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);

    auto* amounts = new GlassCard(16, 10, card);
    auto* requestedRow = new DepositRow(QStringLiteral("Requested"), {}, amounts);
    // The row owns this label; only the pointer is kept so that render() can set the figure.
    requested_ = requestedRow->valueLabel();
    amounts->stack()->addWidget(requestedRow);
    auto* paidRow = new QHBoxLayout;
    // Unlike the fixed "Requested" caption, this one is kept as a member because the model
    // supplies the caption's text as well as the amount.
    paidLabel_ = plainLabel({}, Theme::font(13), Theme::textSecondary(), amounts);
    paidRow->addWidget(paidLabel_);
    paidRow->addStretch(1);
    paid_ = plainLabel({}, Theme::font(13, Theme::Weight::semibold), Theme::Portal::positive(), amounts);
    paidRow->addWidget(paid_);
    amounts->stack()->addLayout(paidRow);
    column->addWidget(amounts);

    auto* sources = new GlassCard(16, 8, card);
    sources_ = sources;
    sources->stack()->addWidget(plainLabel(QStringLiteral("Sources"), Theme::font(12), Theme::Portal::text3(), sources));
    // The rows get a layout of their own so that render() can clear them without removing the
    // "Sources" heading above.
    legs_ = new QVBoxLayout;
    legs_->setSpacing(Theme::ipx(8));
    sources->stack()->addLayout(legs_);
    column->addWidget(sources_);

    auto* back = new VantriLargeButton(QStringLiteral("Back to Portfolio"), false, card);
    connect(back, &QAbstractButton::clicked, this, [this] { goWhenUnlocked(host_, QStringLiteral("/vantri")); });
    column->addWidget(back);
    connect(model_, &TransferProcessingModel::changed, this, &TransferProcessingView::render);
    // The first render must come last: it writes to the circle, the labels, sources_ and legs_,
    // none of which has a value before the code above sets it. It also gives the page its content
    // before the model is started.
    render();
}

// Qt also sends show and hide events when a window is restored or minimised, so start() and stop()
// can alternate many times in the life of one view.
void TransferProcessingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->start();
}

// Counterpart of showEvent: a hidden page must not keep its model running. The view and the
// model's state remain, ready for the next show.
void TransferProcessingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    model_->stop();
}

// Lists the rows in layout order. Layout items without a widget give null, which the cast passes
// on and the test skips. Do not keep the pointers: the next render() replaces the rows.
std::vector<QAbstractButton*> TransferProcessingView::legRows() const
{
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < legs_->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(legs_->itemAt(i)->widget())) out.push_back(button);
    return out;
}

// Runs once from the constructor and then on each changed signal. Labels are updated in place, but
// the leg rows are thrown away and built anew, so nothing stored on a row lasts beyond the next
// change.
void TransferProcessingView::render()
{
    const TransferProcessingModel& m = *model_;
    circle_->setState(m.done(), m.failed());
    title_->setText(m.title());
    subtitle_->setText(m.subtitle());
    requested_->setText(m.requested());
    paidLabel_->setText(m.paidLabel());
    paid_->setText(m.paid());
    // Without this, each change would append another full set of rows below the old ones.
    clearLayout(legs_);
    const auto legs = m.legs();
    // Hides the whole card, heading included, when there are no legs.
    sources_->setVisible(!legs.empty());
    for (const TransferProcessingModel::Leg& leg : legs) {
        auto* rowButton = new QPushButton(sources_);
        rowButton->setFlat(true);
        // An empty link decides three things together: the row is disabled, keeps the plain cursor
        // and, further down, gets no arrow icon. Keep them in step.
        rowButton->setEnabled(!leg.link.isEmpty());
        rowButton->setCursor(leg.link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // Qt style sheets count this alpha from 0 to 255, so 5 is about 2 % white for the fill and
        // 15 about 6 % for the border.
        rowButton->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,5); border: 1px solid rgba(255,255,255,15); "
                                                "border-radius: %1px; }")
                                     .arg(Theme::ipx(10)));
        // The button has no text of its own; this layout places the dot, chain name, amount and
        // arrow on top of it.
        auto* line = new QHBoxLayout(rowButton);
        line->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
        line->setSpacing(Theme::ipx(10));
        auto* dot = new QWidget(rowButton);
        dot->setFixedSize(Theme::ipx(8), Theme::ipx(8));
        const QColor colour = leg.settled ? Theme::Portal::green() : Theme::Portal::orange();
        // The radius is half the dot's side, 4 on 8, which makes the square a circle. Green marks
        // a settled leg, orange one that is not.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(colour.name()).arg(Theme::ipx(4)));
        line->addWidget(dot);
        line->addWidget(plainLabel(leg.chain, Theme::font(13, Theme::Weight::medium), Theme::Portal::text(), rowButton));
        line->addStretch(1);
        line->addWidget(plainLabel(leg.amount, Theme::font(13), Theme::Portal::text2(), rowButton));
        if (!leg.link.isEmpty()) {
            auto* arrow = new QLabel(rowButton);
            arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.up.right.square"), Theme::Portal::text3(), Theme::ipx(14)));
            line->addWidget(arrow);
        }
        // A QPushButton takes its size hint from its own text and icon, both absent here, and not
        // from a layout inside it. Without a minimum height the row could be squeezed below its
        // contents.
        rowButton->setMinimumHeight(Theme::ipx(40));
        // Copied because leg refers into the local legs list, which is gone by the time the row is
        // clicked.
        const QString link = leg.link;
        connect(rowButton, &QAbstractButton::clicked, rowButton, [link] { openWithdrawalLink(link); });
        legs_->addWidget(rowButton);
    }
}

// The button shows only an icon, so the name is what assistive tools read; it also serves as the
// first tooltip.
GhostIconButton::GhostIconButton(const QString& symbol, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(Theme::ipx(32), Theme::ipx(32));
}

// Changes the icon, the active colours and the tooltip but not the accessible name, which keeps
// describing the action. paintEvent reads these fields, hence the update().
void GhostIconButton::setLook(const QString& symbol, bool active, const QString& tip)
{
    symbol_ = symbol;
    active_ = active;
    setToolTip(tip);
    update();
}

QSize GhostIconButton::sizeHint() const
{
    return {Theme::ipx(32), Theme::ipx(32)};
}

void GhostIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = Theme::Portal::positive();
    auto faded = [](QColor colour, double opacity) {
        colour.setAlphaF(static_cast<float>(opacity));
        return colour;
    };
    // The half-unit inset keeps a stroke one unit wide inside the widget: at a width of 32 the
    // outline runs from 0.5 to 31.5 and covers 0 to 32.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Paint::fillStrokeRounded(painter, box, Theme::px(8), active_ ? faded(green, 0.12) : Theme::white(0.04),
                             active_ ? faded(green, 0.35) : Theme::white(0.10));
    const double side = Theme::ipx(14);
    // The icon is rendered in device pixels and drawn into a logical square, which keeps it sharp:
    // with a side of 14 and a ratio of 2 it is made 28 wide and drawn 14 wide, starting at (32 -
    // 14) / 2 = 9.
    const QPixmap picture = Symbols::pixmap(symbol_, active_ ? green : Theme::Portal::text2(), side * devicePixelRatioF(), false,
                                            devicePixelRatioF());
    painter.drawPixmap(QRectF((width() - side) / 2, (height() - side) / 2, side, side), picture, QRectF(picture.rect()));
}

// The receipt is built in the initialiser list because the body reads it to decide which rows
// exist. A host without a public key gives an empty wallet, and the "Sent to" row is then left
// out.
WithdrawalCompleteView::WithdrawalCompleteView(PortalHost& host, TimerSource& timers, bool snapshot, QWidget* parent)
    : QWidget(parent)
    , receipt_(new WithdrawalReceipt(host.routeState(), QString::fromStdString(host.publicKey().value_or("")), timers, this))
{
    setObjectName(QStringLiteral("withdrawalCompleteView"));
    VantriFormCard* card = formPage(this, snapshot, 460);
    QVBoxLayout* column = card->content();
    column->setAlignment(Qt::AlignHCenter);
    auto* mark = new StatusCircle(true, false, card);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(new VantriEyebrow(QStringLiteral("Withdrawal Complete"), Theme::Portal::positive(), card), 0, Qt::AlignHCenter);
    const WithdrawalReceipt& r = *receipt_;
    // Tests whether an amount is present, not whether it is non-zero: 0 is still shown. Without
    // one, both this headline and the "Amount" row are missing and amount_ stays null.
    if (r.amount()) {
        amount_ = plainLabel(q(W::money(*r.amount(), false)), Theme::font(40, Theme::Weight::bold), Theme::Portal::text(), card);
        amount_->setObjectName(QStringLiteral("receiptAmount"));
        column->addWidget(amount_, 0, Qt::AlignHCenter);
    }
    column->addWidget(plainLabel(QStringLiteral("USDT · BNB Chain"), Theme::font(13, Theme::Weight::semibold), Theme::Portal::text2(), card), 0,
                      Qt::AlignHCenter);

    auto* receiptBox = new DepositCard(12, Theme::white(0.02), Theme::white(0.08), card);
    rows_ = new QVBoxLayout(receiptBox);
    rows_->setContentsMargins(Theme::ipx(16), Theme::ipx(4), Theme::ipx(16), Theme::ipx(4));
    rows_->setSpacing(0);
    // Adds one line to the receipt, with a rule before each line but the first. The content
    // arrives without a parent and is adopted by the line; the returned layout lets the caller
    // append buttons after it. The object name and the label property are what rowLabels() looks
    // for.
    auto addRow = [&](const QString& name, QWidget* content) {
        if (rows_->count() > 0) rows_->addWidget(makeRule(Theme::white(0.06), receiptBox));
        auto* line = new QWidget(receiptBox);
        line->setObjectName(QStringLiteral("receiptRow"));
        line->setProperty("label", name);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, Theme::ipx(10), 0, Theme::ipx(10));
        layout->addWidget(plainLabel(name, Theme::font(13), Theme::Portal::text3(), line));
        layout->addStretch(1);
        content->setParent(line);
        layout->addWidget(content);
        rows_->addWidget(line);
        return layout;
    };
    if (r.amount())
        addRow(QStringLiteral("Amount"),
               plainLabel(q(W::money(*r.amount(), false)) + QStringLiteral(" USDT"), Theme::font(13, Theme::Weight::semibold), Theme::Portal::text(), nullptr));
    addRow(QStringLiteral("Network"), plainLabel(QStringLiteral("BNB Chain"), Theme::font(13, Theme::Weight::semibold), Theme::Portal::text(), nullptr));
    if (!r.wallet().isEmpty()) {
        QLabel* address = plainLabel(q(W::shortAddress(r.wallet().toStdString())), Theme::monoFont(13), Theme::Portal::text(), nullptr);
        address->setToolTip(r.wallet());
        QHBoxLayout* layout = addRow(QStringLiteral("Sent to"), address);
        // parentWidget() is the new line only because addRow has already adopted the label, so the
        // button must be made after that call.
        auto* copy = new GhostIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy wallet address"), address->parentWidget());
        copyWallet_ = copy;
        layout->addWidget(copy);
        // The key must match the one render() passes for this button, or the button never shows
        // its copied state. The receipt copies the full address, not the shortened text on the
        // label.
        connect(copy, &QAbstractButton::clicked, this, [this] { receipt_->copy(QStringLiteral("wallet")); });
    }
    // Any non-empty hash gets a row and a copy button, even one that fails validHash(); only the
    // explorer button below depends on that check.
    if (!r.hash().isEmpty()) {
        QLabel* hash = plainLabel(q(W::shortHash(r.hash().toStdString())), Theme::monoFont(13), Theme::Portal::text(), nullptr);
        hash->setToolTip(r.hash());
        QHBoxLayout* layout = addRow(QStringLiteral("Transaction"), hash);
        auto* copy = new GhostIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy transaction hash"), hash->parentWidget());
        copyHash_ = copy;
        layout->addWidget(copy);
        connect(copy, &QAbstractButton::clicked, this, [this] { receipt_->copy(QStringLiteral("tx")); });
        const QString link = r.explorerLink();
        if (!link.isEmpty()) {
            auto* open = new GhostIconButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("View on explorer"), hash->parentWidget());
            // Only the tooltip changes here; the accessible name stays "View on explorer".
            open->setLook(QStringLiteral("arrow.up.right.square"), false, QStringLiteral("View on BscScan"));
            explorer_ = open;
            layout->addWidget(open);
            connect(open, &QAbstractButton::clicked, this, [link] { openWithdrawalLink(link); });
        }
    }
    column->addWidget(receiptBox);
    auto* back = new VantriLargeButton(QStringLiteral("Back to Portfolio"), true, card);
    connect(back, &QAbstractButton::clicked, this, [&host] { goWhenUnlocked(host, QStringLiteral("/vantri")); });
    column->addWidget(back);
    connect(receipt_, &WithdrawalReceipt::changed, this, &WithdrawalCompleteView::render);
    render();
}

// Finds the lines by object name, in the order they were added. With nothing optional present the
// result is just "Network"; with everything it is Amount, Network, Sent to, Transaction.
QStringList WithdrawalCompleteView::rowLabels() const
{
    QStringList out;
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("receiptRow"))) out << row->property("label").toString();
    return out;
}

// Only restyles the copy buttons. After copying the hash, copied is "tx", so that button turns
// into a green check mark and the wallet button returns to its plain look. A button that was never
// built is null, and the cast skips it.
void WithdrawalCompleteView::render()
{
    const QString& copied = receipt_->copied();
    auto look = [&](QAbstractButton* button, const QString& field, const QString& label) {
        if (auto* ghost = qobject_cast<GhostIconButton*>(button))
            ghost->setLook(copied == field ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), copied == field,
                           copied == field ? QStringLiteral("Copied!") : label);
    };
    look(copyWallet_, QStringLiteral("wallet"), QStringLiteral("Copy wallet address"));
    look(copyHash_, QStringLiteral("tx"), QStringLiteral("Copy transaction hash"));
}

WithdrawalFailedView::WithdrawalFailedView(PortalHost& host, bool snapshot, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("withdrawalFailedView"));
    const QVariantMap state = host.routeState();
    VantriFormCard* card = formPage(this, snapshot);
    QVBoxLayout* column = card->content();
    column->addWidget(new StatusCircle(true, true, card));
    column->addWidget(new VantriEyebrow(QStringLiteral("Withdrawal Failed"), Theme::Portal::orange2(), card));
    title_ = plainLabel(WithdrawalReceipt::failedTitle(state), Theme::font(30, Theme::Weight::bold), Theme::Portal::text(), card);
    column->addWidget(title_);
    message_ = plainLabel(WithdrawalReceipt::failedMessage(state), Theme::font(14), Theme::textSecondary(), card);
    message_->setWordWrap(true);
    column->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    auto* retry = new VantriLargeButton(QStringLiteral("Retry Withdrawal"), true, card);
    auto* back = new VantriLargeButton(QStringLiteral("Back to Portfolio"), false, card);
    retry_ = retry;
    back_ = back;
    buttons->addWidget(retry);
    buttons->addWidget(back);
    column->addLayout(buttons);
    // Retry submits nothing itself; it only leads back to the withdrawal form's route.
    connect(retry, &QAbstractButton::clicked, this, [&host] { goWhenUnlocked(host, QStringLiteral("/vantri/withdraw")); });
    connect(back, &QAbstractButton::clicked, this, [&host] { goWhenUnlocked(host, QStringLiteral("/vantri")); });
}

} // namespace kovra
