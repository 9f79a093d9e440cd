#include "Kit/TokenTexts.hpp"

#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString textOf(const Json& token, const char* key)
{
    auto* value = token.find(key);
    return value && value->string() ? QString::fromStdString(*value->string()) : QString();
}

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
    result.usd = QString::fromStdString(WalletTokens::usdWorth(balance, number(token, "usdRate"), true));
    result.balance = balanceText(balance);
    result.letter = symbol.isEmpty() ? QString() : symbol.left(symbol.at(0).isHighSurrogate() ? 2 : 1);
    return result;
}

} // namespace kovra
