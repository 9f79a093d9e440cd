#include "Kit/TokenRow.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/TokenIcons.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

TokenRow::TokenIconRule& tokenRule()
{
    // The wallet's icon tables: a coin has one picture whatever list brought its row.
    static TokenRow::TokenIconRule rule = [](const Json& token, const std::optional<QString>& network) -> std::optional<QString> {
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

void TokenRow::setIconRules(TokenIconRule token, ChainIconRule chain)
{
    tokenRule() = std::move(token);
    chainRule() = std::move(chain);
}

TokenRow::TokenRow(const Json& token, std::function<void()> onPress, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto values = texts(token);
    setAccessibleName(values.title);

    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(14);
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(12));

    auto* iconStack = new QWidget(this);
    iconStack->setFixedSize(Theme::ipx(36), Theme::ipx(36));
    iconStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = new RemoteIcon(36, iconStack);
    icon_->setFallback(RemoteIcon::letter(values.letter, 15, Theme::scaled(Theme::orange(), 0.18)));
    icon_->setSource(tokenRule()(token, values.networkSymbol));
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
    names->addWidget(makeLabel(values.title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this));
    names->addWidget(makeLabel(values.subtitle, Theme::font(12), Theme::textSecondary(), this));
    row->addLayout(names);
    row->addStretch(1);

    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(Theme::ipx(2));
    auto* usd = makeLabel(values.usd, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this);
    usd->setObjectName(QStringLiteral("usd"));
    auto* balance = makeLabel(values.balance, Theme::font(12), Theme::textSecondary(), this);
    balance->setObjectName(QStringLiteral("balance"));
    amounts->addWidget(usd, 0, Qt::AlignRight);
    amounts->addWidget(balance, 0, Qt::AlignRight);
    row->addLayout(amounts);

    if (onPress) connect(this, &QAbstractButton::clicked, this, [onPress] { onPress(); });
}

QSize TokenRow::sizeHint() const
{
    return layout()->sizeHint();
}

void TokenRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::glass(painter, rect(), Theme::px(14), false);
    if (underMouse() || isDown()) Paint::fillStroke(painter, Paint::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14)), Theme::white(isDown() ? 0.04 : 0.02), Qt::transparent);
}

} // namespace kovra
