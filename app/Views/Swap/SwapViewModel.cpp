/*
 * Keeps the swap form's state and derives its texts, amounts and button state from it. Actions
 * that change a side, the amount or the input mode end in refresh(), which compares each task's
 * key with the one last used, restarts what differs and emits changed(). Prices and wallet
 * addresses come back through refresh(), because other keys depend on them; balance and quote
 * answers only emit changed(), as no key contains them. A quote goes from restartQuote() through a
 * timer to fetchQuote(), and review() copies it into the handoff. Amounts are compared as Decimal,
 * so double rounding cannot decide whether the balance is enough.
 */
#include "Views/Swap/SwapViewModel.hpp"

#include <algorithm>
#include <cmath>

#include <QUuid>

#include "Encoding/BigUInt.hpp"
#include "Swap/SwapFormat.hpp"
#include "Swap/SwapQuotes.hpp"

namespace kovra {
namespace {

using Rounding = Decimal::Rounding;

// The fraction digits a dollar amount's token equivalent carries before it is cut to the token.
constexpr int quotedPlaces = 8;
// Fraction digits of the token equivalent, both in the caption and in the field after a switch
// back to tokens.
constexpr int shownPlaces = 6;

// Compares with fixed characters, so neither the locale nor a negative char from UTF-8 input
// matters, as it would with std::isspace.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

QString text(const std::string& value) { return QString::fromStdString(value); }

// Smallest units as whole units with the token's symbol; empty for a text that is no integer.
QString unitsText(const std::string& units, int64_t decimals, const std::string& symbol)
{
    auto value = BigUInt::fromText(units);
    if (!value) return {};
    // With 6 places, 1500000 units become 1.5, followed by the symbol.
    return text(Decimal::fromUnits(*value, SwapQuotes::places(decimals)).plainText() + " " + symbol);
}

} // namespace

// Until the accounts are read both wallets are empty, so refresh() sets the balances to "0"
// without a request. The accounts' answer then changes the balance keys, and the real balances
// load.
SwapViewModel::SwapViewModel(SwapHost& host, QObject* parent) : QObject(parent), host_(host)
{
    // inUse() is part of the quote key, so a change of it drops the quote or asks for a new one.
    connect(&host_, &SwapHost::activityChanged, this, &SwapViewModel::refresh);
    connect(&host_, &SwapHost::publicKeyChanged, this, &SwapViewModel::loadAccounts);
    host_.preloadChains();
    loadAccounts();
    refresh();
}

// ---- State ----

SwapSelection SwapViewModel::effectiveSource() const { return source_ ? *source_ : host_.defaultSource(); }
// The default is read on each call and not stored, so dest_ stays empty until choose() or
// reverse() sets it.
SwapSelection SwapViewModel::effectiveDest() const { return dest_ ? *dest_ : host_.defaultDest(); }

// Every chain id other than the Ulvar one gets the EVM address, which loadAccounts() reads for
// chain 1.
std::string SwapViewModel::wallet(int64_t chainId) const
{
    return chainId == SwapConstants::ulvarChainId() ? ulvarWallet_ : evmWallet_;
}

void SwapViewModel::loadAccounts()
{
    const int64_t ulvar = SwapConstants::ulvarChainId();
    // The worker gets the host pointer and not this, so it touches no field of the model; the host
    // must outlive the call.
    SwapHost* host = &host_;
    // The stored accounts are read off the main thread (the keychain may be slow to answer).
    accounts_.run(
        QStringLiteral("accounts"),
        [host, ulvar] { return std::pair{host->swapWallet(1), host->swapWallet(ulvar)}; },
        [this](std::pair<std::string, std::string> wallets) {
            evmWallet_ = std::move(wallets.first);
            ulvarWallet_ = std::move(wallets.second);
            // The addresses are part of the balance and quote keys: a changed one reloads them,
            // the same ones restart nothing.
            refresh();
        });
}

// ---- Derived values ----

std::optional<Decimal> SwapViewModel::readNumber(std::string_view text)
{
    // The empty test must come first, since front() and back() are undefined on an empty view.
    if (text.empty() || isBlank(text.front()) || isBlank(text.back())) return std::nullopt;
    return Decimal::parse(text);
}

std::optional<Decimal> SwapViewModel::amountValue() const
{
    auto value = readNumber(amount_.toStdString());
    if (!value || *value <= Decimal()) return std::nullopt;
    return value;
}

// Zero stands for "no price". Code that divides by the result must test isZero() first; a product
// with it simply becomes zero.
Decimal SwapViewModel::priceDecimal(double price)
{
    if (!std::isfinite(price) || price <= 0) return Decimal();
    return Decimal::fromDouble(price).value_or(Decimal());
}

std::string SwapViewModel::tokenAmount() const
{
    auto value = amountValue();
    if (!value) return {};
    if (inputMode_ == InputMode::token) return value->plainText();
    const Decimal price = priceDecimal(srcPrice_);
    if (price.isZero()) return {};
    // Example in dollar mode: 20 at a price of 3 divides to 6.66666667. A token with 6 places gets
    // 6.666666, one with 18 places keeps all 8 digits.
    const int places = std::min(quotedPlaces, SwapQuotes::places(effectiveSource().token.decimals));
    return value->divided(price, quotedPlaces, Rounding::halfAwayFromZero).fixed(places, Rounding::towardZero);
}

double SwapViewModel::inputUsd() const
{
    auto value = amountValue();
    if (!value) return 0;
    if (inputMode_ == InputMode::usd) return value->toDouble();
    return (*value * priceDecimal(srcPrice_)).toDouble();
}

// For display and the mode switch only; the quote and the handoff use tokenAmount(). 20 dollars at
// a price of 3 give "6.666667" here.
std::string SwapViewModel::tokenEquivalent() const
{
    auto value = amountValue();
    const Decimal price = priceDecimal(srcPrice_);
    if (inputMode_ != InputMode::usd || !value || price.isZero()) return {};
    return value->divided(price, shownPlaces, Rounding::halfAwayFromZero).fixed(shownPlaces);
}

SwapType SwapViewModel::swapType() const
{
    return host_.swapType(effectiveSource().network.chainId, effectiveDest().network.chainId);
}

double SwapViewModel::outputUsd() const
{
    // The quote's own dollar figure wins; the output times the destination price is the fallback,
    // which is 0 while that price is unknown.
    if (quote_.outputUsd > 0) return quote_.outputUsd;
    auto output = readNumber(quote_.output);
    if (output && *output > Decimal()) return output->toDouble() * destPrice_;
    return 0;
}

bool SwapViewModel::canSwap() const
{
    // A tiny dollar amount can be cut to zero tokens: 0.00000001 at a price of 100 leaves nothing
    // within 8 digits, so the text is not empty but the swap is still refused.
    auto amount = readNumber(tokenAmount());
    if (!amount || *amount <= Decimal()) return false;
    if (wallet(effectiveSource().network.chainId).empty()) return false;
    auto balance = srcBalance_ ? readNumber(*srcBalance_) : std::nullopt;
    if (!balance || *balance < *amount) return false;
    // The empty output also blocks the swap during the pause before a request, when quoteLoading_
    // is still false.
    return !quote_.output.empty() && !quoteLoading_ && quote_.error.empty() && !quote_.isQuoteExceeded &&
           swapType() != SwapType::unsupported;
}

// The first condition that matches gives the label, so the order of the tests is their priority.
QString SwapViewModel::buttonTitle() const
{
    if (!amountValue()) return QStringLiteral("Enter an amount");
    // Exact amounts against the exact balance; a balance no endpoint could read is never short.
    const std::string amount = tokenAmount();
    if (!amount.empty() && srcBalance_) {
        const Decimal wanted = readNumber(amount).value_or(Decimal());
        const Decimal held = readNumber(*srcBalance_).value_or(Decimal());
        if (wanted > held) return QStringLiteral("Insufficient funds");
    }
    if (quote_.isQuoteExceeded) return QStringLiteral("WUlvar swap limit exceeded");
    if (wallet(effectiveSource().network.chainId).empty()) return QStringLiteral("No wallet for selected chain");
    if (quoteLoading_) return QStringLiteral("Fetching quote...");
    if (!quote_.error.empty()) return text(quote_.error);
    return QStringLiteral("Confirm Swap");
}

// ---- Texts ----

QString SwapViewModel::balanceText(const std::optional<std::string>& balance, bool loading)
{
    // Loading is tested first because loadBalance() leaves the former balance in place until the
    // answer arrives.
    if (loading) return QStringLiteral("Loading balance...");
    if (!balance) return QStringLiteral("Balance: unavailable");
    return text("Balance: " + readNumber(*balance).value_or(Decimal()).fixed(4));
}

bool SwapViewModel::canMax() const
{
    if (loadingSrc_ || !srcBalance_) return false;
    auto balance = readNumber(*srcBalance_);
    return balance && *balance > Decimal();
}

QString SwapViewModel::amountCaption() const
{
    if (inputMode_ == InputMode::token) return text(SwapFormat::usd(inputUsd()));
    const std::string equivalent = tokenEquivalent();
    return text((equivalent.empty() ? std::string("0") : equivalent) + " " + effectiveSource().token.symbol);
}

QString SwapViewModel::outputText() const
{
    if (quoteLoading_) return QStringLiteral("...");
    return quote_.output.empty() ? QStringLiteral("0.0") : text(quote_.output);
}

QString SwapViewModel::outputUsdText() const
{
    if (quoteLoading_) return {};
    const double usd = outputUsd();
    return usd > 0 ? text(SwapFormat::usd(usd)) : QStringLiteral("$0.00");
}

std::vector<SwapViewModel::Row> SwapViewModel::quoteRows() const
{
    std::vector<Row> rows;
    const SwapSelection source = effectiveSource();
    // What the wallet will pay, so the main button is never a blind signature.
    if (!quote_.payAmountWei.empty()) {
        QString pay = unitsText(quote_.payAmountWei, source.token.decimals, source.token.symbol);
        if (!pay.isEmpty()) rows.push_back({QStringLiteral("You pay"), pay});
    }
    // The native value is in wei, hence 18 places and the network's symbol instead of the token's:
    // 1500000000000000 reads as 0.0015.
    if (auto native = BigUInt::fromText(quote_.nativeValueWei); native && !native->isZero())
        rows.push_back({QStringLiteral("Network value"), unitsText(quote_.nativeValueWei, 18, source.network.symbol)});
    if (quote_.outputUsd > 0) rows.push_back({QStringLiteral("Output"), text(SwapFormat::usd(quote_.outputUsd))});
    if (quote_.feeUsd > 0) rows.push_back({QStringLiteral("Fee"), text(SwapFormat::usd(quote_.feeUsd))});
    if (quote_.estTime > 0) rows.push_back({QStringLiteral("Est. Time"), text(SwapFormat::time(quote_.estTime))});
    return rows;
}

// ---- Actions ----

void SwapViewModel::setAmount(const QString& amount)
{
    // Setting the text already held emits nothing and restarts nothing.
    if (amount == amount_) return;
    amount_ = amount;
    refresh();
}

void SwapViewModel::toggleMode()
{
    QString next;
    // The conversion comes before inputMode_ changes, since tokenEquivalent() returns empty text
    // outside dollar mode. Without a price next stays empty and the field is cleared.
    if (inputMode_ == InputMode::token) {
        auto value = amountValue();
        const Decimal usd = value ? *value * priceDecimal(srcPrice_) : Decimal();
        if (usd > Decimal()) next = text(usd.fixed(2));
        inputMode_ = InputMode::usd;
    } else {
        next = text(tokenEquivalent());
        inputMode_ = InputMode::token;
    }
    amount_ = next;
    refresh();
}

void SwapViewModel::max()
{
    if (!srcBalance_) return;
    // From the balance text itself: a double could round above what the wallet holds.
    Decimal held = readNumber(*srcBalance_).value_or(Decimal());
    if (effectiveSource().token.isNative) {
        // The unchecked dereference relies on nativeReserve being a constant that parses. A
        // balance of 1.5 leaves 1.49; one of 0.005 would go below zero and is raised to 0 below.
        held = held - *Decimal::parse(nativeReserve);
        if (held < Decimal()) held = Decimal();
    }
    const Decimal price = priceDecimal(srcPrice_);
    if (inputMode_ == InputMode::usd && !price.isZero())
        // Cut, not rounded: a cent rounded up would ask for more than the wallet holds.
        amount_ = held > Decimal() ? text((held * price).fixed(2, Rounding::towardZero)) : QStringLiteral("0");
    else
        amount_ = held > Decimal() ? text(held.plainText()) : QStringLiteral("0");
    refresh();
}

void SwapViewModel::reverse()
{
    // Copied before source_ is overwritten, or dest_ would receive the new source. Afterwards both
    // sides are stored choices, even if they were defaults before.
    const SwapSelection formerSource = effectiveSource();
    source_ = effectiveDest();
    dest_ = formerSource;
    // The old amount counted units of the former source token, so it does not carry over.
    amount_.clear();
    inputMode_ = InputMode::token;
    refresh();
}

void SwapViewModel::openPicker(PickerSide side)
{
    picker_ = side;
    // The picker is in no task's key, so announcing the change is enough and refresh() is not
    // needed.
    emit changed();
}

void SwapViewModel::closePicker()
{
    if (!picker_) return;
    picker_.reset();
    emit changed();
}

void SwapViewModel::choose(PickerSide side, const SwapNetwork& network, const SwapToken& token)
{
    (side == PickerSide::source ? source_ : dest_) = SwapSelection{network, token};
    refresh();
}

void SwapViewModel::review()
{
    if (!canSwap()) return;
    SwapHandoff execution;
    // The handoff holds copies, so later changes to the form do not reach the confirmation.
    execution.quote = quote_;
    execution.inputUsdValue = inputUsd();
    execution.source = effectiveSource();
    execution.dest = effectiveDest();
    execution.swapType = swapType();
    execution.tokenAmount = tokenAmount();
    execution.walletAddress = wallet(execution.source.network.chainId);
    execution.executionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    // The confirmation shows what the engine will sign before anything is.
    host_.goWhenUnlocked(QStringLiteral("/swap/confirm"), {{SwapHost::executionKey(), QVariant::fromValue(execution)}});
}

// ---- Tasks ----

QString SwapViewModel::balanceKey(bool sourceSide) const
{
    const SwapSelection side = sourceSide ? effectiveSource() : effectiveDest();
    // The three texts go into one arg() call, which replaces them in a single pass; a "%" inside a
    // symbol or address is not taken for a placeholder.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(side.network.chainId)
        .arg(text(side.token.symbol), text(side.token.tokenAddress), text(wallet(side.network.chainId)));
}

QString SwapViewModel::quoteKey() const
{
    // Beyond amount, chains and symbols: the token addresses and the wallet, so a quote for another
    // token of the same symbol or another account is never shown.
    const SwapSelection source = effectiveSource();
    const SwapSelection dest = effectiveDest();
    // The key uses the token amount, not the typed text, so "1e2" and "100" share one quote, while
    // a new source price in dollar mode asks again.
    return QStringList{text(tokenAmount()),
                       QString::number(source.network.chainId),
                       text(source.token.symbol),
                       text(source.token.tokenAddress),
                       QString::number(dest.network.chainId),
                       text(dest.token.symbol),
                       text(dest.token.tokenAddress),
                       text(wallet(source.network.chainId)),
                       host_.inUse() ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char('|'));
}

void SwapViewModel::refresh()
{
    // An unset key differs from every text, even an empty one, so the first refresh() starts each
    // task. The key is stored before the load begins, because the balance and quote loads
    // dereference it.
    auto restart = [](std::optional<QString>& last, const QString& key) {
        if (last == key) return false;
        last = key;
        return true;
    };
    if (restart(srcPriceKey_, text(effectiveSource().token.symbol))) loadPrice(true);
    if (restart(destPriceKey_, text(effectiveDest().token.symbol))) loadPrice(false);
    if (restart(srcBalanceKey_, balanceKey(true))) loadBalance(true);
    if (restart(destBalanceKey_, balanceKey(false))) loadBalance(false);
    // The source price can change the dollar mode's token amount, so the quote's key comes last.
    if (restart(quoteKey_, quoteKey())) restartQuote();
    emit changed();
}

void SwapViewModel::loadPrice(bool sourceSide)
{
    const std::string symbol = (sourceSide ? effectiveSource() : effectiveDest()).token.symbol;
    SwapHost* host = &host_;
    (sourceSide ? srcPriceTask_ : destPriceTask_)
        .run(text(symbol), [host, symbol] { return host->usdPrice(symbol); },
             [this, sourceSide](double price) {
                 (sourceSide ? srcPrice_ : destPrice_) = std::isfinite(price) && price > 0 ? price : 0;
                 // In dollar mode a new source price changes tokenAmount() and with it the quote
                 // key, so emitting changed() alone would leave an outdated quote.
                 refresh();
             });
}

void SwapViewModel::loadBalance(bool sourceSide)
{
    const SwapSelection side = sourceSide ? effectiveSource() : effectiveDest();
    const std::string address = wallet(side.network.chainId);
    KeyedTask& task = sourceSide ? srcBalanceTask_ : destBalanceTask_;
    std::optional<std::string>& balance = sourceSide ? srcBalance_ : destBalance_;
    bool& loading = sourceSide ? loadingSrc_ : loadingDest_;
    if (address.empty()) {
        // Stops a pending read for the former address from replacing the "0" set here.
        task.cancel();
        balance = std::string("0");
        loading = false;
        return;
    }
    loading = true;
    SwapHost* host = &host_;
    task.run(
        sourceSide ? *srcBalanceKey_ : *destBalanceKey_,
        [host, side, address] { return host->balance(side.network, address, side.token); },
        [this, sourceSide](std::optional<std::string> read) {
            (sourceSide ? srcBalance_ : destBalance_) = std::move(read);
            (sourceSide ? loadingSrc_ : loadingDest_) = false;
            emit changed();
        });
}

void SwapViewModel::restartQuote()
{
    // A superseded request writes nothing, not even its end of loading: the new one owns the state.
    quoteTimer_.reset();
    quoteTask_.cancel();
    // The quote is cleared before the early returns, so each of them leaves no quote of the former
    // inputs behind.
    quote_ = SwapQuote();
    quoteFetched_ = false;
    quoteLoading_ = false;
    if (!host_.inUse()) return;
    auto amount = readNumber(tokenAmount());
    if (!amount || *amount <= Decimal()) return;
    if (swapType() == SwapType::unsupported) {
        quote_.error = "Unsupported swap pair";
        return;
    }
    // If the key changes at 0 ms and again at 500 ms, the first timer is dropped and one request
    // starts at 1300 ms.
    quoteTimer_ = host_.timers().after(quotePause, [this] { fetchQuote(); });
}

void SwapViewModel::fetchQuote()
{
    quoteLoading_ = true;
    SwapHost* host = &host_;
    // The inputs are copied here, so the worker reads no field of the model.
    const SwapSelection source = effectiveSource();
    const SwapSelection dest = effectiveDest();
    const std::string amount = tokenAmount();
    const std::string address = wallet(source.network.chainId);
    quoteTask_.run(
        *quoteKey_, [host, source, dest, amount, address] { return host->quote(source, dest, amount, address); },
        [this](SwapQuote answer) {
            quote_ = std::move(answer);
            quoteLoading_ = false;
            quoteFetched_ = true;
            emit changed();
        });
    // Announces the loading state; restartQuote() needs no such call because refresh() emits after
    // it.
    emit changed();
}

} // namespace kovra
