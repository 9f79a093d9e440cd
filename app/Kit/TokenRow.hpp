#pragma once
// One token of a token list: icon with a network badge, name and network, USD value and balance.
// The whole row is a button.
#include <functional>
#include <optional>

#include <QAbstractButton>

#include "Encoding/Json.hpp"
#include "Kit/TokenTexts.hpp"

namespace kovra {

class RemoteIcon;

class TokenRow : public QAbstractButton {
    Q_OBJECT
public:
    using Texts = TokenTexts;
    // Icon sources of a token (with its network symbol) and of a network symbol.
    using TokenIconRule = std::function<std::optional<QString>(const Json& token, const std::optional<QString>& network)>;
    using ChainIconRule = std::function<std::optional<QString>(const QString& network)>;

    // onPress may be empty: the row then does nothing when pressed.
    TokenRow(const Json& token, std::function<void()> onPress = {}, QWidget* parent = nullptr);

    static Texts texts(const Json& token) { return TokenTexts::of(token); }
    static QString balanceText(double value) { return TokenTexts::balanceText(value); }

    // The rules that pick icons: TokenIcons' tables unless replaced (tests replace them).
    static void setIconRules(TokenIconRule token, ChainIconRule chain);

    RemoteIcon* icon() const { return icon_; }
    RemoteIcon* badge() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RemoteIcon* icon_;
    RemoteIcon* badge_ = nullptr;
};

} // namespace kovra
