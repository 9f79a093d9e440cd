// The market pages' plain rules from tables: the fraction-digit limit, the numeric filter, the
// market error of any failure, styled runs that escape what they carry, the explainer's phrases
// and steps, and the lines of what a sign-in signs.
#include <gtest/gtest.h>

#include "P2P/P2PPayment.hpp"
#include "Views/Market/P2PRules.hpp"

using namespace kovra;

namespace {

// Wraps a value as the pointer a catch block would get from std::current_exception, without a
// throw. The stored type is the deduced static type E, so an error must be passed as its own
// class: through a reference to a base class it would be sliced, and the branch for the derived
// class would not be reached.
template <typename E>
std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

TEST(P2PRules, DecimalsAreCountedAfterTheFirstPoint)
{
    struct Row {
        const char* text;
        int most;
        bool ok;
    };
    // The limit is inclusive, and all characters after the first point count, further points too.
    // "1.2.3" with a limit of 2 therefore fails: "2.3" is three characters, while counting from
    // the last point would find one and pass. "12." has nothing after its point, so it passes even
    // at 0.
    const Row rows[] = {
        {"12", 0, true},          {"12.", 0, true},         {".5", 0, false},          {"1.123456", 6, true},
        {"1.1234567", 6, false},  {"1.2.3", 2, false},      {"", 0, true},             {"0.000000000001", 12, true},
        {"0.0000000000001", 12, false}, {"1.é", 1, true}, // one character as the user sees it
    };
    for (const Row& row : rows) EXPECT_EQ(p2pDecimalsOk(QString::fromUtf8(row.text), row.most), row.ok) << row.text;
    // A letter with a combining accent is one character.
    EXPECT_TRUE(p2pDecimalsOk(QStringLiteral("1.e\u0301"), 1));
}

TEST(P2PRules, TheFilterKeepsNumeralsAndTheFiveSigns)
{
    struct Row {
        const char* typed;
        const char* kept;
    };
    // The filter drops characters and never judges the whole, so "1..2" stays as it is. A comma is
    // dropped rather than read as a decimal point, which turns "1,5" into 15. The mathematical
    // digit takes two UTF-16 units in a QString, so it survives only if the filter goes by code
    // point.
    const Row rows[] = {
        {"12a.5x", "12.5"},
        {"1e-3", "1e-3"},
        {"1..2", "1..2"},
        {"1,5", "15"},
        {"\u22123", "3"},            // the Unicode minus sign
        {"+1E5", "+1E5"},
        {"\u0663\u0664", "\u0663\u0664"}, // Arabic-Indic digits are numerals
        {"\u00bd", "\u00bd"},         // a vulgar fraction is numeric
        {"\u00b2", "\u00b2"},         // so is a superscript
        {" 1 2 ", "12"},
        {"$0.50", "0.50"},
        {"\U0001D7D9", "\U0001D7D9"}, // a mathematical digit beyond the first plane
        {"\U0001F600", ""},           // an emoji is not
    };
    for (const Row& row : rows)
        EXPECT_EQ(p2pNumericFilter(QString::fromUtf8(row.typed)), QString::fromUtf8(row.kept)) << row.typed;
}

// A P2PError passes through with message, code, status and data intact. A GuardError gets its code
// from its GuardCode, and other exceptions bring only their message, leaving the code empty so
// that callers can't mistake them for an answer of the market.
TEST(P2PRules, EveryFailureBecomesTheMarketsError)
{
    JsonObject data;
    data.set("freeUlvar", "3");
    const P2PError market("Order not found", "ORDER_NOT_FOUND", 404, data);
    P2PError same = p2pError(thrown(market));
    EXPECT_EQ(same.message(), "Order not found");
    EXPECT_EQ(same.code(), "ORDER_NOT_FOUND");
    EXPECT_EQ(same.status(), 404);
    EXPECT_EQ(same.data(), market.data());

    P2PError guard = p2pError(thrown(P2PPayment::GuardError(P2PPayment::GuardCode::wrongChain, "Wrong chain for this payment.")));
    EXPECT_EQ(guard.message(), "Wrong chain for this payment.");
    EXPECT_EQ(guard.code(), "WRONG_CHAIN");
    EXPECT_FALSE(guard.status());
    EXPECT_TRUE(guard.data().empty());

    P2PError broadcast = p2pError(thrown(P2PPayment::BroadcastError("The node refused the transfer.")));
    EXPECT_EQ(broadcast.message(), "The node refused the transfer.");
    EXPECT_FALSE(broadcast.code());

    P2PError other = p2pError(thrown(std::runtime_error("Network error. Check your connection and retry.")));
    EXPECT_EQ(other.message(), "Network error. Check your connection and retry.");
    EXPECT_FALSE(other.code());
    // An int has no what() to read, yet the page still needs a sentence to show, so the message
    // must not be empty.
    EXPECT_FALSE(p2pError(thrown(42)).message().empty());
}

TEST(P2PRules, StyledRunsEscapeWhatTheyCarry)
{
    // The two flags after the text are bold and italic. Each run's text is escaped before its own
    // tags go around it, so the "<b>" inside the second run is shown as typed. The plain form
    // joins the runs with nothing between them, hence "morek"; spaces have to be part of a run's
    // text.
    const P2PRuns runs = {{QStringLiteral("List at least ")}, {QStringLiteral("<b>5</b> & more"), true}, {QStringLiteral("k"), false, true}};
    EXPECT_EQ(p2pRichText(runs), QStringLiteral("List at least <b>&lt;b&gt;5&lt;/b&gt; &amp; more</b><i>k</i>"));
    EXPECT_EQ(p2pPlainText(runs), QStringLiteral("List at least <b>5</b> & morek"));
}

TEST(P2PRules, TheExplainersPhrasesComeFromTheConfiguration)
{
    struct Row {
        const char* config; // "" for none
        const char* minimum;
        const char* commission;
        const char* proceeds;
    };
    // Basis points become a percentage by dividing by 100, and the proceeds are the rest: 250
    // gives 2.5% and 97.5%. A number in a string counts as a number. Zero, a negative number, a
    // boolean or other text gives the general phrase, for each setting on its own. A string
    // minimum keeps its digits, so "250.50" doesn't become 250.5.
    const Row rows[] = {
        {"", "a minimum amount", "a commission", "the seller's share"},
        {R"({"commissionBps":2000})", "a minimum amount", "20%", "80%"},
        {R"({"commissionBps":250})", "a minimum amount", "2.5%", "97.5%"},
        {R"({"commissionBps":0})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"commissionBps":-100})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"commissionBps":"lots"})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"commissionBps":"250"})", "a minimum amount", "2.5%", "97.5%"},
        {R"({"commissionBps":true})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"minAmountUlvar":"250.50"})", "250.50 Ulvar", "a commission", "the seller's share"},
        {R"({"minAmountUlvar":0})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"minAmountUlvar":true})", "a minimum amount", "a commission", "the seller's share"},
        {R"({"minAmountUlvar":12})", "12 Ulvar", "a commission", "the seller's share"},
        {"null", "a minimum amount", "a commission", "the seller's share"},
    };
    for (const Row& row : rows) {
        const std::string text = row.config;
        // The row "null" is a bare value and not an object, so the parser has to allow fragments.
        // It tests a configuration that is present but null, unlike the empty row, which passes a
        // null pointer.
        const std::optional<Json> config = text.empty() ? std::nullopt : std::optional<Json>(Json::parse(text, JsonParseOptions{.allowFragments = true}));
        const auto phrases = P2PExplainer::phrases(config ? &*config : nullptr);
        EXPECT_EQ(phrases, (P2PExplainer::Phrases{QString::fromUtf8(row.minimum), QString::fromUtf8(row.commission),
                                                 QString::fromUtf8(row.proceeds)}))
            << row.config;
    }
}

TEST(P2PRules, TheSellingStepsCarryThePhrasesInTheirSentences)
{
    const Json config = Json::parse(R"({"commissionBps":2000,"minAmountUlvar":"250.50"})");
    const auto steps = P2PExplainer::sellingSteps(P2PExplainer::phrases(&config));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(p2pPlainText(steps[1]),
              "Set an amount and a price. List at least 250.50 Ulvar at the price you choose per Ulvar. Your offer appears "
              "in the order book for everyone to see.");
    EXPECT_EQ(p2pPlainText(steps[2]),
              "Get paid when someone buys. You receive 80% of the sale in Tolk, sent to your wallet automatically within "
              "about a minute. Ulvar keeps 20% as commission.");
    // The indexes are the third step and its third run, so splitting that sentence into other runs
    // moves the bold word and breaks this check even if the plain text stays the same.
    EXPECT_TRUE(steps[2][2].bold);
    EXPECT_EQ(steps[2][2].text, "Tolk");
    // Without a configuration the general phrases go whole into the same sentences, so a change to
    // a phrase or to a sentence has to be read in both forms.
    const auto fallback = P2PExplainer::sellingSteps(P2PExplainer::phrases(nullptr));
    EXPECT_EQ(p2pPlainText(fallback[2]),
              "Get paid when someone buys. You receive the seller's share of the sale in Tolk, sent to your wallet "
              "automatically within about a minute. Ulvar keeps a commission as commission.");
    EXPECT_EQ(P2PExplainer::buyingSteps().size(), 4u);
    // A configured minimum is markup-free text in the styled step.
    const Json hostile = Json::parse(R"({"minAmountUlvar":"5<img src=x>"})");
    // The phrase must carry the raw text and leave escaping to p2pRichText. Escaped in both
    // places, "<" would come out as "&amp;lt;" and this check would fail.
    EXPECT_TRUE(p2pRichText(P2PExplainer::sellingSteps(P2PExplainer::phrases(&hostile))[1]).contains("5&lt;img src=x&gt; Ulvar"));
}
