// The new-position page's model over the application and the stand-in's portal, on manual
// timers: the welcome redirect, live and sample data, the amount and split rules on selection,
// the debounced estimate and quote requests, the answers of the collateral quote and the top
// APR, the deposit's question and its guards, answers for an account no longer active, and the
// portal session's wallet as the page's and the signing one.
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "Accounts/WalletAddress.hpp"
#include "EventuallyTrue.hpp"
#include "Gate.hpp"
#include "Keys/Accounts.hpp"
#include "NewPositionApp.hpp"

using namespace kovra;
using namespace std::chrono_literals;
namespace NP = kovra::VantriNewPosition;

namespace {

using test::p;
using test::portal;
using test::until;

class NewPositionModelTest : public test::NewPositionApp {
protected:
    // Presses deposit, says yes and waits until the run reaches its signature; a page left later
    // does not undo it.
    void depositUntilSigning(NewPositionModel& m)
    {
        portalHost->handoffs().depositMade = false;
        m.deposit();
        ASSERT_TRUE(until([&] { return !answers.empty(); }));
        answers[0](true);
        ASSERT_TRUE(until([&] { return m.progress().step == "sign"; }));
    }
};

} // namespace

TEST_F(NewPositionModelTest, WithoutAStoredSessionGoesToWelcomeOnlyWhileUnlocked)
{
    auto& m = open();
    ASSERT_TRUE(until([&] { return app->shell().path() == "/vantri/welcome"; }));
    EXPECT_TRUE(m.loading());
    EXPECT_TRUE(m.assets().empty());

    app->shell().go("/vantri/new-position");
    app->shell().setState(AuthSession::State::locked);
    page.reset();
    auto& again = open();
    ASSERT_TRUE(test::poolDrained()); // its load has come back
    EXPECT_EQ(app->shell().path(), "/vantri/new-position");
    EXPECT_TRUE(again.loading());
}

TEST_F(NewPositionModelTest, AFailedConfigurationShowsSampleDataAndRefusesDeposits)
{
    for (const auto& hostile : test::hostileAnswers()) {
        if (hostile.status == 200 && hostile.name != "bad JSON" && hostile.name != "empty body") continue;
        test::answerWith(portal().portal, "GET", p + "wallet/intake-config", hostile);
        page.reset();
        questions.clear();
        auto& m = loaded();
        ASSERT_FALSE(m.loading()) << hostile.name;
        EXPECT_TRUE(m.usingPreviewData()) << hostile.name;
        EXPECT_TRUE(m.paused()) << hostile.name;
        EXPECT_TRUE(m.intakeChains().empty()) << hostile.name;
        ASSERT_TRUE(m.asset()) << hostile.name;
        EXPECT_EQ(m.asset()->symbol, "USDT") << hostile.name;
        EXPECT_EQ(m.asset()->networkId, "bsc") << hostile.name;
        EXPECT_EQ(m.cta().label, "Deposits paused") << hostile.name;
        EXPECT_FALSE(m.cta().canDeposit) << hostile.name;
        m.deposit();
        EXPECT_EQ(m.depError(), NewPositionModel::previewRefused) << hostile.name;
        EXPECT_FALSE(m.depositing()) << hostile.name;
        ASSERT_TRUE(test::poolDrained()) << hostile.name;
        EXPECT_TRUE(questions.isEmpty()) << hostile.name;
    }
}

TEST_F(NewPositionModelTest, AConfigurationWithoutAssetsLendsItsBoundsAndChainsToTheSampleData)
{
    portal().portal.reply("GET", p + "wallet/intake-config", 200,
                          R"({"ok":true,"data":{"chains":[{"chain":"zzz","chain_id":5},"junk"],"minimum_deposit_usd":40,)"
                          R"("maximum_deposit_usd":null,"brisel_debridge_before":true}})");
    auto& m = loaded();
    EXPECT_TRUE(m.usingPreviewData());
    EXPECT_EQ(m.minDeposit(), 40);
    EXPECT_EQ(m.maxDeposit(), 500); // null is not taken over: the sample's maximum stands
    EXPECT_TRUE(m.briselDebridgeBefore());
    ASSERT_EQ(m.intakeChains().size(), 1u);
    EXPECT_EQ(JS::string(m.intakeChains()[0].find("chain")), "zzz");
    EXPECT_EQ(m.amount(), "40");
}

TEST_F(NewPositionModelTest, TheMinimumBecomesTheAmountUntilTheUserTypes)
{
    serveLive();
    auto& m = loaded();
    ASSERT_FALSE(m.usingPreviewData());
    EXPECT_EQ(m.minDeposit(), 25);
    EXPECT_EQ(m.maxDeposit(), 500);
    ASSERT_TRUE(m.asset());
    // The largest USD balance is chosen first.
    EXPECT_EQ(m.asset()->symbol, "wstETH");
    EXPECT_EQ(m.amount(), "25");
    m.select(find("usdc", "arbitrum"));
    EXPECT_EQ(m.amount(), "25");
    m.editAmount("4x0");
    EXPECT_EQ(m.amount(), "40");
    EXPECT_TRUE(m.amountTouched());
    m.select(find("usdt", "bsc"));
    EXPECT_EQ(m.amount(), "40");

    // Without a usable minimum the first load's 100 stands.
    page.reset();
    serveLive(R"("minimum_deposit_usd":-3)");
    auto& next = loaded();
    EXPECT_EQ(next.minDeposit(), 100);
    EXPECT_EQ(next.amount(), "100");
}

TEST_F(NewPositionModelTest, PresetsKeepExactTokensAndTypingDropsThem)
{
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    m.applyPreset("MAX");
    EXPECT_EQ(m.amount(), "500.00");
    m.applyPreset("25%");
    EXPECT_EQ(m.amount(), "500.00");
    m.select(find("wsteth", "eth"));
    m.applyPreset("50%");
    EXPECT_EQ(m.exactTokens(), std::optional<std::string>("0.16666666666666666"));
    EXPECT_EQ(m.amount(), "500.00");
    m.editAmount("500.00");
    EXPECT_EQ(m.exactTokens(), std::nullopt);
    // A long paste is bounded before it is read.
    m.editAmount(QString(100000, QLatin1Char('7')));
    EXPECT_EQ(m.amount().size(), 64);
}

TEST_F(NewPositionModelTest, TheSplitResetsOnlyWhenTheBriselOnlyFlagFlips)
{
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    m.chooseStrategy("ultra");
    EXPECT_EQ(m.allocations().at("ultra"), 100);
    EXPECT_EQ(m.allocations().at("brisel"), 0);
    m.select(find("usdc", "arbitrum"));
    EXPECT_EQ(m.allocations().at("ultra"), 100);
    m.select(find("tolk", "ulvar"));
    EXPECT_EQ(m.allocations(), NP::defaultAllocations());
    // Locked: the split cannot change.
    m.chooseStrategy("ultra");
    EXPECT_EQ(m.allocations(), NP::defaultAllocations());
    m.select(find("usdt", "bsc"));
    EXPECT_EQ(m.allocations(), NP::defaultAllocations());
}

TEST_F(NewPositionModelTest, EstimatesAndQuotesWaitUntilTheirInputsSettle)
{
    serveLive();
    portal().portal.reply("POST", p + "brisel/bridge-estimate", 200,
                          R"({"ok":true,"data":{"will_bridge":true,"expected_shares":99.5}})");
    auto& m = loaded();
    m.select(find("usdc", "arbitrum"));
    const int estimates = posts("brisel/bridge-estimate");
    for (const char* typed : {"1", "12", "120", "1200", "120"}) {
        m.editAmount(typed);
        timers.advance(400ms);
    }
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(posts("brisel/bridge-estimate"), estimates);
    timers.advance(100ms);
    ASSERT_TRUE(until([&] { return m.bridgeEstimate().has_value(); }));
    EXPECT_EQ(posts("brisel/bridge-estimate"), estimates + 1);
    EXPECT_TRUE(m.showsBridgeCard());
    // Clearing the amount clears the estimate at once, without a request.
    m.editAmount("");
    EXPECT_FALSE(m.bridgeEstimate());
    timers.advance(1s);
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(posts("brisel/bridge-estimate"), estimates + 1);

    portal().portal.reply("GET", p + "wallet/collateral/quote", 200,
                          R"({"ok":true,"data":{"amount":0.5,"price_usd":3000,"collateral_value_usd":1500}})");
    m.select(find("wsteth", "eth"));
    ASSERT_TRUE(until([&] { return m.unitPrice() == 3000; }));
    const int quotes = gets("wallet/collateral/quote");
    for (const char* typed : {"3", "30", "300"}) {
        m.editAmount(typed);
        timers.advance(300ms);
    }
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(gets("wallet/collateral/quote"), quotes);
    timers.advance(100ms);
    ASSERT_TRUE(until([&] { return m.collateralQuote().has_value(); }));
    EXPECT_EQ(gets("wallet/collateral/quote"), quotes + 1);
    EXPECT_EQ(m.collateralQuote()->forUsd, 300);
    EXPECT_FALSE(m.collateralQuote()->byToken);
    EXPECT_EQ(JS::number(m.summaryTokenAmount()), 0.5);
    // A collateral asset never shows the bridge card.
    EXPECT_FALSE(m.showsBridgeCard());
}

TEST_F(NewPositionModelTest, CollateralAnswersAndTheTopApr)
{
    serveLive();
    struct Case {
        const char* name;
        const char* body;
        bool quoted;
        const char* error;
    };
    const Case cases[] = {
        {"ok", R"({"ok":true,"data":{"amount":1}})", true, ""},
        {"ok as text", R"({"ok":"true","data":{"amount":1}})", false, NewPositionModel::quoteFallback},
        {"refused with a message", R"({"ok":false,"error":{"message":"Venue closed"}})", false, "Venue closed"},
        {"refused without one", R"({"ok":false})", false, NewPositionModel::quoteFallback},
        {"data no object", R"({"ok":true,"data":[1]})", false, NewPositionModel::quoteFallback},
    };
    portal().portal.reply("GET", p + "strategy-top-apr", 200, R"({"ok":true,"data":{"top_apr_pct":true}})");
    auto& m = loaded();
    EXPECT_FALSE(m.topApr());
    for (const Case& c : cases) {
        portal().portal.reply("GET", p + "wallet/collateral/quote", 200, c.body);
        m.select(find("wsteth", "eth"));
        m.editAmount(QString::number(100 + static_cast<int>(&c - cases)));
        timers.advance(400ms);
        ASSERT_TRUE(until([&] { return m.collateralQuote() || m.collateralError(); })) << c.name;
        EXPECT_EQ(m.collateralQuote().has_value(), c.quoted) << c.name;
        EXPECT_EQ(m.collateralError().value_or(QString()), QString::fromUtf8(c.error)) << c.name;
        m.select(find("usdt", "bsc"));
        EXPECT_FALSE(m.collateralQuote() || m.collateralError()) << c.name;
    }
    page.reset();
    portal().portal.reply("GET", p + "strategy-top-apr", 200, R"({"ok":true,"data":{"top_apr_pct":7.25}})");
    auto& next = loaded();
    ASSERT_TRUE(until([&] { return next.topApr().has_value(); }));
    EXPECT_EQ(*next.topApr(), 7.25);
}

TEST_F(NewPositionModelTest, TheTopPoolAprIsTheBestLiveUltraSafePoolOfThePortal)
{
    // The seed's best Ultra-Safe pool (USDT/FDUSD at 13.2 %), not the split's target APR.
    auto& m = loaded();
    ASSERT_TRUE(until([&] { return m.topApr().has_value(); }));
    EXPECT_EQ(*m.topApr(), 13.2);
}

TEST_F(NewPositionModelTest, TheQuestionIsAskedOnceAndCancelChangesNothing)
{
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    m.editAmount("50");
    m.deposit();
    m.deposit(); // a second press before any answer
    ASSERT_TRUE(until([&] { return !questions.isEmpty(); }));
    ASSERT_EQ(questions.size(), 1) << "one deposit, one question";
    EXPECT_TRUE(questions[0].contains(QStringLiteral("USDT"))) << questions[0].toStdString();
    EXPECT_TRUE(m.depositing());
    EXPECT_EQ(m.cta().label, "Processing…");
    answers[0](false);
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    // Every run has ended and said what it had to: still the one question.
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(questions.size(), 1) << "one deposit, one question";
    EXPECT_TRUE(m.depError().isEmpty());
    EXPECT_FALSE(m.depDone());
    EXPECT_TRUE(m.progress().step.empty());
    EXPECT_EQ(m.amount(), "50");
    EXPECT_EQ(m.asset()->symbol, "USDT");
    EXPECT_EQ(m.cta().label, "Deposit USDT");
}

TEST_F(NewPositionModelTest, AQuestionNobodyAnswersIsARefusal)
{
    serveLive();
    signIn(key0);
    NewPositionModel::Ports ports;
    ports.confirm = [](const QString&, std::function<void(bool)>) {}; // dropped unanswered
    auto& m = open(std::move(ports));
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    m.select(find("usdt", "bsc"));
    m.deposit();
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    EXPECT_TRUE(m.depError().isEmpty());
    EXPECT_FALSE(m.depDone());
}

TEST_F(NewPositionModelTest, AnEstimateAskedForTheFormerAccountIsDropped)
{
    serveLive();
    test::Gate gate;
    portal().portal.on("POST", p + "brisel/bridge-estimate", [wait = gate.waiter()](const httplib::Request&,
                                                                                   httplib::Response& response) {
        wait();
        response.status = 200;
        response.set_content(R"({"ok":true,"data":{"will_bridge":true}})", "application/json");
    });
    auto& m = loaded();
    m.select(find("usdc", "arbitrum"));
    timers.advance(500ms);
    ASSERT_TRUE(gate.held(1));
    // The user switches to the second account while the answer is on its way.
    app->activeAccount().activateAccount(test::evmAccount(key1, "Second").info(), "");
    QCoreApplication::processEvents();
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the answer has come, for the former account
    EXPECT_FALSE(m.bridgeEstimate());
}

namespace {

// Every route's flow replaced for one test by one that reports the given steps and ends with the
// given outcome: the page's handling of a run without a chain behind it.
class ScriptedFlows {
public:
    ScriptedFlows(std::vector<NP::Progress> steps, NP::Outcome outcome) : saved_(NP::flows())
    {
        for (NP::Route route : {NP::Route::collateral, NP::Route::briselBridge, NP::Route::briselHubDirect,
                                NP::Route::briselUlvarDirect, NP::Route::briselHubSwap, NP::Route::router})
            NP::flows()[route] = [steps, outcome](NP::Run& run) {
                for (const NP::Progress& step : steps) run.set(step.step, step.sub, step.tx);
                return outcome;
            };
    }
    ~ScriptedFlows() { NP::flows() = saved_; }

private:
    std::map<NP::Route, NP::Flow> saved_;
};

// Every route's flow replaced for one test by one that reports the steps `before`, waits until
// the test releases it, reports the steps `after` and ends with the outcome; released at the
// latest when the test ends, so a failed check still lets the run end.
class HeldFlows {
public:
    HeldFlows(std::vector<NP::Progress> before, std::vector<NP::Progress> after, NP::Outcome outcome)
        : saved_(NP::flows())
    {
        std::shared_future<void> held = release_.get_future().share();
        for (NP::Route route : {NP::Route::collateral, NP::Route::briselBridge, NP::Route::briselHubDirect,
                                NP::Route::briselUlvarDirect, NP::Route::briselHubSwap, NP::Route::router})
            NP::flows()[route] = [before, after, outcome, held](NP::Run& run) {
                // An empty hash leaves the one reported before.
                auto report = [&run](const NP::Progress& step) {
                    run.set(step.step, step.sub, step.tx.empty() ? std::nullopt : std::optional<std::string>(step.tx));
                };
                for (const NP::Progress& step : before) report(step);
                held.wait();
                for (const NP::Progress& step : after) report(step);
                return outcome;
            };
    }
    ~HeldFlows()
    {
        release();
        NP::flows() = saved_;
    }
    void release()
    {
        if (!released_) release_.set_value();
        released_ = true;
    }

private:
    std::map<NP::Route, NP::Flow> saved_;
    std::promise<void> release_;
    bool released_ = false;
};

const std::string hash = "0x" + std::string(64, 'a');

// Every route's flow replaced for one test by one that notes the account its run signs for, has
// one call reviewed and ends done.
class SignerFlows {
public:
    SignerFlows() : saved_(NP::flows())
    {
        for (NP::Route route : {NP::Route::collateral, NP::Route::briselBridge, NP::Route::briselHubDirect,
                                NP::Route::briselUlvarDirect, NP::Route::briselHubSwap, NP::Route::router})
            NP::flows()[route] = [this](NP::Run& run) {
                {
                    std::lock_guard lock(mutex_);
                    owners_.push_back(run.owner);
                }
                NP::TxParams call;
                call.from = run.owner;
                call.to = test::bscUsdt;
                call.data = "0x12345678" + std::string(64, '0');
                run.review({NP::ReviewStep{call}});
                return NP::Outcome::done("Deposited.", 1);
            };
    }
    ~SignerFlows() { NP::flows() = saved_; }
    std::vector<std::string> owners() const
    {
        std::lock_guard lock(mutex_);
        return owners_;
    }

private:
    std::map<NP::Route, NP::Flow> saved_;
    mutable std::mutex mutex_;
    std::vector<std::string> owners_;
};

} // namespace

// The page is the portal wallet's, not the active account's: with a Solana account active, it
// loads for the EVM account the portal session chose, shows it, and its deposit signs for that
// account, which the review names.
TEST_F(NewPositionModelTest, ThePageAndItsDepositAreThePortalWallets)
{
    SignerFlows flows;
    serveLive();
    signIn(key0);
    solanaActiveWith({test::evmAccount(key0, "Main")});
    const int configs = gets("wallet/intake-config");
    auto& m = open();
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    EXPECT_EQ(app->shell().path(), "/vantri");
    EXPECT_EQ(m.fatalError(), "");
    EXPECT_EQ(m.walletAddress().toStdString(), key0.address);
    EXPECT_FALSE(m.usingPreviewData());
    EXPECT_EQ(gets("wallet/intake-config"), configs + 1);
    EXPECT_EQ(sessionOf("GET", p + "wallet/intake-config"), key0.address);
    EXPECT_EQ(sessionOf("GET", p + "wallet/multi-chain-balances"), key0.address);

    m.select(find("usdt", "bsc"));
    m.deposit();
    ASSERT_TRUE(until([&] { return answers.size() == 1; }));
    answers[0](true);
    ASSERT_TRUE(until([&] { return answers.size() == 2; }));
    ASSERT_EQ(reviews.size(), 1u);
    EXPECT_EQ(reviews[0].wallet, Accounts::checksum(key0.address));
    answers[1](true);
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    EXPECT_EQ(m.depError(), "");
    EXPECT_TRUE(m.depDone());
    ASSERT_EQ(flows.owners().size(), 1u);
    EXPECT_TRUE(WalletAddress::same(flows.owners()[0], key0.address));
}

// Without a portal wallet the page says why: no EVM account with a key, or the wallet locked.
TEST_F(NewPositionModelTest, WithoutAPortalWalletThePageSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string_view error;
    };
    const Case cases[] = {
        {"no EVM account", [this] { solanaActiveWith({}); }, VantriPortalSession::noEvmWallet},
        {"locked", [this] { app->hub().session()->lock(); }, VantriPortalSession::lockedWallet},
    };
    serveLive();
    signIn(key0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto& m = open();
        ASSERT_TRUE(until([&] { return !m.loading(); }));
        EXPECT_EQ(m.fatalError().toStdString(), c.error);
        EXPECT_EQ(m.walletAddress(), "");
        EXPECT_NE(app->shell().path(), NewPositionModel::welcomePath);
    }
}

// A load asked for the former account's portal wallet never lands on the next one.
TEST_F(NewPositionModelTest, ALoadForTheFormerPortalWalletIsDropped)
{
    serveLive();
    signIn(key0);
    signIn(key1);
    const std::string former = *app->hub().vantri()->sessions().token(key0.address);
    test::Gate gate;
    portal().portal.on("GET", p + "wallet/intake-config",
                       [former, wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
                           const bool held = request.get_header_value("X-Session-Token") == former;
                           if (held) wait();
                           response.status = 200;
                           response.set_content(test::config(held ? R"("minimum_deposit_usd":40)" : R"("minimum_deposit_usd":25)"),
                                                "application/json");
                       });
    solanaActiveWith({test::evmAccount(key0, "Main"), test::evmAccount(key1, "Second")});
    auto& m = open();
    ASSERT_TRUE(gate.held(1));
    app->activeAccount().activateAccount(test::evmAccount(key1, "Second").info(), "");
    ASSERT_TRUE(until([&] { return !m.loading(); }));
    EXPECT_EQ(m.walletAddress().toStdString(), key1.address);
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the former wallet's configuration has come, and is dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(m.walletAddress().toStdString(), key1.address);
    EXPECT_EQ(m.minDeposit(), 25);
    EXPECT_EQ(m.amount(), "25");
}

// A deposit goes out only for the wallet shown: when the session now chooses another wallet for
// the same account (its account left the lists), nothing is asked or signed, the page says why
// and loads the session's wallet.
TEST_F(NewPositionModelTest, NothingIsSignedForAWalletTheSessionNoLongerChooses)
{
    SignerFlows flows;
    serveLive();
    auto& m = loaded();
    ASSERT_EQ(m.walletAddress().toStdString(), key0.address);
    m.select(find("usdt", "bsc"));
    signIn(key1);
    Wallets lists;
    lists.EVM = {test::evmAccount(key1, "Second")};
    lists.ACTIVE = lists.EVM.front();
    stack.storage->setObject("wallets", lists.toJson());

    m.deposit();
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    EXPECT_EQ(m.depError(), NewPositionModel::walletChangedText);
    EXPECT_TRUE(answers.empty()) << "a question was asked";
    EXPECT_TRUE(flows.owners().empty()) << "a flow ran";
    ASSERT_TRUE(until([&] { return m.walletAddress().toStdString() == key1.address; }));
}

TEST_F(NewPositionModelTest, ADoneDepositMarksTheSessionAndReturnsToThePortfolioAfterItsDelay)
{
    ScriptedFlows flows({{"quote", "Quoting…", ""}, {"sign", "Signing…", hash}}, NP::Outcome::done("Deposited 50 USDT.", 2));
    serveLive();
    auto& m = loaded();
    app->shell().go("/vantri/new-position");
    m.select(find("usdt", "bsc"));
    m.editAmount("50");
    m.deposit();
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    answers[0](true);
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.depDone());
    EXPECT_EQ(m.depDoneText(), "Deposited 50 USDT.");
    EXPECT_EQ(m.runEnd(), DepositCards::RunEnd::done) << "the button says so at once, not when the page moves on";
    EXPECT_TRUE(m.depError().isEmpty());
    // The last report stands; none came after the outcome.
    EXPECT_EQ(m.progress().step, "sign");
    EXPECT_EQ(m.progress().tx, hash);
    EXPECT_FALSE(m.submitting());
    EXPECT_TRUE(portalHost->handoffs().depositMade);
    // A second press after success starts nothing.
    m.deposit();
    EXPECT_FALSE(m.depositing());
    ASSERT_TRUE(test::poolDrained());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(app->shell().path(), "/vantri/new-position");
    timers.advance(1999ms);
    EXPECT_EQ(app->shell().path(), "/vantri/new-position");
    timers.advance(1ms);
    EXPECT_EQ(app->shell().path(), "/vantri");
}

TEST_F(NewPositionModelTest, ADoneDepositStaysWhenTheUserHasMovedOn)
{
    ScriptedFlows flows({{"sign", "Signing…", hash}}, NP::Outcome::done("Deposited.", 1));
    serveLive();
    auto& m = loaded();
    app->shell().go("/vantri/new-position");
    m.select(find("usdt", "bsc"));
    m.deposit();
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    answers[0](true);
    ASSERT_TRUE(until([&] { return m.depDone(); }));
    app->shell().go("/wallet");
    timers.advance(1s);
    EXPECT_EQ(app->shell().path(), "/wallet");
}

TEST_F(NewPositionModelTest, AFailedDepositKeepsItsSubStepAndTransaction)
{
    ScriptedFlows flows({{"approve", "Approving USDT…", ""}, {"broadcast", "Sending the deposit…", hash}},
                        NP::Outcome::failed("The deposit was rejected."));
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    portalHost->handoffs().depositMade = false;
    m.deposit();
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    answers[0](true);
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m.depError(), "The deposit was rejected.");
    EXPECT_TRUE(m.progress().step.empty());
    EXPECT_EQ(m.progress().sub, "Sending the deposit…");
    EXPECT_EQ(m.progress().tx, hash);
    EXPECT_FALSE(m.depDone());
    EXPECT_FALSE(portalHost->handoffs().depositMade);
    // A failure may be tried again.
    EXPECT_EQ(m.cta().label, "Deposit USDT");
}

// From the press on the form shows what is being sent: edits of the amount, asset and split are
// ignored while the run goes and once it ended pending. When the run reaches its record stage
// (the deposit mined, its tokens gone) the balances are read again while it still goes on.
TEST_F(NewPositionModelTest, ARunningDepositFreezesTheFormAndRereadsTheBalanceOnceTheTokensLeft)
{
    HeldFlows flows({{"broadcast", "Broadcasting Ultra Safe…", hash}, {"record", "Recording Ultra Safe deposit…", ""}}, {},
                    NP::Outcome::depositPending(hash));
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    m.editAmount("50");
    const auto allocations = m.allocations();
    const int balanceReads = gets("wallet/multi-chain-balances");
    portal().portal.reply("GET", p + "wallet/multi-chain-balances", 200,
                          R"({"ok":true,"data":[{"chain":"bsc","tokens":[{"contract":")" + test::bscUsdt +
                              R"(","amount":1950,"usd_value":1950}]}]})");
    m.deposit();
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    answers[0](true);
    ASSERT_TRUE(until([&] { return m.progress().step == "record"; }));
    EXPECT_TRUE(m.depositing());
    ASSERT_TRUE(until([&] { return m.asset() && m.asset()->balance == 1950; }))
        << "the balance is read again once the deposit is mined, not only at the run's end";
    EXPECT_EQ(gets("wallet/multi-chain-balances"), balanceReads + 1);

    const auto edits = [&] {
        m.editAmount("75");
        m.applyPreset("MAX");
        for (const NP::Strategy& strategy : NP::activeStrategies())
            if (allocations.count(strategy.id) == 0 || allocations.at(strategy.id) != 100) m.chooseStrategy(strategy.id);
        m.setPickerOpen(true);
    };
    EXPECT_TRUE(m.frozen());
    edits();
    EXPECT_EQ(m.amount(), "50");
    EXPECT_EQ(m.allocations(), allocations);
    EXPECT_FALSE(m.pickerOpen());

    flows.release();
    ASSERT_TRUE(until([&] { return !m.depositing(); }));
    ASSERT_TRUE(test::poolDrained());
    EXPECT_TRUE(m.depPending());
    EXPECT_TRUE(m.frozen()) << "a deposit left pending is still what the form shows";
    edits();
    EXPECT_EQ(m.amount(), "50");
    EXPECT_EQ(m.allocations(), allocations);
    EXPECT_FALSE(m.pickerOpen());
}

// The page is made per visit, the deposit is not: a page opened again while the wallet's run goes
// on shows that run, its form as sent and frozen, its stage, and its end; a page opened after the
// end starts afresh.
TEST_F(NewPositionModelTest, APageOpenedAgainShowsTheRunStillGoingToItsEnd)
{
    HeldFlows flows({{"sign", "Sign Ultra Safe deposit…", hash}}, {{"broadcast", "Broadcasting Ultra Safe…", hash}},
                    NP::Outcome::done("Deposited 30 USDC.", 2));
    serveLive();
    auto& first = loaded();
    app->shell().go("/vantri/new-position");
    first.select(find("usdc", "arbitrum"));
    first.editAmount("30");
    const auto allocations = first.allocations();
    depositUntilSigning(first);
    if (HasFatalFailure()) return;

    // The user leaves the page and opens it again while the run waits for its signature.
    page.reset();
    auto& again = open();
    ASSERT_TRUE(until([&] { return !again.loading(); }));
    EXPECT_TRUE(again.depositing());
    EXPECT_TRUE(again.running());
    EXPECT_TRUE(again.frozen());
    ASSERT_TRUE(again.asset());
    EXPECT_EQ(again.asset()->symbol, "USDC");
    EXPECT_EQ(again.asset()->networkId, "arbitrum");
    EXPECT_EQ(again.asset()->balance, 40) << "the balance as just read";
    EXPECT_EQ(again.amount(), "30");
    EXPECT_EQ(again.allocations(), allocations);
    EXPECT_EQ(again.progress().step, "sign");
    EXPECT_EQ(again.progress().tx, hash);
    EXPECT_EQ(again.cta().label, "Processing…");
    again.editAmount("75");
    again.setPickerOpen(true);
    again.deposit();
    EXPECT_EQ(again.amount(), "30");
    EXPECT_FALSE(again.pickerOpen());
    EXPECT_EQ(answers.size(), 1u) << "no second run, no second question";

    flows.release();
    ASSERT_TRUE(until([&] { return again.depDone(); }));
    EXPECT_FALSE(again.depositing());
    EXPECT_EQ(again.depDoneText(), "Deposited 30 USDC.");
    EXPECT_EQ(again.progress().step, "broadcast");
    EXPECT_TRUE(portalHost->handoffs().depositMade);
    timers.advance(2s);
    EXPECT_EQ(app->shell().path(), "/vantri");

    // Opened after the end: a fresh form.
    page.reset();
    auto& later = open();
    ASSERT_TRUE(until([&] { return !later.loading(); }));
    EXPECT_FALSE(later.depositing());
    EXPECT_FALSE(later.depDone());
    EXPECT_FALSE(later.frozen());
    EXPECT_TRUE(later.progress().step.empty());
}

// A run whose page was left ends unseen: the session still learns that a deposit was made.
TEST_F(NewPositionModelTest, ARunEndedAfterItsPageWasLeftStillMarksTheDepositMade)
{
    HeldFlows flows({{"sign", "Signing…", hash}}, {}, NP::Outcome::done("Deposited.", 1));
    serveLive();
    auto& m = loaded();
    m.select(find("usdt", "bsc"));
    depositUntilSigning(m);
    if (HasFatalFailure()) return;
    page.reset();
    flows.release();
    ASSERT_TRUE(test::poolDrained());
    QCoreApplication::processEvents();
    EXPECT_TRUE(portalHost->handoffs().depositMade);
}

// A run that ended while its page was closed is shown once when the page is opened again: its end,
// its form as sent and closed to edits, a button for a new deposit and no move to the portfolio
// (the user has only now seen it). The new deposit brings back the form; so does the page opened
// after that, whether or not the button was pressed. A run the user turned down has nothing to
// show.
TEST_F(NewPositionModelTest, ARunEndedWhileThePageWasClosedIsShownOnceOnReopening)
{
    using End = DepositCards::RunEnd;
    struct Case {
        const char* name;
        NP::Outcome outcome;
        bool shown;
        bool done;
        bool pending;
        QString error;
        bool pressNew; // else the page is left without pressing it
    };
    const std::vector<Case> cases = {
        {"done", NP::Outcome::done("Received. Your position of $29.70 is open.", 3.5), true, true, false, {}, true},
        {"pending", NP::Outcome::depositPending(hash), true, true, true, {}, false},
        {"failed", NP::Outcome::failed("The deposit was rejected."), true, false, false, "The deposit was rejected.", true},
        {"turned down", NP::Outcome::cancelled(), false, false, false, {}, false},
    };
    serveLive();
    signIn(key0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldFlows flows({{"sign", "Signing…", hash}}, {{"broadcast", "Broadcasting…", hash}}, c.outcome);
        auto& first = open();
        ASSERT_TRUE(until([&] { return !first.loading(); }));
        app->shell().go("/vantri/new-position");
        first.select(find("usdc", "arbitrum"));
        first.editAmount("30");
        depositUntilSigning(first);
        if (HasFatalFailure()) return;
        // Closed while the run goes on; the run ends unseen.
        page.reset();
        flows.release();
        ASSERT_TRUE(test::poolDrained());
        QCoreApplication::processEvents();
        EXPECT_EQ(portalHost->handoffs().depositMade, c.outcome.kind == NP::Outcome::Kind::done);

        auto& again = open();
        ASSERT_TRUE(until([&] { return !again.loading(); }));
        if (c.shown) {
            // A pending end offers no new deposit: it reads as one left pending in view.
            EXPECT_EQ(again.runEnd(), c.pending ? End::pending : End::earlier);
            EXPECT_FALSE(again.depositing());
            EXPECT_EQ(again.depDone(), c.done);
            EXPECT_EQ(again.depPending(), c.pending);
            EXPECT_EQ(again.depError(), c.error);
            EXPECT_EQ(again.depDoneText().toStdString(), c.error.isEmpty() ? c.outcome.message : "");
            EXPECT_EQ(again.progress().tx, hash);
            EXPECT_TRUE(again.frozen());
            ASSERT_TRUE(again.asset());
            EXPECT_EQ(again.asset()->symbol, "USDC");
            EXPECT_EQ(again.amount(), "30");
            again.editAmount("75");
            again.deposit();
            EXPECT_EQ(again.amount(), "30");
            EXPECT_EQ(answers.size(), 1u) << "nothing is asked from an ended run";
            timers.advance(5s);
            EXPECT_EQ(app->shell().path(), "/vantri/new-position") << "an end seen only now does not move on";
            if (c.pending) {
                again.newDeposit();
                EXPECT_EQ(again.runEnd(), End::pending);
                EXPECT_TRUE(again.frozen());
            }
            if (c.pressNew) {
                again.newDeposit();
                EXPECT_EQ(again.runEnd(), End::open);
                EXPECT_FALSE(again.frozen());
                EXPECT_FALSE(again.depDone());
                EXPECT_TRUE(again.depError().isEmpty());
                EXPECT_TRUE(again.progress().step.empty());
                EXPECT_EQ(again.cta().label, "Deposit USDC");
                again.editAmount("35");
                EXPECT_EQ(again.amount(), "35");
            }
        }
        // Once shown (or with nothing to show), the page opens on its form.
        page.reset();
        auto& later = open();
        ASSERT_TRUE(until([&] { return !later.loading(); }));
        EXPECT_EQ(later.runEnd(), End::open);
        EXPECT_FALSE(later.frozen());
        EXPECT_FALSE(later.depDone());
        EXPECT_TRUE(later.depError().isEmpty());
        EXPECT_TRUE(later.progress().step.empty());
        page.reset();
        answers.clear();
        questions.clear();
    }
}
