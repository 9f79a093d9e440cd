/*
 * Turns one token's JSON record into the strings a row shows, so that a record with missing fields
 * still yields texts. of() reads the strings first, then picks the money texts by whether the
 * balance was read, leaving number wording to WalletTokens.
 */
#include "Kit/TokenTexts.hpp"

#include "Wallet/WalletTexts.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

// A missing key and a value that is not a string both give an empty text, which of() takes as
// absent.
QString textOf(const Json& token, const char* key)
{
    auto* value = token.find(key);
    return value && value->string() ? QString::fromStdString(*value->string()) : QString();
}

// A missing or non-numeric "usdRate" thus reaches usdWorth() as 0.
double number(const Json& token, const char* key)
{
    auto* value = token.find(key);
    if (!value) return 0;
    return value->number().value_or(0);
}

} // namespace

QString TokenTexts::balanceText(double value)
{
    return QString::fromStdString(WalletTokens::balance(value));
}

TokenTexts TokenTexts::of(const Json& token)
{
    TokenTexts result;
    QString symbol = textOf(token, "symbol");
    QString name = textOf(token, "name");
    QString network = textOf(token, "networkSymbol");
    if (!network.isEmpty()) result.networkSymbol = network;
    result.title = name.isEmpty() ? symbol : name;
    result.subtitle = network.isEmpty() ? symbol : network + QStringLiteral(" \u00B7 ") + symbol;
    double balance = number(token, "balance");
    if (WalletTokens::isBalanceUnread(token)) {
        // No reading to show: never a 0 that looks fresh.
        result.usd = QString::fromUtf8(WalletTokens::unpricedText.data(), static_cast<qsizetype>(WalletTokens::unpricedText.size()));
        result.balance = QStringLiteral("Balance could not be read");
    } else {
        result.usd = QString::fromStdString(WalletTokens::usdWorth(balance, number(token, "usdRate"), true));
        result.balance = balanceText(balance);
    }
    // A high surrogate is half a character, so its pair is taken whole; "USDC" gives "U".
    result.letter = symbol.isEmpty() ? QString() : symbol.left(symbol.at(0).isHighSurrogate() ? 2 : 1);
    return result;
}

} // namespace kovra
