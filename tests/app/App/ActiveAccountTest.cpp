// The active account as the application drives it from the lock/unlock session's reports: the
// published auth state, the account's information (never its key) with its engine and public key,
// account and network switches, and the whole path from sign-up over lock to unlock on real storage.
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

// Signs up through the session and lets the model react.
void signUp(AppModel& model)
{
    model.hub().session()->savePassword(password);
    model.hub().session()->finishSignUp(phrase);
    ModelBench::settle();
}

// Locks and unlocks again: the engines the unlock asked for.
std::vector<EngineRequest> unlockAgain(ModelBench& bench, AppModel& model)
{
    model.hub().session()->lock();
    ModelBench::settle();
    bench.requests.clear();
    EXPECT_TRUE(model.hub().session()->unlock(password));
    ModelBench::settle();
    return bench.requests;
}

TEST(ActiveAccount, TheSessionsReportArrivesOnALaterTurnOfTheEventLoop)
{
    ModelBench bench;
    auto model = bench.model();
    model->hub().session()->load();
    EXPECT_EQ(model->shell().state(), State::loading); // not inside the session's own call
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::noAccount);

    model->hub().session()->savePassword(password);
    model->hub().session()->finishSignUp(phrase);
    EXPECT_EQ(model->shell().state(), State::noAccount);
    EXPECT_FALSE(model->activeAccount().account());
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::unlocked);
    ASSERT_TRUE(model->activeAccount().account());
    EXPECT_EQ(model->activeAccount().account(), *model->hub().session()->activeAccount());
}

TEST(ActiveAccount, UnlockBuildsTheEngineOnTheStoredNetwork)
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
        if (c.stored) model->hub().storage()->setJSON("activeNetwork", asBytes(*c.stored));
        signUp(*model);
        ASSERT_TRUE(model->activeAccount().account()) << c.name;
        ASSERT_EQ(bench.requests.size(), 1u) << c.name;
        EXPECT_EQ(bench.requests[0], (EngineRequest{"EVM", model->activeAccount().account()->publicKey, c.chainId})) << c.name;
        ASSERT_TRUE(model->activeAccount().engine()) << c.name;
        EXPECT_EQ(model->activeAccount().engine()->chainId(), c.chainId) << c.name;
        EXPECT_EQ(model->activeAccount().publicKey(), model->activeAccount().account()->publicKey) << c.name;
    }
}

TEST(ActiveAccount, EachReportedStateSetsAccountKeyAndScreen)
{
    ModelBench bench;
    auto model = bench.model();
    signUp(*model);
    const auto key = model->activeAccount().account()->publicKey;
    const auto engine = model->activeAccount().engine();
    ASSERT_TRUE(engine);

    // A second unlocked report keeps the account and the very same engine.
    ASSERT_TRUE(model->hub().session()->unlock(password));
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::unlocked);
    EXPECT_EQ(model->activeAccount().engine(), engine);
    EXPECT_EQ(bench.requests.size(), 1u);

    // Locked: no account or engine, but the session's active account still names the key.
    model->shell().setAuthScreen(AuthScreen::signUp(SignUpMode::create));
    model->hub().session()->lock();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::locked);
    EXPECT_FALSE(model->activeAccount().account());
    EXPECT_FALSE(model->activeAccount().engine());
    EXPECT_EQ(model->activeAccount().publicKey(), key);
    EXPECT_EQ(model->shell().authScreen(), AuthScreen::signUp(SignUpMode::create));

    // No account: the onboarding starts over at the welcome screen.
    model->hub().session()->resetWallet();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::noAccount);
    EXPECT_FALSE(model->activeAccount().account());
    EXPECT_FALSE(model->activeAccount().engine());
    EXPECT_EQ(model->shell().authScreen(), AuthScreen::welcome());
}

// What is published of an account is its record without the key: every other field, as stored.
TEST(ActiveAccount, PublishesTheAccountsInformationWithoutItsKey)
{
    ModelBench bench;
    auto model = bench.model();
    WalletAccount stored;
    stored.privateKey = SecretString(std::string_view("0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"));
    stored.publicKey = "0x2c7536E3605D9C16a7a3D7b1898e529396a65c23";
    stored.accountName = "Savings";
    stored.type = "EVM";
    stored.createdAt = 1'700'000'000'123;
    stored.icon = "data:image/svg+xml;base64,PHN2Zy8+";
    stored.createdFromSeed = true;
    model->activeAccount().activateAccount(stored.info(), "1");
    ASSERT_TRUE(model->activeAccount().account());
    const AccountInfo& published = *model->activeAccount().account();
    EXPECT_EQ(published.publicKey, stored.publicKey);
    EXPECT_EQ(published.accountName, stored.accountName);
    EXPECT_EQ(published.type, stored.type);
    EXPECT_EQ(published.createdAt, stored.createdAt);
    EXPECT_EQ(published.icon, stored.icon);
    EXPECT_TRUE(published.createdFromSeed);
}

TEST(ActiveAccount, AnAccountTypeWithoutAnEngineKeepsTheAccount)
{
    ModelBench bench;
    auto model = bench.model();
    WalletAccount solana;
    solana.type = "NON-EVM";
    solana.publicKey = "So1ana";
    model->activeAccount().activateAccount(solana.info(), "3");
    EXPECT_EQ(model->activeAccount().account(), solana.info());
    EXPECT_FALSE(model->activeAccount().engine());
    EXPECT_EQ(model->activeAccount().publicKey(), "So1ana");
    EXPECT_EQ(bench.requests, (std::vector<EngineRequest>{{"NON-EVM", "So1ana", "3"}}));
}

TEST(ActiveAccount, AnEngineThatCannotBeBuiltLeavesTheAccountWithoutOne)
{
    ModelBench bench;
    auto environment = bench.environment();
    environment.makeEngine = [](std::string_view, std::shared_ptr<WalletStorage>, std::string, std::string,
                                std::shared_ptr<URLSession>, std::shared_ptr<PriceCache>) -> std::shared_ptr<WalletEngine> {
        throw WalletError("No network.");
    };
    AppModel model(bench.openStorage(), environment);
    signUp(model); // the error must not escape into the event loop
    EXPECT_EQ(model.shell().state(), State::unlocked);
    ASSERT_TRUE(model.activeAccount().account());
    EXPECT_FALSE(model.activeAccount().engine());
    EXPECT_EQ(model.activeAccount().publicKey(), model.activeAccount().account()->publicKey);
}

TEST(ActiveAccount, ReportsAfterTheModelIsGoneAreDropped)
{
    ModelBench bench;
    auto model = bench.model();
    auto session = model->hub().session();
    session->load();
    model.reset();
    session->lock();
    ModelBench::settle(); // the queued reports find no model and do nothing
    EXPECT_EQ(session->state(), State::locked);
}

TEST(ActiveAccount, ChangingTheAccountCallsBackOnlyForAnotherKey)
{
    ModelBench bench;
    auto model = bench.model();
    signUp(*model);
    auto first = *model->hub().session()->activeAccount();
    model->hub().session()->accounts().createAccount("EVM", "Account 2");
    auto second = model->hub().session()->list()->EVM.at(1);
    model->hub().session()->activate(first);

    std::vector<std::string> called;
    std::optional<std::string> recordedActive;
    QObject::connect(&model->activeAccount(), &ActiveAccount::accountActivated, [&](const std::string& publicKey) {
        called.push_back(publicKey);
        recordedActive = model->hub().session()->activeAccount()->publicKey;
    });

    // The same account again: a fresh engine on the default network, no callback.
    const auto engineBefore = model->activeAccount().engine();
    bench.requests.clear();
    model->activeAccount().changeActiveAccount(first);
    EXPECT_TRUE(called.empty());
    EXPECT_NE(model->activeAccount().engine(), engineBefore);
    EXPECT_EQ(bench.requests, (std::vector<EngineRequest>{{"EVM", first.publicKey, ""}}));

    model->activeAccount().changeActiveAccount(second);
    EXPECT_EQ(called, std::vector<std::string>{second.publicKey});
    EXPECT_EQ(recordedActive, second.publicKey); // the session recorded it first
    EXPECT_EQ(model->activeAccount().account(), second);
    EXPECT_EQ(model->activeAccount().publicKey(), second.publicKey);
    EXPECT_EQ(model->hub().session()->accounts().wallets()->ACTIVE->publicKey, second.publicKey);
}

TEST(ActiveAccount, ChangingTheNetworkStoresItAndPublishesACopy)
{
    ModelBench bench;
    auto model = bench.model();

    // Without an engine nothing happens.
    Json bnb = Json::parse(R"({"chainId":56,"name":"BNB Smart Chain"})");
    model->activeAccount().changeActiveNetwork(bnb);
    EXPECT_FALSE(model->hub().storage()->json("activeNetwork"));

    signUp(*model);
    for (bool refuse : {false, true}) {
        auto engine = std::dynamic_pointer_cast<RecordingEngine>(model->activeAccount().engine());
        ASSERT_TRUE(engine);
        engine->refuseSwitch = refuse;
        const std::string chainBefore = engine->chainId();
        const std::size_t switchesBefore = engine->switches.size();
        Json network = refuse ? Json::parse(R"({"chainId":"999999","name":"Unknown"})") : bnb;
        model->activeAccount().changeActiveNetwork(network);
        auto published = std::dynamic_pointer_cast<RecordingEngine>(model->activeAccount().engine());
        ASSERT_TRUE(published);
        EXPECT_NE(published, engine) << refuse; // a new engine value for observers
        EXPECT_EQ(published->switches.size(), 1u);
        // The engine that was published is never switched under a load still running on it.
        EXPECT_EQ(engine->switches.size(), switchesBefore) << refuse;
        EXPECT_EQ(engine->chainId(), chainBefore) << refuse;
        EXPECT_EQ(test::text(model->hub().storage()->json("activeNetwork")), network.dump()) << refuse;
    }
    EXPECT_EQ(model->activeAccount().engine()->chainId(), "56"); // the refused switch left the engine where it was

    // An engine that cannot be copied is never switched in place under a load that may be running
    // on it: nothing switches, and the stored choice stays the engine's.
    {
        auto engine = std::dynamic_pointer_cast<RecordingEngine>(model->activeAccount().engine());
        ASSERT_TRUE(engine);
        engine->refuseCopy = true;
        const std::string storedBefore = test::text(model->hub().storage()->json("activeNetwork"));
        const std::size_t switchesBefore = engine->switches.size();
        model->activeAccount().changeActiveNetwork(bnb);
        EXPECT_EQ(model->activeAccount().engine(), engine);
        EXPECT_EQ(engine->switches.size(), switchesBefore);
        EXPECT_EQ(engine->chainId(), "56");
        EXPECT_EQ(test::text(model->hub().storage()->json("activeNetwork")), storedBefore);
        engine->refuseCopy = false;
    }

    // The stored choice is what the next unlock reads.
    const auto requests = unlockAgain(bench, *model);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].chainId, "999999");
}

TEST(ActiveAccount, EachAccountTypeKeepsItsLastNetwork)
{
    ModelBench bench;
    auto model = bench.model();
    signUp(*model);
    auto& accounts = model->hub().session()->accounts();
    const AccountInfo evm = *model->hub().session()->activeAccount();
    accounts.createAccount("EVM", "Account 2");
    accounts.createAccount("Ulvar", "Ulvar 1");
    const AccountInfo evm2 = model->hub().session()->list()->EVM.at(1);
    // Another type with an engine here; the bench builds none for Solana.
    const AccountInfo ulvar = model->hub().session()->list()->Ulvar.at(0);
    model->hub().session()->activate(evm);
    auto& active = model->activeAccount();

    active.changeActiveNetwork(Json::parse(R"({"chainId":56,"name":"BNB Smart Chain"})"));
    struct Step {
        const AccountInfo* account;
        const char* chainId; // the network its engine is built on
        std::optional<std::string> choose; // then chosen on it
    };
    const Step steps[] = {
        {&ulvar, "", R"({"chainId":7001,"name":"Ulvar Testnet"})"}, // nothing chosen for Ulvar yet
        {&evm, "56", std::nullopt},                                      // not the default network
        {&evm2, "56", R"({"chainId":137,"name":"Polygon"})"},            // another account of the type
        {&ulvar, "7001", std::nullopt},
        {&evm, "137", std::nullopt},
    };
    int n = 0;
    for (const Step& step : steps) {
        bench.requests.clear();
        active.changeActiveAccount(*step.account);
        ASSERT_EQ(bench.requests.size(), 1u) << n;
        EXPECT_EQ(bench.requests[0], (EngineRequest{step.account->type, step.account->publicKey, step.chainId})) << n;
        if (step.choose) active.changeActiveNetwork(Json::parse(*step.choose));
        ++n;
    }

    // The last choice of all was Ulvar's network; the EVM account unlocks on its own type's.
    active.changeActiveAccount(ulvar);
    active.changeActiveNetwork(Json::parse(R"({"chainId":7001,"name":"Ulvar Testnet"})"));
    model->hub().session()->activate(evm);
    EXPECT_EQ(unlockAgain(bench, *model), (std::vector<EngineRequest>{{"EVM", evm.publicKey, "137"}}));
}

TEST(ActiveAccount, SignUpLockUnlockOnRealStorageWithTheApplicationsEngines)
{
    ModelBench bench;
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment(false));
    ASSERT_TRUE(model->hub().session());
    model->hub().session()->load();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::noAccount);

    signUp(*model);
    EXPECT_EQ(model->shell().state(), State::unlocked);
    ASSERT_TRUE(model->activeAccount().account());
    const auto account = *model->activeAccount().account();
    EXPECT_EQ(account.type, "EVM");
    EXPECT_EQ(account.accountName, "Account 1");
    // The first account of this phrase (BIP-44 m/44'/60'/0'/0/0).
    EXPECT_EQ(account.publicKey, "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    EXPECT_EQ(model->activeAccount().publicKey(), account.publicKey);
    // The application's own EVM engine, on the first EVM network (no network was chosen yet).
    ASSERT_TRUE(model->activeAccount().engine());
    EXPECT_EQ(model->activeAccount().engine()->networkType(), "EVM");
    EXPECT_EQ(model->activeAccount().engine()->publicKey(), account.publicKey);
    EXPECT_EQ(model->activeAccount().engine()->activeNetwork(), model->activeAccount().engine()->chains().front());
    const auto firstEngine = model->activeAccount().engine();

    // The user picks another network: the engine switches, the choice is stored for the next
    // unlock.
    ASSERT_GE(firstEngine->chains().size(), 2u);
    const Json other = firstEngine->chains()[1];
    const std::string otherChainId = WalletEngine::chainIdText(other.find("chainId"));
    model->activeAccount().changeActiveNetwork(other);
    ASSERT_TRUE(model->activeAccount().engine());
    EXPECT_NE(model->activeAccount().engine(), firstEngine);
    EXPECT_EQ(model->activeAccount().engine()->chainId(), otherChainId);

    model->hub().session()->lock();
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::locked);
    EXPECT_FALSE(model->activeAccount().account());
    EXPECT_FALSE(model->activeAccount().engine());
    EXPECT_EQ(model->activeAccount().publicKey(), account.publicKey);

    EXPECT_FALSE(model->hub().session()->unlock(SecretString("wrong password")));
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::locked);

    ASSERT_TRUE(model->hub().session()->unlock(password));
    ModelBench::settle();
    EXPECT_EQ(model->shell().state(), State::unlocked);
    EXPECT_EQ(model->activeAccount().account(), account);
    EXPECT_EQ(model->activeAccount().publicKey(), account.publicKey);
    ASSERT_TRUE(model->activeAccount().engine());
    EXPECT_NE(model->activeAccount().engine(), firstEngine); // a new engine for the new unlock
    EXPECT_EQ(model->activeAccount().engine()->publicKey(), account.publicKey);
    EXPECT_EQ(model->activeAccount().engine()->chainId(), otherChainId);

    // A new model over the same folder finds the wallet locked.
    model.reset();
    auto again = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment(false));
    again->hub().session()->load();
    ModelBench::settle();
    EXPECT_EQ(again->shell().state(), State::locked);
    EXPECT_EQ(again->activeAccount().publicKey(), std::nullopt); // the session knows its active account only once unlocked
}

} // namespace
} // namespace kovra
