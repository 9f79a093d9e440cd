// The market connection page's model over the stand-in's market routes: the accounts and the
// one preselected, the two-step sign-in that shows what is signed before signing it, refused
// challenges and failed sign-ins, and the positions after.
#include <functional>

#include <gtest/gtest.h>

#include "MarketPagesRig.hpp"
#include "Views/Market/P2PConnectModel.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PHomeModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Drives a P2PConnectModel through start(), connect() and sign(), waiting for the work behind each
// step before reading what it left. connect() fetches a challenge and, if it is accepted, leaves
// the model confirming; sign() then posts the verification, opens the client's session and reads
// the positions. Tests share the rig's wallets, routes, host and client, so accounts and canned
// answers are set before the step that reads them, and loops undo what an earlier pass left
// behind.
class Connect : public MarketPagesRig {
protected:
    // The answers come after connect() or sign() has returned, so this wait goes between such a
    // call and the checks on its result.
    bool idle(const P2PConnectModel& model) { return eventually([&] { return !model.busy(); }); }
    // A model whose accounts were read (none when `offered` is false).
    std::unique_ptr<P2PConnectModel> opened(bool offered = true)
    {
        auto model = std::make_unique<P2PConnectModel>(host);
        model->start();
        // With no account to offer, waiting for one could not succeed, so that branch waits for
        // the pool instead. These are EXPECTs because a fatal GoogleTest assertion returns without
        // a value, which does not compile in a function that returns a pointer.
        if (offered) EXPECT_TRUE(eventually([&] { return !model->accounts().empty(); }));
        else EXPECT_TRUE(poolDrained()); // the empty list has come
        return model;
    }
    // The model gives addresses in lower case and the tests compare exact strings, so a trader's
    // mixed-case address is lowered first.
    QString address(const Trader& trader) const { return QString::fromStdString(trader.address).toLower(); }
};

} // namespace

TEST_F(Connect, PreselectsTheOnlyAccount)
{
    // One wallet size and whether opening the page should already have chosen an account.
    struct Row {
        int accounts;
        bool preselected;
    };
    // A lone account is chosen at once and can connect. With two, nothing is chosen and
    // canConnect() stays false until select(); with none there is nothing to choose.
    for (const Row row : {Row{1, true}, Row{2, false}, Row{0, false}}) {
        // Empties the wallet of the rig's own account and of those from the previous pass, so the
        // count is exactly the row's.
        wallets.EVM.clear();
        for (int i = 0; i < row.accounts; ++i) wallets.EVM.push_back(evmAccount(trader(i), "Account " + std::to_string(i)));
        auto model = opened(row.accounts > 0);
        EXPECT_EQ(static_cast<int>(model->accounts().size()), row.accounts);
        EXPECT_EQ(model->selected().has_value(), row.preselected) << row.accounts;
        EXPECT_EQ(model->canConnect(), row.preselected) << row.accounts;
        if (row.accounts == 2) {
            model->select(address(trader(1)));
            EXPECT_TRUE(model->canConnect());
        }
    }
}

TEST_F(Connect, ShowsWhatTheSignInSignsAndSignsOnlyOnSign)
{
    auto model = opened();
    ASSERT_EQ(model->selected(), address(seller));
    model->connect();
    // Busy is already set when connect() returns; without that, the wait below would pass before
    // the challenge had come.
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(idle(*model));
    ASSERT_TRUE(model->confirming());
    // The challenge alone must open no session and send no verification: up to here the user has
    // only been shown what would be signed.
    EXPECT_FALSE(client->session());
    EXPECT_EQ(count("POST", "ulvar_p2pAuthVerify"), 0);
    const auto lines = model->signedLines();
    // Three fixed lines (market, chain id, message type) come first, then one for each of the four
    // message fields, labelled with its name and type.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], (P2PSignedLine{"Market", "Ulvar Release Pool P2P"}));
    EXPECT_EQ(lines[1], (P2PSignedLine{"Chain id", QString::number(kUlvarChainId)}));
    EXPECT_EQ(lines[2], (P2PSignedLine{"Message type", "SignIn"}));
    // Every field of the message the stand-in sent, which is what its verification rebuilds.
    const Json issued = rig.state.records("market.challenges").back();
    EXPECT_EQ(lines[3], (P2PSignedLine{"wallet (address)", address(seller)}));
    EXPECT_EQ(lines[4], (P2PSignedLine{"nonce (bytes32)", QString::fromStdString(*issued.find("nonce")->string())}));
    EXPECT_EQ(lines[5].label, "issuedAt (uint64)");
    // Compared as a whole number, so the line must show the exact digits that were issued, with no
    // rounding or exponent.
    EXPECT_EQ(lines[5].value, QString::number(*issued.find("issuedAt")->exactInt64()));
    EXPECT_EQ(lines[6], (P2PSignedLine{"statement (string)", "Sign in to the Ulvar Release Pool P2P market."}));

    // Busy lasts through the verification and the reading of the positions, so one wait covers
    // both and position() can be checked straight after it.
    model->sign();
    ASSERT_TRUE(idle(*model));
    EXPECT_FALSE(model->error());
    ASSERT_TRUE(client->session());
    EXPECT_EQ(QString::fromStdString(client->session()->address), address(seller));
    ASSERT_TRUE(model->position());
    // The title keeps the first six characters of the address and the last four: 0xf39f and 2266.
    EXPECT_EQ(model->positionsTitle(), "Positions for 0xf39f…2266");
    const auto rows = model->positions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].where, "Category A · Phase 2");
    // The trailing separator belongs to this text, since the free amount in the next field is
    // drawn right after it.
    EXPECT_EQ(rows[0].unsold, "500 Ulvar unsold · ");
    EXPECT_EQ(rows[0].free, "500 Ulvar free");
    EXPECT_EQ(rows[1].where, "Category B · Phase 3");
    EXPECT_EQ(rows[1].unsold, "120.5 Ulvar unsold · ");
}

TEST_F(Connect, GoingBackFromTheConfirmationSignsNothing)
{
    auto model = opened();
    model->connect();
    ASSERT_TRUE(idle(*model));
    ASSERT_TRUE(model->confirming());
    model->cancel();
    EXPECT_FALSE(model->confirming());
    // cancel() has dropped the challenge, so sign() finds nothing to sign and must return without
    // sending a request.
    model->sign();
    ASSERT_TRUE(poolDrained()); // a sign-in it might have started has ended
    EXPECT_EQ(count("POST", "ulvar_p2pAuthVerify"), 0);
    EXPECT_FALSE(client->session());
}

TEST_F(Connect, ARefusedChallengeShowsTheClientsSentence)
{
    struct Row {
        std::string data; // the challenge answer's data
        QString sentence;
    };
    // The first row has a foreign domain name. The second has the market's own name but another
    // primary type, so a check of the domain alone would let it through.
    const std::vector<Row> rows = {
        // Another domain: signing it could sign something else.
        {R"({"nonce":"0x01","typedData":{"domain":{"name":"Other","version":"1","chainId":4242424242},"types":{"SignIn":[{"name":"wallet","type":"address"}]},"primaryType":"SignIn","message":{"wallet":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"}}})",
         "Unexpected sign-in challenge."},
        // An action struct among the types: signing it could place an order.
        {R"({"nonce":"0x01","typedData":{"domain":{"name":"Ulvar Release Pool P2P","version":"1","chainId":4242424242},"types":{"CreateOrder":[{"name":"seller","type":"address"}]},"primaryType":"CreateOrder","message":{"seller":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"}}})",
         "Unexpected sign-in challenge."},
    };
    for (const Row& row : rows) {
        // Replaces the previous row's answer. The challenge is requested only by connect(), so
        // setting it before the model opens is early enough.
        answer("POST", "ulvar_p2pAuthChallenge", row.data);
        auto model = opened();
        model->connect();
        ASSERT_TRUE(idle(*model));
        EXPECT_FALSE(model->confirming());
        EXPECT_EQ(model->error(), row.sentence);
        EXPECT_TRUE(model->canConnect()); // the button reads "Connect & Sign" again
    }
    // These answers fail in different ways, so no exact sentence is expected, only that there is
    // one and that nothing is offered for signing.
    for (const HostileAnswer& hostileAnswer : hostileAnswers()) {
        // Takes away the canned challenge of the rows above, or of the last pass, so that only the
        // hostile answer is left on this route.
        rig.market.clearRoutes();
        answerWith(rig.market, "POST", kMarketPath + "ulvar_p2pAuthChallenge", hostileAnswer);
        auto model = opened();
        model->connect();
        ASSERT_TRUE(idle(*model)) << hostileAnswer.name;
        EXPECT_FALSE(model->confirming()) << hostileAnswer.name;
        ASSERT_TRUE(model->error()) << hostileAnswer.name;
        EXPECT_FALSE(model->error()->isEmpty()) << hostileAnswer.name;
    }
}

TEST_F(Connect, AFailedSignInShowsItsMessageAndKeepsTheChoice)
{
    refuse("POST", "ulvar_p2pAuthVerify", 401, "P2P_AUTH_INVALID", "Invalid signature");
    auto model = opened();
    model->connect();
    ASSERT_TRUE(idle(*model));
    model->sign();
    ASSERT_TRUE(idle(*model));
    // The user sees the answer's message, not its code or its HTTP status.
    EXPECT_EQ(model->error(), "Invalid signature");
    EXPECT_FALSE(model->position());
    // The used challenge is gone but the account stays chosen, so another try begins with
    // connect() and needs no new selection.
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(model->selected(), address(seller));
    EXPECT_TRUE(model->canConnect());
    EXPECT_FALSE(client->session());
}

TEST_F(Connect, AnAccountWithoutAKeyIsNeverOffered)
{
    wallets.EVM.front().privateKey = SecretString("");
    // Passing false waits for the pool to drain, so the list is read after the accounts have come
    // and not merely before they arrive.
    auto model = opened(false);
    EXPECT_TRUE(model->accounts().empty());
    EXPECT_FALSE(model->canConnect());
}

TEST_F(Connect, EmptyOrUnreadablePositions)
{
    struct Row {
        std::string position; // the answer's data; "" for a failure
        bool shown;
        int rows;
    };
    // An empty list and a missing one both show a position without rows, while null shows no
    // position. Elements are counted even when they are not objects: the number 3 and the object
    // with only a category make two rows.
    const std::vector<Row> rows = {
        {R"({"address":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","positions":[]})", true, 0},
        {R"({"address":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"})", true, 0},
        {"null", false, 0},
        {"", false, 0},
        {R"({"positions":[3,{"category":1}]})", true, 2},
    };
    for (const Row& row : rows) {
        rig.market.clearRoutes();
        if (row.position.empty()) refuse("GET", "ulvar_p2pPosition", 500, "BROKEN", "No positions now");
        else answer("GET", "ulvar_p2pPosition", row.position);
        // The client is shared by the passes, so the last pass's session is closed first;
        // otherwise the session check below would hold without this sign-in.
        client->logout();
        auto model = opened();
        model->connect();
        ASSERT_TRUE(idle(*model));
        model->sign();
        ASSERT_TRUE(idle(*model));
        EXPECT_TRUE(client->session()) << row.position;
        EXPECT_FALSE(model->error()) << row.position; // a failed read shows nothing
        EXPECT_EQ(model->position().has_value(), row.shown) << row.position;
        EXPECT_EQ(static_cast<int>(model->positions().size()), row.rows) << row.position;
    }
    // What a missing address and phase read as.
    EXPECT_EQ(P2PConnectModel(host).positionsTitle(), "Positions for undefined");
}

TEST_F(Connect, ChoosingAnotherAccountDropsTheChallengeOfTheFirst)
{
    wallets.EVM.push_back(evmAccount(trader(1), "Second"));
    auto model = opened();
    // With two accounts nothing is preselected, so the first has to be chosen before connect() has
    // an account to ask for.
    model->select(address(seller));
    model->connect();
    model->select(address(trader(1)));
    // Changing the account abandons the pending request at once: the model is free again without
    // waiting for the answer.
    EXPECT_FALSE(model->busy());
    ASSERT_TRUE(poolDrained()); // the first account's challenge has come, and is dropped
    EXPECT_FALSE(model->confirming());
    model->connect();
    ASSERT_TRUE(idle(*model));
    ASSERT_TRUE(model->confirming());
    EXPECT_EQ(model->signedLines()[3].value, address(trader(1)));
}

TEST_F(Connect, NavigatesOnlyWhileUnlocked)
{
    auto model = opened();
    host.setState(AuthSession::State::locked);
    // Calls made while locked are dropped, not kept for later: after unlocking, the one proceed()
    // is the only visit recorded.
    model->back();
    model->proceed();
    host.setState(AuthSession::State::unlocked);
    model->proceed();
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p"}));
}

TEST_F(Connect, ContinueLeadsBackToThePageThatAskedForTheConnection)
{
    const QVariantMap offer{{MarketHost::buyOfferKey, "8a9b0c1d"}};
    // A way of being sent to the connect page, with the path and the state that proceed() should
    // then lead to.
    struct Row {
        const char* name;
        std::function<void()> ask; // sends the signed-out wallet to the connect page
        MarketHost::Route back;
    };
    P2PHomeModel home(host);
    P2PHistoryModel history(host);
    const Row rows[] = {
        {"history opened signed out",
         [&] {
             // Puts the host on the history page first, since that is where the user must come
             // back to once connected.
             host.route = {"/p2p/history", {}};
             history.load();
         },
         {"/p2p/history", {}}},
        {"home's My Orders", [&] { home.needConnect("/p2p/orders"); }, {"/p2p/orders", {}}},
        {"an order-book row's Buy", [&] { home.buyOffer("8a9b0c1d"); }, {"/p2p/buy", offer}},
        {"home's Connect", [&] { home.openConnect(); }, {"/p2p", {}}},
        {"opened directly", [&] { host.go("/p2p/connect"); }, {"/p2p", {}}},
    };
    for (const Row& row : rows) {
        // Clears the visits of the previous pass, so the check after ask() sees this pass's single
        // step to the connect page.
        host.visited.clear();
        row.ask();
        ASSERT_EQ(host.visited, std::vector<QString>{"/p2p/connect"}) << row.name;
        auto model = opened();
        model->proceed();
        EXPECT_EQ(host.visited.back(), row.back.path) << row.name;
        // The state has to come back with the path: for Buy it carries the offer's id, without
        // which the purchase page would not know which offer was meant. The other rows expect it
        // empty.
        EXPECT_EQ(host.handed, row.back.state) << row.name;
        // Asked once: the next connect page opened directly leads home.
        P2PConnectModel again(host);
        // This model was never started, which is enough here because proceed() needs neither
        // accounts nor a session.
        again.proceed();
        EXPECT_EQ(host.visited.back(), "/p2p") << row.name;
    }
}
