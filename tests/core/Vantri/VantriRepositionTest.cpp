// The Brisel reposition core: availability, the amount rules and cleaning (against node's own
// regular expressions), the signed message (against ethers' signatures), the submission over the
// fake-server kit (exact bodies, order, refusals, previews, hostile answers) and against the
// stand-in's own checks (nonce, signature, buffer).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "KeySigner.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPortfolio.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;

namespace {

// Full paths, as the fake server matches and logs them. The calls to `portalResponse` further down
// name the same endpoints without this prefix, as in "brisel/reposition".
const std::string p = "/api/v2/portal/";
const std::string availabilityPath = p + "brisel/reposition/availability";
const std::string noncePath = p + "auth/nonce";
const std::string repositionPath = p + "brisel/reposition";
// Serves as a portfolio total that is not finite. It must come back as a maximum of 0, since an
// infinite maximum would bound nothing.
const double inf = std::numeric_limits<double>::infinity();

// Makes an owned string of a sentence constant, so that it can sit in the
// `std::optional<std::string>` of a case table and be compared with a returned problem.
std::string text(std::string_view view) { return std::string(view); }

// A failed outcome with the sentence.
RepositionOutcome failed(std::string_view message) { return RepositionOutcome::failed(std::string(message)); }

// GoogleTest builds a new fixture for each test, so scripted replies, logged requests and spent
// nonces do not carry over. Within one test they do: a reply stays in force until another replaces
// it, and the counts of sent requests cover everything since the start.
class Reposition : public ::testing::Test {
protected:
    test::PortalRig rig;
    // Made from `rig`, so it must stay declared after it: members are built in this order and
    // destroyed in reverse.
    std::shared_ptr<VantriClient> client = rig.makeClient();
    // The wallet most tests sign and submit with. `key1` is the other party, for wrong signers and
    // foreign nonces.
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);
    // An answer too large to take: the request throws, as a lost connection would.
    const std::string tooLarge = std::string(VantriClient::maximumAnswerBytes + 1, ' ');

    void signIn(const test::DevAccount& account) { client->signAndConnect(account.address, "bsc", account.signer().sign); }

    // Submits the amount as the dialog would have read it from the field.
    RepositionOutcome submit(const test::DevAccount& account, std::string_view typed)
    {
        // The typed text becomes millionths of a dollar before the submission sees it: text that
        // is no amount arrives as 0, and one past 64 bits as the largest `int64_t`. The signer
        // gets the account's own address and key, so a test that needs a mismatched key has to
        // call `submitReposition` itself.
        return submitReposition(*client, account.address, test::signerWith(account.address, account.privateKey), repositionMicroUsd(typed));
    }

    // Reads the availability for `key0`, whoever signed in last. `total` is the portfolio total,
    // which becomes the maximum when the answer names no usable one.
    RepositionState available(double total = 1000)
    {
        return repositionAvailability(*client->forWallet(key0.address), total);
    }

    // Filters by path alone, not by method, and keeps the order of the log, so `back()` is the
    // latest request. It must not be called on an empty result. The entries are copies and stay
    // valid while more requests come in.
    std::vector<test::FakeServer::Logged> sent(const std::string& path) const
    {
        std::vector<test::FakeServer::Logged> out;
        for (const auto& request : rig.portal.requests())
            if (request.path == path) out.push_back(request);
        return out;
    }
};

// Builds an expected state for an availability that was answered: the last field, `unanswered`, is
// fixed to false. A test of a lost answer therefore has to look at the fields one by one.
RepositionState state(double maxUsd, double deposited, bool available, bool inProgress, bool preview)
{
    return {maxUsd, deposited, available, inProgress, preview, false};
}

} // namespace

// Runs each scripted answer through the whole request. The maximum comes from `max_usd`, then
// `available_usd`, then the portfolio total, taking the first that reads as a finite number. 404,
// 405 and 501 mean that the endpoint is not served and give the preview; other failures leave the
// reposition unavailable.
TEST_F(Reposition, AvailabilityAnswers)
{
    signIn(key0);
    struct Case {
        std::string name;
        int status;
        std::string body;
        double total;
        RepositionState expected;
    };
    // What counts as an answer shows in pairs. `available_usd` of 300 on its own is none, so the
    // maximum is the total, 1000, and nothing is available; beside `enabled` and an empty
    // `max_usd`, an `available_usd` of 77 is used. A missing `enabled` does not disable: `max_usd`
    // "250.5" without it is still available. Only a real Boolean false switches off, so the text
    // "false" and the number 0 do not.
    const std::vector<Case> cases = {
        {"an answer", 200, R"({"ok":true,"data":{"max_usd":250,"enabled":true,"brisel_deposited_usd":40}})", 1000,
         state(250, 40, true, false, false)},
        {"numbers as texts", 200, R"({"ok":true,"data":{"max_usd":"250.5","brisel_deposited_usd":"40"}})", 1000,
         state(250.5, 40, true, false, false)},
        {"only available_usd is no answer", 200, R"({"ok":true,"data":{"available_usd":300}})", 1000,
         state(1000, 0, false, false, false)},
        {"in progress disables", 200, R"({"ok":true,"data":{"enabled":true,"in_progress":true,"max_usd":9}})", 1000,
         state(9, 0, false, true, false)},
        {"can_reposition false disables", 200, R"({"ok":true,"data":{"can_reposition":false,"max_usd":9}})", 1000,
         state(9, 0, false, false, false)},
        {"enabled false disables", 200, R"({"ok":true,"data":{"enabled":false,"max_usd":9}})", 1000,
         state(9, 0, false, false, false)},
        {"flags that are not Booleans count for nothing", 200,
         R"({"ok":true,"data":{"enabled":"false","can_reposition":0,"in_progress":"true","max_usd":9}})", 1000,
         state(9, 0, true, false, false)},
        {"an unusable max_usd falls through to available_usd", 200,
         R"({"ok":true,"data":{"enabled":true,"max_usd":"","available_usd":77}})", 1000, state(77, 0, true, false, false)},
        {"null, a word, Infinity: the portfolio total", 200,
         R"({"ok":true,"data":{"enabled":true,"max_usd":null,"available_usd":"Infinity"}})", 1000,
         state(1000, 0, true, false, false)},
        {"a non-numeric max_usd", 200, R"({"ok":true,"data":{"enabled":true,"max_usd":"lots"}})", 640,
         state(640, 0, true, false, false)},
        {"a payload without data is its own payload", 200, R"({"ok":true,"max_usd":12,"enabled":true})", 1000,
         state(12, 0, true, false, false)},
        {"404: the preview up to the total", 404, R"({"ok":false,"error":{"message":"Not Found"}})", 1000,
         state(1000, 0, true, false, true)},
        {"405", 405, "", 1000, state(1000, 0, true, false, true)},
        {"501", 501, "", 1000, state(1000, 0, true, false, true)},
        // An answer that cannot be read is no missing endpoint: not available, never the preview.
        {"ok without data", 200, R"({"ok":true})", 1000, state(1000, 0, false, false, false)},
        {"a body that is no JSON", 200, "<html>enabled</html>", 1000, state(1000, 0, false, false, false)},
        {"a total that is not finite", 404, "", inf, state(0, 0, true, false, true)},
        {"500", 500, R"({"ok":false,"error":"Internal failure"})", 1000, state(1000, 0, false, false, false)},
        {"data null", 200, R"({"ok":true,"data":null})", 1000, state(1000, 0, false, false, false)},
    };
    for (const Case& c : cases) {
        rig.portal.reply("GET", availabilityPath, c.status, c.body);
        EXPECT_EQ(available(c.total), c.expected) << c.name;
    }

    // No answer at all is never the enabled preview: nothing may move, and the dialog can say why.
    rig.portal.reply("GET", availabilityPath, 200, tooLarge);
    // The fields are checked singly because `state()` cannot express `unanswered`. The maximum
    // still falls back to the total of 1000, although nothing is available.
    RepositionState none = available(1000);
    EXPECT_FALSE(none.available);
    EXPECT_FALSE(none.preview);
    EXPECT_TRUE(none.unanswered);
    EXPECT_EQ(none.maxUsd, 1000);

    // With previews switched off a missing endpoint is simply not available.
    rig.portal.reply("GET", availabilityPath, 404, "");
    // The request runs inside the callback, because the switch has to be off while the 404 is
    // being judged. The same status gave the enabled preview in the table above.
    EXPECT_EQ(test::withoutPortalPreviews([&] { return available(1000); }), state(1000, 0, false, false, false));
}

// Calls the resolving step directly, without HTTP. It takes the parsed reply, the portfolio total
// and whether previews are allowed, and returns the record together with a flag that says whether
// the record is a preview.
TEST_F(Reposition, AvailabilityRecordsAndTheirJson)
{
    const Json reply = Json::parse(R"({"ok":true,"data":{"max_usd":250,"enabled":true,"brisel_deposited_usd":40}})");
    auto [answer, preview] = resolveRepositionAvailability(&reply, 1000, true);
    EXPECT_FALSE(preview);
    // The fields are, in order, the deposited dollars, enabled, in progress and the maximum.
    // `target_strategy` is not part of the record; `json()` adds it.
    EXPECT_EQ(answer, (RepositionAvailability{40, true, false, 250}));
    EXPECT_EQ(answer.json(), Json::parse(R"({"enabled":true,"max_usd":250,"target_strategy":"brisel",)"
                                         R"("brisel_deposited_usd":40,"in_progress":false})"));
    // A missing endpoint: the preview, without the optional fields; no reply is none.
    const Json notServed = Json::parse(R"({"ok":false,"status":404})");
    auto [missing, missingPreview] = resolveRepositionAvailability(&notServed, 321, true);
    EXPECT_TRUE(missingPreview);
    // The deposited amount and the progress flag are empty rather than 0 and false, because no
    // portal stated them. `json()` then leaves out their keys altogether.
    EXPECT_EQ(missing, (RepositionAvailability{std::nullopt, true, std::nullopt, 321}));
    EXPECT_EQ(missing.json(), Json::parse(R"({"enabled":true,"max_usd":321,"target_strategy":"brisel"})"));
    // The same 404 with previews not allowed.
    EXPECT_EQ(resolveRepositionAvailability(&notServed, 321, false).second, false);
    // No reply gives no preview even where previews are allowed. The record keeps the total, 321,
    // as its maximum but is not enabled.
    EXPECT_EQ(resolveRepositionAvailability(nullptr, 321, true), std::pair(RepositionAvailability{std::nullopt, false, std::nullopt, 321}, false));
}

// Pins which sentence wins when several would fit: no state yet, then in progress, not available,
// no amount, over the maximum, and last too large. The order shows with 250 nines: against a
// maximum of 1234.5 the answer is "exceeds", and only a maximum above the clamped amount lets "too
// large" through.
TEST(RepositionRules, ProblemsInOrder)
{
    const RepositionState ready = state(1234.5, 0, true, false, false);
    struct Case {
        std::string name;
        std::string typed;
        std::optional<RepositionState> state;
        std::optional<std::string> problem;
    };
    // The sentence shows the maximum with grouped thousands and two decimals, so 1234567.891
    // appears as $1,234,567.89. The comparison uses the millionths, not this shortened figure.
    const std::string exceeds = "Amount exceeds your available portfolio value ($1,234.50).";
    // Ten trillion dollars lies above the largest `int64_t` of millionths, about 9.22 trillion
    // dollars. Even an amount clamped to that largest value is under this maximum, so the limit of
    // 2^53 millionths is what decides.
    const RepositionState huge = state(1e13, 0, true, false, false);
    // As a double this sum is slightly more than 0.3.
    const RepositionState pointThree = state(0.1 + 0.2, 0, true, false, false);
    // The edge allows one millionth of slack. "1234.5000005" rounds to 1,234,500,001 millionths,
    // one above the maximum's 1,234,500,000, and passes; "1234.50001" is ten above and does not.
    // Likewise, for the maximum near 0.3, 300,001 millionths pass and 300,002 are refused.
    const std::vector<Case> cases = {
        {"no state, any amount", "50", std::nullopt, text(RepositionText::enterAmount)},
        {"running, even for 0", "0", state(100, 0, false, true, false), text(RepositionText::inProgress)},
        {"running wins over not available", "5", state(100, 0, false, true, false), text(RepositionText::inProgress)},
        {"not available", "5", state(100, 0, false, false, false), text(RepositionText::notAvailable)},
        {"zero", "0", ready, text(RepositionText::enterAmount)},
        {"negative", "-1", ready, text(RepositionText::enterAmount)},
        {"NaN", "NaN", ready, text(RepositionText::enterAmount)},
        {"infinity is no amount", "Infinity", ready, text(RepositionText::enterAmount)},
        {"a cent", "0.01", ready, std::nullopt},
        {"the maximum", "1234.5", ready, std::nullopt},
        {"the maximum and half a millionth", "1234.5000005", ready, std::nullopt},
        {"the maximum and a hundred-thousandth", "1234.50001", ready, exceeds},
        {"a cent over", "1234.51", ready, exceeds},
        {"past 64 bits of millionths", "1e30", ready, exceeds},
        {"grouped maximum", "2e6", state(1234567.891, 0, true, false, false),
         "Amount exceeds your available portfolio value ($1,234,567.89)."},
        // The maximum a double sum gave: compared at its own digits, never below them.
        {"0.3 under 0.1 + 0.2", "0.3", pointThree, std::nullopt},
        {"a millionth over 0.1 + 0.2", "0.300001", pointThree, std::nullopt},
        {"two millionths over 0.1 + 0.2", "0.300002", pointThree,
         "Amount exceeds your available portfolio value ($0.30)."},
        // What the portal reads exactly ends at 2^53 millionths, whatever maximum it names.
        {"2^53 millionths", "9007199254.740992", huge, std::nullopt},
        {"a millionth past 2^53", "9007199254.740993", huge, text(RepositionText::tooLarge)},
        {"far past 2^53", "99999999999999999999", huge, text(RepositionText::tooLarge)},
        {"an exponent past any amount", "1e400", huge, text(RepositionText::tooLarge)},
        {"more digits than any amount", std::string(250, '9'), huge, text(RepositionText::tooLarge)},
        {"more digits than any amount, over the maximum", std::string(250, '9'), ready, exceeds},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repositionProblem(repositionMicroUsd(c.typed), c.state), c.problem) << c.name;
}

// The expected texts come from a fixture, so the C++ cleaning is held to the results of the
// regular expressions and not to a second reading of them.
TEST(RepositionRules, AmountCleaningAsTheWebPageDoesIt)
{
    const Json fixture = test::vantriFixture("reposition.json");
    const JsonArray& cases = *fixture.find("sanitize")->array();
    // Without a minimum, an empty or shortened list would let the loop below pass while checking
    // little or nothing.
    ASSERT_GT(cases.size(), 100u);
    for (const Json& c : cases) {
        const std::string input = *c.find("text")->string();
        EXPECT_EQ(sanitizeAmount(input), *c.find("cleaned")->string()) << input;
    }
    // The cases the dialog is known by.
    EXPECT_EQ(sanitizeAmount("$1,234.50"), "1234.50");
    EXPECT_EQ(sanitizeAmount("1.2.3"), "1.23");
    EXPECT_EQ(sanitizeAmount("1.2.3.4"), "1.2.34");
    EXPECT_EQ(sanitizeAmount("1..5"), "1.5");
    EXPECT_EQ(sanitizeAmount("12a"), "12");
    // The letter goes first, leaving "12.5.3", and then the last dot.
    EXPECT_EQ(sanitizeAmount("12a.5.3"), "12.53");
}

TEST(RepositionRules, TheFiveLines)
{
    // The wallet is put in lower case, whatever case the caller used, and the amount is written as
    // a whole number of millionths without grouping.
    EXPECT_EQ(repositionMessage("0xAbCdEF0000000000000000000000000000000001", 12'500'000, "n-7"),
              "Vantri Reposition into Brisel\n"
              "Wallet: 0xabcdef0000000000000000000000000000000001\n"
              "Amount(micro-USD): 12500000\n"
              "Target strategy: brisel\n"
              "Nonce: n-7");
    // This is 2^53 + 1, which a double cannot hold: a detour through one would print a number
    // ending in 992. The message itself has no upper limit; that is enforced where the amount is
    // checked and submitted.
    EXPECT_NE(repositionMessage("0xA", 9'007'199'254'740'993, "x").find("\nAmount(micro-USD): 9007199254740993\n"),
              std::string::npos);

    const Json fixture = test::vantriFixture("reposition.json");
    for (const Json& v : *fixture.find("signatures")->array()) {
        // This overload takes a JSON value and returns an optional, which is empty when there is
        // no usable amount. The assertion has to come before `*micro` is read.
        const auto micro = repositionMicroUsd(v.find("amountUsd"));
        ASSERT_TRUE(micro) << v.dump();
        EXPECT_EQ(repositionMessage(*v.find("wallet")->string(), *micro, *v.find("nonce")->string()),
                  *v.find("message")->string());
    }
}

// The field's text is read digit by digit, where a double round trip drifts: each of these
// amounts came out differently through `double`.
TEST(RepositionRules, TypedAmountsAreReadExactly)
{
    // The result for a typed amount that is too big. It differs from 0, the result for no amount,
    // so the user can be told which of the two it is.
    const int64_t largest = std::numeric_limits<int64_t>::max();
    // The seventh decimal decides the rounding, with a half going up: 4.1507605 gives 4,150,761
    // millionths and 4.1507604 gives 4,150,760. Length matters as well as value: "0.5" followed by
    // 250 ones has more digits than are read and counts as too large, although it is little more
    // than half a dollar. Digits that start below the seventh decimal still give 0.
    const std::vector<std::pair<std::string, int64_t>> typed = {
        {"12.5", 12'500'000}, {"4.1507605", 4'150'761}, {"4.1507604", 4'150'760}, {"0.0000005", 1},
        {"0.0000004", 0}, {"007.25", 7'250'000}, {"12.", 12'000'000}, {".5", 500'000},
        {"1500.25", 1'500'250'000}, {"0.99999995", 1'000'000}, {"0.3", 300'000}, {"1.0000005", 1'000'001},
        {"1234567890.123456", 1'234'567'890'123'456}, {"8589934592.000001", 8'589'934'592'000'001},
        {"9007199254.740993", 9'007'199'254'740'993}, {"99999999999", 99'999'999'999'000'000},
        {"9223372036854.775807", largest}, {"1e3", 1'000'000'000}, {" 12.5 ", 12'500'000},
        // Past 64 bits of millionths: the largest, which is refused.
        {"9223372036854.775808", largest}, {"99999999999999999999", largest}, {"1e30", largest},
        {"1" + std::string(300, '0'), largest},
        // Numbers past any amount's digits or exponent: too large as well, never "no amount".
        {"1e400", largest}, {"1E+401", largest}, {"1e99999999999999999999", largest}, {" 2.5e900 ", largest},
        {std::string(201, '7'), largest}, {std::string(5000, '9'), largest}, {"0.5" + std::string(250, '1'), largest},
        // … unless they are negative or far below a millionth.
        {"-1e400", 0}, {"-" + std::string(300, '9'), 0}, {"1e-400", 0}, {"1e-99999999999999999999", 0},
        {"0." + std::string(500, '0') + "1", 0}, {"0.0000000" + std::string(250, '9'), 0}, {"0e900", 0},
        // No amount.
        {"", 0}, {".", 0}, {"0", 0}, {"-5", 0}, {"Infinity", 0}, {"NaN", 0}, {"12abc", 0}, {"1.2.3", 0},
        {"0x10", 0}, {"1e400x", 0}, {"1e", 0}, {"e400", 0}, {std::string(300, '9') + "abc", 0}, {"\xD9\xA3", 0}};
    for (const auto& [amount, micro] : typed) EXPECT_EQ(repositionMicroUsd(amount), micro) << amount;

    // The portal's numbers: their own digits when they carry them, else their double's shortest.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> answered = {
        {"99.5", 99'500'000}, {"8589934592.000001", 8'589'934'592'000'001}, {"12.3456785", 12'345'679},
        {"1e2", 100'000'000}, {"5e-7", 1}, {"\"24.75\"", 24'750'000}, {"-1", std::nullopt},
        {"\"lots\"", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt}, {"1e300", std::nullopt}};
    // Portal values are judged differently from typed text. What is negative, not a number or far
    // too big gives an empty result, not 0 or the largest value. A caller can then fall back to
    // the amount it sent, as the submission does for "lots" and -3.
    for (const auto& [text, micro] : answered) {
        // The cases are bare values such as 99.5 or null, not objects or lists, hence the option.
        // In this loop `text` is the case's string and hides the helper function of the same name.
        const Json value = Json::parse(text, {.allowFragments = true});
        EXPECT_EQ(repositionMicroUsd(&value), micro) << text;
    }
    // A null pointer stands for a field that is absent, and must give an empty result without
    // being read.
    EXPECT_EQ(repositionMicroUsd(static_cast<const Json*>(nullptr)), std::nullopt);
}

// ethers' signatures for its keys, mixed-case wallets, amounts and nonces: the portal's nonce is
// the vector's, and the body carries exactly ethers' signature.
TEST_F(Reposition, SignaturesEqualEthers)
{
    // Comparing whole signatures with stored ones needs signing to be deterministic: the same key
    // and message must give the same bytes every time. A signer that drew a random number for each
    // signature would fail here even though its signatures were valid.
    const Json fixture = test::vantriFixture("reposition.json");
    rig.portal.reply("POST", repositionPath, 200, R"({"ok":true,"data":{"request_id":"rp-1","status":"queued"}})");
    for (const Json& v : *fixture.find("signatures")->array()) {
        const std::string wallet = *v.find("wallet")->string();
        const int64_t amount = *repositionMicroUsd(v.find("amountUsd"));
        rig.portal.reply("POST", noncePath, 200,
                         Json::objectOf({{"ok", true}, {"data", Json::objectOf({{"nonce", *v.find("nonce")}})}}).dump());
        const RepositionOutcome outcome =
            submitReposition(*client, wallet, test::signerWith(wallet, *v.find("privateKey")->string()), amount);
        EXPECT_EQ(outcome, RepositionOutcome::accepted(amount)) << wallet;
        const Json body = Json::parse(sent(repositionPath).back().body);
        EXPECT_EQ(*body.find("signature"), *v.find("signature")) << wallet << " " << amount;
        // Reads the number from the body back as millionths, without a double in between, so a
        // lost last digit would show.
        EXPECT_EQ(body.find("amount_usd")->numberValue()->units(6), amount);
        // The wallet goes into the nonce request in lower case, as it does into the signed
        // message, even though the vectors write it in mixed case.
        EXPECT_EQ(Json::parse(sent(noncePath).back().body), Json::objectOf({{"wallet_address", TextCase::lower(wallet)}}));
    }
}

TEST_F(Reposition, NonceThenSignatureThenOnePostWithTheExactBody)
{
    signIn(key0);
    // The sign-in has logged requests of its own, so only what follows this count belongs to the
    // submission.
    const int before = static_cast<int>(rig.portal.requests().size());
    ASSERT_EQ(submit(key0, "12.5"), RepositionOutcome::accepted(12'500'000));
    const auto requests = rig.portal.requests();
    // Exactly two more requests: the nonce and the post. A retry or an availability check of its
    // own would break this.
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(before + 2));
    const auto& nonce = requests[before];
    const auto& post = requests[before + 1];
    EXPECT_EQ(nonce.method + " " + nonce.path, "POST " + noncePath);
    EXPECT_EQ(nonce.body, R"({"wallet_address":")" + TextCase::lower(key0.address) + R"("})");
    EXPECT_EQ(post.method + " " + post.path, "POST " + repositionPath);
    EXPECT_EQ(post.header("X-Session-Token"), *rig.sessions->token(key0.address));
    const Json body = Json::parse(post.body);
    ASSERT_TRUE(body.find("nonce") && body.find("nonce")->string());
    const std::string issued = *body.find("nonce")->string();
    // `substr(2)` drops the "0x", since the signing function is given the raw key bytes.
    const std::string signature =
        Ethereum::signMessage(repositionMessage(key0.address, 12'500'000, issued), test::unhex(key0.privateKey.substr(2)));
    // Compared as text, which pins the order of the keys and the form of the amount as well:
    // 12,500,000 millionths are written as the number 12.5, without quotes or trailing zeros.
    EXPECT_EQ(post.body, R"({"amount_usd":12.5,"nonce":")" + issued + R"(","signature":")" + signature +
                             R"(","target_strategy":"brisel"})");
}

// Each unusable nonce has to end the submission before anything is signed or posted, with the same
// sentence whatever the cause.
TEST_F(Reposition, NoUsableNonceSignsNothing)
{
    signIn(key0);
    // A nonce with a line break matters because it forms the last line of the signed message:
    // "abc\nAmount(micro-USD): 1" would add a second amount to what the wallet signs. The length
    // case is one byte over the limit.
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"a number", R"({"ok":true,"data":{"nonce":42}})"},
        {"empty", R"({"ok":true,"data":{"nonce":""}})"},
        {"no data", R"({"ok":true})"},
        {"data a list", R"({"ok":true,"data":["n"]})"},
        {"null", R"({"ok":true,"data":{"nonce":null}})"},
        {"a refusal", R"({"ok":false,"error":{"message":"no"}})"},
        {"a second line of its own", R"({"ok":true,"data":{"nonce":"abc\nAmount(micro-USD): 1"}})"},
        {"too long", R"({"ok":true,"data":{"nonce":")" + std::string(maximumRepositionNonceBytes + 1, 'a') + R"("}})"},
        {"thrown", tooLarge},
    };
    for (const auto& [name, reply] : replies) {
        rig.portal.reply("POST", noncePath, 200, reply);
        EXPECT_EQ(submit(key0, "10"), failed(RepositionText::cannotStart)) << name;
    }
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        test::answerWith(rig.portal, "POST", noncePath, hostile);
        EXPECT_EQ(submit(key0, "10"), failed(RepositionText::cannotStart)) << hostile.name;
    }
    // Checked once at the end: the log covers the whole test, so a post from any round would show
    // here.
    EXPECT_TRUE(sent(repositionPath).empty());
}

TEST_F(Reposition, AKeyThatIsNotTheWalletsSignsNothing)
{
    signIn(key0);
    // Each key is handed over together with `key0`'s address, so the signer claims a wallet that
    // the key does not belong to, or holds no usable key at all.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"another wallet's key", key1.privateKey},
        {"not hex", "0xzz" + key0.privateKey.substr(4)},
        {"short", key0.privateKey.substr(0, 40)},
        {"zero", "0x" + std::string(64, '0')},
        {"empty", ""},
    };
    for (const auto& [name, key] : keys) {
        const RepositionOutcome outcome = submitReposition(*client, key0.address, test::signerWith(key0.address, key), 10'000'000);
        EXPECT_EQ(outcome, failed(RepositionText::cannotSign)) << name;
        // A failure message must not repeat any of the key, so its first six characters after "0x"
        // are searched for. The empty key is left out because `substr(2, 6)` throws when the
        // string is shorter than two characters.
        if (key.size() > 6) {
            EXPECT_EQ(outcome.message.find(key.substr(2, 6)), std::string::npos) << name;
        }
    }
    EXPECT_TRUE(sent(repositionPath).empty());
    // The key is checked after the nonce, which is then simply never used.
    EXPECT_EQ(sent(noncePath).size(), 1u + keys.size());
    // An amount that is no amount, or more than the portal reads exactly, asks for nothing at all.
    for (std::string_view typed : {"0", "-5", "NaN", "Infinity", "0.0000004", "", "12abc"})
        EXPECT_EQ(submit(key0, typed), failed(RepositionText::enterAmount)) << typed;
    // The first is a single millionth past 2^53 millionths, the second is clamped to the largest
    // value. Both get the same sentence.
    for (std::string_view typed : {"9007199254.740993", "99999999999999999999"})
        EXPECT_EQ(submit(key0, typed), failed(RepositionText::tooLarge)) << typed;
    // Still six: the nine amounts above were turned away before a nonce was requested.
    EXPECT_EQ(sent(noncePath).size(), 1u + keys.size());
}

TEST_F(Reposition, SubmissionAnswers)
{
    signIn(key0);
    struct Case {
        std::string name;
        int status;
        std::string body;
        RepositionOutcome expected;
    };
    // An accepted amount is the portal's own when it reads as one (99.5, "24.75"), else the 25
    // dollars sent. A refusal takes its sentence from `error`, then from `message`, and for an
    // empty object from the HTTP status, as in "Bad Request". An `error` that is there but empty
    // gives the general sentence and not the status text. `ok` false wins over any data beside it,
    // and data holding only an `id` is no acceptance.
    const std::vector<Case> cases = {
        {"accepted by id", 200, R"({"ok":true,"data":{"request_id":"rp-9"}})", RepositionOutcome::accepted(25'000'000)},
        {"accepted with an amount", 201, R"({"ok":true,"data":{"amount_usd":99.5,"status":"queued"}})",
         RepositionOutcome::accepted(99'500'000)},
        {"an amount as text", 200, R"({"ok":true,"data":{"amount_usd":"24.75","status":"queued"}})",
         RepositionOutcome::accepted(24'750'000)},
        {"an amount that is no number", 200, R"({"ok":true,"data":{"amount_usd":"lots","target_strategy":"brisel"}})",
         RepositionOutcome::accepted(25'000'000)},
        {"a negative amount", 200, R"({"ok":true,"data":{"amount_usd":-3,"target_strategy":"brisel"}})",
         RepositionOutcome::accepted(25'000'000)},
        {"an error object", 400, R"({"ok":false,"error":{"message":"Amount too small"}})", failed("Amount too small")},
        {"an error text", 400, R"({"ok":false,"error":"Vault closed"})", failed("Vault closed")},
        {"an empty error object", 400, R"({"ok":false,"error":{}})", failed(RepositionText::notAvailable)},
        {"an empty error object beside a message", 400, R"({"ok":false,"error":{},"message":"Try later"})",
         failed("Try later")},
        {"an empty body object: the status", 400, "{}", failed("Bad Request")},
        {"ok false under 200", 200, R"({"ok":false,"error":"Nope","data":{"request_id":"x"}})", failed("Nope")},
        {"accepted data without its keys", 200, R"({"ok":true,"data":{"id":"x"}})", failed(RepositionText::notAvailable)},
        // A portal that does not serve the endpoint queued nothing.
        {"405", 405, "", failed(RepositionText::notAvailable)},
        {"404", 404, R"({"ok":false,"error":{"message":"Not Found"}})", failed(RepositionText::notAvailable)},
        {"501", 501, "", failed(RepositionText::notAvailable)},
        // The client writes the HTTP status into every reply: that alone is no acceptance.
        {"ok without data", 200, R"({"ok":true})", failed(RepositionText::notAvailable)},
        {"a status of its own without data", 200, R"({"ok":true,"status":"queued"})", failed(RepositionText::notAvailable)},
        {"a body that is no JSON", 200, "<html>queued</html>", failed(RepositionText::notAvailable)},
        {"a flat acceptance", 200, R"({"ok":true,"request_id":"rp-2","amount_usd":24})",
         RepositionOutcome::accepted(24'000'000)},
        {"500", 500, R"({"ok":false,"error":"Internal failure","message":"Something broke"})", failed("Internal failure")},
        // The POST went out and nothing came back: never shown as queued.
        {"thrown", 200, tooLarge, RepositionOutcome::noAnswer()},
    };
    for (const Case& c : cases) {
        rig.portal.reply("POST", repositionPath, c.status, c.body);
        EXPECT_EQ(submit(key0, "25"), c.expected) << c.name;
    }
    const Json accepted = Json::parse(R"({"ok":true,"status":200,"data":{"status":"queued","x":1}})");
    // The data comes back whole, including the key `x` that nothing here reads, and the status of
    // the reply around it does not mix in.
    EXPECT_EQ(resolveRepositionSubmission(&accepted), *accepted.find("data"));
    EXPECT_EQ(resolveRepositionSubmission(nullptr), std::nullopt);
    const Json missing = Json::parse(R"({"ok":false,"status":404})");
    EXPECT_EQ(resolveRepositionSubmission(&missing), std::nullopt);
}

// The same hostile answers go to both endpoints, first to the post and then to the availability.
// For most of them only the outcome that must not happen is pinned, so the sentence may change as
// long as there is one.
TEST_F(Reposition, HostileSubmissionAnswersNeverReadAsARealQueue)
{
    signIn(key0);
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        test::answerWith(rig.portal, "POST", repositionPath, hostile);
        const RepositionOutcome outcome = submit(key0, "25");
        EXPECT_FALSE(outcome.queued) << hostile.name;
        EXPECT_FALSE(outcome.message.empty()) << hostile.name;
        // This answer is too big to take, so whether the portal queued the request is unknown. It
        // must be told apart from a refusal.
        if (hostile.name == "huge body") {
            EXPECT_EQ(outcome, RepositionOutcome::noAnswer());
        }
        if (hostile.name == "500 with a message") {
            EXPECT_EQ(outcome, failed("Internal failure"));
        }
    }
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        test::answerWith(rig.portal, "GET", availabilityPath, hostile);
        const RepositionState got = available(800);
        // None of these answers may supply a maximum: the total of 800 that was passed in has to
        // come back unchanged.
        EXPECT_EQ(got.maxUsd, 800) << hostile.name;
        EXPECT_FALSE(got.inProgress) << hostile.name;
        // A hostile answer may look like an endpoint that is not served, which gives the preview.
        // It must not look like a real offer.
        if (got.available) {
            EXPECT_TRUE(got.preview) << hostile.name;
        }
        EXPECT_EQ(got.unanswered, hostile.name == "huge body") << hostile.name;
    }
}

// The stand-in checks what the portal would: its nonce for this wallet, once; the five lines
// rebuilt from the body; the signer; the availability. A queued request shows in the next snapshot.
TEST_F(Reposition, TheStandinQueuesASignedRequestAndTheSnapshotShowsIt)
{
    signIn(key0);
    EXPECT_EQ(available(), state(1500.25, 1000, true, false, false));

    // Another wallet signed in meanwhile changes nothing: the request is the signing wallet's.
    signIn(key1);
    ASSERT_EQ(submit(key0, "100.5"), RepositionOutcome::accepted(100'500'000));
    const Snapshot snapshot = load(*client->forWallet(key0.address), false, 0);
    // The buffer starts at 85.4 and grows by the queued 100.5. As 85.4 has no exact binary form,
    // this uses the tolerant comparison; 1500.25 and 100.5 do have one, so their difference on the
    // next line can be compared exactly.
    EXPECT_DOUBLE_EQ(snapshot.repositionBufferUsd, 85.4 + 100.5);
    EXPECT_EQ(available().maxUsd, 1500.25 - 100.5);

    // The same signed body again: its nonce is spent.
    const std::string body = sent(repositionPath).back().body;
    // Goes through `portalResponse` and not `submitReposition`, which would fetch a new nonce and
    // sign again.
    JsonObject replay =
        client->forWallet(key0.address)->portalResponse(HTTPClient::Method::post, "brisel/reposition", {}, Json::parse(body));
    EXPECT_EQ(*replay.find("status"), Json(400));
    EXPECT_EQ(VantriClient::errorMessage(replay), "Invalid or expired nonce");
    // The refused repeat added nothing: the buffer still holds the one request.
    EXPECT_DOUBLE_EQ(load(*client->forWallet(key0.address), false, 0).repositionBufferUsd, 85.4 + 100.5);

    // Fresh nonces, but a body that is not what was signed, or a signer that is not the session's.
    auto freshNonce = [&](const test::DevAccount& account) {
        // Each attempt below takes its own nonce where a refusal might use it up, so that a spent
        // nonce cannot be the reason for the answer being tested.
        JsonObject issued = client->portalResponse(HTTPClient::Method::post, "auth/nonce", {},
                                                   Json::objectOf({{"wallet_address", TextCase::lower(account.address)}}));
        return *issued.find("data")->find("nonce")->string();
    };
    // Posts in `key0`'s session whatever the nonce and signature belong to, and returns the error
    // text. The amount is a `Json` so that a number and a text can both be sent.
    auto post = [&](const Json& amount, const std::string& nonce, const std::string& signature) {
        JsonObject answer = client->forWallet(key0.address)->portalResponse(HTTPClient::Method::post, "brisel/reposition", {},
                                                   Json::objectOf({{"amount_usd", amount},
                                                                  {"nonce", nonce},
                                                                  {"signature", signature},
                                                                  {"target_strategy", "brisel"}}));
        return VantriClient::errorMessage(answer);
    };
    const Bytes secret0 = test::unhex(key0.privateKey.substr(2));
    const Bytes secret1 = test::unhex(key1.privateKey.substr(2));
    std::string nonce = freshNonce(key0);
    // The body says 200 dollars, but the signature covers 20,000,000 millionths, which is 20. The
    // message rebuilt from the body is therefore not the one signed.
    EXPECT_EQ(post(200, nonce, Ethereum::signMessage(repositionMessage(key0.address, 20'000'000, nonce), secret0)),
              "Signature does not match wallet");
    nonce = freshNonce(key0);
    // Here the message matches the body, but `key1` signed it.
    EXPECT_EQ(post(20, nonce, Ethereum::signMessage(repositionMessage(key0.address, 20'000'000, nonce), secret1)),
              "Signature does not match wallet");
    nonce = freshNonce(key1);
    // Correctly signed by `key0`, over a nonce that was issued to `key1`.
    EXPECT_EQ(post(20, nonce, Ethereum::signMessage(repositionMessage(key0.address, 20'000'000, nonce), secret0)),
              "Nonce was issued for another wallet");
    // Past the millionths the portal reads exactly, and a number as text: refused before the nonce is spent.
    nonce = freshNonce(key0);
    const std::string required = "amount_usd, nonce, signature and target_strategy \"brisel\" are required";
    // `decimal` places the point six digits from the right, giving 9007199254.740993 with its last
    // digit intact.
    EXPECT_EQ(post(JsonNumber::decimal(9'007'199'254'740'993, 6), nonce,
                   Ethereum::signMessage(repositionMessage(key0.address, 9'007'199'254'740'993, nonce), secret0)),
              required);
    EXPECT_EQ(post("20", nonce, Ethereum::signMessage(repositionMessage(key0.address, 20'000'000, nonce), secret0)),
              required);
    // Over the maximum, and while one is in progress.
    EXPECT_EQ(submit(key0, "1500"), failed("Amount exceeds the available portfolio value."));
    // A second server over the same `rig.state`, so what is set through it changes what the
    // client's portal answers.
    test::StandinServer control(rig.state, "control");
    httplib::Client controlClient(control.url());
    auto running = controlClient.Post("/_standin/brisel/availability",
                                      Json::objectOf({{"wallet", key0.address}, {"in_progress", true}}).dump(),
                                      "application/json");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->status, 200);
    // The maximum and the deposit are still reported while a request is running; only the
    // availability is withdrawn.
    EXPECT_EQ(available(), state(1500.25 - 100.5, 1000, false, true, false));
    EXPECT_EQ(submit(key0, "5"), failed("A reposition is already in progress."));
    // None of the refusals since the first request has changed the buffer.
    EXPECT_DOUBLE_EQ(load(*client->forWallet(key0.address), false, 0).repositionBufferUsd, 85.4 + 100.5);
}

// Amounts a double round trip gets wrong reach the stand-in digit for digit: the body's
// "amount_usd", the millionths the stand-in rebuilds the signed message from (its signer check
// passes for those only) and echoes back as queued.
TEST_F(Reposition, TheStandinReceivesTheExactMillionths)
{
    signIn(key0);
    test::StandinServer control(rig.state, "control");
    httplib::Client controlClient(control.url());
    // The default maximum of 1500.25 would refuse the larger cases. The six amounts come to about
    // 18.8 billion dollars together, so 1e11 is enough even when each queued one lowers it.
    auto opened = controlClient.Post("/_standin/brisel/availability",
                                     Json::objectOf({{"wallet", key0.address}, {"enabled", true}, {"max_usd", 1e11}}).dump(),
                                     "application/json");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 200);
    struct Case {
        std::string typed;
        int64_t micro;
        std::string sent;
    };
    // Each case gives the typed text, its millionths and the number expected in the body.
    // "4.1507605" rounds to 4,150,761 millionths and is sent as 4.150761. The last case is exactly
    // 2^53 millionths, the largest amount that may go out.
    const std::vector<Case> cases = {
        {"0.3", 300'000, "0.3"},
        {"4.1507605", 4'150'761, "4.150761"},
        {"1.0000005", 1'000'001, "1.000001"},
        {"1234567890.123456", 1'234'567'890'123'456, "1234567890.123456"},
        {"8589934592.000001", 8'589'934'592'000'001, "8589934592.000001"},
        {"9007199254.740992", 9'007'199'254'740'992, "9007199254.740992"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(submit(key0, c.typed), RepositionOutcome::accepted(c.micro)) << c.typed;
        const std::string body = sent(repositionPath).back().body;
        // The comma after the number is part of the search, so that a longer number beginning with
        // the same digits does not match.
        EXPECT_NE(body.find(R"({"amount_usd":)" + c.sent + ","), std::string::npos) << body;
    }
    // Past 2^53 millionths, and text that is no amount: nothing goes out.
    const std::size_t posts = sent(repositionPath).size();
    EXPECT_EQ(submit(key0, "9007199254.740993"), failed(RepositionText::tooLarge));
    // A tenth of a millionth, which rounds to 0 and so counts as no amount. The next text is a
    // sum, and the field does not calculate.
    EXPECT_EQ(submit(key0, "1e-7"), failed(RepositionText::enterAmount));
    EXPECT_EQ(submit(key0, "0.1+0.2"), failed(RepositionText::enterAmount));
    EXPECT_EQ(sent(repositionPath).size(), posts);
}

TEST_F(Reposition, AnExpiredSessionSignsInAgainAndTheNonceStillHolds)
{
    signIn(key0);
    // Done after the sign-in, so the client still holds a token that the portal no longer accepts
    // and only learns of it from the refusal.
    rig.state.expireSessions(std::nullopt);
    const int before = rig.signIns();
    ASSERT_EQ(submit(key0, "40"), RepositionOutcome::accepted(40'000'000));
    EXPECT_EQ(rig.signIns() - before, 2); // the reposition's nonce, then the sign-in's
    EXPECT_EQ(sent(repositionPath).size(), 2u); // refused for the session, then repeated
    // The first post was refused over the session before its nonce was spent, so the repeat could
    // be accepted. The buffer grows by 40 once, not twice, for the two posts.
    EXPECT_DOUBLE_EQ(load(*client->forWallet(key0.address), false, 0).repositionBufferUsd, 85.4 + 40);
}
