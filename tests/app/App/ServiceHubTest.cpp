// The service hub: the core clients it builds at once and with storage, those it builds on first
// use (once, sharing the swap service's sign-in), and the signers its portal client and Tesmo client
// are given, which read the stored keys and hold the hub weakly.
#include <gtest/gtest.h>

#include <type_traits>

#include "AppModelSupport.hpp"
#include "App/ServiceHub.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "P2P/P2PService.hpp"
#include "Session/SessionError.hpp"
#include "Signing/Ethereum.hpp"
#include "Storage/WalletStorage.hpp"
#include "Swap/SwapService.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriService.hpp"
#include "Swap/ExtraChainBalances.hpp"

namespace kovra {
namespace {

using test::ModelBench;
using test::account;
using test::keyHex;

TEST(ServiceHub, BuildsItsClientsAtOnceAndThePortalWithStorage)
{
    ModelBench bench;
    for (bool withStorage : {false, true}) {
        auto hub = bench.hub(withStorage);
        EXPECT_TRUE(hub->portfolio());
        EXPECT_TRUE(hub->ulvar());
        EXPECT_EQ(hub->storage() != nullptr, withStorage);
        EXPECT_EQ(hub->session() != nullptr, withStorage);
        ASSERT_EQ(hub->vantri() != nullptr, withStorage);
        EXPECT_EQ(hub->vantriService() != nullptr, withStorage);
        if (!withStorage) {
            // Storage attached later builds what comes with it, once.
            hub->attach(bench.openStorage());
            ASSERT_TRUE(hub->session());
            const auto session = hub->session();
            const auto client = hub->vantri();
            hub->attach(bench.openStorage());
            EXPECT_EQ(hub->session(), session);
            EXPECT_EQ(hub->vantri(), client);
        }
        EXPECT_EQ(hub->vantri()->origin(), VantriEnv::origin());
        EXPECT_FALSE(hub->portal()->wallet());
        EXPECT_FALSE(hub->notifier());
    }
}

TEST(ServiceHub, LazyServicesAreBuiltOnceAndShareTheSwapSignIn)
{
    ModelBench bench;
    auto hub = bench.hub();
    auto tesmo = hub->tesmo(); // before swap: builds swap first
    auto swap = hub->swap();
    EXPECT_EQ(hub->swap(), swap);
    EXPECT_EQ(tesmo->auth(), swap->auth());
    EXPECT_EQ(swap->auth()->origin(), ModelBench::makerOrigin);
    EXPECT_EQ(swap->storage(), hub->storage());
    EXPECT_EQ(tesmo->ulvar(), hub->ulvar());
    EXPECT_EQ(tesmo->baseURL(), "https://maker.test/api/v2/tesmo");
    EXPECT_EQ(hub->tesmo(), tesmo);

    ModelBench other;
    auto second = other.hub();
    auto extra = second->extraChains(); // before swap: builds swap first
    auto secondSwap = second->swap();
    EXPECT_EQ(second->extraChains(), extra);
    EXPECT_EQ(second->swap(), secondSwap);
    EXPECT_EQ(second->tesmo()->auth(), secondSwap->auth());

    auto p2p = hub->p2p();
    EXPECT_EQ(hub->p2p(), p2p);
    EXPECT_EQ(p2p->client().baseURL(), "https://maker.test/api/v2/tesmo-p2p");
    auto service = hub->vantriService();
    ASSERT_TRUE(service);
    EXPECT_EQ(hub->vantriService(), service);
    EXPECT_EQ(&service->client(), hub->vantri().get());
}


// Signed up (so the session is unlocked), then the account lists replaced by the test's.
void unlockWith(ServiceHub& hub, Wallets lists)
{
    hub.session()->savePassword(SecretString("Bench-p4ss!"));
    hub.session()->finishSignUp(SecretString(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    ASSERT_EQ(hub.session()->state(), AuthSession::State::unlocked);
    hub.storage()->set("wallets", lists);
}

TEST(ServiceHub, TesmoProvidersNameAnAccountOnlyWhileTheSessionSignsForIt)
{
    const std::string address = Accounts::evm(keyHex).address;
    struct Case {
        const char* name;
        std::string privateKey;
        bool gives;
    };
    const Case cases[] = {
        {"with 0x", "0x" + keyHex, true},
        {"without 0x", keyHex, true},
        {"31 bytes", "0x" + keyHex.substr(2), false},
        {"not hex", "0x" + std::string(64, 'g'), false},
        {"another address's key", "0x8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f", false},
    };
    for (const auto& c : cases) {
        ModelBench bench;
        auto hub = bench.hub();
        EXPECT_FALSE(hub->tesmo()->authAccount()) << c.name; // no account lists yet
        Wallets lists;
        lists.EVM = {account("EVM", address, c.privateKey)};
        lists.ACTIVE = lists.EVM.front();
        unlockWith(*hub, lists);
        auto signIn = hub->tesmo()->authAccount();
        auto stake = hub->tesmo()->stakeAccount();
        ASSERT_EQ(signIn.has_value(), c.gives) << c.name;
        ASSERT_EQ(stake.has_value(), c.gives) << c.name;
        if (!c.gives) continue;
        EXPECT_EQ(signIn->address, address);
        EXPECT_EQ(signIn->signer->withEVMKey(signIn->address, [](BytesView key) { return hex(key); }), keyHex);
        EXPECT_EQ(stake->signer->withEVMKey(stake->address, [](BytesView key) { return hex(key); }), keyHex);

        // Locked: no account, and an account named before signs nothing.
        hub->session()->lock();
        EXPECT_FALSE(hub->tesmo()->authAccount()) << c.name;
        EXPECT_FALSE(hub->tesmo()->stakeAccount()) << c.name;
        EXPECT_EQ(test::errorOf([&] { signIn->signer->signMessage(signIn->address, "stake"); }), SessionError::locked);
    }
}

// The market names the stored accounts by address and signs through the session: while it is
// locked it offers no account, and a sign-in is refused with the session's sentence before the
// market is asked anything.
TEST(ServiceHub, TheMarketSignsThroughTheSessionAndNothingWhileLocked)
{
    ModelBench bench;
    auto hub = bench.hub();
    const std::string address = Accounts::evm(keyHex).address;
    Wallets lists;
    lists.EVM = {account("EVM", address, "0x" + keyHex)};
    lists.ACTIVE = lists.EVM.front();
    unlockWith(*hub, lists);
    auto market = hub->p2p();
    const std::vector<P2PService::Account> offered = {{TextCase::lower(address), "Account " + address}};
    EXPECT_EQ(market->accounts(), offered);
    // The lists the market reads hold no key.
    const auto read = market->accountLists();
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(read)>, std::optional<AccountInfos>>);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->EVM.front().publicKey, address);

    hub->session()->lock();
    EXPECT_TRUE(market->accounts().empty());
    EXPECT_EQ(test::errorOf([&] { market->login(address); }), SessionError::locked);
}

TEST(ServiceHub, ThePortalReconnectsWithTheChosenAccountAndHoldsTheHubWeakly)
{
    ModelBench bench;
    auto hub = bench.hub();
    auto client = hub->vantri();
    EXPECT_FALSE(client->reconnect()(std::nullopt)); // no account lists

    const std::string otherKey = "8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f";
    const std::string first = Accounts::evm(keyHex).address, second = Accounts::evm(otherKey).address;
    Wallets lists;
    lists.EVM = {account("EVM", first, "0x" + keyHex), account("EVM", second, otherKey)};
    lists.ACTIVE = lists.EVM.front();
    unlockWith(*hub, lists);

    auto signer = client->reconnect()(std::nullopt);
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->address, first);
    auto key = test::unhex(keyHex);
    EXPECT_EQ(signer->sign("sign in"), Ethereum::signMessage("sign in", key));

    // The wallet whose request was refused is preferred.
    signer = client->reconnect()(TextCase::lower(second));
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->address, second);
    EXPECT_EQ(signer->sign("m"), Ethereum::signMessage("m", test::unhex(otherKey)));

    // A locked session gives nothing, and a signer given before signs nothing.
    hub->session()->lock();
    EXPECT_FALSE(client->reconnect()(std::nullopt));
    EXPECT_EQ(test::errorOf([&] { signer->sign("m"); }), VantriPortalSession::lockedWallet);
    ASSERT_TRUE(hub->session()->unlock(SecretString("Bench-p4ss!")));

    // A key that is not hex, or not the key of its address, gives nothing.
    for (const std::string& bad : {std::string("0xnothex"), otherKey}) {
        lists.EVM = {account("EVM", first, bad)};
        lists.ACTIVE = lists.EVM.front();
        hub->storage()->set("wallets", lists);
        EXPECT_FALSE(client->reconnect()(std::nullopt)) << bad;
    }

    // Once the hub is gone, the provider gives nothing.
    lists.EVM = {account("EVM", first, keyHex)};
    lists.ACTIVE = lists.EVM.front();
    hub->storage()->set("wallets", lists);
    ASSERT_TRUE(client->reconnect()(std::nullopt));
    hub.reset();
    EXPECT_FALSE(client->reconnect()(std::nullopt));
}

} // namespace
} // namespace kovra
