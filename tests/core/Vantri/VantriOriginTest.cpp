// The portal client's requests carry the session token, the wallet's address and signatures:
// none of them follows a redirect to another server, and the refusal is an error the user reads.
#include <gtest/gtest.h>

#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriClient.hpp"

using namespace kovra;

// Signs in against the portal, then makes its endpoints redirect one by one to a second server.
// Each call has to fail with an error, and the second server must have seen no request at the end.
TEST(VantriOrigin, NoRequestFollowsARedirectToAnotherServer)
{
    test::PortalRig rig;
    test::FakeServer elsewhere; // must receive nothing
    auto client = rig.makeClient();
    const test::DevAccount key0 = test::devAccount(0);
    // The sign-in comes before any redirect is installed, as it needs the portal's real connect
    // answer. Without a session the later requests would have no token to leak, hence the
    // assertion below.
    client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    const auto mine = client->forWallet(key0.address);
    ASSERT_TRUE(mine->isAuthenticated());

    struct Case {
        std::string name;
        std::string method;
        std::string path;
        int status;
        std::function<void()> call;
    };
    // By the HTTP standard 307 and 308 repeat the method and body at the new location, so
    // following one would hand over the whole request, not just its address. The lambdas capture
    // by reference, so the client and account must outlive this list.
    const std::vector<Case> cases = {
        {"the profile, 307", "GET", "/api/v2/portal/me", 307, [&] { mine->profile(); }},
        {"a settings change, 308", "PATCH", "/api/v2/portal/me", 308, [&] { mine->updateAgentName("Kestrel"); }},
        {"a deposit report, 307", "POST", "/api/v2/portal/deposits", 307,
         [&] { mine->createDeposit(100, "bsc", "0x" + std::string(64, 'a'), std::nullopt, std::nullopt); }},
        {"a prepared action, 308", "POST", "/api/v2/portal/deposits/7/refund", 308,
         [&] { mine->portalResponse(HTTPClient::Method::post, "deposits/7/refund"); }},
        {"an attachment, 307", "POST", "/api/v2/portal/support/upload", 307,
         [&] { mine->uploadSupportAttachment("a.png", "image/png", asBytes("png")); }},
        {"the scan stream, 302", "GET", "/api/il-estimate-stream", 302,
         [&] { mine->impermanentLossScan(key0.address, "evm"); }},
        {"the sign-in's signature, 308", "POST", "/api/v2/portal/auth/connect", 308,
         [&] { mine->signAndConnect(key0.address, "bsc", key0.signer().sign); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path on the other server, so the redirect differs from the original request
        // only in where it leads.
        const std::string location = elsewhere.url(c.path);
        // Location and status are captured by value because the handler stays installed after this
        // iteration's locals are gone.
        rig.portal.on(c.method, c.path, [location, status = c.status](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(location, status);
        });
        try {
            c.call();
            // Reached only when the call returned normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), TransportError::Kind::redirectRefused);
            EXPECT_STREQ(error.what(), TransportError::text(TransportError::Kind::redirectRefused));
        } catch (const VantriError& error) {
            // The scan says that it could not fetch.
            EXPECT_EQ(c.path, "/api/il-estimate-stream") << error.what();
        }
    }
    // Checked apart from the errors, because a call could report a refusal after its request had
    // already gone out.
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().size() << " requests reached the other server";
}
