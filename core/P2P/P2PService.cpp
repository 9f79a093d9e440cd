/*
 * Joins the market client, the payment store, the chain client and the signer into the P2P
 * operations of the application. A purchase runs createPayment and then payCreated: the first
 * remembers the chosen legs and the ceiling under the payment's uuid, and the second pays only
 * what agrees with them, then reports the hash to the market. When that report fails or a payment
 * is left unfinished, resume takes up what the store lists for the signed-in buyer. The remembered
 * payments and the running resume each have their own mutex, which is released before any network
 * call.
 */
#include "P2P/P2PService.hpp"

#include "Accounts/ChainCatalog.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Settings/MarketSettings.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {
namespace {

// Gives null for a value that is not an object, so replies of any shape can be searched without a
// check first.
const Json* member(const Json& value, std::string_view key) { return value.isObject() ? value.find(key) : nullptr; }

std::string textOf(const Json& value, std::string_view key)
{
    const Json* found = member(value, key);
    return found && found->string() ? *found->string() : std::string();
}

// The legs of a created payment as the market wrote them; none when they are not a list of
// objects with texts.
std::optional<std::vector<P2PClient::Leg>> createdLegs(const Json& created)
{
    const Json* legs = member(created, "legs");
    if (!legs || !legs->array()) return std::nullopt;
    std::vector<P2PClient::Leg> out;
    for (const Json& leg : *legs->array()) {
        // One item of the wrong kind spoils the whole list. A missing text only becomes empty, and
        // the comparison with the chosen legs then decides.
        if (!leg.isObject()) return std::nullopt;
        out.push_back({textOf(leg, "orderUuid"), textOf(leg, "amountUlvar"), textOf(leg, "priceUsd")});
    }
    return out;
}

// The order counts, and amounts are compared as text, so "1" and "1.0" differ. Prices are not
// compared here; the total is bounded by the ceiling in the payment guard.
bool sameLegs(const std::vector<P2PClient::Leg>& asked, const std::vector<P2PClient::Leg>& created)
{
    if (asked.size() != created.size()) return false;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (asked[i].orderUuid != created[i].orderUuid || asked[i].amountUlvar != created[i].amountUlvar) return false;
    return true;
}

} // namespace

P2PService::P2PService(std::shared_ptr<P2PClient> client, std::shared_ptr<P2PPayment::Store> store,
                       std::shared_ptr<JSONRPCClient> rpc, AccountsProvider accounts,
                       std::shared_ptr<const AccountSigner> signer, const Clock& clock)
    : client_(std::move(client)), store_(std::move(store)), rpc_(std::move(rpc)), accounts_(std::move(accounts)),
      signer_(std::move(signer)), clock_(clock)
{
}

// Uses the first EVM chain of the catalog; a missing chain, or an address that is not a text,
// gives an empty string.
std::string P2PService::rpcURL()
{
    const auto& evm = ChainCatalog::chains("EVM");
    if (evm.empty()) return {};
    const Json* rpc = evm.front().find("rpc");
    const std::string* text = rpc ? rpc->string() : nullptr;
    return text ? *text : std::string();
}

const AccountSigner& P2PService::signer() const
{
    if (!signer_) throw P2PError(std::string(P2PClient::noKeyForAccount), "NO_KEY");
    return *signer_;
}

std::vector<P2PService::Account> P2PService::accounts() const
{
    std::vector<Account> out;
    auto lists = accountLists();
    if (!lists) return out;
    for (const AccountInfo& account : lists->EVM) {
        // An account whose key the signer does not hold could not sign anything here, so it is
        // left out.
        if (account.publicKey.empty() || !signer_ || !signer_->holds(account.publicKey)) continue;
        // The number counts the accounts listed so far, not the place in the source: if the first
        // account is left out, an unnamed second one is "Account 1".
        const std::string name =
            account.accountName.empty() ? "Account " + std::to_string(out.size() + 1) : account.accountName;
        out.push_back({TextCase::lower(account.publicKey), name});
    }
    return out;
}

P2PClient::Challenge P2PService::challenge(const std::string& address) { return client_->challenge(address); }

P2PClient::Session P2PService::signIn(const P2PClient::Challenge& challenge) { return client_->signIn(challenge, signer()); }

P2PClient::Session P2PService::login(const std::string& address) { return client_->login(signer(), address); }

Json P2PService::createOrder(int64_t sellerSummaryId, std::string_view amountUlvar, std::string_view priceUsd,
                             int64_t expiresAt, std::string_view termsVersion)
{
    return client_->createOrder(signer(), sellerSummaryId, amountUlvar, priceUsd, expiresAt, termsVersion);
}

Json P2PService::cancelOrder(std::string_view orderUuid) { return client_->cancelOrder(signer(), orderUuid); }

Json P2PService::createPayment(const std::vector<P2PClient::Leg>& legs, std::string_view termsVersion,
                               int commissionBps, P2PMath::FeePayer feePayer, std::string_view tolkUsdRate)
{
    auto created = client_->createPayment(signer(), legs, termsVersion, commissionBps, feePayer, tolkUsdRate);
    const std::string uuid = textOf(created.payment, "paymentUuid");
    // Without a uuid nothing is remembered, and payCreated will refuse such a payment as unknown.
    if (!uuid.empty()) {
        std::lock_guard lock(createdMutex_);
        // The ceiling is taken from the client's result, not read back from the payment JSON that
        // payCreated is handed later.
        created_[uuid] = Created{created.maxGrossWei, legs};
    }
    return created.payment;
}

Json P2PService::claimPoolCredits(std::string_view rail) { return client_->claimPoolCredits(signer(), rail); }

P2PService::Payment P2PService::payCreated(const Json& created, const P2PPayment::Confirm& confirm)
{
    auto session = client_->session();
    if (!session) throw P2PError::signInRequired();
    const std::string uuid = JS::string(member(created, "paymentUuid"));
    // Copied out under the lock, because the payment below can wait for the chain and must not
    // block createPayment meanwhile.
    std::optional<Created> asked;
    {
        std::lock_guard lock(createdMutex_);
        if (auto found = created_.find(uuid); found != created_.end()) asked = found->second;
    }
    if (!asked)
        throw P2PError("This payment was not created here, so nothing was sent. Start the purchase again.",
                       "UNKNOWN_PAYMENT");
    auto legs = createdLegs(created);
    if (!legs || !sameLegs(asked->legs, *legs))
        throw P2PError("The market's payment does not match the offers you chose, so nothing was sent.", "WRONG_LEGS");
    const Json* chain = member(created, "chainId");

    P2PPayment::Request request;
    request.paymentUuid = uuid;
    request.buyer = session->address;
    request.payTo = JS::string(member(created, "payTo"));
    request.token = JS::string(member(created, "token"));
    // A chain id that is not an exact whole number becomes none, which the guard refuses as the
    // wrong chain.
    request.chainId = chain ? chain->exactUInt64() : std::nullopt;
    request.grossWei = JS::string(member(created, "grossWei"));
    request.maxGrossWei = asked->maxGrossWei;
    // Comes from the settings, while payTo comes from the market; the guard requires the two to be
    // equal.
    request.collection = BundleSettings::p2pCollectionWallet();
    request.signer = signer_;
    const P2PPayment::Paid paid = P2PPayment::pay(request, *rpc_, *store_, confirm, clock_);

    Payment payment{paid.txHash, paid.alreadySigned, false, std::nullopt};
    // The money has moved by now, so a failed report is returned beside the hash instead of
    // thrown; the caller would otherwise lose the hash and might pay again.
    try {
        client_->submitPayment(uuid, paid.txHash);
        // Marked only after the market accepted the hash. A stop between the two leaves the record
        // unmarked, so it can be reported again.
        store_->update(uuid, [](P2PPayment::Pending& record) { record.registered = true; });
        payment.registered = true;
    } catch (const std::exception& error) {
        payment.registrationError = error.what();
    }
    return payment;
}

std::vector<std::string> P2PService::resume(const P2PPayment::Confirm& confirm)
{
    std::promise<std::vector<std::string>> promise;
    std::shared_future<std::vector<std::string>> running;
    {
        std::lock_guard lock(resumeMutex_);
        // A caller that finds a resume running shares its result, and its own confirm times are
        // then not used.
        if (resuming_.valid()) {
            running = resuming_;
            ++sharedResumes_;
        } else {
            resuming_ = promise.get_future().share();
        }
    }
    // Waits outside the lock, since the running call needs that lock to clear resuming_ before it
    // delivers the result.
    if (running.valid()) return running.get();
    std::vector<std::string> registered = resumeNow(confirm);
    {
        std::lock_guard lock(resumeMutex_);
        // Cleared before the result is set, so a later caller starts a fresh run. Those already
        // waiting keep their own copy of the future.
        resuming_ = {};
    }
    promise.set_value(registered);
    return registered;
}

std::vector<std::string> P2PService::resumeNow(const P2PPayment::Confirm& confirm)
{
    std::vector<std::string> registered;
    auto session = client_->session();
    if (!session) return registered;
    try {
        for (const P2PPayment::Pending& record : store_->resumable()) {
            // Records of other buyers stay untouched until their account is signed in.
            if (TextCase::lower(record.buyer) != session->address) continue;
            try {
                const P2PPayment::Pending sent = P2PPayment::ensureBroadcast(*rpc_, *store_, record, confirm, clock_);
                // The hash comes from the record just confirmed, not from the listed one, which
                // may be older. An unconfirmed transfer throws above and is not reported.
                client_->submitPayment(sent.paymentUuid, sent.txHash);
                store_->update(record.paymentUuid, [](P2PPayment::Pending& stored) { stored.registered = true; });
                registered.push_back(record.paymentUuid);
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception&) {
                // The next record is tried; this one is tried again at the next resume.
            }
        }
    } catch (const std::exception&) {
        // Cancelled, or out of memory: what was registered so far is the answer.
    }
    return registered;
}

} // namespace kovra
