#pragma once
// The peer-to-peer market as the screens hold it: the market client, the store of pending
// payments, the Ulvar node that carries Tolk payments, where the account lists come from, and the
// signer (the session's in the application), which lends an account's key for one signature at a
// time and refuses while the wallet is locked; no screen and no part of the market holds a key.
// Building it sends nothing; every other call blocks (run it on a worker).
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Accounts/AccountInfo.hpp"
#include "Base/Clock.hpp"
#include "Network/JSONRPCClient.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PPayment.hpp"

namespace kovra {

class AccountSigner;

class P2PService {
public:
    // Gives the stored account lists, without their keys, or none.
    using AccountsProvider = std::function<std::optional<AccountInfos>()>;

    struct Account {
        std::string address; // lower case
        std::string name;
        bool operator==(const Account&) const = default;
    };

    // A paid payment. Once the transfer is mined the hash is the answer, whether or not the market
    // took it yet: a registration that failed stays pending in the store for resume, and is never
    // an error that would invite paying again.
    struct Payment {
        std::string txHash;
        bool alreadySigned = false; // the stored transfer was finished instead of a new one
        bool registered = false;
        std::optional<std::string> registrationError; // the market's sentence when not registered
    };

    // The clock must outlive the service.
    P2PService(std::shared_ptr<P2PClient> client, std::shared_ptr<P2PPayment::Store> store,
               std::shared_ptr<JSONRPCClient> rpc, AccountsProvider accounts, std::shared_ptr<const AccountSigner> signer,
               const Clock& clock = Clock::system());
    P2PService(const P2PService&) = delete;
    P2PService& operator=(const P2PService&) = delete;

    // The Ulvar mainnet JSON-RPC endpoint that carries Tolk payments: the catalogue's Ulvar EVM
    // network (the EVM list's first record, configured by the bundle settings).
    static std::string rpcURL();

    P2PClient& client() const noexcept { return *client_; }
    P2PPayment::Store& store() const noexcept { return *store_; }
    JSONRPCClient& rpc() const noexcept { return *rpc_; }
    std::optional<AccountInfos> accountLists() const { return accounts_ ? accounts_() : std::nullopt; }

    // The EVM accounts the signer signs for, named "Account N" when they have no name.
    std::vector<Account> accounts() const;

    // Sign-in in two steps, so that the connection page shows what is signed: the checked
    // challenge for the address, then its signature with the address's key. The signer's
    // refusals are P2PClient's (the session's locked sentence while it is locked).
    P2PClient::Challenge challenge(const std::string& address);
    P2PClient::Session signIn(const P2PClient::Challenge& challenge);
    P2PClient::Session login(const std::string& address);

    // The signed actions, with the key of the signed-in account.
    Json createOrder(int64_t sellerSummaryId, std::string_view amountUlvar, std::string_view priceUsd,
                     int64_t expiresAt, std::string_view termsVersion);
    Json cancelOrder(std::string_view orderUuid);
    // Keeps the ceiling it signed and the legs it asked for under the created payment's uuid:
    // payCreated pays nothing else.
    Json createPayment(const std::vector<P2PClient::Leg>& legs, std::string_view termsVersion, int commissionBps,
                       P2PMath::FeePayer feePayer, std::string_view tolkUsdRate);
    Json claimPoolCredits(std::string_view rail);

    // Pays a payment that createPayment created in this process, up to the ceiling signed then,
    // to the bundle's collection wallet, and registers the transfer with the market. A signer
    // that refuses (a locked session) signs and sends nothing new: its SessionError passes.
    Payment payCreated(const Json& created, const P2PPayment::Confirm& confirm);

    // Finishes the signed-in buyer's unfinished payments: the transfer made sure of, then
    // registered. The uuids registered now. One run at a time: a call while one runs waits for it
    // and shares its result. Never fails; a cancelled run ends with what it registered so far.
    std::vector<std::string> resume(const P2PPayment::Confirm& confirm);
    // How many callers so far waited on another caller's running resume.
    int sharedResumes() const { return sharedResumes_.load(); }

private:
    struct Created {
        std::string maxGrossWei;
        std::vector<P2PClient::Leg> legs;
    };
    std::vector<std::string> resumeNow(const P2PPayment::Confirm& confirm);
    // The signer; NO_KEY when the service was built without one (no stored wallet).
    const AccountSigner& signer() const;

    std::shared_ptr<P2PClient> client_;
    std::shared_ptr<P2PPayment::Store> store_;
    std::shared_ptr<JSONRPCClient> rpc_;
    AccountsProvider accounts_;
    std::shared_ptr<const AccountSigner> signer_;
    const Clock& clock_;
    std::mutex createdMutex_;
    std::map<std::string, Created> created_;
    std::mutex resumeMutex_;
    std::shared_future<std::vector<std::string>> resuming_;
    std::atomic<int> sharedResumes_{0};
};

} // namespace kovra
