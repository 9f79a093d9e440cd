/*
 * Checks how FeatureFlags turns a served JSON document into a single on/off switch. refresh()
 * fetches the document and returns the resulting state, which vaultSyncEnabled() then reports. The
 * tests replace the seeded answer on the maker server and look at both values, and they expect off
 * whenever the answer is not a plain 200 with a usable value.
 */
#include <gtest/gtest.h>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/FeatureFlags.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kFlags = "/config/flags.json";

struct FlagsRig : MakerRig {
    // Built from maker and session, which belong to the base struct and so exist before this
    // member is initialised.
    FeatureFlags flags{maker.url(kFlags), session};
};

} // namespace

TEST(FeatureFlags, ReadsTheSeededDocumentWithoutACache)
{
    FlagsRig rig;
    // Before the first refresh the switch is off, so the later true can only come from the fetched
    // document.
    EXPECT_FALSE(rig.flags.vaultSyncEnabled());
    EXPECT_TRUE(rig.flags.refresh());
    EXPECT_TRUE(rig.flags.vaultSyncEnabled());
    const auto request = rig.maker.last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kFlags);
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
}

TEST(FeatureFlags, OnlyATrueOrOneInAWhole200AnswerTurnsTheSwitchOn)
{
    struct Row {
        std::string name;
        int status;
        std::string body;
        bool enabled;
    };
    // Only the boolean true and the number 1 at the top level count; the text "true", 2 and 1.5 do
    // not. The status must be exactly 200, so the same good body under 201 or 204 leaves the
    // switch off.
    const std::vector<Row> rows = {
        {"true", 200, R"({"vault_sync":true})", true},
        {"1", 200, R"({"vault_sync":1})", true},
        {"false", 200, R"({"vault_sync":false})", false},
        {"0", 200, R"({"vault_sync":0})", false},
        {"the text true", 200, R"({"vault_sync":"true"})", false},
        {"2", 200, R"({"vault_sync":2})", false},
        {"1.5", 200, R"({"vault_sync":1.5})", false},
        {"null", 200, R"({"vault_sync":null})", false},
        {"missing", 200, R"({"other":true})", false},
        {"nested", 200, R"({"flags":{"vault_sync":true}})", false},
        {"a list", 200, R"([{"vault_sync":true}])", false},
        {"a bare true", 200, "true", false},
        {"not JSON", 200, R"({"vault_sync":true)", false},
        {"204 with a body", 204, R"({"vault_sync":true})", false},
        {"201", 201, R"({"vault_sync":true})", false},
        {"404", 404, R"({"vault_sync":true})", false},
        {"500", 500, R"({"vault_sync":true})", false},
    };
    for (const Row& row : rows) {
        // A new rig for each row starts with the switch off, so no row inherits a true from the
        // one before.
        FlagsRig rig;
        rig.maker.reply("GET", kFlags, row.status, row.body);
        EXPECT_EQ(rig.flags.refresh(), row.enabled) << row.name;
        EXPECT_EQ(rig.flags.vaultSyncEnabled(), row.enabled) << row.name;
    }
}

TEST(FeatureFlags, ALaterFailureTurnsTheSwitchBackOff)
{
    FlagsRig rig;
    ASSERT_TRUE(rig.flags.refresh());
    // The switch was on just before, so this shows that a failed refresh clears the earlier value
    // instead of keeping it.
    rig.maker.reply("GET", kFlags, 503, "");
    EXPECT_FALSE(rig.flags.refresh());
    EXPECT_FALSE(rig.flags.vaultSyncEnabled());

    // Drops the 503 reply so that the seeded document answers again, and the switch can be seen to
    // recover.
    rig.maker.clearRoutes();
    ASSERT_TRUE(rig.flags.refresh());
    FeatureFlags unreachable("http://127.0.0.1:1/flags.json", rig.session);
    EXPECT_FALSE(unreachable.refresh());
    FeatureFlags unset("", rig.session);
    EXPECT_FALSE(unset.refresh());
}

TEST(FeatureFlags, HostileAnswers)
{
    FlagsRig rig;
    ASSERT_TRUE(rig.flags.refresh());
    // The slow answer carries no "vault_sync" either: every hostile answer leaves the switch off.
    std::map<std::string, std::string> never;
    for (const HostileAnswer& answer : hostileAnswers()) never[answer.name] = "false";
    expectHostileAnswers(rig.maker, "GET", kFlags, never, [&] { return rig.flags.refresh() ? "true" : "false"; });
}
