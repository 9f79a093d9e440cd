// The portal's host: the chrome and pages work over any host (here one of the test's own), and the
// application's own host passes the shell state, the active account and the hub through.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "App/AppModel.hpp"
#include "FakePortalHost.hpp"
#include "QtTestApp.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Portfolio/PortfolioModel.hpp"

namespace kovra {
namespace {

using test::FakePortalHost;

TEST(PortalHost, ThePageHeaderGoesWhereTheHostLetsIt)
{
    test::qtApp();
    FakePortalHost host;
    VantriPageHeader to(host, QStringLiteral("/explorer#overview"), "Pool");
    VantriPageHeader back(host, std::nullopt, "Details");

    host.setState(AuthSession::State::locked);
    to.goBack();
    EXPECT_TRUE(host.visited.empty()) << "no navigation while locked";
    back.goBack();
    EXPECT_EQ(host.backs, 1) << "a step back through the history needs no unlocked wallet";

    host.setState(AuthSession::State::unlocked);
    to.goBack();
    EXPECT_EQ(host.visited, std::vector<QString>{QStringLiteral("/explorer#overview")});
    back.goBack();
    EXPECT_EQ(host.backs, 2);
}

// Without a portal client the portfolio has nothing to load: it ends its loading at once and asks
// nothing of the host.
TEST(PortalHost, ThePortfolioWithoutAClientStopsLoading)
{
    test::qtApp();
    FakePortalHost host;
    PortfolioModel model;
    model.start(host);
    EXPECT_FALSE(model.loading());
    EXPECT_FALSE(model.inFlight());
    EXPECT_TRUE(host.visited.empty());
}

TEST(PortalHost, TheApplicationsHostPassesItsPartsThrough)
{
    test::qtApp();
    AppModel app(nullptr);
    AppPortalHost host(app.parts());
    int state = 0, path = 0, key = 0, open = 0;
    QObject::connect(&host, &PortalHost::stateChanged, [&] { ++state; });
    QObject::connect(&host, &PortalHost::pathChanged, [&] { ++path; });
    QObject::connect(&host, &PortalHost::publicKeyChanged, [&] { ++key; });
    QObject::connect(&host, &PortalHost::announcementsOpenChanged, [&] { ++open; });

    app.shell().setState(AuthSession::State::unlocked);
    host.go("/vantri#pools");
    host.setAnnouncementsOpen(true);
    AccountInfo account;
    account.type = "EVM";
    account.publicKey = "0xE1";
    app.activeAccount().activateAccount(account, "");
    EXPECT_EQ(state, 1);
    EXPECT_EQ(path, 1);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(host.state(), AuthSession::State::unlocked);
    EXPECT_EQ(host.basePath(), "/vantri");
    EXPECT_EQ(host.hash(), "#pools");
    EXPECT_TRUE(app.shell().announcementsOpen());
    EXPECT_EQ(host.publicKey(), "0xE1");
    host.back();
    EXPECT_EQ(app.shell().path(), "/vantri");
    // Without storage there is no portal client, account port, signer or store; without the
    // application's services a notification goes nowhere.
    EXPECT_FALSE(host.vantri());
    EXPECT_FALSE(host.portal());
    EXPECT_FALSE(host.accounts());
    EXPECT_FALSE(host.signer());
    EXPECT_FALSE(host.portalSessions());
    EXPECT_FALSE(host.deposits());
    host.notify("Title", "Body");
}

} // namespace
} // namespace kovra
