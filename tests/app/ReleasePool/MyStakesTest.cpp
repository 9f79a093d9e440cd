// The user's stakes page and the stake sheet: the amount rules from tables, the models over the
// stand-in's programme routes with a staking account that signs, single routes replaced by hostile
// answers (a refusal, an expired session, a dropped connection, an answer that never comes), and
// the real widgets offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Backend/UlvarBackendAuth.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Button.hpp"
#include "Kit/ElidedLabel.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/RPKit.hpp"
#include "ManualTimers.hpp"
#include "Network/UlvarClient.hpp"
#include "ReleasePoolRig.hpp"
#include "Settings/BundleSettings.hpp"
#include "SheetWindow.hpp"
#include "TestSupport.hpp"
#include "Views/ReleasePool/MyStakesModel.hpp"
#include "Views/ReleasePool/MyStakesView.hpp"
#include "Views/ReleasePool/StakeSheet.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"

using namespace kovra;
using namespace kovra::test;

// Follows a stake from typed text to a signed request and back to the page. StakeAmount cleans and
// checks the text, StakeSheetModel moves between its amount, confirm, result and unknown steps,
// and MyStakesModel loads the figures, opens the sheet and reports how a claim or stake ended. The
// Stakes fixture puts a signing account and a hand-made node behind a real client; StakesScreen
// adds the widgets. Answers arrive after the call that asked for them, so tests wait for loading,
// busy or claiming to clear before they read results. Request counts are compared with a count
// taken beforehand.
TEST(StakeAmount, InputKeepsDigitsAndPoints)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {"12a.5b", "12.5"}, {" 1,000 ", "1000"}, {QString::fromUtf8("½"), ""}, {"-5", "5"}, {"1e3", "13"},
        {QString::fromUtf8("٣"), ""}, {"12.5.3", "12.5.3"}, {"", ""},
    };
    // Characters are dropped, not interpreted, so "1e3" becomes 13 and "-5" becomes 5. Points are
    // kept however many there are: "12.5.3" passes here and is refused later by normalised().
    for (const auto& [typed, kept] : rows) EXPECT_EQ(StakeAmount::numberInput(typed), kept) << typed.toStdString();
}

TEST(StakeAmount, OnlyAPlainDecimalAboveZeroIsReviewed)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"0.50", "0.5"},
        {"12.5", "12.5"},
        {"007", "7"},
        {"5.", "5"},
        {".25", "0.25"},
        {"0.0000001", "0.0000001"},
        {"1." + std::string(17, '0') + "1", "1." + std::string(17, '0') + "1"}, // 18 decimals
        {"1." + std::string(18, '0') + "1", std::nullopt},                       // 19 decimals
        {"12.5.3", std::nullopt},
        {"1e3", std::nullopt},
        {"-5", std::nullopt},
        {"0", std::nullopt},
        {"0.000", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    // Surplus zeros go and a missing side of the point is completed. The result stays text, so 18
    // decimals survive where a double would lose them. That limit is the coin's smallest unit: the
    // node in the fixture states 900 coins as 900 followed by 18 zeros. Signs and exponents are
    // refused even though the input field would have stripped them.
    for (const auto& [typed, sent] : rows) EXPECT_EQ(StakeAmount::normalised(typed), sent) << typed;
}

TEST(StakeAmount, MaxLimitsAndCategories)
{
    const auto coins = [](const char* text) { return Decimal::parse(text); };
    // The smaller of limit and balance is cut to two decimals. Rounding 120.789 to 120.79 would
    // offer more than the account has, which overBalance() refuses below. Without a known balance
    // the limit alone counts.
    EXPECT_EQ(StakeAmount::maxAmount(500, coins("120.789")), "120.78");
    EXPECT_EQ(StakeAmount::maxAmount(500, coins("900")), "500");
    EXPECT_EQ(StakeAmount::maxAmount(500, std::nullopt), "500");
    EXPECT_EQ(StakeAmount::maxAmount(500, coins("0")), "0");
    // As a double, 0.29 × 100 comes out just under 29, so plain truncation would offer 0.28.
    EXPECT_EQ(StakeAmount::maxAmount(0.29, std::nullopt), "0.29");
    // Read as a double, this balance would turn into 500 and MAX would offer too much.
    EXPECT_EQ(StakeAmount::maxAmount(500, coins("499.999999999999999999")), "499.99");

    // Limits and balances hold exactly: the least amount above them is refused, the amount
    // itself is not.
    struct Case {
        const char* amount;
        bool tooBig;
        bool overBalance;
    };
    const Case cases[] = {
        {"500", false, false},
        {"500.0000005", true, true},
        {"500.000000000000000001", true, true},
        {"500.00001", true, true},
        {"499.999999999999999999", false, false},
        {"", false, false},
        {".", false, false},
    };
    // The limit is a double and the balance a Decimal, yet both must tell 500 from 500 plus the
    // smallest unit, which no double can hold. Empty text and a lone point exceed nothing;
    // review() is what refuses them.
    for (const Case& c : cases) {
        EXPECT_EQ(StakeAmount::tooBig(c.amount, 500), c.tooBig) << c.amount;
        EXPECT_EQ(StakeAmount::overBalance(c.amount, coins("500")), c.overBalance) << c.amount;
    }
    // An unknown balance blocks nothing.
    EXPECT_FALSE(StakeAmount::overBalance("1000", std::nullopt));
    EXPECT_TRUE(StakeAmount::overBalance("120.79", coins("120.789")));
    EXPECT_TRUE(StakeAmount::overBalance("120.7890000001", coins("120.789")));
    EXPECT_FALSE(StakeAmount::overBalance("0.000000000000000001", coins("0.000000000000000001")));

    EXPECT_EQ(StakeAmount::categoryId(2), 2);
    // The fraction is cut, not rounded, so 2.7 stays in category 2. Zero and NaN name no category.
    EXPECT_EQ(StakeAmount::categoryId(2.7), 2);
    EXPECT_EQ(StakeAmount::categoryId(std::nan("")), std::nullopt);
    EXPECT_EQ(StakeAmount::categoryId(0), std::nullopt);
}

namespace {

// The staking account signs in and stakes; the Ulvar node answers its account state by hand
// (900 coins, nonce 0).
class Stakes : public ReleasePoolRig {
protected:
    // The base rig comes first because the client built at the end uses its maker, session, host
    // and state. The account is derived from the public test phrase, so its address is the same on
    // each run.
    void SetUp() override
    {
        ReleasePoolRig::SetUp();
        auto account = Accounts::evm(standin::publicTestPhrase, 0);
        staker = TesmoClient::Account{account.address, std::make_shared<WalletsSigner>(signerOf(account.privateKey.reveal()))};
        node.on("POST", "/", [](const httplib::Request& request, httplib::Response& response) {
            Json answer = Json::parse(
                R"({"jsonrpc":"2.0","result":{"account_state":{"nonce":"0","balance":"900000000000000000000"}}})");
            // A JSON-RPC answer must carry the id of its request, so the id is copied from the
            // body instead of being fixed.
            answer.set("id", *Json::parse(request.body).find("id"));
            response.set_content(answer.dump(), "application/json");
        });
        // Both account callbacks ask the fixture at the time of the call. A test can therefore
        // switch or remove the account after the client, or even a sheet, has been made.
        host.client = std::make_shared<TesmoClient>(
            maker.url("/api/v2/tesmo"), session, auth, ulvar, [this] { return current(); }, [this] { return current(); },
            state.seed().tesmo.stakeDeposit);
    }
    std::optional<TesmoClient::Account> current()
    {
        // The account is copied out under the lock, so a caller on another thread gets a whole
        // account and not one half replaced.
        std::lock_guard lock(mutex);
        return staker;
    }
    void switchAccount(int index)
    {
        // Deriving the key happens before the lock is taken, which is then held just for the swap.
        auto account = Accounts::evm(standin::publicTestPhrase, index);
        std::lock_guard lock(mutex);
        staker = TesmoClient::Account{account.address, std::make_shared<WalletsSigner>(signerOf(account.privateKey.reveal()))};
    }
    // Must succeed before the figures are read, since load() returns while the requests are still
    // running.
    bool loaded(const MyStakesModel& model) { return eventually([&] { return !model.loading(); }); }
    int stakeRequests() const { return requests("ulvar_stakeUlvar"); }

    // A sheet for slot A at the review step with the amount typed.
    std::unique_ptr<StakeSheetModel> reviewed(const QString& typed, double categoryId = 1)
    {
        // The slot takes up to 500. The sheet's balance is not loaded here, so the amount is
        // checked against that limit alone. Text that does not pass review() leaves the sheet at
        // the amount step.
        TesmoData::Slot slot{categoryId, "A", 500, true};
        auto sheet = std::make_unique<StakeSheetModel>(slot, QString::fromStdString(staker->address), host.client, &timers);
        sheet->setAmount(typed);
        sheet->review();
        return sheet;
    }
    bool settled(const StakeSheetModel& sheet) { return eventually([&] { return !sheet.busy(); }); }

    // Members are built in the order they are declared: the Ulvar client needs the node's address
    // and its session, so both must stand above it.
    StandinServer node{state, "ulvar"};
    std::shared_ptr<URLSession> nodeSession = std::make_shared<URLSession>();
    std::shared_ptr<UlvarClient> ulvar = std::make_shared<UlvarClient>(node.url("/"), nodeSession);
    std::shared_ptr<UlvarBackendAuth> auth = std::make_shared<UlvarBackendAuth>(maker.url(), session, clock);
    std::mutex mutex;
    std::optional<TesmoClient::Account> staker;
    ManualTimers timers{clock};
};

} // namespace

TEST_F(Stakes, LoadsTheStakingAccountsFiguresAndSlots)
{
    MyStakesModel model(host);
    EXPECT_EQ(model.title(), "My Stakes");
    model.load();
    ASSERT_TRUE(loaded(model));
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.loadError());
    EXPECT_EQ(model.address(), QString::fromStdString(staker->address));
    // The title shortens the address to its first six and last four characters.
    EXPECT_EQ(model.title(), "0xf39F…2266");
    EXPECT_EQ(model.ulvarFigure("totalTokenStaked"), "1,500.00 Ulvar");
    EXPECT_EQ(model.usdFigure("totalSoldInUSD"), "$35.50");
    EXPECT_EQ(model.soldOn("UNISWAP"), "248.75 Ulvar");
    // An exchange with nothing sold reads zero, not a dash; the dash is kept for figures that were
    // not read.
    EXPECT_EQ(model.soldOn("BITMART"), "0.00 Ulvar");
    EXPECT_TRUE(model.canClaim());
    const auto open = model.stakeSlots();
    EXPECT_TRUE(open[0].isActive);
    EXPECT_EQ(open[0].max, 500);
    EXPECT_FALSE(open[1].isActive);
    EXPECT_FALSE(open[2].isActive);
    // The whole target is compared, so the address asked about is the staking account's and
    // nothing else is in the query.
    EXPECT_EQ(lastTarget("ulvar_eligibility"), tesmoPath + "ulvar_eligibility?address=" + staker->address);
}

TEST_F(Stakes, WithoutAStakingAccountTheErrorCardShows)
{
    {
        std::lock_guard lock(mutex);
        staker.reset();
    }
    MyStakesModel model(host);
    model.load();
    ASSERT_TRUE(loaded(model));
    // A missing account is told apart from a failed read: it sets error(), not loadError(), and no
    // eligibility request goes out.
    EXPECT_EQ(model.error(), "No wallet found. Unlock a wallet and try again.");
    EXPECT_EQ(model.title(), "My Stakes");
    EXPECT_FALSE(model.historiesReady());
    EXPECT_EQ(requests("ulvar_eligibility"), 0);
}

// A failed read is said with Retry; the figures read before stay, and none are invented.
TEST_F(Stakes, AFailedReadKeepsTheLastFiguresAndSaysSo)
{
    // Summary and eligibility fail in turn with a new model for each, so the first check sees a
    // model that has read nothing yet.
    for (const std::string& route : {"ulvar_getSummary/" + staker->address, std::string("ulvar_eligibility")}) {
        SCOPED_TRACE(route);
        maker.clearRoutes();
        MyStakesModel model(host);
        answerWith(maker, "GET", tesmoPath + route, hostile("500 with a message"));
        model.load();
        ASSERT_TRUE(loaded(model));
        EXPECT_EQ(model.loadError(), "Something broke");
        // The two reads stand alone: without eligibility the slots are closed but the summary's
        // figures show, and without the summary the figures are dashes and claiming is off.
        if (route == "ulvar_eligibility") {
            EXPECT_FALSE(model.stakeSlots()[0].isActive);
            EXPECT_EQ(model.ulvarFigure("totalTokenStaked"), "1,500.00 Ulvar");
        } else {
            EXPECT_EQ(model.ulvarFigure("totalTokenStaked"), "—");
            EXPECT_FALSE(model.canClaim());
        }
        maker.clearRoutes();
        model.load();
        ASSERT_TRUE(loaded(model));
        EXPECT_FALSE(model.loadError());
        EXPECT_TRUE(model.stakeSlots()[0].isActive);
        // A later failure keeps what was read.
        answerWith(maker, "GET", tesmoPath + route, hostile("500 with a message"));
        model.load();
        ASSERT_TRUE(loaded(model));
        EXPECT_EQ(model.loadError(), "Something broke");
        EXPECT_TRUE(model.stakeSlots()[0].isActive);
        EXPECT_EQ(model.ulvarFigure("totalTokenStaked"), "1,500.00 Ulvar");
    }
}

TEST_F(Stakes, ClaimIsEnabledByTheSummaryAlone)
{
    struct Row {
        const char* summary;
        bool enabled;
    };
    // A claim needs a total above zero that is no less than the minimum. 20 against 20 is enough,
    // 0 against 0 is not, and a missing minimum asks for nothing. The total may also arrive as
    // text.
    const std::vector<Row> rows = {
        {R"({"totalSoldInUSD":25,"minimumClaimAmt":20})", true},
        {R"({"totalSoldInUSD":15,"minimumClaimAmt":20})", false},
        {R"({"totalSoldInUSD":20,"minimumClaimAmt":20})", true},
        {R"({"totalSoldInUSD":0,"minimumClaimAmt":0})", false},
        {R"({"totalSoldInUSD":0.01})", true},
        {R"({"totalSoldInUSD":"12.5"})", true},
    };
    MyStakesModel model(host);
    for (const Row& row : rows) {
        // show() puts the answers in directly, so this test makes no requests and has nothing to
        // wait for.
        model.show("0xabc", Json::parse(row.summary), std::nullopt);
        EXPECT_EQ(model.canClaim(), row.enabled) << row.summary;
    }
    model.show("0xabc", std::nullopt, std::nullopt);
    EXPECT_FALSE(model.canClaim());
    // Slots without a "result" list: all three there, none open.
    model.show("0xabc", std::nullopt, Json::parse(R"({"isStakeAllowed":true})"));
    for (const auto& slot : model.stakeSlots()) {
        EXPECT_FALSE(slot.isActive) << slot.name;
        EXPECT_EQ(slot.max, 0) << slot.name;
    }
}

TEST_F(Stakes, ClaimNoticesAndReload)
{
    struct Row {
        std::string answer;
        QString notice;
    };
    // The count must be a JSON number above zero. The text "3" and a list in place of the data
    // object read as nothing to claim, while 1.5 is shown as it came.
    const std::vector<Row> rows = {
        {R"({"status":"success","data":{"count":3}})", "Claim submitted (3)."},
        {R"({"status":"success","data":{"count":1.5}})", "Claim submitted (1.5)."},
        {R"({"status":"success","data":{"count":0}})", "Nothing to claim."},
        {R"({"status":"success","data":{"count":"3"}})", "Nothing to claim."},
        {R"({"status":"success","data":[1]})", "Nothing to claim."},
    };
    for (const Row& row : rows) {
        maker.clearRoutes();
        maker.reply("POST", tesmoPath + "ulvar_claimReward", 200, row.answer);
        MyStakesModel model(host);
        model.load();
        ASSERT_TRUE(loaded(model));
        const int summaries = requests("ulvar_getSummary/" + staker->address);
        model.claim();
        // The flag is set before claim() returns, so the button can be disabled before an answer
        // arrives.
        EXPECT_TRUE(model.claiming());
        ASSERT_TRUE(eventually([&] { return !model.claiming(); })) << row.answer;
        EXPECT_EQ(model.notice(), row.notice) << row.answer;
        // The reload has to be under way by the time claiming() clears, otherwise this wait would
        // pass at once and the count below would be too early. It happens even when there was
        // nothing to claim.
        ASSERT_TRUE(loaded(model));
        EXPECT_EQ(requests("ulvar_getSummary/" + staker->address), summaries + 1) << row.answer;
    }
    // The stand-in's own claim pays one reward per exchange.
    maker.clearRoutes();
    MyStakesModel model(host);
    model.load();
    ASSERT_TRUE(loaded(model));
    model.claim();
    ASSERT_TRUE(eventually([&] { return !model.claiming(); }));
    EXPECT_EQ(model.notice(), "Claim submitted (3).");
    EXPECT_EQ(state.records("tesmo.claims").size(), 1u);
}

TEST_F(Stakes, ARefusedClaimSaysWhyAndAnExpiredOneSignsInAgain)
{
    MyStakesModel model(host);
    model.load();
    ASSERT_TRUE(loaded(model));
    maker.reply("POST", tesmoPath + "ulvar_claimReward", 400, R"({"status":"failure","message":"Claim window closed"})");
    const int summaries = requests("ulvar_getSummary/" + staker->address);
    model.claim();
    ASSERT_TRUE(eventually([&] { return !model.claiming(); }));
    EXPECT_EQ(model.notice(), "Claim window closed");
    // A refused claim changed nothing, so the figures are not read again.
    EXPECT_EQ(requests("ulvar_getSummary/" + staker->address), summaries);

    // An expired session leads to the sign-in page just when the app is unlocked. While it is
    // locked the user must not be moved past the lock screen to another page.
    for (const auto lock : {AuthSession::State::unlocked, AuthSession::State::locked}) {
        host.visited.clear();
        host.setState(lock);
        maker.reply("POST", tesmoPath + "ulvar_claimReward", 401, R"({"message":"expired"})");
        model.claim();
        ASSERT_TRUE(eventually([&] { return !model.claiming(); }));
        // That nothing was visited can be shown only after the background work has ended, hence
        // the wait before either check.
        ASSERT_TRUE(poolDrained()); // the session is cleared and the way to sign-in is chosen
        if (lock == AuthSession::State::unlocked) {
            ASSERT_TRUE(eventually([&] { return !host.visited.empty(); }));
            EXPECT_EQ(host.visited.back(), "/login");
        } else {
            EXPECT_TRUE(host.visited.empty());
        }
    }
}

// What the user confirmed is what is signed: the normalised amount, to the deposit wallet, from the
// reviewed account, exactly once.
TEST_F(Stakes, AStakeSignsTheReviewedAmountOnce)
{
    auto sheet = reviewed("0.50");
    ASSERT_EQ(sheet->step(), StakeSheetModel::Step::confirm);
    EXPECT_EQ(sheet->reviewedText(), "0.5 Ulvar");
    sheet->confirm();
    sheet->confirm(); // a second press before the button is disabled
    EXPECT_TRUE(sheet->busy());
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(sheet->step(), StakeSheetModel::Step::result);
    // The first confirm() makes the sheet busy before it returns, and the second does nothing
    // while busy.
    EXPECT_EQ(stakeRequests(), 1);
    const JsonArray stakes = state.records("tesmo.stakes");
    ASSERT_EQ(stakes.size(), 1u);
    EXPECT_EQ(*stakes[0].find("amount")->string(), "0.5");
    EXPECT_EQ(stakes[0].find("categoryId")->exactInt64(), 1);
    // The reviewed text outlives the typed amount: a finished stake clears the field, but the
    // result still says what was staked.
    EXPECT_EQ(sheet->reviewedText(), "0.5 Ulvar");
    EXPECT_EQ(sheet->amount(), "");
    // The stand-in's answer has no hash.
    EXPECT_EQ(sheet->shownHash(), "—");
    EXPECT_FALSE(sheet->explorerURL());

    // A tiny amount goes as its plain decimal text, a fractional category as its integer part.
    maker.on("POST", tesmoPath + "ulvar_stakeUlvar", [this](const httplib::Request& request, httplib::Response& response) {
        // The category is checked on the wire, then the request goes on to the standard route, so
        // the stake is still recorded for the check below.
        EXPECT_EQ(Json::parse(request.body).find("categoryId")->exactInt64(), 2);
        standin::answer(standin::RouteSet::standard(), state, "maker", request, response);
    });
    auto tiny = reviewed("0.0000001", 2.7);
    tiny->confirm();
    ASSERT_TRUE(settled(*tiny));
    EXPECT_EQ(tiny->step(), StakeSheetModel::Step::result);
    // Passed through a double, this amount could come out as 1e-07, which is not a plain decimal.
    EXPECT_EQ(*state.records("tesmo.stakes").back().find("amount")->string(), "0.0000001");
}

TEST_F(Stakes, AStakeMovesTheStakedFiguresAndWhatTheSlotStillTakes)
{
    // Before: the account's 1,500 of its 2,000 in category A, 500 still open to stake, and the
    // programme's 6,420.75 of 10,000.
    MyStakesModel before(host);
    before.load();
    ASSERT_TRUE(loaded(before));
    const Json userBefore = host.client->userSummary(staker->address);
    // What the slot still takes is the limit less the staked amount, here 2000 - 1500 = 500,
    // though the two come from different answers.
    EXPECT_EQ(TesmoData::stakedRatio(&userBefore).limit - TesmoData::stakedRatio(&userBefore).staked,
              before.stakeSlots()[0].max);

    auto sheet = reviewed("12.5");
    sheet->confirm();
    ASSERT_TRUE(settled(*sheet));
    ASSERT_EQ(sheet->step(), StakeSheetModel::Step::result);

    // A second model shows that the new figures come from the server and are not carried over by
    // the first.
    MyStakesModel after(host);
    after.load();
    ASSERT_TRUE(loaded(after));
    EXPECT_EQ(after.ulvarFigure("totalTokenStaked"), "1,512.50 Ulvar");
    // 500 - 12.5 = 487.5. This and the totals below are exact in binary, so plain equality is
    // enough.
    EXPECT_EQ(after.stakeSlots()[0].max, 487.5);
    const Json user = host.client->userSummary(staker->address);
    EXPECT_EQ(TesmoData::stakedRatio(&user).staked, 1512.5);
    EXPECT_EQ(TesmoData::stakedRatio(&user).limit, 2000);
    const Json programme = host.client->summary();
    // 6420.75 + 12.5 = 6433.25: the same stake also moves the programme's total, while both limits
    // stay as they were.
    EXPECT_EQ(TesmoData::stakedRatio(&programme).staked, 6433.25);
    EXPECT_EQ(TesmoData::stakedRatio(&programme).limit, 10000);
}

TEST_F(Stakes, TheResultShowsTheHashAndItsExplorerLinkOnlyWhenWellFormed)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("stake-explorer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto settings = [&](const std::string& prefix) {
        const auto file = folder / (std::to_string(std::hash<std::string>()(prefix)) + ".json");
        Json bundle = Json::emptyObject();
        bundle.set("ulvarExplorerTxPrefix", prefix);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(file) << bundle.dump();
        return file.string();
    };
    // Reads the settings again once the variables below are restored.
    struct Reload {
        // Locals are destroyed in reverse order. This object is declared before both bundle files
        // and therefore runs last; placed below them, it would read the settings while a test file
        // was still in force.
        ~Reload() { BundleSettings::reload(); }
    } reload;
    ScopedBundleFile bundle(settings("https://explorer.ulvar.invalid/tx/").c_str());
    struct Row {
        std::string data;
        QString shown;
        bool link;
    };
    const std::string hash = "0x" + std::string(64, 'a');
    // What is shown and what is linked are separate questions. A number or a malformed hash is
    // shown as it came but gets no link, and an empty, null or missing hash shows a dash.
    const std::vector<Row> rows = {
        {R"({"hash":")" + hash + R"("})", QString::fromStdString(hash), true},
        {R"({"hash":12})", "12", false},
        {R"({"hash":""})", "—", false},
        {R"({"hash":null})", "—", false},
        {R"({"hash":"0xzz"})", "0xzz", false},
        {R"("done")", "—", false},
    };
    for (const Row& row : rows) {
        maker.reply("POST", tesmoPath + "ulvar_stakeUlvar", 200, R"({"status":"success","data":)" + row.data + "}");
        auto sheet = reviewed("12.5");
        sheet->confirm();
        ASSERT_TRUE(settled(*sheet)) << row.data;
        ASSERT_EQ(sheet->step(), StakeSheetModel::Step::result) << row.data;
        EXPECT_EQ(sheet->shownHash(), row.shown) << row.data;
        EXPECT_EQ(sheet->explorerURL().has_value(), row.link) << row.data;
        if (row.link) {
            EXPECT_EQ(sheet->explorerURL(), QString::fromStdString("https://explorer.ulvar.invalid/tx/" + hash));
        }
    }
    // An explorer that is not a web address gets no link.
    ScopedBundleFile script(settings("javascript:alert(1)//").c_str());
    // The hash is well formed here, so the prefix alone is the reason for the missing link.
    maker.reply("POST", tesmoPath + "ulvar_stakeUlvar", 200, R"({"status":"success","data":{"hash":")" + hash + R"("}})");
    auto sheet = reviewed("12.5");
    sheet->confirm();
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(sheet->shownHash(), QString::fromStdString(hash));
    EXPECT_FALSE(sheet->explorerURL());
    std::filesystem::remove_all(folder);
}

TEST_F(Stakes, ARefusalKeepsTheAmountAndAnExpiredSessionIsHandedBack)
{
    maker.reply("POST", tesmoPath + "ulvar_stakeUlvar", 400, R"({"status":"failure","message":"Stake closed"})");
    auto sheet = reviewed("12.5");
    sheet->confirm();
    ASSERT_TRUE(settled(*sheet));
    // A clear refusal means nothing was staked, so the sheet stays at the confirm step and the
    // same amount can be tried again.
    EXPECT_EQ(sheet->step(), StakeSheetModel::Step::confirm);
    EXPECT_EQ(sheet->notice(), "Stake closed");
    EXPECT_EQ(sheet->reviewedText(), "12.5 Ulvar");
    sheet->back();
    EXPECT_EQ(sheet->amount(), "12.5");
    // Going back keeps both the typed amount and the reason, so the user can read why while
    // changing the amount.
    EXPECT_EQ(sheet->notice(), "Stake closed");

    maker.reply("POST", tesmoPath + "ulvar_stakeUlvar", 401, R"({"message":"expired"})");
    auto expired = reviewed("12.5");
    // An expired session is a signal for the owner to deal with, not a message in the sheet, and
    // it is raised once.
    int handedBack = 0;
    QObject::connect(expired.get(), &StakeSheetModel::authFailed, [&] { ++handedBack; });
    expired->confirm();
    ASSERT_TRUE(settled(*expired));
    EXPECT_EQ(handedBack, 1);
    EXPECT_FALSE(expired->notice());
}

// The signed transfer reached the backend and no answer came back (the connection dropped after
// the request arrived, or the answer never came in time): it may have gone through, and the sheet
// offers no second stake.
TEST_F(Stakes, AStakeLeftUnansweredIsNeverOfferedAgain)
{
    for (const bool hangsUp : {true, false}) {
        SCOPED_TRACE(hangsUp ? "the connection drops" : "no answer in time");
        Gate gate; // its answer is held until the client has given up waiting
        maker.clearRoutes();
        // Both counts are taken per round, because the records and requests of the first round are
        // still there in the second.
        const std::size_t before = state.records("tesmo.stakes").size();
        const int sent = stakeRequests();
        if (hangsUp) {
            standin::State::Fault fault;
            fault.service = "maker";
            fault.method = "POST";
            fault.path = tesmoPath + "ulvar_stakeUlvar";
            // The request is handled and recorded before the connection drops, as the count of
            // stakes at the end of the round shows.
            fault.hangUp = true;
            state.addFault(fault);
        } else {
            maker.on("POST", tesmoPath + "ulvar_stakeUlvar", [this, wait = gate.waiter()](const httplib::Request& request,
                                                                                           httplib::Response& response) {
                // The stake is recorded first and the answer held back afterwards, so the client
                // gives up on a stake that did take place.
                standin::answer(standin::RouteSet::standard(), state, "maker", request, response);
                wait();
            });
            // Short enough for the client to give up quickly while the gate still holds the
            // answer.
            host.client->setIdleTimeout(0.3);
        }
        auto sheet = reviewed("12.5");
        sheet->confirm();
        ASSERT_TRUE(settled(*sheet));
        // Lets the held handler finish. In the round with the dropped connection nothing waits on
        // the gate.
        gate.open();
        EXPECT_EQ(sheet->step(), StakeSheetModel::Step::unknown);
        EXPECT_EQ(sheet->notice(), "Your stake may have been received. Check My Stakes before you stake again.");
        EXPECT_TRUE(sheet->reloadWhenClosed());
        // From the unknown step neither confirming nor reviewing leads to a new request. A second
        // stake here could spend the amount twice.
        sheet->confirm();
        sheet->review();
        EXPECT_FALSE(sheet->busy());
        EXPECT_EQ(stakeRequests(), sent + 1);
        EXPECT_EQ(state.records("tesmo.stakes").size(), before + 1);
        host.client->setIdleTimeout(30);
    }
}

TEST_F(Stakes, AnotherStakingAccountSignsNothing)
{
    auto sheet = reviewed("12.5");
    // The sheet keeps the address it was reviewed for, so a change between review and confirm is
    // noticed before anything is signed. It stays at the confirm step and raises accountChanged
    // once.
    switchAccount(1);
    int changed = 0;
    QObject::connect(sheet.get(), &StakeSheetModel::accountChanged, [&] { ++changed; });
    sheet->confirm();
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(stakeRequests(), 0);
    EXPECT_EQ(sheet->step(), StakeSheetModel::Step::confirm);
}

// Closing the sheet while the stake is on its way: the outcome still reaches the page.
TEST_F(Stakes, AStakeThatEndsAfterTheSheetClosedIsReported)
{
    const std::string hash = "0x" + std::string(64, 'b');
    maker.on("POST", tesmoPath + "ulvar_stakeUlvar", [&](const httplib::Request&, httplib::Response& response) {
        // Holds the answer back long enough for the sheet to be closed while the stake is still
        // running.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        response.set_content(R"({"status":"success","data":{"hash":")" + hash + R"("}})", "application/json");
    });
    MyStakesModel model(host, &timers);
    model.load();
    ASSERT_TRUE(loaded(model));
    model.openStake(model.stakeSlots()[0]);
    ASSERT_TRUE(model.stakeSheet());
    // The model owns the sheet. After closeStake() this pointer must not be used, and stakeSheet()
    // is null.
    StakeSheetModel* sheet = model.stakeSheet();
    sheet->setAmount("12.5");
    sheet->review();
    sheet->confirm();
    model.closeStake();
    EXPECT_FALSE(model.stakeSheet());
    // Counted after closing and before the outcome arrives, so the one further summary request
    // belongs to the reported stake.
    const int summaries = requests("ulvar_getSummary/" + staker->address);
    ASSERT_TRUE(eventually([&] { return model.notice().has_value(); }));
    // With no sheet left to show the result, the page's notice carries the hash, shortened like an
    // address to six and four characters.
    EXPECT_EQ(model.notice(), "Stake submitted. 0xbbbb…bbbb");
    ASSERT_TRUE(loaded(model));
    EXPECT_EQ(requests("ulvar_getSummary/" + staker->address), summaries + 1);
}

TEST_F(Stakes, TheSheetReadsTheBalanceAndChecksTheAmount)
{
    TesmoData::Slot slot{1, "A", 500, true};
    StakeSheetModel sheet(slot, QString::fromStdString(staker->address), host.client, &timers);
    EXPECT_EQ(sheet.balanceText(), "…");
    // Before the balance is known MAX offers the slot's limit of 500.
    sheet.applyMax();
    EXPECT_EQ(sheet.amount(), "500");
    sheet.loadBalance();
    ASSERT_TRUE(eventually([&] { return sheet.balance().has_value(); }));
    EXPECT_EQ(sheet.balanceText(), "900.00 Ulvar");
    // 600 is within the balance of 900 but over the slot's 500, so the limit is the reason given.
    sheet.setAmount("600");
    EXPECT_EQ(sheet.fieldError(), "Exceeds the 500.00 Ulvar limit for this category.");
    EXPECT_FALSE(sheet.canReview());
    for (const QString typed : {"", "0", "12.5.3", "."}) {
        sheet.setAmount(typed);
        // Empty or malformed text does not disable the button; pressing it gives the notice
        // instead, and the sheet stays at the amount step.
        EXPECT_TRUE(sheet.canReview()) << typed.toStdString();
        sheet.review();
        EXPECT_EQ(sheet.notice(), "Enter a valid amount.") << typed.toStdString();
        EXPECT_EQ(sheet.step(), StakeSheetModel::Step::amount);
    }
    // A slot with no room offers no MAX.
    StakeSheetModel limited(TesmoData::Slot{1, "A", 0, true}, "", nullptr, &timers);
    EXPECT_FALSE(limited.canMax());
}

namespace {

// The page's real widgets in a shown window with its modal host.
class StakesScreen : public Stakes {
protected:
    // The base comes first, since the page needs its host and servers. The macro stops SetUp when
    // the helper fails, which by itself would end only the helper and leave the tests with a null
    // modal host.
    void SetUp() override
    {
        Stakes::SetUp();
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, modals, QSize(1440, 900)));
    }
    // Destroys the page while the timers, host and servers it uses still exist.
    void TearDown() override { window.reset(); }

    MyStakesView* page()
    {
        // Adding the view to the window's layout makes the window its parent, so it goes with the
        // window in TearDown. The view starts the first load itself, and this returns once that
        // load has ended.
        auto* view = new MyStakesView(new MyStakesModel(host, &timers));
        window->layout()->addWidget(view);
        EXPECT_TRUE(eventually([&] { return !view->model().loading(); }));
        return view;
    }
    // Null when the top content is not a stake sheet.
    StakeSheet* sheet() const { return qobject_cast<StakeSheet*>(modals->topContent()); }

    std::unique_ptr<QWidget> window;
    ModalHost* modals = nullptr;
};

} // namespace

TEST_F(StakesScreen, AFailedSummaryShowsTheErrorRowWithRetry)
{
    // Has to be in place before page(), which already loads.
    answerWith(maker, "GET", tesmoPath + "ulvar_getSummary/" + staker->address, hostile("500 with a message"));
    MyStakesView* view = page();
    EXPECT_TRUE(view->figures()->isVisible());
    ASSERT_TRUE(view->loadErrorRow()->isVisible());
    EXPECT_EQ(view->loadErrorRow()->message()->text(), "Something broke");
    EXPECT_EQ(view->card(0)->value()->text(), "—");
    EXPECT_FALSE(view->claimButton()->isEnabled());
    maker.clearRoutes();
    QTest::mouseClick(view->loadErrorRow()->retryButton(), Qt::LeftButton);
    // The loading line must be there right after the click, before an answer can have been
    // handled.
    EXPECT_TRUE(view->loadingLine()->isVisible());
    ASSERT_TRUE(eventually([&] { return !view->model().loading(); }));
    EXPECT_FALSE(view->loadErrorRow()->isVisible());
    EXPECT_EQ(view->card(0)->value()->text(), "1,500.00 Ulvar");
    EXPECT_EQ(view->chip(0)->text(), "248.75 Ulvar");
    EXPECT_EQ(view->slotLimit(0)->text(), "500.00 Ulvar");
    EXPECT_TRUE(view->stakeNow(0)->isEnabled());
    EXPECT_FALSE(view->stakeNow(1)->isEnabled());
    EXPECT_TRUE(view->claimButton()->isEnabled());
}

// While a stake is on its way neither the backdrop nor Escape closes the sheet; its Close does.
TEST_F(StakesScreen, TheSheetStaysOpenWhileBusyUntilClosed)
{
    Gate gate;
    // The handler waits before it answers, so the stake stays on its way until the test opens the
    // gate.
    maker.on("POST", tesmoPath + "ulvar_stakeUlvar", [this, wait = gate.waiter()](const httplib::Request& request,
                                                                                 httplib::Response& response) {
        wait();
        standin::answer(standin::RouteSet::standard(), state, "maker", request, response);
    });
    MyStakesView* view = page();
    QTest::mouseClick(view->stakeNow(0), Qt::LeftButton);
    ASSERT_TRUE(sheet());
    // Kept to show later that the same sheet is still open, not a new one.
    StakeSheet* shown = sheet();
    QTest::keyClicks(shown->amountField(), "12a.5b");
    EXPECT_EQ(shown->amountField()->text(), "12.5");
    QTest::mouseClick(shown->stakeButton(), Qt::LeftButton);
    ASSERT_TRUE(shown->confirmButton()->isVisible());
    EXPECT_EQ(shown->confirmAmount()->text(), "12.5 Ulvar");
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    // The request has now reached the server, so the sheet is certainly busy during the checks
    // that follow.
    ASSERT_TRUE(gate.held(1));
    EXPECT_FALSE(shown->confirmButton()->isEnabled());
    EXPECT_EQ(shown->confirmButton()->text(), "Signing…");
    // A point in the corner of the modal host lies on the backdrop, outside the sheet.
    QTest::mouseClick(modals, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(modals->topContent(), Qt::Key_Escape);
    EXPECT_EQ(sheet(), shown);
    // Close works even while busy; after it the pointer to the sheet must not be used.
    QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(modals->isShowingModal());
    gate.open();
    // The stake ends after the sheet closed: the page says so and reads its figures again.
    ASSERT_TRUE(eventually([&] { return view->model().notice().has_value() && !view->model().loading(); }));
    EXPECT_EQ(view->model().notice(), "Stake submitted.");
    EXPECT_EQ(requests("ulvar_stakeUlvar"), 1);
}

TEST_F(StakesScreen, DoneReloadsCloseOnlyClosesAndCopyShowsCopied)
{
    const std::string hash = "0x" + std::string(64, 'c');
    maker.reply("POST", tesmoPath + "ulvar_stakeUlvar", 200, R"({"status":"success","data":{"hash":")" + hash + R"("}})");
    MyStakesView* view = page();
    // Close comes first and must leave the summary count as it was; Done then adds one request.
    // Both rounds use the same page, so the count is taken anew in each.
    for (const bool done : {false, true}) {
        const int summaries = requests("ulvar_getSummary/" + staker->address);
        QTest::mouseClick(view->stakeNow(0), Qt::LeftButton);
        StakeSheet* shown = sheet();
        ASSERT_TRUE(shown);
        shown->model()->setAmount("1");
        QTest::mouseClick(shown->stakeButton(), Qt::LeftButton);
        QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return shown->doneButton()->isVisible(); }));
        EXPECT_EQ(shown->hashLabel()->fullText(), QString::fromStdString(hash));
        if (!done) {
            QTest::mouseClick(shown->copyButton(), Qt::LeftButton);
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(hash));
            EXPECT_EQ(shown->copyButton()->text(), "Copied");
            // The manual timers make the moment exact: the label still reads Copied 1499 ms after
            // the first click, which is 499 ms after the second, and one millisecond later it is
            // back.
            timers.advance(std::chrono::milliseconds(1000));
            QTest::mouseClick(shown->copyButton(), Qt::LeftButton);
            timers.advance(std::chrono::milliseconds(499));
            EXPECT_EQ(shown->copyButton()->text(), "Copied");
            timers.advance(std::chrono::milliseconds(1));
            EXPECT_EQ(shown->copyButton()->text(), "Copy");
            QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(shown->doneButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(modals->isShowingModal());
        // After Close there is no load and this passes at once. After Done the load must already
        // have begun with the click for the count below to hold.
        ASSERT_TRUE(eventually([&] { return !view->model().loading(); }));
        EXPECT_EQ(requests("ulvar_getSummary/" + staker->address), summaries + (done ? 1 : 0));
    }
}
