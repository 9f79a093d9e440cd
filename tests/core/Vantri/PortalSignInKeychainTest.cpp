// The portal sign-in on the application's own storage path: a wallet signed up through the
// session over the real Secret Service (the private gnome-keyring of tests/peers/with-keyring),
// portal sessions kept in the settings file, and the client built as the application builds it,
// with the reconnect provider of the session. Every text of the sign-in table that must be refused
// is refused on both ways in (ensure, and a 401's sign-in again) before any signature, and nothing
// is signed while the wallet is locked.
#include <gtest/gtest.h>

#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "PortalRig.hpp"
#include "Session/AuthSession.hpp"
#include "SignInTexts.hpp"
#include "Storage/SystemKeychain.hpp"
#include "StorageSupport.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriSessionStore.hpp"

using namespace kovra;
namespace Session = kovra::VantriPortalSession;

namespace {

constexpr std::string_view password = "Keyring p4ss!";

class PortalSignInKeychain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sign-up fills token tables from the repository's bundle settings.
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        session->load();
        // The tests share the one private keyring, and sign-up never writes over a stored wallet.
        if (session->state() != AuthSession::State::noAccount) session->resetWallet();
        ASSERT_EQ(session->state(), AuthSession::State::noAccount);
        session->savePassword(SecretString(password));
        session->finishSignUp(SecretString(std::string(standin::publicTestPhrase)));
        ASSERT_EQ(session->state(), AuthSession::State::unlocked);
        auto lists = session->accounts().wallets();
        ASSERT_TRUE(lists && !lists->EVM.empty());
        wallet = lists->EVM.front().publicKey;
        other = TextCase::lower(test::devAccount(1).address) == TextCase::lower(wallet) ? test::devAccount(2).address
                                                                                       : test::devAccount(1).address;
    }

    int connects() const { return rig.count("POST", "/api/v2/portal/auth/connect"); }

    test::TempDir dir;
    test::Stack stack = test::openStack(dir.path(), std::make_shared<SystemKeychain>());
    std::shared_ptr<AuthSession> session = std::make_shared<AuthSession>(stack.storage);
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = std::make_shared<VantriClient>(
        rig.portal.url(), std::make_shared<URLSession>(), std::make_shared<AppStoreVantriSessions>(stack.app),
        Session::reconnectProvider(session));
    std::string wallet;
    std::string other;
};

} // namespace

TEST_F(PortalSignInKeychain, EveryTextButThePortalsOwnIsRefusedOnBothWaysIn)
{
    for (const test::SignInText& row : test::signInTexts(other)) {
        SCOPED_TRACE(row.name);
        // The portal check of a wallet without a session: ensure signs in.
        client->forWallet(wallet)->clearSession();
        test::rewriteNonce(rig.portal, rig.state, row.rewrite);
        int before = connects();
        try {
            Session::ensure(*client, session, std::nullopt);
            EXPECT_TRUE(row.signs);
        } catch (const VantriError& error) {
            if (!row.signs) {
                EXPECT_EQ(error.status(), 0) << error.message();
            }
        }
        EXPECT_EQ(connects(), before + (row.signs ? 1 : 0)) << "ensure";

        // A signed-in wallet whose session the portal has forgotten: the 401 signs in again.
        rig.restore("POST", "/api/v2/portal/auth/nonce");
        Session::ensure(*client, session, std::nullopt);
        ASSERT_TRUE(client->forWallet(wallet)->isAuthenticated());
        rig.state.expireSessions(std::nullopt);
        test::rewriteNonce(rig.portal, rig.state, row.rewrite);
        before = connects();
        const int nonces = rig.signIns();
        try {
            client->forWallet(wallet)->profile();
            EXPECT_TRUE(row.signs);
        } catch (const VantriError& error) {
            EXPECT_EQ(error.status(), 401) << error.message();
        }
        EXPECT_EQ(rig.signIns(), nonces + 1);
        EXPECT_EQ(connects(), before + (row.signs ? 1 : 0)) << "sign-in again";
    }
}

TEST_F(PortalSignInKeychain, NothingIsSignedWhileTheWalletIsLocked)
{
    Session::ensure(*client, session, std::nullopt);
    ASSERT_EQ(connects(), 1);
    const std::string locked(Session::lockedWallet);

    session->lock();
    const auto requests = rig.portal.requests().size();
    EXPECT_EQ(test::errorOf([&] { Session::ensure(*client, session, std::nullopt); }), locked);
    EXPECT_EQ(rig.portal.requests().size(), requests) << "nothing asked of the portal";
    rig.state.expireSessions(std::nullopt);
    EXPECT_THROW(client->forWallet(wallet)->profile(), VantriError);
    EXPECT_EQ(rig.signIns(), 1) << "no sign-in again while locked";

    // Locked while the nonce is on its way: the signature is refused, on both ways in.
    ASSERT_TRUE(session->unlock(SecretString(password)));
    test::rewriteNonce(rig.portal, rig.state, [&](const test::Issued& issued) {
        session->lock();
        return issued;
    });
    EXPECT_THROW(client->forWallet(wallet)->profile(), VantriError);
    ASSERT_TRUE(session->unlock(SecretString(password)));
    client->forWallet(wallet)->clearSession();
    EXPECT_EQ(test::errorOf([&] { Session::ensure(*client, session, std::nullopt); }), locked);
    EXPECT_EQ(rig.signIns(), 3);
    EXPECT_EQ(connects(), 1);

    // Unlocked, the wallet signs in again.
    rig.restore("POST", "/api/v2/portal/auth/nonce");
    ASSERT_TRUE(session->unlock(SecretString(password)));
    EXPECT_EQ(*client->forWallet(wallet)->profile().find("wallet_address"), Json(TextCase::lower(wallet)));
    EXPECT_EQ(connects(), 2);
}
