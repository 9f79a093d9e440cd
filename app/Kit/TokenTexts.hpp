#pragma once
// The texts of one token row (name, network and symbol, USD value, balance, icon letter), shared
// by the row widget and the token lists' models. QtCore only.
#include <optional>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

struct TokenTexts {
    QString title;    // the name, else the symbol
    QString subtitle; // "<network> · <symbol>", or the symbol alone
    QString usd; // "—" for tokens held without a known price (WalletTokens::usdWorth)
    QString balance;
    QString letter; // the fallback icon's letter
    std::optional<QString> networkSymbol;

    static TokenTexts of(const Json& token);
    // "0", "<0.0001", 4 fixed decimals below 1000, else grouped with up to 2 decimals.
    static QString balanceText(double value);
};

} // namespace kovra
