// Which node error texts say the node could not be reached. Words and statuses count only on
// their own: an address, a hash or an amount that happens to hold "502" or "503" says nothing.
#include <gtest/gtest.h>

#include <string>

#include "Wallet/NodeErrorText.hpp"

using namespace kovra;

TEST(NodeErrorText, HTTPStatusesAreNamedAsStatuses)
{
    const std::pair<std::string, bool> cases[] = {
        {"HTTP 502: <html>bad gateway</html>", true}, // the JSON-RPC client's own text
        {"HTTP 503", true},
        {"http/1.1 503 Service Unavailable", true},
        {"HTTP/2 502", true},
        {"bad response (status=503, body=\"\")", true},
        {"server answered with status code: 502", true},
        {"Error 503 backend fetch failed", true},
        {"502 Bad Gateway", true},
        {"<title>503 Service Unavailable</title>", true},
        {"503 service unavailable", true},
        {"upstream returned 503", false},
        {"insufficient funds for transfer of 503 wei", false},
        {"execution reverted: amount 1503 above the limit", false},
        {"balance 0.503 too low", false},
        {"needs 1,502 more", false},
        {"to 0x52908400098527886E0F7030069857D2E4169503", false},
        {"hash 0x5023a9e1b4c0000000000000000000000000000000000000000000000000502", false},
        {"nonce 502 is too high", false},
        {"HTTP 5023", false},
        {"status 502.5", false},
        {"HTTP 500", false},
        {"", false},
    };
    for (const auto& [text, named] : cases)
        EXPECT_EQ(NodeErrorText::hasHTTPStatus(text, "502") || NodeErrorText::hasHTTPStatus(text, "503"), named) << text;
}

TEST(NodeErrorText, WordsStandOnTheirOwn)
{
    struct Case {
        std::string text;
        std::string phrase;
        bool found;
    };
    const Case cases[] = {
        {"request timeout", "timeout", true},
        {"Timeout awaiting 'response' for 60000ms", "timeout", true},
        {"(timeout)", "timeout", true},
        {"ERR_TIMEOUT", "timeout", true}, // "_" is no letter
        {"blocktimeout exceeded", "timeout", false},
        {"2 timeouts", "timeout", false},
        {"connect ECONNREFUSED 127.0.0.1:8545", "econnrefused", true},
        {"getaddrinfo ENOTFOUND node.example", "enotfound", true},
        {"TypeError: Failed to fetch", "failed to fetch", true},
        {"a Network Error occurred", "network error", true},
        {"subnetwork errors", "network error", false},
        {"anything", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NodeErrorText::hasWords(c.text, c.phrase), c.found) << c.text << " / " << c.phrase;

    EXPECT_TRUE(NodeErrorText::isConnectionFailure("request timeout", {"timeout"}));
    EXPECT_TRUE(NodeErrorText::isConnectionFailure("HTTP 502: ", {}));
    EXPECT_FALSE(NodeErrorText::isConnectionFailure("transfer to 0xabc502def failed", {"timeout"}));
}
