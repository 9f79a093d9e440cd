// How the model follows the lock/unlock session: the published auth state, the active account
// with its engine and public key, account and network switches, and the whole path from sign-up
// over lock to unlock on real storage.
#include <gtest/gtest.h>

#include "AppModelSupport.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra {
namespace {

using test::EngineRequest;
using test::ModelBench;
using test::RecordingEngine;
using State = AuthSession::State;

// A valid BIP-39 phrase; its first EVM account is derived by the account store.
const SecretString phrase("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
const SecretString password("Correct-Horse-9");

// The account as the model publishes it: without its key, which only the session lends.
std::optional<WalletAccount> published(std::optional<WalletAccount> account)
{
    if (account) account->privateKey = SecretString();
    return account;
}

// Signs up through the session and lets the model react.
void signUp(AppModel& model)
{
    model.session()->savePassword(password);
    model.session()->finishSignUp(phrase);
    ModelBench::settle();
}

TEST(AppModelActivation, TheSessionsReportArrivesOnALaterTurnOfTheEventLoop)
{
    ModelBench bench;
    auto model = bench.model();
    model->session()->load();
    EXPECT_EQ(model->state(), State::loading); // not inside the session's own call
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::noAccount);

    model->session()->savePassword(password);
    model->session()->finishSignUp(phrase);
    EXPECT_EQ(model->state(), State::noAccount);
    EXPECT_FALSE(model->account());
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::unlocked);
    ASSERT_TRUE(model->account());
    EXPECT_EQ(model->account(), published(model->session()->activeAccount()));
    EXPECT_TRUE(model->account()->privateKey.empty());
    EXPECT_FALSE(model->session()->activeAccount()->privateKey.empty());
}

TEST(AppModelActivation, UnlockBuildsTheEngineOnTheStoredNetwork)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored; // JSON text under "activeNetwork"
        const char* chainId;
    };
    const Case cases[] = {
        {"number", R"({"chainId":56,"name":"BNB"})", "56"},
        {"text", R"({"chainId":"0x38"})", "0x38"},
        {"large number", R"({"chainId":4242424242})", "4242424242"},
        {"nothing stored", std::nullopt, ""},
        {"not an object", R"([{"chainId":56}])", ""},
        {"no chain id", R"({"name":"BNB"})", ""},
    };
    for (const auto& c : cases) {
        ModelBench bench;
        auto model = bench.model();
        if (c.stored) model->storage()->setJSON("activeNetwork", asBytes(*c.stored));
        signUp(*model);
        ASSERT_TRUE(model->account()) << c.name;
        ASSERT_EQ(bench.requests.size(), 1u) << c.name;
        EXPECT_EQ(bench.requests[0], (EngineRequest{"EVM", model->account()->publicKey, c.chainId})) << c.name;
        ASSERT_TRUE(model->engine()) << c.name;
        EXPECT_EQ(model->engine()->chainId(), c.chainId) << c.name;
        EXPECT_EQ(model->publicKey(), model->account()->publicKey) << c.name;
    }
}

TEST(AppModelActivation, EachReportedStateSetsAccountKeyAndScreen)
{
    ModelBench bench;
    auto model = bench.model();
    signUp(*model);
    const auto key = model->account()->publicKey;
    const auto engine = model->engine();
    ASSERT_TRUE(engine);

    // A second unlocked report keeps the account and the very same engine.
    ASSERT_TRUE(model->session()->unlock(password));
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::unlocked);
    EXPECT_EQ(model->engine(), engine);
    EXPECT_EQ(bench.requests.size(), 1u);

    // Locked: no account or engine, but the session's active account still names the key.
    model->setAuthScreen(AppModel::AuthScreen::signUp(AppModel::SignUpMode::create));
    model->session()->lock();
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::locked);
    EXPECT_FALSE(model->account());
    EXPECT_FALSE(model->engine());
    EXPECT_EQ(model->publicKey(), key);
    EXPECT_EQ(model->authScreen(), AppModel::AuthScreen::signUp(AppModel::SignUpMode::create));

    // No account: the onboarding starts over at the welcome screen.
    model->session()->resetWallet();
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::noAccount);
    EXPECT_FALSE(model->account());
    EXPECT_FALSE(model->engine());
    EXPECT_EQ(model->authScreen(), AppModel::AuthScreen::welcome());
}

TEST(AppModelActivation, AnAccountTypeWithoutAnEngineKeepsTheAccount)
{
    ModelBench bench;
    auto model = bench.model();
    WalletAccount solana;
    solana.type = "NON-EVM";
    solana.publicKey = "So1ana";
    model->activateAccount(solana, "3");
    EXPECT_EQ(model->account(), solana);
    EXPECT_FALSE(model->engine());
    EXPECT_EQ(model->publicKey(), "So1ana");
    EXPECT_EQ(bench.requests, (std::vector<EngineRequest>{{"NON-EVM", "So1ana", "3"}}));
}

TEST(AppModelActivation, AnEngineThatCannotBeBuiltLeavesTheAccountWithoutOne)
{
    ModelBench bench;
    auto environment = bench.environment();
    environment.makeEngine = [](std::string_view, std::shared_ptr<WalletStorage>, std::string, std::string,
                                std::shared_ptr<URLSession>, std::shared_ptr<PriceCache>) -> std::shared_ptr<WalletEngine> {
        throw WalletError("No network.");
    };
    AppModel model(bench.openStorage(), environment);
    signUp(model); // the error must not escape into the event loop
    EXPECT_EQ(model.state(), State::unlocked);
    ASSERT_TRUE(model.account());
    EXPECT_FALSE(model.engine());
    EXPECT_EQ(model.publicKey(), model.account()->publicKey);
}

TEST(AppModelActivation, ReportsAfterTheModelIsGoneAreDropped)
{
    ModelBench bench;
    auto model = bench.model();
    auto session = model->session();
    session->load();
    model.reset();
    session->lock();
    ModelBench::settle(); // the queued reports find no model and do nothing
    EXPECT_EQ(session->state(), State::locked);
}

TEST(AppModelActivation, ChangingTheAccountCallsBackOnlyForAnotherKey)
{
    ModelBench bench;
    auto model = bench.model();
    signUp(*model);
    auto first = *model->account();
    model->session()->accounts().createAccount("EVM", "Account 2");
    auto second = model->session()->accounts().wallets()->EVM.at(1);
    model->session()->activate(first);

    std::vector<std::string> called;
    std::optional<std::string> recordedActive;
    model->onAccountActivated = [&](const WalletAccount& account) {
        called.push_back(account.publicKey);
        recordedActive = model->session()->activeAccount()->publicKey;
    };

    // The same account again: a fresh engine on the default network, no callback.
    const auto engineBefore = model->engine();
    bench.requests.clear();
    model->changeActiveAccount(first);
    EXPECT_TRUE(called.empty());
    EXPECT_NE(model->engine(), engineBefore);
    EXPECT_EQ(bench.requests, (std::vector<EngineRequest>{{"EVM", first.publicKey, ""}}));

    model->changeActiveAccount(second);
    EXPECT_EQ(called, std::vector<std::string>{second.publicKey});
    EXPECT_EQ(recordedActive, second.publicKey); // the session recorded it first
    EXPECT_EQ(model->account(), published(second));
    EXPECT_TRUE(model->account()->privateKey.empty());
    EXPECT_EQ(model->publicKey(), second.publicKey);
    EXPECT_EQ(model->session()->accounts().wallets()->ACTIVE->publicKey, second.publicKey);
}

TEST(AppModelActivation, ChangingTheNetworkStoresItAndPublishesACopy)
{
    ModelBench bench;
    auto model = bench.model();

    // Without an engine nothing happens.
    Json bnb = Json::parse(R"({"chainId":56,"name":"BNB Smart Chain"})");
    model->changeActiveNetwork(bnb);
    EXPECT_FALSE(model->storage()->json("activeNetwork"));

    signUp(*model);
    for (bool refuse : {false, true}) {
        auto engine = std::dynamic_pointer_cast<RecordingEngine>(model->engine());
        ASSERT_TRUE(engine);
        engine->refuseSwitch = refuse;
        const std::string chainBefore = engine->chainId();
        const std::size_t switchesBefore = engine->switches.size();
        Json network = refuse ? Json::parse(R"({"chainId":"999999","name":"Unknown"})") : bnb;
        model->changeActiveNetwork(network);
        auto published = std::dynamic_pointer_cast<RecordingEngine>(model->engine());
        ASSERT_TRUE(published);
        EXPECT_NE(published, engine) << refuse; // a new engine value for observers
        EXPECT_EQ(published->switches.size(), 1u);
        // The engine that was published is never switched under a load still running on it.
        EXPECT_EQ(engine->switches.size(), switchesBefore) << refuse;
        EXPECT_EQ(engine->chainId(), chainBefore) << refuse;
        EXPECT_EQ(test::text(model->storage()->json("activeNetwork")), network.dump()) << refuse;
    }
    EXPECT_EQ(model->engine()->chainId(), "56"); // the refused switch left the engine where it was

    // An engine that cannot be copied is never switched in place under a load that may be running
    // on it: nothing switches, and the stored choice stays the engine's.
    {
        auto engine = std::dynamic_pointer_cast<RecordingEngine>(model->engine());
        ASSERT_TRUE(engine);
        engine->refuseCopy = true;
        const std::string storedBefore = test::text(model->storage()->json("activeNetwork"));
        const std::size_t switchesBefore = engine->switches.size();
        model->changeActiveNetwork(bnb);
        EXPECT_EQ(model->engine(), engine);
        EXPECT_EQ(engine->switches.size(), switchesBefore);
        EXPECT_EQ(engine->chainId(), "56");
        EXPECT_EQ(test::text(model->storage()->json("activeNetwork")), storedBefore);
        engine->refuseCopy = false;
    }

    // The stored choice is what the next unlock reads.
    model->session()->lock();
    ModelBench::settle();
    bench.requests.clear();
    ASSERT_TRUE(model->session()->unlock(password));
    ModelBench::settle();
    ASSERT_EQ(bench.requests.size(), 1u);
    EXPECT_EQ(bench.requests[0].chainId, "999999");
}

TEST(AppModelActivation, SignUpLockUnlockOnRealStorageWithTheApplicationsEngines)
{
    ModelBench bench;
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment(false));
    ASSERT_TRUE(model->session());
    model->session()->load();
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::noAccount);

    signUp(*model);
    EXPECT_EQ(model->state(), State::unlocked);
    ASSERT_TRUE(model->account());
    const auto account = *model->account();
    EXPECT_EQ(account.type, "EVM");
    EXPECT_EQ(account.accountName, "Account 1");
    // The first account of this phrase (BIP-44 m/44'/60'/0'/0/0).
    EXPECT_EQ(account.publicKey, "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    EXPECT_EQ(model->publicKey(), account.publicKey);
    // The application's own EVM engine, on the first EVM network (no network was chosen yet).
    ASSERT_TRUE(model->engine());
    EXPECT_EQ(model->engine()->networkType(), "EVM");
    EXPECT_EQ(model->engine()->publicKey(), account.publicKey);
    EXPECT_EQ(model->engine()->activeNetwork(), model->engine()->chains().front());
    const auto firstEngine = model->engine();

    // The user picks another network: the engine switches, the choice is stored for the next
    // unlock.
    ASSERT_GE(firstEngine->chains().size(), 2u);
    const Json other = firstEngine->chains()[1];
    const std::string otherChainId = WalletEngine::chainIdText(other.find("chainId"));
    model->changeActiveNetwork(other);
    ASSERT_TRUE(model->engine());
    EXPECT_NE(model->engine(), firstEngine);
    EXPECT_EQ(model->engine()->chainId(), otherChainId);

    model->session()->lock();
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::locked);
    EXPECT_FALSE(model->account());
    EXPECT_FALSE(model->engine());
    EXPECT_EQ(model->publicKey(), account.publicKey);

    EXPECT_FALSE(model->session()->unlock(SecretString("wrong password")));
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::locked);

    ASSERT_TRUE(model->session()->unlock(password));
    ModelBench::settle();
    EXPECT_EQ(model->state(), State::unlocked);
    EXPECT_EQ(model->account(), account);
    EXPECT_EQ(model->publicKey(), account.publicKey);
    ASSERT_TRUE(model->engine());
    EXPECT_NE(model->engine(), firstEngine); // a new engine for the new unlock
    EXPECT_EQ(model->engine()->publicKey(), account.publicKey);
    EXPECT_EQ(model->engine()->chainId(), otherChainId);

    // A new model over the same folder finds the wallet locked.
    model.reset();
    auto again = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment(false));
    again->session()->load();
    ModelBench::settle();
    EXPECT_EQ(again->state(), State::locked);
    EXPECT_EQ(again->publicKey(), std::nullopt); // the session knows its active account only once unlocked
}

} // namespace
} // namespace kovra
