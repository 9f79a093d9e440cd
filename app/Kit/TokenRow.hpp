#pragma once
// One token of a token list: icon with a network badge, name and network, USD value and balance.
// The whole row is a button. A row shows a newer record of its token in place.
#include <functional>
#include <optional>

#include <QAbstractButton>

#include "Encoding/Json.hpp"
#include "Kit/TokenTexts.hpp"

class QLabel;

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

    // The token as the row shows it now.
    const Json& token() const { return token_; }
    // Shows a newer record of the same token: its texts in the row's labels. False, and nothing
    // changed, when the token's pictures differ (another icon, letter or network): the row is
    // then made again.
    bool setToken(const Json& token);
    static QString balanceText(double value) { return TokenTexts::balanceText(value); }

    // The rules that pick icons: TokenIcons' tables unless replaced (tests replace them).
    static void setIconRules(TokenIconRule token, ChainIconRule chain);

    RemoteIcon* icon() const { return icon_; }
    RemoteIcon* badge() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Json token_;
    std::optional<QString> iconSource_, networkSymbol_;
    QString letter_;
    RemoteIcon* icon_;
    RemoteIcon* badge_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* usd_;
    QLabel* balance_;
};

} // namespace kovra
