// The market service without a chain: the accounts it offers, the key it signs with, sign-in in
// two steps over the stand-in, and resume as one run at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "MarketRig.hpp"
#include "P2P/P2PService.hpp"
#include "Session/SessionError.hpp"
#include "SessionWallet.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Stores the key text exactly as given, without checking it against the address. The tests rely on
// that to store an account with an empty key or with another account's key.
WalletAccount account(const std::string& address, const std::string& key, const std::string& name)
{
    WalletAccount a;
    a.publicKey = address;
    a.privateKey = SecretString(key);
    a.accountName = name;
    a.type = "EVM";
    return a;
}

std::string keyText(const Trader& t) { return "0x" + hex(t.key); }

// The stored lists as the application hands them over: the market sees them without their keys,
// and a signer over the stored record lends them.
struct ServiceRig : MarketRig {
    // Members are built in the order they are declared, so service must stay last: its initializer
    // already uses shared, store, keyless and keys.
    MarketBundle bundle;
    Trader buyer = trader(0);
    Wallets wallets;
    std::shared_ptr<P2PPayment::Store> store = P2PPayment::Store::memory();
    // Built with the aliasing constructor over an empty pointer, so it points at the rig's client
    // without owning it. The client belongs to the base class and so outlives this member and the
    // service.
    std::shared_ptr<P2PClient> shared{std::shared_ptr<P2PClient>{}, &client};
    // Reads wallets afresh at each call, so a test can change rig.wallets after the service is
    // built and the next call sees the change.
    P2PService::AccountsProvider keyless = [this] { return std::optional<AccountInfos>(wallets.infos()); };
    // Hands out a copy of the lists as they are at the moment of the call. Clearing rig.wallets
    // therefore takes the keys away from a service that is already running.
    std::shared_ptr<const AccountSigner> keys = std::make_shared<WalletsSigner>([this] { return wallets; });
    P2PService service{shared, store, std::make_shared<JSONRPCClient>("http://127.0.0.1:1", session), keyless, keys, clock};
};

} // namespace

TEST(P2PService, OffersTheEVMAccountsThatHoldAKey)
{
    ServiceRig rig;
    rig.wallets.EVM.push_back(account("0xAAaa000000000000000000000000000000000001", "", "No key"));
    rig.wallets.EVM.push_back(account(trader(1).address, keyText(trader(1)), ""));
    rig.wallets.EVM.push_back(account(trader(2).address, keyText(trader(2)), "Savings"));
    rig.wallets.EVM.push_back(account(trader(3).address, keyText(trader(3)), ""));
    rig.wallets.Ulvar.push_back(account(trader(4).address, keyText(trader(4)), "Ulvar"));
    // The keyless record is left out and the addresses come back in lower case. An account without
    // a name is called by number: the keyless record does not push the numbers up to 2 and 4,
    // while "Savings" still uses up number 2, which leaves 1 and 3.
    const std::vector<P2PService::Account> expected = {{TextCase::lower(trader(1).address), "Account 1"},
                                                       {TextCase::lower(trader(2).address), "Savings"},
                                                       {TextCase::lower(trader(3).address), "Account 3"}};
    EXPECT_EQ(rig.service.accounts(), expected);
}

TEST(P2PService, SignsInWithTheAccountsOwnKeyOnly)
{
    ServiceRig rig;
    rig.wallets.EVM.push_back(account(rig.buyer.address, keyText(rig.buyer), "Main"));
    // A stored key that is not its account's.
    rig.wallets.EVM.push_back(account(trader(1).address, keyText(trader(2)), "Odd"));

    // Trader 3 is not stored at all, while trader 1 is stored with trader 2's key. Both give the
    // same message, so a key that belongs to another address counts as no key.
    EXPECT_EQ(errorOf([&] { rig.service.login(trader(3).address); }), "No private key for this account.");
    EXPECT_EQ(errorOf([&] { rig.service.login(trader(1).address); }), "No private key for this account.");
    // Both refusals come before the market is contacted, so not even a challenge was requested.
    EXPECT_TRUE(rig.market.requests().empty());

    // The two steps: what is signed is there to show before the key is used.
    auto challenge = rig.service.challenge(TextCase::upper(rig.buyer.address.substr(2)).insert(0, "0x"));
    EXPECT_EQ(challenge.primaryType, "SignIn");
    auto session = rig.service.signIn(challenge);
    // The challenge was asked for with the address digits in upper case, yet the session holds the
    // lower-case form. Letter case must not decide whether the account is found.
    EXPECT_EQ(session.address, TextCase::lower(rig.buyer.address));

    // The signed-in account's key signs the actions; without it nothing is sent.
    EXPECT_EQ(*rig.service.claimPoolCredits("USDT").find("rail"), Json("USDT"));
    // Takes the key away while the market session stays signed in, so the next action fails on the
    // key and not on the session.
    rig.wallets.EVM.clear();
    const auto sent = rig.market.requests().size();
    EXPECT_EQ(errorOf([&] { rig.service.cancelOrder("o"); }), "No private key for the signed-in account.");
    EXPECT_EQ(rig.market.requests().size(), sent);
    // The wallet is still empty here, yet the message is now about signing in: the session is
    // checked before the key is looked up.
    rig.client.logout();
    EXPECT_EQ(errorOf([&] { rig.service.claimPoolCredits("USDT"); }), "Please sign in to P2P.");
}

TEST(P2PService, ALockedSessionSignsNothingAndSendsNothing)
{
    ServiceRig rig;
    rig.wallets.EVM.push_back(account(rig.buyer.address, keyText(rig.buyer), "Main"));
    SessionWallet wallet(rig.wallets);
    // A second service over the same client and store. Only the signer differs: it comes from the
    // session wallet, which the test can lock.
    P2PService service(rig.shared, rig.store, std::make_shared<JSONRPCClient>("http://127.0.0.1:1", rig.session),
                       rig.keyless, wallet.session(), rig.clock);
    service.login(rig.buyer.address);
    // Shows that the account is offered while unlocked, so the empty list after the lock is due to
    // the lock alone.
    ASSERT_EQ(service.accounts().size(), 1u);

    wallet.lock();
    const auto sent = rig.market.requests().size();
    // The keyless provider still returns the account at this point. The list is empty because the
    // signer lends no key while locked.
    EXPECT_TRUE(service.accounts().empty());
    // Each action that needs a signature, called with the market session still signed in. In the
    // second entry the challenge is fetched normally and only signIn is refused.
    const std::vector<std::function<void()>> signed_ = {
        [&] { service.login(rig.buyer.address); },
        [&] { service.signIn(service.challenge(rig.buyer.address)); },
        [&] { service.createOrder(7, "1", "0.04", 1'900'000'000, "2026-10"); },
        [&] { service.cancelOrder("o"); },
        [&] { service.createPayment({{"5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d", "1", "0.0425"}}, "2026-10", 100,
                                    P2PMath::FeePayer::buyer, "1"); },
        [&] { service.claimPoolCredits("USDT"); },
    };
    // Each call must throw a P2PError with the locked text and code. An error of any other type
    // leaves the loop and fails the test.
    for (const auto& call : signed_) {
        try {
            call();
            ADD_FAILURE() << "signed while locked";
        } catch (const P2PError& error) {
            EXPECT_EQ(error.message(), SessionError::locked);
            EXPECT_EQ(error.code(), "LOCKED");
        }
    }
    // The challenge alone was asked for: it signs nothing.
    EXPECT_EQ(rig.market.requests().size(), sent + 1);
    // One challenge came from the login before the lock and one from the explicit challenge call
    // after it. The login tried while locked stopped before asking for its own.
    EXPECT_EQ(rig.count("POST", "ulvar_p2pAuthChallenge"), 2);
}

TEST(P2PService, ResumesNothingWhileSignedOut)
{
    ServiceRig rig;
    int reads = 0;
    // Counts each load and holds no records. An empty result alone would prove little, because an
    // empty store gives the same.
    auto counted = std::make_shared<P2PPayment::Store>(
        [&]() -> std::optional<Bytes> {
            ++reads;
            return std::nullopt;
        },
        [](const Bytes&) {});
    P2PService service(rig.shared, counted, std::make_shared<JSONRPCClient>("http://127.0.0.1:1", rig.session),
                       rig.keyless, rig.keys, rig.clock);
    EXPECT_TRUE(service.resume({30, 2}).empty());
    // Zero reads show that the missing session is noticed before the store is opened.
    EXPECT_EQ(reads, 0);
}

TEST(P2PService, RunsOneResumeAtATimeAndSharesItsResult)
{
    ServiceRig rig;
    rig.client.login(keysOf(rig.buyer), rig.buyer.address);
    // Guards entered and release. The read counter is atomic instead, because the main thread
    // polls it without taking this lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::atomic<int> reads{0};
    // One record of another buyer: the run reads the store once and touches nothing.
    P2PPayment::Pending other;
    other.paymentUuid = "p";
    other.buyer = TextCase::lower(trader(1).address);
    // The store's saved form is one JSON object keyed by payment UUID, turned into bytes.
    const Bytes stored = toBytes(Json::objectOf({{"p", other.toJson()}}).dump());
    // Holds the first run inside its store read until the test sets release, which leaves time for
    // a second call to arrive. Since release stays true, the later read does not block.
    auto slow = std::make_shared<P2PPayment::Store>(
        [&]() -> std::optional<Bytes> {
            ++reads;
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return stored;
        },
        [](const Bytes&) {});
    P2PService service(rig.shared, slow, std::make_shared<JSONRPCClient>("http://127.0.0.1:1", rig.session),
                       rig.keyless, rig.keys, rig.clock);

    std::vector<std::string> first, second;
    std::thread a([&] { first = service.resume({30, 2}); });
    {
        // Thread b may start only once a is inside the read. Otherwise b could become the run and
        // a the one that waits.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    std::thread b([&] { second = service.resume({30, 2}); });
    // The second call waits for the run under way rather than starting one.
    for (int i = 0; i < 20'000 && service.sharedResumes() == 0 && reads == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The polling loop gives up after 20,000 sleeps of a millisecond. It also stops as soon as a
    // second read appears, so a wrongly started second run fails here without the long wait.
    EXPECT_EQ(service.sharedResumes(), 1);
    {
        // Set under the lock so that the reader cannot test the flag, miss the notification and
        // then sleep forever.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    a.join();
    b.join();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first, second);
    // Once it ended, the next call runs afresh.
    service.resume({30, 2});
    // One read from the shared run and one from this call: a finished result is not kept for later
    // callers.
    EXPECT_EQ(reads.load(), 2);
}
