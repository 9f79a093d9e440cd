/*
 * Drives the import of a token by its contract address: it loads the networks, looks the address
 * up on the selected one, and imports what was found. A change of network or address goes through
 * keyMayHaveChanged(), which drops the old result and schedules lookUp() after a delay. A
 * successful lookup fills details_, and that is what lets importToken() run. Engines are built
 * inside the pool tasks from copied values, while the members are updated in the callbacks, each
 * followed by changed().
 */
#include "Views/Wallet/ImportTokenModel.hpp"

#include <cmath>
#include <stdexcept>

#include <QPointer>
#include <QThreadPool>

#include "Views/Wallet/WalletHost.hpp"
#include "Encoding/Graphemes.hpp"
#include "Keys/Accounts.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

std::string trimmed(const QString& value)
{
    return std::string(Graphemes::trimWhitespace(value.toStdString()));
}

// The page's own EVM engine on a network of the wallet's list (the first one for an unknown chain
// id), as activation builds engines; it throws without one (no storage).
std::shared_ptr<WalletEngine> engineOn(const WalletHost::EngineMaker& make, const std::string& publicKey,
                                       const std::string& chainId)
{
    // An empty maker and a maker that returns null both end in the exception below; the lookup
    // shows it as notFound, the import as its general failure text.
    auto engine = make ? make(AccountTypes::EVM, publicKey, chainId) : nullptr;
    if (!engine) throw std::runtime_error("no EVM engine");
    return engine;
}

} // namespace

QString ImportTokenModel::chainText(const QString& value)
{
    // The contract chooses these texts: no control or formatting characters (line breaks,
    // direction overrides, invisible marks) and no more than fits a row.
    constexpr qsizetype limit = 48;
    QString out;
    for (const QChar c : value) {
        // Each UTF-16 unit is classed by itself. The halves of a surrogate pair count as
        // Other_Surrogate, not as control or format, so an emoji passes whole.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
        out += c;
    }
    // Trimmed after the filter, so blanks that stood next to a dropped character go too and the
    // length is that of the text shown.
    out = out.trimmed();
    if (out.size() > limit) {
        // One place is kept for the ellipsis: text of 60 units is cut to 47, and the mark makes
        // 48.
        qsizetype cut = limit - 1;
        // If the last kept unit opens a surrogate pair, its other half would be cut off, so the
        // pair is dropped whole and 46 units stay.
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out = out.left(cut) + QChar(0x2026);
    }
    return out;
}

double WalletTokensExt::value(const Json& token)
{
    return WalletTokens::toDouble(token.find("balance")) * WalletTokens::toDouble(token.find("usdRate"));
}

ImportTokenModel::ImportTokenModel(WalletHost& host, Environment environment, QObject* parent)
    : QObject(parent), host_(host), timers_(environment.timers ? *environment.timers : TimerSource::main()),
      pool_(environment.pool ? environment.pool : QThreadPool::globalInstance()), networks_(this, pool_),
      lookup_(this, pool_)
{
    // No network is known yet, so the first key is "|" and no lookup starts.
    keyMayHaveChanged();
    auto make = host_.engineMaker();
    if (!make) return;
    const std::string publicKey = host_.publicKey().value_or("");
    // Just the list of networks is wanted here, so the engine is asked for with an empty chain id.
    // The closure holds copies and does not touch the model from the pool.
    networks_.run(
        QStringLiteral("networks"), [make, publicKey] { return engineOn(make, publicKey, "")->chains(); },
        [this](JsonArray chains) {
            chains_ = std::move(chains);
            // The active engine's network, else the first.
            const std::string active = host_.engine() ? host_.engine()->chainId() : std::string();
            selectedIndex_ = chains_.empty() ? -1 : 0;
            // The active engine is read when the list arrives, not when loading began. Without an
            // engine, or with one on a network outside the list, the first entry stays selected.
            for (std::size_t i = 0; i < chains_.size(); ++i) {
                if (!active.empty() && EVMWallet::text(chains_[i].find("chainId")) == active) {
                    selectedIndex_ = static_cast<int>(i);
                    break;
                }
            }
            selectedChain_ = selectedIndex_ < 0 ? Json::emptyObject() : chains_[static_cast<std::size_t>(selectedIndex_)];
            // Needs selectedChain_ to be set, since chainId() reads it. An address typed before
            // the list arrived was keyed on an empty chain id; the key now carries the real one,
            // so its lookup starts afresh.
            keyMayHaveChanged();
            // Needed even though keyMayHaveChanged() emits too: that call returns silently when
            // the key is the same, and the network list must still be shown.
            emit changed();
        });
}

// Networks.

QString ImportTokenModel::chainId() const
{
    return text(EVMWallet::text(selectedChain_.find("chainId")));
}

QString ImportTokenModel::networkName() const
{
    return RecordText::qtext(selectedChain_, "name");
}

// Keeps the order of chains_, so a position in the menu is also the index selectChain() expects.
QStringList ImportTokenModel::networkNames() const
{
    QStringList names;
    for (const Json& network : chains_) names << RecordText::qtext(network, "name");
    return names;
}

void ImportTokenModel::selectChain(int index)
{
    // The negative test comes first because the cast would turn -1 into a huge unsigned number. An
    // index out of range leaves the selection as it is.
    if (index < 0 || static_cast<std::size_t>(index) >= chains_.size()) return;
    selectedIndex_ = index;
    selectedChain_ = chains_[static_cast<std::size_t>(index)];
    keyMayHaveChanged();
    emit changed();
}

// The address and its lookup.

void ImportTokenModel::setAddress(const QString& value)
{
    if (value == address_) return;
    address_ = value;
    keyMayHaveChanged();
}

void ImportTokenModel::paste(const QString& clipboardText)
{
    // Goes through setAddress(), so pasted text gets the same check, delay and lookup as typed
    // text.
    setAddress(text(trimmed(clipboardText)));
}

// The one place where a lookup is reset and scheduled. With an unchanged key, as when the same
// network is chosen again, a pending wait or a found token is kept.
void ImportTokenModel::keyMayHaveChanged()
{
    const QString key = chainId() + QLatin1Char('|') + address_;
    if (started_ && key == lookupKey_) return;
    started_ = true;
    lookupKey_ = key;
    // Whatever waited or ran for the previous key is dropped.
    wait_.reset();
    lookup_.cancel();
    // Emptying details_ makes canImport() false at once, so a token found for the previous key
    // cannot be imported under the new one.
    details_.reset();
    lookupError_.clear();
    lookupLoading_ = false;
    std::string address = trimmed(address_);
    // An empty address is no error: the page then shows neither a message nor a running lookup.
    if (!address.empty() && !Accounts::isEVMAddress(address)) lookupError_ = QString::fromLatin1(invalidAddress);
    if (!address.empty() && lookupError_.isEmpty()) {
        lookupLoading_ = true;
        // Each new key replaces the timer: edits at 0, 200 and 400 ms give one lookup, at 900 ms.
        // Loading is already set during the wait, so the page shows it straight away.
        wait_ = timers_.after(lookupDelay, [this, address] { lookUp(address); });
    }
    emit changed();
}

void ImportTokenModel::lookUp(std::string address)
{
    auto make = host_.engineMaker();
    if (!make) {
        lookupError_ = QString::fromLatin1(notFound);
        lookupLoading_ = false;
        emit changed();
        return;
    }
    const std::string publicKey = host_.publicKey().value_or("");
    const std::string chain = chainId().toStdString();
    // The common end of a lookup. A record without a symbol and an exception both arrive as an
    // empty optional and give the same message.
    auto settle = [this](std::optional<Json> found) {
        if (found) details_ = std::move(found);
        else lookupError_ = QString::fromLatin1(notFound);
        lookupLoading_ = false;
        emit changed();
    };
    lookup_.run(
        lookupKey_,
        [make, publicKey, chain, address]() -> std::optional<Json> {
            Json record = engineOn(make, publicKey, chain)->tokenDetails(address);
            // A contract that could not be read gives a record without a symbol.
            if (RecordText::text(record, "symbol").empty()) return std::nullopt;
            return record;
        },
        settle, [settle](std::exception_ptr) { settle(std::nullopt); });
}

// Texts of the found token.

QString ImportTokenModel::symbolText() const
{
    return details_ ? chainText(RecordText::qtext(*details_, "symbol")) : QString();
}

QString ImportTokenModel::nameText() const
{
    return details_ ? chainText(RecordText::qtext(*details_, "name")) : QString();
}

QString ImportTokenModel::decimalsText() const
{
    return details_ ? decimalsText(*details_) : QString();
}

QString ImportTokenModel::balanceText() const
{
    return details_ ? balanceText(*details_) : QString();
}

QString ImportTokenModel::decimalsText(const Json& token)
{
    const Json* decimals = token.find("decimals");
    // A missing or non-numeric field leaves this empty, which shows as "0".
    const std::optional<double> value = decimals && decimals->isNumber() ? decimals->number() : std::nullopt;
    // Beyond what a whole number holds is no count of decimals.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e15) return QStringLiteral("0");
    // The bound above keeps the cast within the range of long long. A fraction is cut off, not
    // rounded: 6.9 gives "6".
    return QString::number(static_cast<long long>(*value));
}

QString ImportTokenModel::balanceText(const Json& token)
{
    const double amount = WalletTokens::toDouble(token.find("balance"));
    const auto worth = WalletTokens::worth(amount, WalletTokens::toDouble(token.find("usdRate")));
    // Without a price the worth is unknown, not nothing: the balance stands alone.
    if (!worth) return text(WalletTokens::balance(amount));
    return text(WalletTokens::balance(amount)) + QStringLiteral(" (") + text(WalletTokens::usd(*worth, true)) + QLatin1Char(')');
}

// The import.

QString ImportTokenModel::buttonTitle() const
{
    return importing_ ? QStringLiteral("Importing Token...") : QStringLiteral("Import Token");
}

void ImportTokenModel::importToken()
{
    auto make = host_.engineMaker();
    // canImport() is false while an import runs, so a second click starts nothing.
    if (!canImport() || !make) return;
    importing_ = true;
    emit changed();
    const std::string publicKey = host_.publicKey().value_or("");
    const std::string chain = chainId().toStdString();
    // Copied now, so later edits of the field do not alter the running import. details_ belongs to
    // this address, as any change of it would have emptied details_.
    const std::string address = trimmed(address_);
    // Guarded pointers, because the task is tied to the host and its callback may run after the
    // page is deleted.
    QPointer<ImportTokenModel> self(this);
    QPointer<WalletHost> host(&host_);
    // Once started the import finishes and its failure is shown, also after the page has gone.
    KeyedTask::once(
        &host_,
        [make, publicKey, chain, address]() -> std::optional<std::string> {
            // Failures leave the pool as text, and an empty optional means success. A WalletError
            // keeps its own message; other standard exceptions get the general one.
            try {
                engineOn(make, publicKey, chain)->importToken(address);
                return std::nullopt;
            } catch (const WalletError& error) {
                return error.errorMessage();
            } catch (const std::exception&) {
                return std::string("Failed to import token.");
            }
        },
        [self, host](std::optional<std::string> failure) {
            // Comes before the test of self, so the alert appears even when the page has gone.
            if (failure && host) host->raiseAlert(QStringLiteral("Error"), text(*failure));
            if (!self) return;
            if (!failure) self->navigate(QStringLiteral("/wallet"));
            self->importing_ = false;
            emit self->changed();
        },
        pool_);
}

void ImportTokenModel::back()
{
    navigate(QStringLiteral("/wallet"));
}

void ImportTokenModel::navigate(const QString& path)
{
    // An import may finish after the session was locked; the page must not open the wallet then.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(path, false, {});
}

} // namespace kovra
