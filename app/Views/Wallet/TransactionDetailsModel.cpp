/*
 * Finds one transfer's record and its network on a thread pool, then answers the page's texts and
 * links from those two copies. The constructor takes the record handed over by the route or looks
 * one up by hash and then id; the task's callback stores the result in record_ and network_ and
 * emits changed(). A settled round can reach the page in two ways: through the signal while the
 * page is open, and through lastSettled() once the read ends. The getters work with either value
 * absent and then give an empty or fallback text.
 */
#include "Views/Wallet/TransactionDetailsModel.hpp"

#include <QThreadPool>

#include "Accounts/ChainCatalog.hpp"
#include "Kit/DateTexts.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "App/PendingTransferWatch.hpp"
#include "App/RouteState.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

using RecordText::member;

// Carries the pool job's result as owned copies, because the lists it was picked from die with the
// job.
struct Found {
    std::optional<Json> record;
    std::optional<Json> network;
};

// The first stored record whose key holds exactly that text.
std::optional<Json> storedWith(const JsonArray& history, std::string_view key, const std::string& wanted)
{
    for (const Json& record : history) {
        const std::string* value = member(record, key);
        if (value && *value == wanted) return record;
    }
    return std::nullopt;
}

// A record with no "txStatus" is not pending, so no round changes it and a missing fee reads "Not
// recorded".
bool isPending(const Json& record)
{
    const std::string* status = member(record, "txStatus");
    return status && *status == "pending";
}

// The record of `records` that is the same transfer as `shown`, as a round of pending-transfer
// lookups tells them apart.
std::optional<Json> sameRecord(const JsonArray& records, const Json& shown)
{
    // In the key, first is the id and second the hash, and both must be equal. With ("7", "0xab")
    // shown, a record keyed ("7", "") is not a match.
    const PendingTransfers::Key key = PendingTransfers::keyOf(shown);
    // A record with neither names no transfer, and would match any other record without them.
    if (key.first.empty() && key.second.empty()) return std::nullopt;
    for (const Json& record : records)
        if (PendingTransfers::keyOf(record) == key) return record;
    return std::nullopt;
}

// The shown record with the stored one's status, once that is no longer "pending".
Json settledAs(Json shown, const Json& stored)
{
    // Only the status is taken over; the other fields stay as shown. A stored record without a
    // status, or still pending, changes nothing.
    const std::string* status = member(stored, "txStatus");
    if (status && *status != "pending") shown.set("txStatus", *status);
    return shown;
}

} // namespace

TransactionDetailsModel::TransactionDetailsModel(WalletHost& host, QString hash, QThreadPool* pool, QObject* parent)
    : QObject(parent), host_(host), routeHash_(std::move(hash)), read_(this, pool ? pool : QThreadPool::globalInstance())
{
    // What a round settled comes with it: the shown record is never reread.
    connect(&host_.pendingTransfers(), &PendingTransferWatch::settled, this, [this] {
        // Until the read ends record_ is empty, so a round arriving early does nothing here and is
        // picked up by the read's callback instead.
        if (settleFrom(host_.pendingTransfers().lastSettled())) emit changed();
    });
    pendingWatch_ = host_.pendingTransfers().watch();
    // The record handed over wins, whatever the route's hash says.
    std::optional<Json> handed = RouteState::record(host_.routeState(), QStringLiteral("tx"));
    // Copied into locals so the job on the pool uses its own values and touches neither this
    // object nor host_.
    const std::optional<TransactionStore> transactions = host_.transactions();
    const NetworkStore networks = host_.networks();
    const std::string wanted = routeHash_.toStdString();
    read_.run(
        QStringLiteral("details"),
        [transactions, networks, handed, wanted]() -> Found {
            Found found{handed, std::nullopt};
            // Only the records of that hash or id are read, whatever the history's length.
            if (!found.record && transactions && !wanted.empty()) {
                // The matches are checked again for exactly the wanted text, and the id is tried
                // only when no hash fits.
                found.record = storedWith(transactions->withHash(wanted), "hash", wanted);
                if (!found.record) found.record = storedWith(transactions->withId(wanted), "id", wanted);
            } else if (found.record && transactions && isPending(*found.record)) {
                // The handed record may be older than the history, which may have settled it already.
                const PendingTransfers::Key key = PendingTransfers::keyOf(*found.record);
                // The hash is looked up when there is one, the id otherwise: key ("7", "") goes to
                // withId("7"), key ("7", "0xab") to withHash("0xab"). sameRecord() then compares
                // both halves.
                const JsonArray same = key.second.empty() ? transactions->withId(key.first) : transactions->withHash(key.second);
                if (auto stored = sameRecord(same, *found.record)) found.record = settledAs(*found.record, *stored);
            }
            if (found.record && networks.available()) {
                const JsonArray chains = networks.chains();
                // networkOf() points into `chains`, which ends with this block, so the network is
                // copied out.
                if (const Json* network = networkOf(chains, *found.record)) found.network = *network;
            }
            return found;
        },
        [this](Found found) {
            record_ = std::move(found.record);
            network_ = std::move(found.network);
            loading_ = false;
            // A round may have settled it while the history was read.
            settleFrom(host_.pendingTransfers().lastSettled());
            // Sent whether or not that call settled anything, since the page has to leave its
            // loading state.
            emit changed();
        },
        [this](std::exception_ptr) {
            // A failed read leaves record_ empty, so the page goes from loading to its empty card.
            loading_ = false;
            emit changed();
        });
}

// Returns true only when the status really left "pending", so a round that names the record but
// still has it pending causes no redraw. A record already settled is left alone.
bool TransactionDetailsModel::settleFrom(const JsonArray& settled)
{
    if (!record_ || !isPending(*record_)) return false;
    const auto stored = sameRecord(settled, *record_);
    if (!stored) return false;
    record_ = settledAs(*record_, *stored);
    return !isPending(*record_);
}

const Json* TransactionDetailsModel::networkOf(const JsonArray& chains, const Json& record)
{
    // Ids are compared as text. An empty one is refused first, or a record without a chain id
    // could match a network without one. The result points into `chains` and is valid only as long
    // as that array.
    const std::string wanted = EVMWallet::text(record.find("chainId"));
    if (wanted.empty()) return nullptr;
    for (const Json& network : chains)
        if (EVMWallet::text(network.find("chainId")) == wanted) return &network;
    return nullptr;
}

QString TransactionDetailsModel::field(std::string_view name) const
{
    const std::string* value = record_ ? member(*record_, name) : nullptr;
    return value ? text(*value) : QString();
}

QString TransactionDetailsModel::status() const
{
    return record_ ? text(WalletActivity::status(*record_)) : QString();
}

QString TransactionDetailsModel::network() const
{
    const std::string* name = network_ ? member(*network_, "name") : nullptr;
    return name ? text(*name) : QStringLiteral("Unknown Network");
}

QString TransactionDetailsModel::explorer() const
{
    const std::string* prefix = network_ ? member(*network_, "exploreruri") : nullptr;
    return prefix ? text(*prefix) : QString();
}

QString TransactionDetailsModel::from() const { return field("from"); }
QString TransactionDetailsModel::to() const { return field("to"); }
QString TransactionDetailsModel::hash() const { return field("hash"); }

QString TransactionDetailsModel::date() const
{
    return record_ ? DateTexts::local(record_->find("timestamp")) : QString();
}

QString TransactionDetailsModel::amount() const
{
    return record_ ? text(WalletActivity::amountText(*record_)) : QString();
}

QString TransactionDetailsModel::fee() const
{
    if (!record_) return {};
    // A recorded fee is shown even for a pending transfer; the status picks the wording only when
    // there is none.
    const std::string paid = WalletActivity::feeText(*record_);
    if (!paid.empty()) return text(paid);
    return isPending(*record_) ? QStringLiteral("Known once confirmed") : QStringLiteral("Not recorded");
}

QString TransactionDetailsModel::total() const
{
    return record_ ? text(WalletActivity::totalText(*record_)) : QString();
}

QString TransactionDetailsModel::fromShort() const { return text(WalletTokens::truncate(from().toStdString(), 10, 8)); }
QString TransactionDetailsModel::toShort() const { return text(WalletTokens::truncate(to().toStdString(), 10, 8)); }
QString TransactionDetailsModel::hashShort() const { return text(WalletTokens::truncate(hash().toStdString(), 12, 10)); }

QString TransactionDetailsModel::fromExplorerURL() const
{
    return text(WalletTokens::addressExplorerURL(explorer().toStdString(), from().toStdString()));
}

QString TransactionDetailsModel::toExplorerURL() const
{
    return text(WalletTokens::addressExplorerURL(explorer().toStdString(), to().toStdString()));
}

QString TransactionDetailsModel::hashExplorerURL() const
{
    return text(WalletTokens::transactionExplorerURL(explorer().toStdString(), hash().toStdString()));
}

QString TransactionDetailsModel::explorerButtonURL() const
{
    const QString prefix = explorer();
    const QString whole = hash();
    // The hash is joined directly to the prefix, so without this check a lone prefix could pass as
    // a link.
    if (prefix.isEmpty() || whole.isEmpty()) return {};
    const std::string link = (prefix + whole).toStdString();
    // Prefixes come from stored and user-made networks: only a web address is ever opened.
    return WalletTokens::isWebLink(link) ? text(link) : QString();
}

void TransactionDetailsModel::copyHash()
{
    if (hash().isEmpty()) return;
    if (copyText) copyText(hash());
    host_.raiseAlert(QStringLiteral("Copied"), QStringLiteral("Value copied to clipboard."));
}

void TransactionDetailsModel::openExplorer()
{
    const QString link = explorerButtonURL();
    // openLink is empty until the view sets it, and calling an empty std::function throws.
    if (!link.isEmpty() && openLink) openLink(link);
}

void TransactionDetailsModel::back()
{
    if (host_.state() != AuthSession::State::unlocked) return;
    // The page belongs to the activity list, wherever it was opened from.
    host_.homePlace().activity = true;
    host_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
