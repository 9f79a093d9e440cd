/*
 * Shows one token as a pressable row: icon and network badge, then title and subtitle, with the
 * dollar value and balance at the right. The constructor takes its texts from texts() and its
 * pictures from two replaceable rules, and remembers the letter, network symbol and icon source it
 * used. setToken() compares a new token with these and either changes the labels in place or
 * refuses it. The rules are shared by all rows, so they are best set before the first row is made.
 */
#include "Kit/TokenRow.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/LineLabel.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/TokenIcons.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

// Handed out by reference so that setIconRules() can assign over the default. No lock guards it;
// it belongs to the thread that makes the widgets.
TokenRow::TokenIconRule& tokenRule()
{
    // The wallet's icon tables: a coin has one picture whatever list brought its row.
    static TokenRow::TokenIconRule rule = [](const Json& token, const std::optional<QString>& network) -> std::optional<QString> {
        // Keeps the characters alive for the string_view passed on the next line, which owns none
        // itself.
        const std::optional<std::string> symbol = network ? std::optional(network->toStdString()) : std::nullopt;
        auto icon = TokenIcons::token(token, symbol ? std::optional<std::string_view>(*symbol) : std::nullopt);
        return icon ? std::optional(QString::fromStdString(*icon)) : std::nullopt;
    };
    return rule;
}

TokenRow::ChainIconRule& chainRule()
{
    static TokenRow::ChainIconRule rule = [](const QString& network) -> std::optional<QString> {
        auto icon = TokenIcons::chain(network.toStdString());
        return icon ? std::optional(QString::fromStdString(*icon)) : std::nullopt;
    };
    return rule;
}

} // namespace

// Rows already made keep their pictures, but their next setToken() asks the new token rule and may
// refuse for that reason. Both rules are called without a check, so both must be callable.
void TokenRow::setIconRules(TokenIconRule token, ChainIconRule chain)
{
    tokenRule() = std::move(token);
    chainRule() = std::move(chain);
}

TokenRow::TokenRow(const Json& token, std::function<void()> onPress, QWidget* parent) : QAbstractButton(parent), token_(token)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto values = texts(token);
    setAccessibleName(values.title);
    iconSource_ = tokenRule()(token, values.networkSymbol);
    networkSymbol_ = values.networkSymbol;
    letter_ = values.letter;

    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(14);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(12));

    auto* iconStack = new QWidget(this);
    iconStack->setFixedSize(Theme::ipx(36), Theme::ipx(36));
    // A press on the icon reaches the button beneath it and counts as a press on the row.
    iconStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = new RemoteIcon(36, iconStack);
    icon_->setFallback(RemoteIcon::letter(values.letter, 15, Theme::scaled(Theme::orange(), 0.18)));
    icon_->setSource(iconSource_);
    // A badge needs both a network symbol and a picture for it; a token lacking either shows its
    // icon alone.
    if (values.networkSymbol) {
        if (auto chain = chainRule()(*values.networkSymbol)) {
            badge_ = new RemoteIcon(15, iconStack);
            badge_->move(iconStack->width() - badge_->width(), iconStack->height() - badge_->height());
            badge_->setSource(chain);
            // A ring in the background colour parts the badge from the token icon.
            badge_->setRing(Theme::background(), 2);
        }
    }
    row->addWidget(iconStack);

    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::ipx(2));
    title_ = makeLineLabel(values.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    subtitle_ = makeLineLabel(values.subtitle, Theme::font(12), Theme::textSecondary(), this);
    names->addWidget(title_);
    names->addWidget(subtitle_);
    row->addLayout(names);
    // Takes up the spare width, which keeps the names at the left edge and the amounts at the
    // right.
    row->addStretch(1);

    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(Theme::ipx(2));
    usd_ = makeLineLabel(values.usd, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    usd_->setObjectName(QStringLiteral("usd"));
    balance_ = makeLineLabel(values.balance, Theme::font(12), Theme::textSecondary(), this);
    balance_->setObjectName(QStringLiteral("balance"));
    amounts->addWidget(usd_, 0, Qt::AlignRight);
    amounts->addWidget(balance_, 0, Qt::AlignRight);
    row->addLayout(amounts);

    // An empty function is not connected, since calling it would throw. The row keeps its own copy
    // for as long as it lives.
    if (onPress) connect(this, &QAbstractButton::clicked, this, [onPress] { onPress(); });
}

// Returns false with the row untouched when the letter, network or icon would differ, as only the
// constructor sets those. A new balance is taken in place; a token on another network needs a new
// row.
bool TokenRow::setToken(const Json& token)
{
    const auto values = texts(token);
    // The badge needs no comparison of its own, because the chain rule is given nothing but the
    // network symbol.
    if (values.letter != letter_ || values.networkSymbol != networkSymbol_ || tokenRule()(token, values.networkSymbol) != iconSource_)
        return false;
    // Only the token and its texts change: onPress stays as it was given to the constructor, with
    // whatever it captured then.
    token_ = token;
    // Set again, even the same, a name is announced to the accessibility layer anew.
    if (accessibleName() != values.title) setAccessibleName(values.title);
    // A label given its own text again neither measures nor repaints.
    title_->setText(values.title);
    subtitle_->setText(values.subtitle);
    usd_->setText(values.usd);
    balance_->setText(values.balance);
    return true;
}

// The vertical size policy is Fixed, so the height given here is the one a layout gives the row.
QSize TokenRow::sizeHint() const
{
    return layout()->sizeHint();
}

void TokenRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::glass(painter, rect(), Theme::px(14), false);
    // A veil of white, 2 % under the pointer and 4 % while pressed. isDown() is asked as well
    // because a press by keyboard comes without the pointer.
    if (underMouse() || isDown()) Paint::fillStroke(painter, Paint::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14)), Theme::white(isDown() ? 0.04 : 0.02), Qt::transparent);
}

} // namespace kovra
