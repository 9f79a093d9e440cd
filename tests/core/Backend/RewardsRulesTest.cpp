/*
 * Checks the rules that turn reward answers into decisions and display text, without any server:
 * JSON literals go straight into the static functions of AirdropEligibility and DAdiRewards. The
 * airdrop part decides whether there is a reward, whether it is verified, which rows to show and
 * whether a claim was refused. The DAdi part reads eligibility, explains a refused verification
 * and shortens addresses. Most tests are tables of near misses, such as 1, "1" and true, because
 * the rules differ in which JSON kinds they accept.
 */
#include <gtest/gtest.h>

#include "Backend/RewardsRules.hpp"
#include "WalletLocales.hpp"

using namespace kovra;

namespace {

// The value of "v" in the JSON text; absent when the text is "absent".
std::optional<Json> value(std::string_view json)
{
    if (json == "absent") return std::nullopt;
    // Wrapping the text in an object lets a bare value such as 0 or null be parsed like any other.
    // The found value is copied into the result before the temporary document is destroyed.
    return *Json::parse(std::string(R"({"v":)") + std::string(json) + "}").find("v");
}
// The pointer refers into the optional, so the optional must outlive its use. Null stands for a
// field that is not there.
const Json* ptr(const std::optional<Json>& v) { return v ? &*v : nullptr; }

} // namespace

TEST(AirdropEligibility, AmountIsFourPlacesWithoutTrailingZeros)
{
    // Numbers and numeric text are rounded to four places, then trailing zeros go: "0.123456"
    // gives 0.1235 and "12.50" gives 12.5. Text must be a number as a whole apart from surrounding
    // spaces, so " 7 " is 7 but "1,5" is 0. "-0.00001" rounds to zero and loses its minus sign,
    // and 1e21 is written out in digits without an exponent.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"absent", "0"},         {"1500", "1500"},     {R"("12.50")", "12.5"},   {R"("0.123456")", "0.1235"},
        {R"("many")", "0"},      {R"("")", "0"},       {"null", "0"},            {"true", "0"},
        {"[1]", "0"},            {"2.00005", "2.0001"}, {R"("1,5")", "0"},      {R"(" 7 ")", "7"},
        {R"("-0.00001")", "0"},  {"0.1", "0.1"},        {R"("100.0000")", "100"}, {"1e21", "1000000000000000000000"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(AirdropEligibility::amount(ptr(value(given))), expected) << given;
}

TEST(RewardsRules, TruthyAndPresentOverEveryKind)
{
    struct Case {
        std::string json;
        bool truthy;
        bool present;
    };
    // The two rules part only on objects and lists: {}, [] and {"a":1} are present but not truthy.
    // On text both go by emptiness alone, so "0" and "false" pass.
    const std::vector<Case> cases = {
        {"absent", false, false}, {"null", false, false},  {"0", false, false},    {"0.0", false, false},
        {"1", true, true},        {"-2.5", true, true},     {"true", true, true},   {"false", false, false},
        {R"("")", false, false},  {R"("0")", true, true},   {R"("false")", true, true},
        {"{}", false, true},      {"[]", false, true},      {R"({"a":1})", false, true},
    };
    for (const Case& c : cases) {
        const auto v = value(c.json);
        EXPECT_EQ(AirdropEligibility::truthy(ptr(v)), c.truthy) << "truthy " << c.json;
        EXPECT_EQ(DAdiRewards::present(ptr(v)), c.present) << "present " << c.json;
    }
}

TEST(AirdropEligibility, WhichAnswersCarryAReward)
{
    // Points count only as a number, so "xp":"120" alone is no reward. The amount goes by
    // truthiness: the number 0 fails, but the text "0" is non-empty and passes. "data" must be an
    // object at the top level, not a list.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"data":{"xp":0,"rewardAmount":0}})", false},
        {R"({"data":{"xp":0,"rewardAmount":"0"}})", true},
        {R"({"data":{"xp":120}})", true},
        {R"({"data":{"xp":"120"}})", false},
        {R"({"data":{"xp":"120","rewardAmount":""}})", false},
        {R"({"data":{"rewardAmount":3}})", true},
        {R"({"data":[{"xp":5}]})", false},
        {R"({"xp":5})", false},
        {R"([{"data":{"xp":5}}])", false},
        {"null", false},
    };
    // allowFragments is there for the bare null row, which is neither an object nor a list.
    for (const auto& [answer, accepted] : cases)
        EXPECT_EQ(AirdropEligibility::acceptedReward(Json::parse(answer, {.allowFragments = true})).has_value(), accepted)
            << answer;
}

TEST(AirdropEligibility, VerifiedOnlyByANumericStatus)
{
    // Text never verifies, not even "1". Boolean true does, as does any kind of nonzero whole
    // number shown here, including -3, while 0.5 does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"verifyStatus":true})", true}, {R"({"verifyStatus":1})", true},   {R"({"verifyStatus":"1"})", false},
        {R"({"verifyStatus":0})", false},   {R"({"verifyStatus":0.5})", false}, {R"({"verifyStatus":false})", false},
        {R"({})", false},                   {R"({"verifyStatus":-3})", true},
    };
    for (const auto& [reward, verified] : cases) EXPECT_EQ(AirdropEligibility::isVerified(Json::parse(reward)), verified) << reward;
    EXPECT_EQ(AirdropEligibility::userUuid(Json::parse(R"({"uuid":"u-1"})")), "u-1");
    // A uuid that is not text reads as an empty string, so callers get no error from it.
    EXPECT_EQ(AirdropEligibility::userUuid(Json::parse(R"({"uuid":7})")), "");
}

TEST(AirdropEligibility, RowsFollowTheLocaleForPointsOnly)
{
    using Row = AirdropEligibility::Row;
    // One more decimal than either row shows, so rounding is visible: points go to three places
    // (1234.568), tokens to four (1234.5679).
    const Json reward = Json::parse(R"({"xp":1234.5678,"rewardAmount":"1234.56789","airdropLevel":"Gold"})");
    {
        test::GroupingLocale english("en_US");
        EXPECT_EQ(AirdropEligibility::rows(reward),
                  (std::vector<Row>{{"Airdrop Level", "Gold"},
                                    {"UlvarP Points", "1,234.568 UlvarP"},
                                    {"Eligible Ulvar Tokens", "1234.5679 Ulvar"}}));
    }
    {
        // The points swap their separators with the locale, while the token amount keeps its plain
        // point and has no grouping. Separate blocks end each locale object before the next one is
        // made.
        test::GroupingLocale german("de_DE");
        EXPECT_EQ(AirdropEligibility::rows(reward)[1].value, "1.234,568 UlvarP");
        EXPECT_EQ(AirdropEligibility::rows(reward)[2].value, "1234.5679 Ulvar");
    }
    test::GroupingLocale english("en_US");
    // No level row for an empty or non-text level; points of another kind read as 0.
    EXPECT_EQ(AirdropEligibility::rows(Json::parse(R"({"xp":"120","rewardAmount":"0","airdropLevel":""})")),
              (std::vector<Row>{{"UlvarP Points", "0 UlvarP"}, {"Eligible Ulvar Tokens", "0 Ulvar"}}));
    EXPECT_EQ(AirdropEligibility::rows(Json::parse(R"({"xp":120,"airdropLevel":5})")),
              (std::vector<Row>{{"UlvarP Points", "120 UlvarP"}, {"Eligible Ulvar Tokens", "0 Ulvar"}}));
}

TEST(AirdropEligibility, ClaimAnswersThatReportFailure)
{
    // A claim is refused only on an explicit sign: a status of "error", "Failed" or boolean false,
    // or a success of boolean false. The number 0 is not such a sign, and an empty object, a list
    // or null does not count as a refusal either.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"status":"success","data":{"verified":true}})", false},
        {R"({"status":"error","data":null,"message":"Unknown user"})", true},
        {R"({"status":"Failed"})", true},
        {R"({"success":false})", true},
        {R"({"success":true})", false},
        {R"({"status":false})", true},
        {R"({"success":0})", false},
        {"{}", false},
        {"[]", false},
        {"null", false},
    };
    for (const auto& [answer, refused] : cases)
        EXPECT_EQ(AirdropEligibility::claimRefused(Json::parse(answer, {.allowFragments = true})), refused) << answer;
}

TEST(DAdiRewards, EligibilityIsStrictlyTheBooleanTrue)
{
    struct Case {
        std::string answer;
        bool eligible;
        bool verified;
    };
    // The two fields are read independently, so a wallet can be verified without being eligible.
    // Here the number 1 and the text "true" count for neither.
    const std::vector<Case> cases = {
        {R"({"data":true,"verified":true})", true, true},
        {R"({"data":1,"verified":1})", false, false},
        {R"({"data":"true","verified":"true"})", false, false},
        {R"({"data":false,"verified":true})", false, true},
        {"{}", false, false},
    };
    for (const Case& c : cases) {
        const auto found = DAdiRewards::eligibility(Json::parse(c.answer));
        EXPECT_EQ(found.eligible, c.eligible) << c.answer;
        EXPECT_EQ(found.verified, c.verified) << c.answer;
    }
}

TEST(DAdiRewards, VerificationAnswers)
{
    // No value means the verification was accepted. That takes either present data, where even {}
    // and [] are enough, or a truthy success, so "yes" passes despite null data. Otherwise the
    // server's message is the refusal if it is text, even when empty; a message of 42 gives way to
    // the standard sentence.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"data":{}})", std::nullopt},
        {R"({"data":[]})", std::nullopt},
        {R"({"success":true})", std::nullopt},
        {R"({"success":"yes","data":null})", std::nullopt},
        {R"({"data":null})", "Verification failed."},
        {R"({"data":0})", "Verification failed."},
        {R"({"data":""})", "Verification failed."},
        {R"({"success":false,"message":"Play three games first"})", "Play three games first"},
        {R"({"success":false,"message":""})", ""},
        {R"({"success":false,"message":42})", "Verification failed."},
        {"null", "Verification failed."},
        {"[]", "Verification failed."},
        {"0", "Verification failed."},
    };
    for (const auto& [answer, refusal] : cases)
        EXPECT_EQ(DAdiRewards::verificationRefusal(Json::parse(answer, {.allowFragments = true})), refusal) << answer;
}

TEST(DAdiRewards, ShortAddress)
{
    // The first six and the last four characters are kept. In shorter text the two parts overlap,
    // so "abc" appears twice; only an empty address gets a word instead.
    EXPECT_EQ(DAdiRewards::shortAddress("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"), "0xf39F...2266");
    EXPECT_EQ(DAdiRewards::shortAddress("abcdefgh"), "abcdef...efgh");
    EXPECT_EQ(DAdiRewards::shortAddress("abc"), "abc...abc");
    EXPECT_EQ(DAdiRewards::shortAddress(""), "Unavailable");
}
