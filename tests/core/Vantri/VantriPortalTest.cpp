// The application's portal session over the stand-in: the portal wallet chosen once per active
// account and chosen again when the account changes (dropping what was kept for the old one), the
// sign-in through the wallet session's signer, and a failed sign-in never taken for a session.
#include <gtest/gtest.h>

#include "Encoding/TextCase.hpp"
#include "PortalRig.hpp"
#include "SessionWallet.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPortal.hpp"

using namespace kovra;
namespace Session = kovra::VantriPortalSession;

namespace {

// The accounts in order, the first one active.
Wallets listOf(const std::vector<test::DevAccount>& devs)
{
    Wallets wallets;
    for (const auto& dev : devs) wallets.EVM.push_back(test::keyedAccount(dev));
    wallets.ACTIVE = wallets.EVM.front();
    return wallets;
}

class VantriPortalTest : public ::testing::Test {
protected:
    test::PortalRig rig;
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);
    test::DevAccount key2 = test::devAccount(2);
    test::SessionWallet wallet{listOf({key0, key1})};
    // Without a reconnect provider: every sign-in here is the portal session's own.
    VantriPortal portal{rig.makeClient(false), wallet.session()};
};

TEST_F(VantriPortalTest, ChoosesThePortalWalletOncePerActiveAccount)
{
    EXPECT_EQ(portal.wallet(), std::nullopt);
    const uint64_t before = portal.generation();
    EXPECT_EQ(portal.choose(key1.address).address, key1.address);
    EXPECT_EQ(portal.wallet(), std::optional<std::string>(key1.address));
    const uint64_t chosen = portal.generation();
    EXPECT_NE(chosen, before);

    // The lists change under the same active account (named in another letter case): the choice
    // stays, where a new session reads the lists and chooses the active stored account.
    wallet.store(listOf({key0}));
    EXPECT_EQ(portal.choose(TextCase::lower(key1.address)).address, key1.address);
    EXPECT_EQ(portal.generation(), chosen);
    VantriPortal fresh(rig.makeClient(false), wallet.session());
    EXPECT_EQ(fresh.choose(key1.address).address, key0.address);

    // Another active account: chosen again over the lists as they are now.
    EXPECT_EQ(portal.choose(key2.address).address, key0.address);
    EXPECT_EQ(portal.wallet(), std::optional<std::string>(key0.address));
    EXPECT_GT(portal.generation(), chosen);
    // Choosing asks the portal nothing.
    EXPECT_TRUE(rig.portal.requests().empty());
}

TEST_F(VantriPortalTest, SignsInThroughTheSignerAndDropsTheCheckedProfileWithTheAccount)
{
    auto result = portal.ensure(key1.address);
    EXPECT_EQ(result.wallet.address, key1.address);
    ASSERT_TRUE(result.connectResult);
    ASSERT_TRUE(result.profile);
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_EQ(portal.wallet(), std::optional<std::string>(key1.address));
    // The token is the stand-in's session of that wallet, and a second check reuses it.
    const auto token = rig.sessions->token(key1.address);
    ASSERT_TRUE(token);
    EXPECT_EQ(rig.state.sessionWallet(*token), std::optional<std::string>(TextCase::lower(key1.address)));
    EXPECT_FALSE(portal.ensure(key1.address).connectResult);
    EXPECT_EQ(rig.signIns(), 1);

    // Only a profile of the chosen wallet is kept, and it is handed over once.
    portal.keepCheckedProfile({key0.address, *result.profile});
    EXPECT_EQ(portal.takeCheckedProfile(), std::nullopt);
    portal.keepCheckedProfile({key1.address, *result.profile});
    auto taken = portal.takeCheckedProfile();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->wallet, key1.address);
    EXPECT_EQ(taken->profile, *result.profile);
    EXPECT_EQ(portal.takeCheckedProfile(), std::nullopt);

    // Another active account drops the profile kept for the one before.
    portal.keepCheckedProfile({key1.address, *result.profile});
    const uint64_t before = portal.generation();
    EXPECT_EQ(portal.account(key0.address).wallet.address, key0.address);
    EXPECT_GT(portal.generation(), before);
    EXPECT_EQ(portal.takeCheckedProfile(), std::nullopt);
    EXPECT_EQ(portal.wallet(), std::optional<std::string>(key0.address));
}

TEST_F(VantriPortalTest, AFailedSignInIsNotASession)
{
    const test::HostileAnswer failures[] = {
        {"the connect fails", 500, R"({"ok":false,"error":"down"})"},
        {"the connect says no", 200, R"({"ok":false,"error":"bad signature"})"},
        {"the connect brings no token", 200, R"({"ok":true,"data":{}})"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        rig.portal.reply("POST", "/api/v2/portal/auth/connect", failure.status, failure.body);
        const int before = rig.signIns();
        EXPECT_THROW(portal.ensure(key0.address), VantriError);
        EXPECT_EQ(rig.signIns(), before + 1);
        EXPECT_EQ(rig.sessions->token(key0.address), std::nullopt);
        EXPECT_EQ(portal.takeCheckedProfile(), std::nullopt);
    }
    // Once the portal answers again, the next check signs in: nothing of the failures was kept.
    rig.restore("POST", "/api/v2/portal/auth/connect");
    EXPECT_TRUE(portal.ensure(key0.address).connectResult);
    EXPECT_TRUE(rig.sessions->token(key0.address));

    // A locked wallet neither chooses nor signs in, and asks nothing.
    wallet.lock();
    const std::size_t requests = rig.portal.requests().size();
    EXPECT_EQ(test::errorOf([&] { portal.ensure(key0.address); }), Session::lockedWallet);
    EXPECT_EQ(test::errorOf([&] { portal.choose(key0.address); }), Session::lockedWallet);
    EXPECT_EQ(rig.portal.requests().size(), requests);
}

} // namespace
