/*
 * Carries a transfer through three steps: form, review and sending. The form keeps what the user
 * typed as text and works out the amounts anew on each read. reviewStep() checks the entries,
 * fixes them in a Review and has the pool pick the engine and price the transfer; when that answer
 * arrives the step becomes review. send() works from that Review, not from the entries, and its
 * result either brings back the review or form, or goes to the host as a route or an alert.
 * Conversions between dollars and tokens for the entry are cut toward zero, so they do not grow
 * past the balance.
 */
#include "Views/Wallet/SendTokenModel.hpp"

#include <algorithm>
#include <cmath>

#include <QPointer>
#include <QThreadPool>

#include "Accounts/AccountInfo.hpp"
#include "Accounts/Contacts.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "App/Log.hpp"
#include "App/RouteState.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Session/AuthSession.hpp"
#include "Session/SessionError.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

using Rounding = Decimal::Rounding;

QString text(const std::string& value) { return QString::fromStdString(value); }

// A value that has no decimal form counts as zero, so a broken balance leaves nothing to send and
// a broken rate counts as no price.
Decimal looseDecimal(const Json* value)
{
    return Decimal::fromDouble(WalletTokens::toDouble(value)).value_or(Decimal());
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An amount with every digit it has, and at least the six fraction digits of the screen's other
// token texts: 0.5 → "0.500000", 0.123456789012345678 → all eighteen.
std::string exactAmountText(const Decimal& amount)
{
    return amount.fixed(std::max(6, amount.fractionDigits()));
}

// The alert's text for a transfer that ends while the wallet is no longer unlocked. It carries
// amount, recipient and hash, because the completion page is not opened then.
std::string transferMessage(const SendTokenModel::Review& review, const QString& symbol, const SendTokenModel::Outcome& outcome)
{
    return (outcome.pending ? "Your transfer of " : "You sent ") + exactAmountText(review.amount) + " " +
           symbol.toStdString() + " to " + review.recipient + ". Transaction hash: " + outcome.hash.value_or("") +
           (outcome.pending ? ". It is not confirmed yet: check your activity before sending again." : ".");
}

} // namespace

// The token and the picker's filter are read from the route state once, here, so later route
// changes do not alter what this form sends. A null pool means the application's global one. pool_
// has to be declared before estimate_, which is initialised from it.
SendTokenModel::SendTokenModel(WalletHost& host, QThreadPool* pool, QObject* parent)
    : QObject(parent), host_(host), pool_(pool ? pool : QThreadPool::globalInstance()), estimate_(this, pool_),
      token_(RouteState::record(host.routeState(), QStringLiteral("token"))),
      picker_(host.routeState().value(QLatin1String(pickerKey)))
{
}

SendTokenModel::~SendTokenModel() = default;

// Derived values.

QString SendTokenModel::symbol() const
{
    return token_ ? RecordText::qtext(*token_, "symbol") : QString();
}

// Only a JSON true makes the token the network's coin. Anything else, a missing member included,
// takes the token path, which sends by tokenAddress.
bool SendTokenModel::isNative() const
{
    const Json* native = token_ ? token_->find("isNative") : nullptr;
    return native && native->boolean() == std::optional<bool>(true);
}

// A missing or null value reads as 0 decimals, while one that is present but unusable gives none,
// which reviewStep() turns into an error. So 18 and "18" both give 18, but 6.5, -1 and 256 give
// none.
std::optional<int> SendTokenModel::decimals() const
{
    const Json* value = token_ ? token_->find("decimals") : nullptr;
    if (!value || value->isNull()) return 0;
    std::optional<Decimal> number;
    if (const std::string* digits = value->string()) number = Decimal::leading(*digits);
    else if (value->isNumber()) number = Decimal::fromDouble(*value->number());
    // Only a whole number a token can have; anything else would make the amount mean another sum.
    if (!number || number->isNegative() || number->rounded(0, Rounding::towardZero) != *number ||
        *number > Decimal::integer(255))
        return std::nullopt;
    // The value is known to be whole and from 0 to 255 here, so rounding only undoes the trip
    // through double.
    return static_cast<int>(std::lround(number->toDouble()));
}

Decimal SendTokenModel::balance() const
{
    return token_ ? looseDecimal(token_->find("balance")) : Decimal();
}

Decimal SendTokenModel::usdRate() const
{
    return token_ ? looseDecimal(token_->find("usdRate")) : Decimal();
}

bool SendTokenModel::hasPrice() const
{
    return usdRate() > Decimal();
}

// Dollar mode needs a price to enter but not to leave: while it is on, the switch stays on offer
// even if the rate is zero.
bool SendTokenModel::offersDollarMode() const
{
    return inputMode_ == InputMode::usd || hasPrice();
}

// The typed number in whichever unit the mode says. Empty or unreadable text counts as zero, which
// neither canReview() nor reviewStep() lets through.
Decimal SendTokenModel::entry() const
{
    return Decimal::leading(amount_.isEmpty() ? std::string("0") : amount_.toStdString()).value_or(Decimal());
}

// The entry as a token amount. In dollar mode 10 at a rate of 4 gives 2.5, and a quotient that
// does not end is cut, so it is never worth more than was typed. A zero rate gives zero and avoids
// the division.
Decimal SendTokenModel::parsedAmount() const
{
    if (inputMode_ == InputMode::token) return entry();
    const Decimal rate = usdRate();
    if (rate.isZero()) return Decimal();
    return entry().divided(rate, usdQuotientPlaces, Rounding::towardZero);
}

Decimal SendTokenModel::usdValue() const
{
    if (inputMode_ == InputMode::usd) return entry();
    return entry() * usdRate();
}

// Checks only that a recipient is present and the amount is above zero and within the balance; the
// address itself is checked in reviewStep().
bool SendTokenModel::canReview() const
{
    const Decimal amount = parsedAmount();
    return !Blanks::trim(recipient_.toStdString()).empty() && amount > Decimal() && amount <= balance();
}

// Names one obstacle at a time, too large an amount first and a missing recipient next. The last
// line is reached only when the amount is not above zero, since every other reason for canReview()
// to refuse has been ruled out.
QString SendTokenModel::formHint() const
{
    if (!token_ || step_ != Step::form || canReview()) return {};
    const Decimal amount = parsedAmount();
    if (amount > balance())
        return QStringLiteral("Insufficient balance: you have ") +
               balanceText() + QLatin1Char('.');
    if (Blanks::trim(recipient_.toStdString()).empty()) return QString::fromLatin1(enterRecipient);
    return QString::fromLatin1(enterAmount);
}

// The gate send() relies on: it ensures a review with an engine, which transfer() uses without
// checking, and no transfer already started.
bool SendTokenModel::canSend() const
{
    return step_ == Step::review && review_ && review_->engine && review_->shortfall.isEmpty() && !sendStarted_;
}

QString SendTokenModel::sendHint() const
{
    if (step_ != Step::review || !review_) return {};
    if (!review_->engine) return QString::fromLatin1(noEngine);
    return review_->shortfall;
}

// Turns a cost in base units into the review's texts. Take a coin transfer of 1000 units with a
// fee of 5 and no account to create: the total is 1005, and a balance of 1000 gives a shortfall
// that offers 995. For a token only the fee and the account creation count against the coin
// balance.
SendTokenModel::CostTexts SendTokenModel::costTexts(const TransferCost& cost, const std::string& coinSymbol, bool native,
                                                    const std::string& amount)
{
    CostTexts out;
    const auto coin = [&](const BigUInt& units) {
        return text(WalletEngine::formatDecimals(units.description(), cost.coinDecimals) + " " + coinSymbol);
    };
    // A creation cost that cannot be read counts as zero, and the review then shows no line for
    // it.
    const BigUInt rent = BigUInt::fromText(cost.accountCreation).value_or(BigUInt());
    const auto fee = cost.networkFee ? BigUInt::fromText(*cost.networkFee) : std::nullopt;
    // A token's amount is in the token's own units, so it must not be added to sums of the coin.
    const BigUInt spent = native ? BigUInt::fromText(amount).value_or(BigUInt()) : BigUInt();
    if (!rent.isZero()) out.accountCreation = coin(rent);
    // What leaves the coin in all, whenever more than the fee does: the coin sent with its fee, or a
    // token's fee with the account it creates.
    if (fee && (native || !rent.isZero())) out.totalCost = coin(*fee + rent + spent);
    const auto held = cost.coinBalance ? BigUInt::fromText(*cost.coinBalance) : std::nullopt;
    // Without a known balance or fee nothing can be compared. The shortfall stays empty, and so
    // does not hold back canSend().
    if (!held || !fee) return out;
    const BigUInt charges = *fee + rent;
    // A balance that equals the whole cost is enough.
    if (charges + spent <= *held) return out;
    const QString costs = rent.isZero() ? QStringLiteral("the network fee")
                                        : QStringLiteral("the network fee and the creation of the recipient's token account");
    // The strict comparison keeps the unsigned subtraction below above zero. When the charges
    // alone use up the balance there is no smaller amount to offer, so the other sentence asks for
    // more of the coin.
    if (native && charges < *held)
        out.shortfall = QStringLiteral("Your balance of ") + coin(*held) + QStringLiteral(" does not cover the amount and ") +
                        costs + QStringLiteral(". You can send at most ") + coin(*held - charges) + QLatin1Char('.');
    else
        out.shortfall = QStringLiteral("Your balance of ") + coin(*held) + QStringLiteral(" does not cover ") + costs +
                        QStringLiteral(" (") + coin(charges) + QStringLiteral("). Add ") + text(coinSymbol) +
                        QStringLiteral(" to send this.");
    return out;
}

// Texts.

QString SendTokenModel::usdText(const Decimal& value) const
{
    return text(WalletTokens::usd(value.toDouble(), true));
}

QString SendTokenModel::worthText(const Decimal& amount) const
{
    return text(WalletTokens::usdWorth(amount.toDouble(), usdRate().toDouble(), true));
}

QString SendTokenModel::balanceText() const
{
    // Cut, never rounded up: the screen must not show more than there is. Grouped as the lists are.
    return text(WalletTokens::grouped(balance().rounded(6, Rounding::towardZero).toDouble(), 2, 6)) + QLatin1Char(' ') + symbol();
}

QString SendTokenModel::title() const
{
    return step_ == Step::review ? QStringLiteral("Review Sending") : QStringLiteral("Send Token");
}

QString SendTokenModel::availableText() const
{
    // Without a price a worth in dollars would mean nothing, so it is left out; a zero balance
    // keeps it.
    if (!hasPrice() && !balance().isZero()) return QStringLiteral("Available: ") + balanceText();
    return QStringLiteral("Available: ") + balanceText() + QStringLiteral(" (") + worthText(balance()) + QLatin1Char(')');
}

// Names the unit the switch leads to, not the one in use: "USD" while tokens are entered.
QString SendTokenModel::modeTitle() const
{
    return inputMode_ == InputMode::token ? QStringLiteral("USD") : symbol();
}

// The entry in the other unit. In dollar mode 10 at a rate of 3 shows 3.333333, cut and not
// rounded. In token mode without a price a sentence takes the place of the worth.
QString SendTokenModel::conversionText() const
{
    if (inputMode_ == InputMode::usd)
        return text(parsedAmount().fixed(6, Rounding::towardZero)) + QLatin1Char(' ') + symbol();
    if (!hasPrice())
        return QStringLiteral("No USD price is known for ") + symbol() + QStringLiteral(", so the amount is entered in ") +
               symbol() + QLatin1Char('.');
    return usdText(usdValue());
}

QString SendTokenModel::sendingText() const
{
    return review_ ? text(exactAmountText(review_->amount)) + QLatin1Char(' ') + symbol() : QString();
}

QString SendTokenModel::usdValueText() const
{
    // Once there is a review its fixed amount counts, not the entry.
    if (review_) return worthText(review_->amount);
    return inputMode_ == InputMode::usd ? usdText(entry()) : worthText(entry());
}

QString SendTokenModel::networkText() const
{
    if (!review_) return {};
    return text(review_->networkName.empty() ? review_->networkSymbol : review_->networkName);
}

QString SendTokenModel::formNetworkText() const
{
    const auto& engine = host_.engine();
    if (!token_ || !engine) return {};
    return networkName(*token_, engine->chains(), engine->networkName());
}

// Finds the name of the token's network by its symbol, ignoring case: a token with "eth" matches a
// chain with "ETH" and gets that chain's name. A token without a symbol is taken to be on the
// active network; an unmatched symbol, or a chain without a name, shows the token's symbol as it
// stands.
QString SendTokenModel::networkName(const Json& token, const JsonArray& chains, const std::string& activeName)
{
    const std::string network = RecordText::text(token, "networkSymbol");
    if (network.empty()) return text(activeName);
    const std::string wanted = TextCase::upper(network);
    for (const Json& chain : chains) {
        if (TextCase::upper(RecordText::text(chain, "symbol")) != wanted) continue;
        const std::string name = RecordText::text(chain, "name");
        return text(name.empty() ? network : name);
    }
    return text(network);
}

QString SendTokenModel::feeText() const
{
    return review_ ? review_->fee : QString();
}

// Actions.

void SendTokenModel::clearError()
{
    error_.clear();
    // An estimate for entries that changed is no longer wanted.
    if (estimate_.isRunning()) estimate_.cancel();
}

// Typing drops the chosen contact's name, which may no longer belong to the address. The step is
// still form while an estimate runs, so an edit is accepted then and cancels it.
void SendTokenModel::setRecipient(const QString& value)
{
    if (step_ != Step::form) return;
    recipient_ = value;
    selectedContactName_.clear();
    clearError();
    emit changed();
}

void SendTokenModel::setAmount(const QString& value)
{
    if (step_ != Step::form) return;
    amount_ = value;
    clearError();
    emit changed();
}

void SendTokenModel::openContacts()
{
    // The list is read again at each opening, and the index given to pickContact() refers to this
    // copy.
    contacts_.clear();
    for (const kovra::Contact& contact : host_.contacts().read().contacts)
        contacts_.push_back({QString::fromStdString(contact.name), QString::fromStdString(contact.address)});
    showContacts_ = true;
    emit changed();
}

void SendTokenModel::pickContact(std::size_t index)
{
    // An index outside the list, or a pick after the form was left, changes nothing.
    if (index >= contacts_.size() || step_ != Step::form) return;
    const Contact contact = contacts_[index];
    recipient_ = contact.address;
    selectedContactName_ = contact.name;
    showContacts_ = false;
    clearError();
    emit changed();
}

void SendTokenModel::closeContacts()
{
    showContacts_ = false;
    emit changed();
}

// Fills the entry with the largest amount in the current unit. A coin balance smaller than the
// reserve gives zero, not a negative amount. In dollar mode a token balance of 1.2345 at a rate of
// 2 is worth 2.469 and becomes 2.46. The reserve is fixed, so the review still compares the real
// fee with the coin balance.
void SendTokenModel::max()
{
    if (step_ != Step::form) return;
    Decimal largest = balance();
    // A coin keeps a little for the network fee.
    if (isNative()) largest = std::max(largest - Decimal(1, -2), Decimal());
    // Cut toward zero: Max never asks for more than the balance.
    amount_ = inputMode_ == InputMode::usd ? text((largest * usdRate()).fixed(2, Rounding::towardZero))
                                           : text(largest.fixed(6, Rounding::towardZero));
    if (estimate_.isRunning()) estimate_.cancel();
    emit changed();
}

void SendTokenModel::switchMode()
{
    if (step_ != Step::form || !offersDollarMode()) return;
    // The worth is kept across the switch, cut toward zero so it never grows past the balance; an
    // empty entry stays empty for the user to type into.
    const bool empty = Blanks::trim(amount_.toStdString()).empty();
    // The amount has to be converted before the mode changes, because parsedAmount() and
    // usdValue() read the entry according to inputMode_. At a rate of 3, 10 dollars become
    // 3.333333 tokens, and switching back gives 9.99: the cut can cost a cent.
    if (inputMode_ == InputMode::usd) {
        if (!empty) amount_ = text(parsedAmount().fixed(6, Rounding::towardZero));
        inputMode_ = InputMode::token;
    } else {
        if (!empty) amount_ = text(usdValue().fixed(2, Rounding::towardZero));
        inputMode_ = InputMode::usd;
    }
    if (estimate_.isRunning()) estimate_.cancel();
    emit changed();
}

// Returns the sentence to show, or none when the address passes. Only the non-EVM account type
// gets the Solana rules; every other type, and a missing account, is held to the EVM ones.
std::optional<QString> SendTokenModel::recipientProblem(const std::string& recipient, const std::optional<std::string>& accountType)
{
    if (accountType && *accountType == AccountTypes::nonEVM) {
        // 32 to 44 Base58 characters that are the 32 bytes of a Solana public key.
        const auto key = recipient.size() >= 32 && recipient.size() <= 44 ? Base58::decode(recipient) : std::nullopt;
        // Base58 text of a fitting length can still decode to another number of bytes, so the
        // decoded size is checked as well.
        if (!key || key->size() != 32) return QString::fromLatin1(invalidSolanaAddress);
        return std::nullopt;
    }
    // 42 characters are "0x" and 40 hex digits. The length and prefix tests come first, so
    // skipping two characters stays within the text. An upper-case "0X" is refused.
    const bool shaped = recipient.size() == 42 && recipient.starts_with("0x") &&
                        std::all_of(recipient.begin() + 2, recipient.end(), isHexDigit);
    if (!shaped) return QString::fromLatin1(invalidEVMAddress);
    // Mixed case that is not the address's checksum is a mistyped address: money sent to it is lost.
    if (!Accounts::isEVMAddress(recipient)) return QString::fromLatin1(invalidChecksum);
    return std::nullopt;
}

// Picks the engine that sends the token: the active one when the token names no network, names the
// active one or names one not in the list, otherwise a new one from make. The symbol is compared
// ignoring case and the first matching chain decides. A failure in make is passed on to the
// caller, which reviewStep() handles.
std::shared_ptr<WalletEngine> SendTokenModel::sendEngine(const Json& token, const std::string& publicKey,
                                                         const std::shared_ptr<WalletEngine>& active,
                                                         const JsonArray& evmChains, const EngineMaker& make)
{
    const std::string network = RecordText::text(token, "networkSymbol");
    if (network.empty() || publicKey.empty() || !active || !make) return active;
    const std::string wanted = TextCase::upper(network);
    for (const Json& chain : evmChains) {
        if (TextCase::upper(RecordText::text(chain, "symbol")) != wanted) continue;
        const std::string chainId = EVMWallet::text(chain.find("chainId"));
        if (chainId == active->chainId()) return active;
        // The token's own network, without switching the user's active one.
        return make(chainId);
    }
    return active;
}

// Checks the entries in order, stopping at the first problem, then starts the estimate. The step
// does not change here: it becomes review when the estimate's result arrives, so until then the
// form can still be edited.
void SendTokenModel::reviewStep()
{
    if (!token_ || step_ != Step::form) return;
    // This trimmed address is the one that is checked, priced and kept in the review for sending.
    const std::string recipient(Graphemes::trimWhitespace(recipient_.toStdString()));
    const auto& account = host_.account();
    const auto fail = [this](const QString& sentence) {
        error_ = sentence;
        emit changed();
    };
    if (auto problem = recipientProblem(recipient, account ? std::optional(account->type) : std::nullopt)) return fail(*problem);
    const Decimal amount = parsedAmount();
    if (!(amount > Decimal())) return fail(QString::fromLatin1(amountNotPositive));
    if (amount > balance()) return fail(QString::fromLatin1(insufficientBalance));
    const auto places = decimals();
    if (!places) return fail(QString::fromLatin1(invalidDecimals));
    // Never more than typed: the digits the token cannot hold are dropped.
    const Decimal sent = amount.rounded(*places, Rounding::towardZero);
    // A positive entry can vanish in the cut: 0.004 of a token with 2 decimals leaves nothing to
    // send.
    if (sent.isZero()) return fail(QString::fromLatin1(amountNotPositive));
    error_.clear();

    const Json token = *token_;
    // The amount in the token's smallest units, as digits: 1.5 with 6 decimals is 1500000. It
    // already fits the decimals, so nothing more is cut here.
    const std::string units = sent.units(*places, Rounding::towardZero)->description();
    const FeeRequest request = isNative() ? FeeRequest::transfer(recipient, units)
                                          : FeeRequest::token(RecordText::text(token, "tokenAddress"), recipient, units);
    const std::string publicKey = host_.publicKey().value_or("");
    auto active = host_.engine();
    // The worker gets its own copies of everything it needs and captures neither the model nor the
    // host, which belong to the main thread.
    const NetworkStore networks = host_.networks();
    // Without a maker from the host this stays empty, and sendEngine() falls back to the active
    // engine.
    EngineMaker make;
    if (auto maker = host_.engineMaker())
        make = [maker, publicKey](const std::string& chainId) { return maker(AccountTypes::EVM, publicKey, chainId); };

    struct Estimated {
        std::shared_ptr<WalletEngine> engine;
        TransferCost cost;
        std::string fee;
        std::string name, symbol, explorer;
    };
    const bool native = isNative();
    Review review{nullptr, recipient, sent, *places, {}, {}, {}, {}, {}, {}, {}};
    // The first function does the slow work on the pool and returns plain values; the second takes
    // them and is the one that touches the model.
    estimate_.run(
        QStringLiteral("estimate"),
        [token, publicKey, active, networks, make, request]() -> Estimated {
            Estimated out;
            try {
                const JsonArray chains = networks.chains();
                out.engine = sendEngine(token, publicKey, active, chains, make);
            } catch (const std::exception&) {
                // No engine for the token's network: nothing can be sent, and the review says so.
                return out;
            }
            if (!out.engine) return out;
            out.name = out.engine->networkName();
            out.symbol = out.engine->networkSymbol();
            out.explorer = out.engine->explorerURI();
            // A failed estimate is kept apart from a missing engine: the engine stays, so the
            // review opens with "Unable to estimate" and the transfer can still be sent.
            try {
                out.cost = out.engine->transferCost(request);
                out.fee = out.cost.estimate && !out.cost.estimate->empty() ? *out.cost.estimate : "Unknown";
            } catch (const std::exception&) {
                out.fee = "Unable to estimate";
            }
            return out;
        },
        [this, review, native, units](Estimated estimated) mutable {
            review.engine = std::move(estimated.engine);
            // The fee is kept in raw units beside its text, so that transfer() can hand the engine
            // the figures this review was made with.
            review.feeUnits = estimated.cost.networkFee;
            review.feePerGas = estimated.cost.gasPrice;
            review.networkName = estimated.name;
            review.networkSymbol = estimated.symbol;
            review.explorer = estimated.explorer;
            review.fee = review.engine
                             ? text(WalletTokens::estimatedFee(estimated.fee, estimated.cost.gasPrice, estimated.symbol) + " " +
                                    estimated.symbol)
                             : QStringLiteral("Unknown");
            CostTexts costs = costTexts(estimated.cost, estimated.symbol, native, units);
            review.accountCreation = std::move(costs.accountCreation);
            review.totalCost = std::move(costs.totalCost);
            review.shortfall = std::move(costs.shortfall);
            // The review is stored before the step changes and listeners are told, so they find
            // both in place.
            review_ = std::move(review);
            step_ = Step::review;
            emit changed();
        });
    // Shows at once that the old error is gone and an estimate is running.
    emit changed();
}

// Runs on the pool, away from the model, and turns each exception into a sentence, so the caller
// has only the Outcome to look at. The review must have an engine, which canSend() has checked.
SendTokenModel::Outcome SendTokenModel::transfer(const Review& review, const Json& token,
                                                 const std::weak_ptr<const AccountSigner>& signer)
{
    Outcome outcome;
    try {
        // Locking the weak pointer keeps the signer alive until the transfer is done. If it has
        // gone already, nothing is sent.
        const auto session = signer.lock();
        if (!session) {
            outcome.failure = QString::fromLatin1(noActiveAccount);
            return outcome;
        }
        const TransferAmount amount{review.amount.plainText(), review.decimals, review.feeUnits, review.feePerGas};
        const Json* native = token.find("isNative");
        const SentTransfer sent =
            native && native->boolean() == std::optional<bool>(true)
                ? review.engine->sendNative(review.recipient, amount, *session)
                : review.engine->sendToken(RecordText::text(token, "tokenAddress"), review.recipient, amount, *session);
        outcome.hash = sent.hash;
        outcome.pending = sent.pending;
        // Trouble with the history does not make the transfer a failure: the hash is set, and
        // send() only logs this.
        outcome.historyError = sent.historyError;
    } catch (const WalletError& error) {
        outcome.failure = QString::fromUtf8(error.what());
    } catch (const SessionError& refusal) {
        // Nothing was signed: the signer's sentence says why (locked, no such account).
        outcome.failure = QString::fromUtf8(refusal.what());
    } catch (...) {
        outcome.failure = QString::fromLatin1(transactionFailed);
    }
    return outcome;
}

// Packs the result as route state for the completion page, which is thereby independent of this
// model. The amount is text with all its digits, so nothing is lost on the way.
QVariantMap SendTokenModel::handOff(const Review& review, const Json& token, const Outcome& outcome)
{
    return {
        {QStringLiteral("amount"), text(exactAmountText(review.amount))},
        {QStringLiteral("explorerUri"), text(review.explorer)},
        {QStringLiteral("hash"), text(outcome.hash.value_or(""))},
        {QStringLiteral("recipient"), text(review.recipient)},
        {QStringLiteral("token"), RouteState::record(token)},
        {QStringLiteral("pending"), outcome.pending},
        {QStringLiteral("accountCreation"), review.accountCreation},
        {QStringLiteral("totalCost"), review.totalCost},
    };
}

void SendTokenModel::send()
{
    // Once: a second press, or a press after the page moved on, sends nothing.
    if (!canSend() || !token_) return;
    // Set before the task starts, so canSend() refuses from here on; only a failed transfer clears
    // it again.
    sendStarted_ = true;
    step_ = Step::sending;
    emit changed();

    // The task may outlive this page, so it gets copies and not references to members.
    const Review review = *review_;
    const Json token = *token_;
    const QString symbol = this->symbol();
    // A weak pointer, so that a transfer waiting for a thread does not by itself keep the signer
    // alive.
    const std::weak_ptr<const AccountSigner> signer = host_.signer();
    // Becomes null when the page is destroyed; the result is then still reported through the host.
    QPointer<SendTokenModel> self(this);
    QPointer<WalletHost> host(&host_);
    // Owned by the application: the result arrives while the wallet host lives, whatever
    // became of this page.
    KeyedTask::once(
        &host_, [review, token, signer] { return transfer(review, token, signer); },
        [self, host, review, token, symbol](Outcome outcome) {
            if (!outcome.hash) {
                // Nothing was sent: the review comes back and may be sent again, or, when the fee
                // has risen past it, the form, so that the next review shows the new fee.
                if (self) {
                    self->sendStarted_ = false;
                    // The outcome carries only text, so a risen fee is recognised by its exact
                    // sentence. Rewording it in one place alone would send the user back to the
                    // old review with the old fee.
                    if (outcome.failure == QString::fromUtf8(FeeRiseError::sentence.data(),
                                                             static_cast<qsizetype>(FeeRiseError::sentence.size()))) {
                        // The recipient and amount are left as typed, so a new review can be asked
                        // for at once.
                        self->step_ = Step::form;
                        self->review_.reset();
                    } else {
                        self->step_ = Step::review;
                    }
                    emit self->changed();
                }
                // Raised outside the page check, so the user hears of the failure even after
                // leaving the page.
                host->raiseAlert(QStringLiteral("Transfer Failed"), outcome.failure);
                return;
            }
            if (outcome.historyError) Log::info(*outcome.historyError);
            // The coins left: every list of the wallet's balances loads afresh.
            host->noteBalancesMoved(review.engine->publicKey());
            // The completion page is opened only while the wallet is unlocked; otherwise the same
            // facts go into an alert.
            if (host->state() == AuthSession::State::unlocked) {
                host->go(QStringLiteral("/wallet/transfer-complete"), true, handOff(review, token, outcome));
                return;
            }
            // Locked meanwhile: the result must not be lost.
            host->raiseAlert(outcome.pending ? QStringLiteral("Transfer Pending") : QStringLiteral("Transfer Complete"),
                            text(transferMessage(review, symbol, outcome)));
        },
        pool_);
}

// From the review this goes back to the form with the entries kept and the review dropped, so the
// next one is priced afresh. From the form or while sending it leaves the page; a running transfer
// goes on, as its task belongs to the host.
void SendTokenModel::back()
{
    if (step_ == Step::review) {
        step_ = Step::form;
        review_.reset();
        emit changed();
        return;
    }
    if (host_.state() != AuthSession::State::unlocked) return;
    // pick() stores this key even when the home had no filter, so what counts is that a value is
    // present, not that it has text. Handing it back makes the picker list the same networks
    // again.
    if (picker_.isValid()) {
        host_.go(QStringLiteral("/wallet/select-token"), false, {{QLatin1String(SelectTokenModel::networkKey), picker_}});
        return;
    }
    host_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
