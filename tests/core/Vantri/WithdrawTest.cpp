// Withdrawals: the intent readers and the page's rules over tables, and the load, the active intent
// and a submission against the stand-in's own portal routes on a manual clock, with single routes
// replaced by hostile or lost answers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Settings/BundleSettings.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"

using namespace kovra;
namespace W = VantriWithdraw;
namespace C = VantriWithdrawCapital;

namespace {

// The tests without a fixture feed JSON literals straight to the readers in W and C, and those on
// ShippedBundle do the same with explorers taken from a settings file. The WithdrawPortal tests
// run a signed-in client against the rig: submit() gathers each reported intent in updates,
// failure() turns a thrown failure into its text, and sent() counts what reached the portal. A
// replaced route stays replaced until it is set again or restored, and the counts run on through a
// test, so the order of steps matters. Waits between polls go through the rig's clock.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const std::string p = "/api/v2/portal/";
// Kept without the 0x prefix, because some readers take a bare hash and one adds the prefix
// itself.
const std::string hash64 = std::string(64, 'a');

Json parse(const std::string& text)
{
    return Json::parse(text);
}

// The rules under the shipped bundle, whose explorers are the public ones.
class ShippedBundle : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so the reload there already finds this file in place.
    test::ScopedBundleFile bundle{std::string(KOVRA_SOURCE_DIR) + "/config/bundle.json"};
    void SetUp() override { BundleSettings::reload(); }
    void TearDown() override { BundleSettings::reload(); }
};

using WithdrawRules = ShippedBundle;

TEST(WithdrawIntent, StatusesPhasesAndAmounts)
{
    struct Case {
        const char* intent;
        W::Phase phase;
        bool terminal;
        double paid;
    };
    // Statuses are compared without regard to case. For the amount, null passes on to the next
    // field, so a null actual payout gives the final 12.5, but an empty string counts as an answer
    // and gives 0. Text that is no finite number, such as "abc" or "Infinity", also gives 0. A
    // missing, empty or numeric status means processing and is not terminal.
    const std::vector<Case> cases = {
        {R"({"status":"SETTLED","final_payout_usdt":40})", W::Phase::delivered, true, 40},
        {R"({"status":"partial_settled","expected_payout_usdt":"7"})", W::Phase::partial, true, 7},
        {R"({"status":"failed_terminal"})", W::Phase::failed, true, 0},
        {R"({"status":"failed"})", W::Phase::failed, true, 0},
        {R"({"status":"Cancelled"})", W::Phase::failed, true, 0},
        {R"({"status":"expired"})", W::Phase::failed, true, 0},
        {R"({"status":"needs_review"})", W::Phase::review, true, 0},
        {R"({"status":"bridging","actual_payout_usdt":null,"final_payout_usdt":"12.5"})", W::Phase::processing, false, 12.5},
        {R"({"actual_payout_usdt":"","final_payout_usdt":"12.5"})", W::Phase::processing, false, 0},
        {R"({"status":0,"actual_payout_usdt":"abc"})", W::Phase::processing, false, 0},
        {R"({"status":"","expected_payout_usdt":"Infinity"})", W::Phase::processing, false, 0},
    };
    for (const Case& c : cases) {
        const Json intent = parse(c.intent);
        EXPECT_EQ(W::phase(&intent), c.phase) << c.intent;
        EXPECT_EQ(W::isTerminal(intent.find("status")), c.terminal) << c.intent;
        EXPECT_EQ(W::paid(&intent), c.paid) << c.intent;
    }
    // No intent at all is idle, unlike an intent whose status can't be read, which is processing.
    EXPECT_EQ(W::phase(nullptr), W::Phase::idle);
    EXPECT_EQ(W::paid(nullptr), 0);
    EXPECT_FALSE(W::isTerminal(nullptr));
    const Json expired("Expired");
    EXPECT_TRUE(W::isTerminal(&expired));

    // A leg follows the same pattern: the null bridged amount passes on to the expected one, and
    // "3.5" is read as a number although it is text.
    const Json leg = parse(R"({"status":"LEG_SETTLED","bridged_amount_usdt":null,"expected_payout_source_usdt":"3.5"})");
    EXPECT_TRUE(W::legSettled(&leg));
    EXPECT_EQ(W::legAmount(&leg), 3.5);
    EXPECT_FALSE(W::legSettled(nullptr));
    EXPECT_EQ(W::legAmount(nullptr), 0);
}

TEST(WithdrawIntent, Texts)
{
    // The chain is trimmed and matched in any case. Null, empty text and the number 0 all show the
    // dash instead of a name.
    const std::vector<std::pair<Json, std::string>> names = {
        {Json(" bsc "), "BNB Chain"}, {Json("BSC"), "BNB Chain"}, {Json(), "—"}, {Json("base"), "Base"},
        {Json("arbitrum"), "Arbitrum"}, {Json(""), "—"}, {Json(0), "—"}};
    for (const auto& [chain, name] : names) EXPECT_EQ(W::chainName(&chain), name) << chain.dump();
    EXPECT_EQ(W::chainName(nullptr), "—");

    // With true, small amounts keep more decimals so that they don't show as zero: six for 0.005,
    // four for 0.5, two for 1234.5. With false it is two throughout. A value that isn't finite is
    // shown as 0, which under true takes the six-decimal form.
    EXPECT_EQ(W::money(0.005, true), "$0.005000");
    EXPECT_EQ(W::money(0.5, true), "$0.5000");
    EXPECT_EQ(W::money(0.5, false), "$0.50");
    EXPECT_EQ(W::money(1234.5, true), "$1,234.50");
    EXPECT_EQ(W::money(inf, true), "$0.000000");
    EXPECT_EQ(W::money(nan, false), "$0.00");

    EXPECT_EQ(W::shortAddress(""), "—");
    EXPECT_EQ(W::shortAddress("123456789"), "123456789");
    // Ten characters is the shortest address that is cut, into the first six and the last four;
    // nine stay whole.
    EXPECT_EQ(W::shortAddress("1234567890"), "123456…7890");
    EXPECT_EQ(W::shortHash(""), "");
    EXPECT_EQ(W::shortHash(std::string(20, 'x')), std::string(20, 'x'));
    // The 70 characters are cut to the first ten, 0x included, and the last eight. Up to 20
    // characters a hash stays as it is.
    EXPECT_EQ(W::shortHash("0x" + std::string(60, '1') + "abcdefgh"), "0x11111111…abcdefgh");
}

TEST_F(WithdrawRules, ExplorerLinksOnlyForTransactionHashesOnConfiguredExplorers)
{
    const std::string h = "0x" + hash64;
    struct Case {
        Json chain;
        std::string hash;
        std::string url;
    };
    // The chain is trimmed, line breaks included, and matched in any case. The hash must be 64 hex
    // digits from end to end, bare or after a lower-case 0x, and goes into the link as given. One
    // extra slash or a path in front of the digits gives an empty link, so a portal's answer can't
    // steer the link elsewhere on the explorer.
    const std::vector<Case> cases = {
        {Json("bsc"), h, "https://bscscan.com/tx/" + h},
        {Json(" Arbitrum\n"), h, "https://arbiscan.io/tx/" + h},
        {Json("ethereum"), hash64, "https://etherscan.io/tx/" + hash64},
        {Json("polygon"), h, "https://polygonscan.com/tx/" + h},
        {Json("solana"), h, "https://bscscan.com/tx/" + h}, // unknown chains take BNB Chain's
        {Json(), h, "https://bscscan.com/tx/" + h},
        {Json("bsc"), "", ""},
        {Json("bsc"), "0x1234", ""},
        {Json("bsc"), "../../evil?x=" + hash64, ""},
        {Json("bsc"), h + "/", ""},
        {Json("bsc"), "0X" + hash64, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(W::explorerURL(&c.chain, c.hash), c.url) << c.chain.dump() << " " << c.hash;

    // The empty bridge hash is passed over in favour of the payout hash, and the leg's source
    // chain picks the explorer.
    const Json leg = parse(R"({"source_chain":"base","bridge_tx_hash":"","payout_tx_hash":")" + h + R"("})");
    EXPECT_EQ(W::legExplorerURL(&leg), "https://basescan.org/tx/" + h);
    EXPECT_EQ(W::legExplorerURL(nullptr), "");

    struct TxCase {
        Json chain;
        Json hash;
        std::optional<std::string> url;
    };
    // This reader is stricter about chains than explorerURL: case is ignored, but " bsc" with its
    // blank, polygon and null get no link, with no fallback to BNB Chain. It also puts 0x before a
    // bare hash, so hash64 comes out as h, and it reports no link as an empty optional, not as
    // empty text.
    const std::vector<TxCase> tx = {
        {Json("BSC"), Json(hash64), "https://bscscan.com/tx/" + h},
        {Json("optimism"), Json(h), "https://optimistic.etherscan.io/tx/" + h},
        {Json("polygon"), Json(h), std::nullopt},
        {Json(" bsc"), Json(h), std::nullopt},
        {Json("bsc"), Json(""), std::nullopt},
        {Json("bsc"), Json("javascript:alert(1)"), std::nullopt},
        {Json(), Json(h), std::nullopt},
    };
    for (const TxCase& c : tx) EXPECT_EQ(C::explorerTxLink(&c.chain, &c.hash), c.url) << c.chain.dump() << c.hash.dump();
}

TEST_F(WithdrawRules, AnExplorerThatIsNotHttpsGivesNoLink)
{
    test::TempDir folder;
    const std::string settings = folder / "bundle.json";
    // The stream is a temporary, so the file is written and closed before the next line uses it.
    // It maps bsc to chain 56 but lists no networks, so nothing supplies an explorer; the hashes
    // below are well formed, which leaves the settings as the only cause for a missing link.
    std::ofstream(settings) << R"({"explorerChains":{"bsc":"56"},"networks":[]})";
    test::ScopedBundleFile other(settings);
    const Json bsc("bsc");
    EXPECT_EQ(W::explorerURL(&bsc, "0x" + hash64), "");
    const Json hash(hash64);
    EXPECT_EQ(C::explorerTxLink(&bsc, &hash), std::nullopt);
}

TEST(WithdrawCapitalRules, PositionsAvailabilityAndLargest)
{
    const JsonArray rows = *parse(R"([
        {"current_value":null,"deployed":120,"id":7,"network":"","chain":"BSC","source":"LP"},
        {"current_value":"","position_id":"p-2"},
        {"current_value_usdt":0.00001,"id":"tiny"},
        {"current_value_usdt":0.00002,"id":"small"},
        {"value":500,"id":"safe","source":"capital_safe"},
        {"value":500,"id":"vault","source":"brisel_vault_user_shares"},
        {"value":500,"id":"coll","source":"Collateral_Positions"},
        {"deposit_amount_usdt":"80","network":"Arbitrum"}
    ])").array();
    // Of the eight rows three remain, in their given order. The row with empty value text counts
    // as 0 and drops out, 0.00001 is too small while 0.00002 is kept, and the three rows of 500 go
    // because of their source, in whatever case it is written. In the first row the null value
    // passes on to deployed and the empty network to chain, which is lowered to "bsc".
    const auto positions = C::withdrawable(rows);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], (C::Position{120, "7", "bsc", "lp"}));
    EXPECT_EQ(positions[1].id, "small");
    EXPECT_EQ(positions[2], (C::Position{80, "", "arbitrum", ""}));
    // normalize() reads a row without filtering, so the row that withdrawable() dropped still
    // yields its position_id and an amount of 0.
    EXPECT_EQ(C::normalize(rows[1]).id, "p-2");
    EXPECT_EQ(C::normalize(rows[1]).deployed, 0);
    EXPECT_EQ(positions[0].json(), parse(R"({"deployed":120,"id":"7","network":"bsc","source":"lp"})"));

    const std::vector<C::Position> two = {{100, "a", "", ""}, {50, "b", "", ""}};
    // The object is copied into the optional before the parsed temporary that holds it is gone.
    auto object = [](const char* text) { return std::optional<JsonObject>(*parse(text).object()); };
    struct Case {
        std::vector<C::Position> positions;
        std::optional<JsonObject> availability;
        double available;
    };
    // In the first case the positions' 150 plus the unpaid booster 5 make 155. In the second the
    // portal's total with booster, 80, is taken over the bare 5. An unpaid booster of 0 switches
    // that total off, leaving 60. A booster amount that can't be read adds nothing, and the
    // positions' 150 stands against a portal total of 1.
    const std::vector<Case> cases = {
        {two, object(R"({"booster_merge_enabled":true,"booster_unpaid_usdt":5})"), 155},
        {{}, object(R"({"booster_merge_enabled":true,"booster_unpaid_usdt":5,"withdrawable_total_with_booster_usdt":80})"), 80},
        {{}, object(R"({"booster_merge_enabled":true,"booster_unpaid_usdt":0,"withdrawable_total_usdt":60,"withdrawable_total_with_booster_usdt":80})"), 60},
        {{}, object(R"({"withdrawable_total_usdt":"70"})"), 70},
        {two, object(R"({"booster_merge_enabled":true,"booster_unpaid_usdt":"x","withdrawable_total_usdt":1})"), 150},
        {{}, std::nullopt, 0},
        {{}, object(R"({"withdrawable_total_usdt":"lots"})"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(C::available(c.positions, c.availability), c.available);

    // Of two equal amounts the earlier position wins, so the choice doesn't change between loads
    // that list the same rows.
    EXPECT_EQ(C::largest({{10, "a", "", ""}, {30, "b", "", ""}, {30, "c", "", ""}})->id, "b");
    EXPECT_FALSE(C::largest({}).has_value());
}

TEST(WithdrawCapitalRules, PresetsMessagesAndLabels)
{
    // The whole balance is cut down to cents, not rounded: 0.299 becomes 0.29, as 0.30 would ask
    // for more than there is. A share is computed first, so 25 percent of 0.129 is 0.03225 and
    // shows as 0.03. A balance that is not a number gives 0.00.
    EXPECT_EQ(C::presetAmount(10, C::Preset::of(33)), "3.30");
    EXPECT_EQ(C::presetAmount(0.299, C::Preset::all()), "0.29");
    EXPECT_EQ(C::presetAmount(0.129, C::Preset::all()), "0.12");
    EXPECT_EQ(C::presetAmount(0.129, C::Preset::of(25)), "0.03");
    EXPECT_EQ(C::presetAmount(1000, C::Preset::of(50)), "500.00");
    EXPECT_EQ(C::presetAmount(nan, C::Preset::all()), "0.00");

    EXPECT_EQ(C::coolOffLabel(999.99), "48-hour");
    // The longer period begins at exactly 1000; anything below, and a value that is not a number,
    // gets the shorter one.
    EXPECT_EQ(C::coolOffLabel(1000), "7-day");
    EXPECT_EQ(C::coolOffLabel(nan), "48-hour");
    EXPECT_EQ(C::confirmMessage(1500), "Withdraw $1,500.00 USDT to your BSC wallet?\n\nSourced from your top positions across all "
                                       "chains. Funds are released to your BSC wallet after a 7-day cool-off period.");
    // The first 15 characters run up to the blank after the amount, enough to show that an
    // infinite amount is written as 0.00.
    EXPECT_EQ(C::confirmMessage(inf).substr(0, 15), "Withdraw $0.00 ");

    const std::string processing(C::processingMessage);
    struct Case {
        const char* intent;
        std::string progress;
        std::string final;
    };
    // The two messages differ for a settled intent. Without a payout hash the progress text still
    // says processing, while the final text already says complete. The final text names an amount
    // from the actual or the expected payout; final_payout_usdt alone, as in the first row, leaves
    // it out. The token is USDT unless the intent names another. Partial, failed and review
    // statuses give the same text in both.
    const std::vector<Case> cases = {
        {R"({"status":"settled","final_payout_usdt":250})", processing, "Withdrawal complete."},
        {R"({"status":"Settled","final_payout_usdt":250,"final_payout_tx_hash":" 0xab ","actual_payout_usdt":250,"destination_token":"USDC"})",
         "Delivered $250.00 USDC.", "Withdrawal complete — delivered $250.00 USDC."},
        {R"({"status":"settled","expected_payout_usdt":"1234.5"})", processing, "Withdrawal complete — delivered $1,234.50 USDT."},
        {R"({"status":"partial_settled"})", std::string(C::partialMessage), std::string(C::partialMessage)},
        {R"({"status":"failed_terminal"})", std::string(C::failedMessage), std::string(C::failedMessage)},
        {R"({"status":"failed"})", std::string(C::failedMessage), std::string(C::failedMessage)},
        {R"({"status":"expired"})", std::string(C::failedMessage), std::string(C::failedMessage)},
        {R"({"status":"needs_review"})", std::string(C::reviewMessage), std::string(C::reviewMessage)},
        {R"({"status":"bridging"})", processing, processing},
        {R"({})", processing, processing},
    };
    for (const Case& c : cases) {
        const Json intent = parse(c.intent);
        EXPECT_EQ(C::progressMessage(&intent), c.progress) << c.intent;
        EXPECT_EQ(C::finalMessage(&intent), c.final) << c.intent;
    }
    EXPECT_EQ(C::progressMessage(nullptr), processing);
    EXPECT_EQ(C::status(nullptr), "");

    // The two largest units are shown and the rest is dropped: 3725 seconds is 1h 2m, with 5
    // seconds left out. Hours are not turned into days, so 176400 gives 49h. Negative values and
    // values that are not numbers count as 0.
    const std::vector<std::pair<double, std::string>> cooldowns = {
        {59.9, "59s"}, {60, "1m 0s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"}, {-5, "0s"}, {nan, "0s"}, {176400, "49h 0m"}};
    for (const auto& [seconds, text] : cooldowns) EXPECT_EQ(C::fmtCooldown(seconds), text) << seconds;

    EXPECT_EQ(C::sanitize("$1,234.5a"), "1234.5");
    EXPECT_EQ(C::sanitize("-5"), "5");
    // Only digits and dots are kept, and the result is not checked to be a number, so two dots
    // pass through.
    EXPECT_EQ(C::sanitize("1..2"), "1..2");

    EXPECT_EQ(C::ctaLabel(5, true, true, false), "Submitting…");
    // The flags are, in order, amount too large, submitting and paused. Paused outranks
    // submitting, and submitting outranks an amount that is too large.
    EXPECT_EQ(C::ctaLabel(5, true, true, true), "Withdrawals paused");
    EXPECT_EQ(C::ctaLabel(5, true, false, false), "Amount exceeds balance");
    EXPECT_EQ(C::ctaLabel(0, false, false, false), "Enter an amount");
    // A value that is not a number counts as no amount, just like 0.
    EXPECT_EQ(C::ctaLabel(nan, false, false, false), "Enter an amount");
    EXPECT_EQ(C::ctaLabel(1234.5, false, false, false), "Request Withdrawal · $1,234.50");
}

// The portal of the seeded wallet (key 0), signed in.
class WithdrawPortal : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> shared = rig.makeClient();
    // The address is asked for afresh because key0 is declared below and is not built yet when
    // this line runs.
    std::shared_ptr<VantriClient> client = shared->forWallet(test::devAccount(0).address); // key0's requests
    test::DevAccount key0 = test::devAccount(0);
    // The intents in the order a submission reported them. submit() only adds to the list, so a
    // test that submits again clears it first.
    std::vector<JsonObject> updates;

    void SetUp() override
    {
        client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    }

    JsonObject submit(double amount)
    {
        return C::submit(*client, amount, C::sleepOn(rig.clock), [this](const JsonObject& intent) { updates.push_back(intent); });
    }
    // Only the withdrawal's own failure type is caught; any other exception fails the test.
    // Without an exception the text matches none of the expected messages.
    std::string failure(double amount)
    {
        try {
            submit(amount);
        } catch (const VantriDeposit::Failure& failed) {
            return failed.message();
        }
        return "no failure";
    }
    // Counts from the start of the test, replaced routes included, so a test compares either with
    // a total or with an earlier count.
    int sent(const std::string& method, const std::string& path) const { return rig.count(method, p + path); }
    std::string status(const JsonObject& intent) const { return JS::string(intent.find("status")); }
};

TEST_F(WithdrawPortal, LoadReadsPositionsAvailabilityAndThePendingRequestOfTheLargest)
{
    C::State state = C::load(*client);
    ASSERT_FALSE(state.positions.empty());
    EXPECT_TRUE(state.availability.has_value());
    EXPECT_GT(state.available(), 0);
    // The seeded vault request of the largest position, cooling down from the first answer on.
    ASSERT_TRUE(state.hasPending());
    // The cool-down runs on the rig's clock: after 899 of the 900 seconds the next load shows 1,
    // and one more second ends it.
    EXPECT_EQ(JS::number(state.pending->find("cooldown_remaining_sec")), 900);
    EXPECT_EQ(JS::number(state.pending->find("shares_locked")), 12.5);
    EXPECT_FALSE(JS::truthy(state.pending->find("is_claimable")));
    rig.clock.advance(std::chrono::seconds(899));
    state = C::load(*client);
    ASSERT_TRUE(state.hasPending());
    EXPECT_EQ(JS::number(state.pending->find("cooldown_remaining_sec")), 1);
    // Once it has ended the vault has paid it out: nothing pending.
    rig.clock.advance(std::chrono::seconds(1));
    state = C::load(*client);
    // The portal was asked and answered that nothing is pending, which differs from an empty
    // optional, where it was not asked.
    ASSERT_TRUE(state.pending.has_value());
    EXPECT_FALSE(state.hasPending());
    const auto request = rig.portal.last();
    EXPECT_EQ(request.path, p + "withdrawals/pending");
    // The pending request comes last in a load because it needs the id of the largest position,
    // known only once the positions are read.
    EXPECT_EQ(request.target, p + "withdrawals/pending?position_id=" + C::largest(state.positions)->id);
    bool askedActive = false;
    // Each positions request overwrites the flag, so it tells whether the last one asked for
    // active positions, first page, 50 to a page.
    for (const auto& r : rig.portal.requests())
        if (r.path == p + "positions") askedActive = r.target == p + "positions?page=1&per_page=50&status=active";
    EXPECT_TRUE(askedActive);
}

TEST_F(WithdrawPortal, LoadFailuresAndSilentParts)
{
    // Whatever the positions route answers, a load ends in one of two ways: an empty list or a
    // LoadError with a known text. Another exception type would escape the catch and fail the
    // test.
    for (const test::HostileAnswer& answer : test::hostileAnswers()) {
        SCOPED_TRACE(answer.name);
        test::answerWith(rig.portal, "GET", p + "positions", answer);
        try {
            // An answer that does not say it failed, but lists nothing: nothing to withdraw.
            EXPECT_TRUE(C::load(*client).positions.empty());
        } catch (const C::LoadError& error) {
            EXPECT_TRUE(std::string(error.what()) == C::positionsFailedText || std::string(error.what()) == C::networkErrorText)
                << error.what();
        }
    }
    rig.portal.reply("GET", p + "positions", 500, R"({"ok":false,"error":"down"})");
    // The inner catch checks the text and throws again, so that the outer check still sees the
    // type.
    EXPECT_THROW(
        {
            try {
                C::load(*client);
            } catch (const C::LoadError& error) {
                EXPECT_STREQ(error.what(), "Failed to load positions.");
                throw;
            }
        },
        C::LoadError);
    // One byte over the client's limit makes the answer count as lost, and the text then speaks of
    // the network, not of a failed load.
    rig.portal.reply("GET", p + "positions", 200, std::string(VantriClient::maximumAnswerBytes + 1, ' '));
    try {
        C::load(*client);
        ADD_FAILURE() << "loaded";
    } catch (const C::LoadError& error) {
        EXPECT_STREQ(error.what(), "Network error loading positions.");
    }

    // No positions: availability is asked, the pending request is not.
    rig.portal.reply("GET", p + "positions", 200, R"({"ok":true,"data":[]})");
    // The loads above may have asked for pending requests already, so only the difference from
    // here on counts.
    const int pendingBefore = sent("GET", "withdrawals/pending");
    C::State empty = C::load(*client);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_TRUE(empty.availability.has_value());
    EXPECT_FALSE(empty.pending.has_value());
    EXPECT_EQ(sent("GET", "withdrawals/pending"), pendingBefore);

    // The largest position without an id: no pending request either.
    rig.portal.reply("GET", p + "positions", 200, R"({"ok":true,"data":[{"value":5},{"value":9,"id":""}]})");
    EXPECT_EQ(C::load(*client).positions.size(), 2u);
    EXPECT_EQ(sent("GET", "withdrawals/pending"), pendingBefore);

    // The positions route must work again here, otherwise the load would stop before it showed how
    // it treats the other two.
    rig.restore("GET", p + "positions");
    for (const test::HostileAnswer& answer : test::hostileAnswers()) {
        SCOPED_TRACE(answer.name);
        test::answerWith(rig.portal, "GET", p + "withdrawals/availability", answer);
        test::answerWith(rig.portal, "GET", p + "withdrawals/pending", answer);
        // Bad availability or pending answers don't make the load throw: the positions are kept
        // and nothing is shown as pending.
        C::State state = C::load(*client);
        EXPECT_FALSE(state.positions.empty());
        EXPECT_FALSE(state.hasPending());
    }
}

TEST_F(WithdrawPortal, ActiveIntent)
{
    // Nothing under way: the withdrawal that ended last (the seed's partly delivered one).
    const auto last = C::activeIntent(*client);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(JS::string(last->find("intent_id")), "bo-seed-2231");
    EXPECT_EQ(JS::string(last->find("status")), "partial_settled");
    const JsonObject created = *W::create(*client, 25);
    auto active = C::activeIntent(*client);
    ASSERT_TRUE(active.has_value());
    // An intent under way takes the place of the seed's ended one as soon as it is created.
    EXPECT_EQ(*active->find("intent_id"), *created.find("intent_id"));
    // An intent that isn't an object, data that isn't an object and an answer marked as failed all
    // read as no intent, without an exception.
    for (const char* body : {R"({"ok":true,"data":{"intent":"x"}})", R"({"ok":true,"data":[]})", R"({"ok":false,"data":{"intent":{}}})"}) {
        rig.portal.reply("GET", p + "withdrawals/best-outcome/active", 200, body);
        EXPECT_FALSE(C::activeIntent(*client).has_value()) << body;
    }
    rig.portal.reply("GET", p + "withdrawals/best-outcome/active", 200, std::string(VantriClient::maximumAnswerBytes + 1, ' '));
    // A lost answer throws instead, so a caller can tell it from an answer that shows no intent.
    EXPECT_ANY_THROW(C::activeIntent(*client));
}

TEST_F(WithdrawPortal, CreateTakesTheFastRouteAndFallsBack)
{
    // An amount of 0 or one that is not a number yields nothing instead of a failure, and the
    // check below shows that best-outcome was not asked.
    EXPECT_FALSE(W::create(*client, 0).has_value());
    EXPECT_FALSE(W::create(*client, nan).has_value());
    const int fastBefore = sent("POST", "withdrawals/fast");
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 0);
    // A fast answer with an id but handing over still goes the best-outcome way.
    rig.portal.reply("POST", p + "withdrawals/fast", 200, R"({"ok":true,"data":{"intent_id":"f1","fallback":"best_outcome"}})");
    auto created = W::create(*client, 30);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(sent("POST", "withdrawals/fast"), fastBefore + 1);
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 1);
    // The fallback field outweighs the id beside it, so the intent returned is the one
    // best-outcome made.
    EXPECT_NE(JS::string(created->find("intent_id")), "f1");

    // The fast route fails outright here, so create() goes on to best-outcome, whose success
    // without an id becomes the failure. An intent without an id could not be followed.
    rig.portal.reply("POST", p + "withdrawals/best-outcome", 200, R"({"ok":true,"data":{}})");
    rig.portal.reply("POST", p + "withdrawals/fast", 500, R"({"ok":false,"error":"down"})");
    try {
        W::create(*client, 30);
        ADD_FAILURE() << "created";
    } catch (const VantriDeposit::Failure& failed) {
        EXPECT_EQ(failed.message(), "Withdrawal intent did not return an id.");
    }
}

TEST_F(WithdrawPortal, SubmitFollowsTheIntentToDelivery)
{
    const double before = C::load(*client).available();
    const JsonObject last = submit(25);
    EXPECT_EQ(status(last), "settled");
    ASSERT_GE(updates.size(), 3u);
    // The first update is the answer to the request itself, before any poll.
    EXPECT_EQ(status(updates.front()), "processing");
    EXPECT_EQ(sent("POST", "withdrawals/fast"), 1);
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 0);
    const std::string id = JS::string(last.find("intent_id"));
    // Each poll reports one update and the creation reports one more, hence the difference of 1.
    EXPECT_EQ(sent("GET", "withdrawals/best-outcome/" + id), static_cast<int>(updates.size()) - 1);
    EXPECT_TRUE(W::isTxHash(JS::string(last.find("final_payout_tx_hash"))));
    EXPECT_EQ(last.find("legs")->size(), 2u);
    const Json record(last);
    EXPECT_EQ(W::paid(&record), 25);
    // The small margin lets an unchanged amount pass despite rounding; the check is that the
    // withdrawal has not raised what is available.
    EXPECT_LT(C::load(*client).available(), before + 1e-9);
    // Ended, it stays the wallet's last withdrawal.
    const auto active = C::activeIntent(*client);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(JS::string(active->find("intent_id")), id);
    EXPECT_EQ(status(*active), "settled");
}

TEST_F(WithdrawPortal, SubmitHandsOverToBestOutcomeWithTheSameBody)
{
    // More than leaves at once: the stand-in's fast route hands over.
    submit(1500);
    ASSERT_EQ(sent("POST", "withdrawals/best-outcome"), 1);
    std::string fastBody, bestBody;
    for (const auto& r : rig.portal.requests()) {
        if (r.path == p + "withdrawals/fast") fastBody = r.body;
        if (r.path == p + "withdrawals/best-outcome") bestBody = r.body;
    }
    // The bodies are compared as text, so key order matters too, and a whole amount is written as
    // 1500 without decimals.
    EXPECT_EQ(fastBody, R"({"destination_chain":"bsc","destination_token":"USDT","target_amount_usdt":1500})");
    EXPECT_EQ(bestBody, fastBody);
    EXPECT_EQ(JS::string(updates.front().find("intent_id")).substr(0, 3), "bo-");

    // A fast route that answers 500 goes the same way, once the portal shows nothing under way.
    rig.clock.advance(std::chrono::minutes(1));
    rig.portal.reply("POST", p + "withdrawals/fast", 500, R"({"ok":false,"error":"down"})");
    updates.clear();
    const int activeBefore = sent("GET", "withdrawals/best-outcome/active");
    EXPECT_EQ(status(submit(20)), "settled");
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 2);
    // After the 500 the active intent is read exactly once before best-outcome is asked. The total
    // of 2 is this request plus the one for 1500.
    EXPECT_EQ(sent("GET", "withdrawals/best-outcome/active"), activeBefore + 1);

    // A 500 after the portal made the intent: that one is followed, no second is asked for.
    rig.portal.on("POST", p + "withdrawals/fast", [this](const httplib::Request& request, httplib::Response& response) {
        standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
        response.status = 500;
        response.set_content(R"({"ok":false,"error":"timeout upstream"})", "application/json");
    });
    updates.clear();
    EXPECT_EQ(status(submit(20)), "settled");
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 2);
    // The "wd-" id shows that the submission took up the intent made behind the 500.
    EXPECT_EQ(JS::string(updates.front().find("intent_id")).substr(0, 3), "wd-");
}

TEST_F(WithdrawPortal, SubmitFailures)
{
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string message;
    };
    // The text comes from error.message, or from error itself when that is text. Without an error
    // field the HTTP reason is used, here Bad Request. An error that is empty or has no message
    // gives the fixed text, and a success without a readable id is a failure as well.
    const std::vector<Case> cases = {
        {"error object", 400, R"({"ok":false,"error":{"message":"Too much"}})", "Withdrawal error: Too much"},
        {"error text", 409, R"({"ok":false,"error":"Not now"})", "Withdrawal error: Not now"},
        {"no error", 400, R"({"ok":false})", "Withdrawal error: Bad Request"},
        {"empty error", 400, R"({"ok":false,"error":""})", "Withdrawal error: Best Outcome intent failed"},
        {"error without message", 400, R"({"ok":false,"error":{"code":"x"}})", "Withdrawal error: Best Outcome intent failed"},
        {"no id", 200, R"({"ok":true,"data":{"status":"pending"}})", "Withdrawal error: Best Outcome intent did not return an id."},
        {"data not an object", 200, R"({"ok":true,"data":[1]})", "Withdrawal error: Best Outcome intent did not return an id."},
    };
    // The fast route fails throughout, so in each case the best-outcome answer decides the text.
    rig.portal.reply("POST", p + "withdrawals/fast", 503, "");
    for (const Case& c : cases) {
        rig.portal.reply("POST", p + "withdrawals/best-outcome", c.status, c.body);
        EXPECT_EQ(failure(25), c.message) << c.name;
    }
    // No intent was obtained in any of the cases, so the callback was never called.
    EXPECT_TRUE(updates.empty());
    // Nothing was made: the last withdrawal is still the seed's.
    EXPECT_EQ(JS::string(C::activeIntent(*client)->find("intent_id")), "bo-seed-2231");
}

TEST_F(WithdrawPortal, ALostAnswerIsReadBackAndNeverSentTwice)
{
    // The portal makes the intent, but its answer never arrives.
    rig.portal.on("POST", p + "withdrawals/fast", [this](const httplib::Request& request, httplib::Response& response) {
        standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
        // The intent has been made by now; the oversized body only makes the client give up on the
        // answer.
        response.set_content(std::string(VantriClient::maximumAnswerBytes + 1, ' '), "application/json");
    });
    const JsonObject last = submit(25);
    EXPECT_EQ(status(last), "settled");
    EXPECT_EQ(sent("POST", "withdrawals/fast"), 1);
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 0);
    // A single read of the active intent recovers the one that was made. Sending the request again
    // instead could pay out twice.
    EXPECT_EQ(sent("GET", "withdrawals/best-outcome/active"), 1);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(JS::string(updates.front().find("intent_id")), JS::string(last.find("intent_id")));

    // Lost with nothing made: the failure, still without a second request. The portal's active
    // intent is now the one that settled above, which is not this request's.
    rig.portal.reply("POST", p + "withdrawals/fast", 200, std::string(VantriClient::maximumAnswerBytes + 1, ' '));
    updates.clear();
    const std::string message = failure(25);
    // Only the beginning is checked, since the rest depends on how the client words the lost
    // answer.
    EXPECT_EQ(message.rfind("Withdrawal error: ", 0), 0u) << message;
    EXPECT_EQ(sent("POST", "withdrawals/fast"), 2);
    // A lost answer doesn't lead to best-outcome, even when no new intent is found, because the
    // first request may still have taken effect.
    EXPECT_EQ(sent("POST", "withdrawals/best-outcome"), 0);
    EXPECT_EQ(sent("GET", "withdrawals/best-outcome/active"), 2);
    EXPECT_TRUE(updates.empty());

    // A refusal in so many words is not read back.
    rig.portal.reply("POST", p + "withdrawals/fast", 200, R"({"ok":true,"data":{"fallback":"best_outcome"}})");
    rig.portal.reply("POST", p + "withdrawals/best-outcome", 409, R"({"ok":false,"error":"A withdrawal is already under way"})");
    EXPECT_EQ(failure(25), "Withdrawal error: A withdrawal is already under way");
    // The count stays at 2: a clear refusal leaves no doubt about what happened, so there is
    // nothing to look up.
    EXPECT_EQ(sent("GET", "withdrawals/best-outcome/active"), 2);
}

TEST_F(WithdrawPortal, PollingStopsAtEveryFinalStatusAndAfterSixtyPolls)
{
    const std::string path = p + "withdrawals/best-outcome/a/b c"; // as the server decodes it
    // The id holds a slash and a blank, so polling works only if the client encodes it within the
    // path.
    rig.portal.reply("POST", p + "withdrawals/fast", 201, R"({"ok":true,"data":{"intent_id":"a/b c","status":"pending"}})");
    for (const char* final : {"settled", "partial_settled", "failed", "failed_terminal", "cancelled", "expired", "needs_review", "SETTLED"}) {
        int polls = 0;
        // The handler holds a reference to this pass's counter, so it must be replaced before the
        // next pass submits.
        rig.portal.on("GET", path, [&polls, final](const httplib::Request&, httplib::Response& response) {
            ++polls;
            const std::string status = polls < 3 ? "bridging" : final;
            response.set_content(R"({"ok":true,"data":{"intent_id":"a/b c","status":")" + status + R"("}})", "application/json");
        });
        updates.clear();
        // The status is returned as the portal wrote it: "SETTLED" ends the polling but is not
        // lowered.
        EXPECT_EQ(status(submit(25)), final);
        EXPECT_EQ(polls, 3) << final;
        // One update for the creation and three for the polls: two bridging and the final one.
        EXPECT_EQ(updates.size(), 4u) << final;
    }

    int polls = 0;
    rig.portal.on("GET", path, [&polls](const httplib::Request&, httplib::Response& response) {
        ++polls;
        // Every second poll fails with 503. A failed poll uses up one of the sixty but doesn't end
        // the submission.
        if (polls % 2) response.set_content(R"({"ok":true,"data":{"intent_id":"a/b c","status":"bridging"}})", "application/json");
        else response.status = 503;
    });
    const int sleepsBefore = rig.clock.sleeps();
    // Running out of polls is no failure. The sixtieth poll fails, so the intent returned is the
    // last one read before it.
    EXPECT_EQ(status(submit(25)), "bridging");
    EXPECT_EQ(polls, 60);
    // One wait goes with each poll, failed ones included.
    EXPECT_EQ(rig.clock.sleeps() - sleepsBefore, 60);
    EXPECT_EQ(rig.portal.last().target, p + "withdrawals/best-outcome/a%2Fb%20c");
}

TEST_F(WithdrawPortal, ACancelledSubmissionReturnsTheIntentItHas)
{
    rig.portal.reply("POST", p + "withdrawals/fast", 201, R"({"ok":true,"data":{"intent_id":"i1","status":"pending"}})");
    CancelToken token;
    int sleeps = 0;
    JsonObject last;
    {
        // submit() isn't handed the token; it sees the cancellation through this scope, which
        // therefore has to enclose the call. The result is declared outside so that it can be
        // checked afterwards.
        CancelScope scope(token);
        last = C::submit(*client, 25, [&](std::chrono::seconds) {
            // The cancellation comes during the second wait. The submission must notice it before
            // waiting a third time, which the count of 2 below confirms.
            if (++sleeps == 2) token.cancel();
        }, [](const JsonObject&) {});
    }
    EXPECT_EQ(sleeps, 2);
    // Cancelling ends the waiting, not the withdrawal, so the intent is returned and its id is not
    // lost.
    EXPECT_EQ(JS::string(last.find("intent_id")), "i1");
}

} // namespace
