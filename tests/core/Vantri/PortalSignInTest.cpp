// The one sign-in text the wallet signs without asking, over the stand-in's own texts for a
// loopback portal and a named one, rewritten into every text that must be refused.
#include <gtest/gtest.h>

#include "PortalRig.hpp"
#include "SignInTexts.hpp"
#include "Vantri/PortalSignIn.hpp"

using namespace kovra;

TEST(PortalSignIn, OnlyThePortalsOwnTextForThisHostWalletAndNoncePasses)
{
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state(test::standinSeed(), clock);
    const test::DevAccount key0 = test::devAccount(0), key1 = test::devAccount(1);
    for (const std::string host : {"127.0.0.1:7001", "portal.vantri.test", "[::1]:8443"}) {
        const standin::State::Nonce issued = state.issueNonce(key0.address, host);
        const test::Issued answer{issued.message, Json(issued.nonce)};
        for (const test::SignInText& row : test::signInTexts(key1.address)) {
            const test::Issued asked = row.rewrite(answer);
            EXPECT_EQ(PortalSignIn::isSignInText(asked.message, host, key0.address, asked.nonceText()), row.signs)
                << host << ": " << row.name;
        }
        // The origin's host in any letter case; nothing for a portal whose host is unknown, or a
        // wallet that is no address.
        EXPECT_TRUE(PortalSignIn::isSignInText(issued.message, TextCase::upper(host), key0.address, issued.nonce));
        EXPECT_FALSE(PortalSignIn::isSignInText(issued.message, "", key0.address, issued.nonce));
        EXPECT_FALSE(PortalSignIn::isSignInText(issued.message, host, key0.address.substr(2), issued.nonce));
    }
}

TEST(PortalSignIn, TheTimeIsAUTCTimeOfTheCalendar)
{
    const std::string host = "portal.vantri.test", wallet = test::devAccount(0).address, nonce = "a1B2-c3_d4";
    const std::vector<std::pair<std::string, bool>> times = {
        {"2027-01-15T08:00:00Z", true},
        {"2027-01-15T08:00:00.5Z", true},
        {"2027-12-31T23:59:60.123456789Z", true},
        {"2027-01-15T08:00:00.1234567890Z", false},
        {"2027-01-15T08:00:00.Z", false},
        {"2027-01-15T08:00:00", false},
        {"2027-01-15T08:00:00+00:00", false},
        {"2027-01-15 08:00:00Z", false},
        {"2027-13-15T08:00:00Z", false},
        {"2027-00-15T08:00:00Z", false},
        {"2027-01-32T08:00:00Z", false},
        {"2027-01-15T24:00:00Z", false},
        {"2027-01-15T08:60:00Z", false},
        {"2027-1-15T08:00:00Z", false},
        {"+027-01-15T08:00:00Z", false},
        {"", false},
    };
    for (const auto& [time, valid] : times)
        EXPECT_EQ(PortalSignIn::isSignInText(test::signInText(host, wallet, nonce, time), host, wallet, nonce), valid)
            << time;
    // The nonce is letters, digits, "-" and "_", at most 128 of them.
    for (const auto& [given, valid] : std::vector<std::pair<std::string, bool>>{
             {"n", true}, {std::string(128, 'x'), true}, {std::string(129, 'x'), false}, {"", false},
             {"a b", false}, {"a:b", false}, {"é", false}}) {
        const std::string text = test::signInText(host, wallet, given, "2027-01-15T08:00:00Z");
        EXPECT_EQ(PortalSignIn::isSignInText(text, host, wallet, given), valid) << given;
    }
}
