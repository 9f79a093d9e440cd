// Amounts in smallest units against ethers' parseUnits (a committed fixture), the deBridge GET's
// one error wording over the stand-in, and the quote records' JSON forms.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapQuote.hpp"
#include "Swap/SwapJson.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

// Pins text that other code depends on to the last character: parsed amounts, error messages and
// the JSON keys of quote records. The unit tests call the parsing helpers directly, while the
// deBridge test sends a real HTTP request through a SwapService of its own. Expected strings are
// compared whole, so a change of wording or of key order fails here.
TEST(SwapUnits, ParseUnitsAgreesWithEthers)
{
    auto fixture = test::fixture("swap/swap-units.json");
    ASSERT_GT(fixture["cases"].size(), 50u);
    for (const auto& c : fixture["cases"]) {
        const std::string amount = c["amount"];
        const int decimals = c["decimals"];
        const std::string where = "\"" + amount + "\" at " + std::to_string(decimals);
        // Ethers' own message with the typed amount inside it. The amount goes in exactly as
        // typed, blanks included.
        const std::string refused = R"(too many decimals for format (operation="fromString", fault="underflow", value=")" +
                                    amount + R"(", code=NUMERIC_FAULT, version=6.16.0))";
        // The expected values cover 6 and 18 decimals. At 0 decimals the case falls through to the
        // refusal below, since 2.5 has a fraction that no whole unit can hold.
        if (amount == " 2.5 " && decimals > 0) {
            // Blanks around a typed amount are dropped here, where ethers refuses them.
            EXPECT_EQ(SwapQuotes::parseUnits(amount, decimals), decimals == 6 ? "2500000" : "2500000000000000000")
                << where;
            continue;
        }
        // A leading minus marks an amount that ethers accepts but a swap does not, so it goes on
        // to the refusal check.
        if (c.contains("units") && c["units"].get<std::string>().front() != '-') {
            EXPECT_EQ(SwapQuotes::parseUnits(amount, decimals), c["units"].get<std::string>()) << where;
            continue;
        }
        // Refused by ethers, or negative, which is never an amount to swap: one wording for all.
        EXPECT_EQ(errorOf([&] { SwapQuotes::parseUnits(amount, decimals); }), refused) << where;
    }
}

TEST(SwapUnits, Number)
{
    // Only a JSON number counts. Text that looks like a number, a boolean and null each read as 0
    // without an error.
    const std::pair<Json, double> cases[] = {{Json(1.5), 1.5}, {Json("1.5"), 0}, {Json(true), 0}, {Json(), 0}, {Json(-7), -7}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(SwapJson::number(&value), expected) << value.dump();
    // A null pointer reads as 0 too, so the result of a look-up can be passed on unchecked.
    EXPECT_EQ(SwapJson::number(nullptr), 0);
}

TEST(SwapDebridgeRequest, FailuresInOneWording)
{
    const std::string prefix = "deBridge API request failed: Error invoking remote method 'system:fetchJson': Error: ";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected; // empty: no error
        // What a successful call returns, written as JSON. The default is an empty object, which
        // is also how an empty body and an array are read.
        std::string answer = "{}";
    };
    // An error status shows the body when there is one and the status text otherwise; 599 has no
    // registered text and falls back to a general one. With status 200, only a body that does not
    // parse is an error.
    const Case cases[] = {
        {"400 with a body", 400, R"({"errorCode":8,"errorMessage":"bad token"})",
         prefix + R"(HTTP 400: {"errorCode":8,"errorMessage":"bad token"})"},
        {"400 without a body", 400, "", prefix + "HTTP 400: Bad Request"},
        {"503 without a body", 503, "", prefix + "HTTP 503: Service Unavailable"},
        {"599 without a body", 599, "", prefix + "HTTP 599: Server Error"},
        {"not JSON", 200, "{", prefix + "Unexpected response: body is not JSON"},
        {"an empty body", 200, "", ""},
        {"an array", 200, "[1,2]", ""},
        {"an object", 200, R"({"estimation":{}})", "", R"({"estimation":{}})"},
    };
    for (const auto& c : cases) {
        SwapRig rig;
        StandinServer debridge{rig.state, "debridge"};
        auto session = std::make_shared<URLSession>();
        SwapEndpoints endpoints{rig.maker.url(), {}};
        endpoints.debridge = debridge.url();
        SwapService swap(endpoints, nullptr, session, rig.clock);
        debridge.reply("GET", "/dln/order/create-tx", c.status, c.body);
        if (c.expected.empty()) {
            EXPECT_EQ(swap.context().debridge("dln/order/create-tx", {{"srcChainId", "1"}}).dump(), c.answer) << c.name;
            // Shows that the parameters travel in the query string and that the path gains its
            // leading slash.
            EXPECT_EQ(debridge.last().target, "/dln/order/create-tx?srcChainId=1") << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { swap.context().debridge("dln/order/create-tx", {}); }), c.expected) << c.name;
        }
    }
}

TEST(SwapQuoteRecords, JsonForms)
{
    // An empty record still writes its keys, with zeros, empty strings and a null, so a reader
    // need not test for missing ones.
    EXPECT_EQ(SwapQuote{}.json().dump(),
              R"({"quoteOutput":"","quoteOutputUsd":0,"quoteFeeUsd":0,"quoteEstTime":0,"quoteError":"","wulvarQuoteData":null,)"
              R"("debridgeEstOutputWei":"","debridgeEstOutputUsd":0,"debridgeProtocolFeeUsd":0,"debridgeGasEstUsd":0,)"
              R"("isQuoteExceeded":false})");
    // Of the unset optional fields only feeDetails is written, as null; the others are left out
    // entirely.
    WUlvarQuote wulvar{"q-1", 12.5, 3.25, 0.26, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(wulvar.json().dump(),
              R"({"quoteId":"q-1","expectedOutput":12.5,"expectedOutputUsd":3.25,"wulvarUsdRate":0.26,"feeDetails":null})");
    wulvar.feeDetails = std::map<std::string, double>{{"totalFeeInUsd", 0.5}};
    // False is a set value and must appear in the JSON, unlike an unset field.
    wulvar.useDeBridge = false;
    wulvar.estimatedTime = 90;
    SwapQuote quote;
    quote.output = "12.500000";
    quote.wulvar = wulvar;
    // The nested record is the same JSON that it gives on its own, so both forms change together.
    EXPECT_EQ(quote.json().find("wulvarQuoteData")->dump(),
              R"({"quoteId":"q-1","expectedOutput":12.5,"expectedOutputUsd":3.25,"wulvarUsdRate":0.26,)"
              R"("feeDetails":{"totalFeeInUsd":0.5},"useDeBridge":false,"estimatedTime":90})");
}
