// The market client over the stand-in's market routes: the two-step sign-in and its refusals, the
// envelope and error rules, the session's expiry on the manual clock, the signed actions the
// stand-in verifies, their nonces and deadlines.
#include <gtest/gtest.h>

#include "MarketRig.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "P2P/P2PClient.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// What a failed call threw, for comparison with a row.
struct Failure {
    std::string message;
    // Empty when the error carries none, as for an HTML page under 503. A row that writes {} here
    // demands that absence; it doesn't ignore the field.
    std::optional<std::string> code;
    // Empty when no HTTP answer lies behind the error, as with a bad amount or a dead connection.
    // The missing session is the exception: it reports 401 although nothing was sent.
    std::optional<int> status;
    // Compares message, code and status together, so one EXPECT_EQ pins the whole error.
    bool operator==(const Failure&) const = default;
};

// Lets gtest print a readable mismatch. An absent code or status shows as "-", which keeps it
// apart from an empty text.
std::ostream& operator<<(std::ostream& out, const Failure& failure)
{
    return out << '"' << failure.message << "\" code " << failure.code.value_or("-") << " status "
               << (failure.status ? std::to_string(*failure.status) : "-");
}

// Runs the call and turns its P2PError into a Failure. Other exception types pass through and fail
// the test on their own. A call that throws nothing yields the message "<no error>", so a test
// expecting a refusal fails with a clear text.
template <typename F>
Failure failureOf(F&& call)
{
    try {
        call();
    } catch (const P2PError& error) {
        return {error.message(), error.code(), error.status()};
    }
    return {"<no error>", std::nullopt, std::nullopt};
}

// A rig whose client has already signed in. Construction runs in the order base, bundle, buyer,
// signedIn, so the client exists before login uses it and buyer is set before its keys are taken.
// Moving signedIn above buyer would read an unbuilt trader. The two sign-in requests are already
// in the market's log when a test starts, which is why tests compare request counts with a number
// taken at their beginning.
struct SignedInRig : MarketRig {
    MarketBundle bundle;
    Trader buyer = trader(0);
    P2PClient::Session signedIn = client.login(keysOf(buyer), buyer.address);
};

} // namespace

TEST(P2PClient, SignsInInTwoStepsAndKeepsTheSessionInMemory)
{
    MarketBundle bundle;
    MarketRig rig;
    Trader buyer = trader(0);
    EXPECT_FALSE(rig.client.session());

    // Step one only fetches what is to be signed: the market's domain and a sign-in struct.
    P2PClient::Challenge challenge = rig.client.challenge(buyer.address);
    // The client works with the lower-case form of the address, whatever case the caller passed
    // in.
    EXPECT_EQ(challenge.address, TextCase::lower(buyer.address));
    EXPECT_EQ(challenge.primaryType, "SignIn");
    EXPECT_EQ(challenge.typedData.domain(), P2PClient::domain());
    // Compares the whole body, so an additional field in the request would fail here too.
    EXPECT_EQ(rig.lastBody(), Json::objectOf({{"address", TextCase::lower(buyer.address)}}));
    // Holding a challenge is not being signed in: the session appears after step two.
    EXPECT_FALSE(rig.client.session());

    P2PClient::Session session = rig.client.signIn(challenge, keysOf(buyer));
    EXPECT_EQ(session.address, TextCase::lower(buyer.address));
    EXPECT_EQ(session.expiresAt, rig.nowSeconds() + 24 * 3600);
    EXPECT_EQ(rig.client.session(), session);
    // The last request is the verify call. It carries no Authorization header, because the token
    // first arrives in its answer.
    EXPECT_EQ(rig.market.last().header("Authorization"), "");
    // The nonce goes back as it came.
    EXPECT_EQ(*rig.lastBody().find("nonce"), challenge.nonce);

    // The first call that needs the session, and so the first to send the token as a Bearer
    // header.
    Json position = rig.client.position();
    EXPECT_EQ(rig.market.last().header("Authorization"), "Bearer " + session.token);
    EXPECT_EQ(*position.find("poolCreditsUsd"), Json("12.5"));

    rig.client.logout();
    EXPECT_FALSE(rig.client.session());
}

// Each row replaces the challenge answer with one that departs from the expected sign-in. The
// login must then stop between its two steps: an error, no verify request and no session.
TEST(P2PClient, RefusesAChallengeThatIsNotTheMarketsSignIn)
{
    MarketBundle bundle;
    Trader buyer = trader(0);
    const std::string wallet = TextCase::lower(buyer.address);
    // Only the inside of the types object, without its braces, so that rows can append a further
    // struct after a comma.
    const std::string signIn =
        R"("SignIn":[{"name":"wallet","type":"address"},{"name":"nonce","type":"bytes32"}])";
    const std::string message = R"("message":{"wallet":")" + wallet + R"(","nonce":"0x)" + std::string(64, '1') + R"("})";
    // Builds the success envelope from its parts. The last parameter is the nonce beside
    // typedData, with its leading comma; passing "" removes it while the nonce inside the message
    // stays.
    auto answer = [&](const std::string& domain, const std::string& types, const std::string& nonce = R"(,"nonce":"n")") {
        return R"({"status":"success","data":{"typedData":{"domain":)" + domain + R"(,"types":{)" + types + "}," +
               message + "}" + nonce + "}}";
    };
    // The domain the client expects. Rows that use it have their fault elsewhere, in the types or
    // the nonce.
    const std::string market = R"({"name":"Ulvar Release Pool P2P","version":"1","chainId":4242424242})";
    const std::string unexpected = "Unexpected sign-in challenge.";
    struct Row {
        std::string name;
        std::string body;
        std::string error;
    };
    // The domain must match in name, version and chain id, with the id a number, and may hold no
    // further field. The last row fails differently: neither Extra nor SignIn refers to the other,
    // so no primary type can be derived and the error names both. CreateOrder beside SignIn is
    // just as unreferenced, yet it gets the general refusal.
    const std::vector<Row> rows = {
        {"a verifying contract", answer(R"({"name":"Ulvar Release Pool P2P","version":"1","chainId":4242424242,"verifyingContract":"0x00000000000000000000000000000000000000aa"})", signIn), unexpected},
        {"a salt", answer(R"({"name":"Ulvar Release Pool P2P","version":"1","chainId":4242424242,"salt":"0x)" + std::string(64, '0') + R"("})", signIn), unexpected},
        {"another name", answer(R"({"name":"Ulvar Release Pool","version":"1","chainId":4242424242})", signIn), unexpected},
        {"version 2", answer(R"({"name":"Ulvar Release Pool P2P","version":"2","chainId":4242424242})", signIn), unexpected},
        {"another chain", answer(R"({"name":"Ulvar Release Pool P2P","version":"1","chainId":1})", signIn), unexpected},
        {"the chain id as text", answer(R"({"name":"Ulvar Release Pool P2P","version":"1","chainId":"4242424242"})", signIn), unexpected},
        {"no version", answer(R"({"name":"Ulvar Release Pool P2P","chainId":4242424242})", signIn), unexpected},
        {"an order among the types", answer(market, signIn + R"(,"CreateOrder":[{"name":"seller","type":"address"}])"), unexpected},
        {"a payment leg among the types", answer(market, R"("SignIn":[{"name":"wallet","type":"address"},{"name":"legs","type":"Leg[]"}],"Leg":[{"name":"orderId","type":"string"}])"), unexpected},
        {"a claim as the primary type", answer(market, R"("Claim":[{"name":"wallet","type":"address"}])"), unexpected},
        {"no nonce", answer(market, signIn, ""), unexpected},
        {"a field type that is not text", answer(market, R"("SignIn":[{"name":"wallet","type":1}])"), unexpected},
        {"two unreferenced structs", answer(market, signIn + R"(,"Extra":[{"name":"x","type":"string"}])"),
         "unknown EIP-712 type ambiguous primary type: [\"Extra\", \"SignIn\"]"},
    };
    for (const Row& row : rows) {
        // A fresh rig for each row, so the request count starts at zero and no session is left
        // from the row before.
        MarketRig rig;
        rig.market.reply("POST", kMarketPath + "ulvar_p2pAuthChallenge", 200, row.body);
        EXPECT_EQ(errorOf([&] { rig.client.login(keysOf(buyer), buyer.address); }), row.error) << row.name;
        // The signature travels in the verify request, so a count of zero shows that none was sent
        // for the refused challenge.
        EXPECT_EQ(rig.count("POST", "ulvar_p2pAuthVerify"), 0) << row.name;
        EXPECT_FALSE(rig.client.session()) << row.name;
    }
}

TEST(P2PClient, AcceptsOnlyAVerifyAnswerForTheSignerWithAFutureExpiry)
{
    MarketBundle bundle;
    Trader buyer = trader(0);
    const std::string wallet = TextCase::lower(buyer.address);
    // The rows count their expiries from this second, so it has to equal the time on the rig's
    // clock. With another start, "an expiry of now" would no longer test the boundary.
    const int64_t now = 1'800'000'000;
    struct Row {
        std::string name;
        std::string data;
        bool accepted;
    };
    // The token must be a text that isn't empty, and expiresAt a number later than now: now + 60
    // passes, now itself does not. The address may be missing, but if it is named it must be the
    // signer's, compared without regard to case.
    const std::vector<Row> rows = {
        {"a session of the signer", R"({"token":"t","address":")" + wallet + R"(","expiresAt":)" + std::to_string(now + 60) + "}", true},
        {"no address named", R"({"token":"t","expiresAt":)" + std::to_string(now + 60) + "}", true},
        {"the signer in capitals", R"({"token":"t","address":")" + buyer.address + R"(","expiresAt":)" + std::to_string(now + 60) + "}", true},
        {"no expiry", R"({"token":"t","address":")" + wallet + R"("})", false},
        {"an expiry of now", R"({"token":"t","expiresAt":)" + std::to_string(now) + "}", false},
        {"an expiry as text", R"({"token":"t","expiresAt":")" + std::to_string(now + 60) + R"("})", false},
        {"another address", R"({"token":"t","address":")" + TextCase::lower(trader(1).address) + R"(","expiresAt":)" + std::to_string(now + 60) + "}", false},
        {"no token", R"({"address":")" + wallet + R"(","expiresAt":)" + std::to_string(now + 60) + "}", false},
        {"an empty token", R"({"token":"","expiresAt":)" + std::to_string(now + 60) + "}", false},
    };
    for (const Row& row : rows) {
        MarketRig rig;
        rig.market.reply("POST", kMarketPath + "ulvar_p2pAuthVerify", 200, R"({"status":"success","data":)" + row.data + "}");
        if (row.accepted) {
            // The session names the lower-case wallet even where the answer gave no address or
            // wrote it in capitals.
            EXPECT_EQ(rig.client.login(keysOf(buyer), buyer.address).address, wallet) << row.name;
            EXPECT_TRUE(rig.client.session()) << row.name;
        } else {
            EXPECT_EQ(errorOf([&] { rig.client.login(keysOf(buyer), buyer.address); }), "Sign-in was not accepted.") << row.name;
            EXPECT_FALSE(rig.client.session()) << row.name;
        }
    }

    // A challenge for one account is never signed with another's key: the signer has none for it.
    MarketRig rig;
    // Fetching a challenge for a foreign address works, since it needs no key. The refusal comes
    // in signIn, before the verify request.
    auto challenge = rig.client.challenge(trader(1).address);
    EXPECT_EQ(errorOf([&] { rig.client.signIn(challenge, keysOf(buyer)); }), "No private key for this account.");
    EXPECT_EQ(rig.count("POST", "ulvar_p2pAuthVerify"), 0);
}

TEST(P2PClient, TurnsEveryFailedAnswerIntoItsError)
{
    MarketBundle bundle;
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string contentType;
        Failure failure;
    };
    // A body that isn't JSON gives a text with the status. A failure envelope counts even under
    // 200: its message comes first, then its code, then "Request failed.", so code X with "Too
    // low" gives message "Too low" and code X. Without an envelope the body's message is used, or
    // else the status, as in "Request failed (500).".
    const std::vector<Row> rows = {
        {"HTML under 503", 503, "<html><body>busy</body></html>", "text/html", {"Unexpected response (503).", {}, 503}},
        {"a failure envelope under 200", 200, R"({"status":"failure","data":{"code":"PRICE_BELOW_MINIMUM"}})", "application/json",
         {"PRICE_BELOW_MINIMUM", "PRICE_BELOW_MINIMUM", 200}},
        {"a failure envelope with a message", 200, R"({"status":"failure","data":{"code":"X"},"message":"Too low"})", "application/json",
         {"Too low", "X", 200}},
        {"a failure envelope with neither", 400, R"({"status":"failure","data":[1]})", "application/json", {"Request failed.", {}, 400}},
        {"500 with a message", 500, R"({"message":"Something broke"})", "application/json", {"Something broke", {}, 500}},
        {"500 without one", 500, "{}", "application/json", {"Request failed (500).", {}, 500}},
        {"401 without an envelope", 401, R"({"message":"Nope"})", "application/json", {"Nope", {}, 401}},
    };
    for (const Row& row : rows) {
        MarketRig rig;
        // A handler instead of reply, because the rows also choose the content type. It captures
        // the row by reference, which holds because the rig ends with the iteration while rows
        // lives on.
        rig.market.on("GET", kMarketPath + "ulvar_p2pConfig", [&](const httplib::Request&, httplib::Response& response) {
            response.status = row.status;
            response.set_content(row.body, row.contentType.c_str());
        });
        // The rig never signed in, so this also shows that the configuration can be read without a
        // session.
        EXPECT_EQ(failureOf([&] { rig.client.config(); }), row.failure) << row.name;
    }

    // A success without data, or a bare list, reads as null.
    for (const std::string body : {R"({"status":"success"})", "[1,2]"}) {
        MarketRig rig;
        rig.market.reply("GET", kMarketPath + "ulvar_p2pConfig", 200, body);
        EXPECT_TRUE(rig.client.config().isNull()) << body;
    }

    // Every hostile answer is a P2PError or a value, never another failure.
    for (const HostileAnswer& hostile : hostileAnswers()) {
        MarketRig rig;
        answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pConfig", hostile);
        // Returning a value and throwing P2PError are both fine here. The order of the handlers
        // matters if P2PError derives from std::exception: the narrower one has to come first.
        try {
            rig.client.config();
        } catch (const P2PError&) {
        } catch (const std::exception& error) {
            // ADD_FAILURE records the name and goes on, so one bad answer doesn't hide the ones
            // after it.
            ADD_FAILURE() << hostile.name << ": " << error.what();
        }
    }

    // Nothing listening: the transport's failure.
    std::string closed;
    {
        MarketRig gone;
        // The URL is copied out before the block ends and takes the rig with it; afterwards the
        // address is still well formed but has no server behind it.
        closed = gone.market.url();
    }
    // Declared before the client, so it is destroyed after it.
    ManualClock clock;
    P2PClient offline(closed + "/api/v2/tesmo-p2p", std::make_shared<URLSession>(), clock);
    EXPECT_EQ(failureOf([&] { offline.trades(5); }),
              (Failure{"Network error. Check your connection and retry.", "NETWORK", std::nullopt}));
}

TEST(P2PClient, ReadsTheBookAndTradesWithTheirQueries)
{
    MarketBundle bundle;
    MarketRig rig;
    Json book = rig.client.orderBook("price", 1);
    // The target has limit before sort although the arguments come in the other order, so the
    // query's order doesn't follow the parameters.
    EXPECT_EQ(rig.market.last().target, kMarketPath + "ulvar_p2pOrderBook?limit=1&sort=price");
    // ASSERT, since the next line reads element 0.
    ASSERT_EQ(book.find("asks")->array()->size(), 1u);
    EXPECT_EQ(*(*book.find("asks")->array())[0].find("priceUsd"), Json("0.041"));
    rig.client.trades(7);
    EXPECT_EQ(rig.market.last().target, kMarketPath + "ulvar_p2pTrades?limit=7");
    // The same terms version that the order and payment tests pass to their calls.
    EXPECT_EQ(*rig.client.config().find("termsVersion"), Json("2026-10"));
}

TEST(P2PClient, DropsTheSessionAtItsExpiryOnTheClock)
{
    SignedInRig rig;
    // One second short of the 24 hours: the session still holds and the call goes out. The rig
    // signed in at construction and its clock has not moved since.
    rig.clock.advance(std::chrono::seconds(24 * 3600 - 1));
    EXPECT_TRUE(rig.client.session());
    rig.client.myActivity(10);
    EXPECT_EQ(rig.market.last().target, kMarketPath + "ulvar_p2pMyActivity?limit=10");

    // At the second of its expiry the session is gone, and nothing is sent.
    rig.clock.advance(std::chrono::seconds(1));
    // Taken after the login and the activity request, so later growth can only come from the
    // refused calls.
    const auto sent = rig.market.requests().size();
    EXPECT_FALSE(rig.client.session());
    // Two reads, a payment report and a signed action. The ids are dummies, because the session is
    // checked before anything is done with them.
    for (auto call : std::vector<std::function<void()>>{[&] { rig.client.position(); },
                                                         [&] { rig.client.claimHistory(5); },
                                                         [&] { rig.client.submitPayment("u", "0x1"); },
                                                         [&] { rig.client.cancelOrder(keysOf(rig.buyer), "o"); }})
        EXPECT_EQ(failureOf(call), (Failure{"Please sign in to P2P.", "P2P_AUTH_REQUIRED", 401}));
    EXPECT_EQ(rig.market.requests().size(), sent);
}

TEST(P2PClient, EscapesThePaymentUuidAsOnePathSegment)
{
    SignedInRig rig;
    // The stand-in knows no such payment; what matters is the path it was asked for.
    EXPECT_EQ(failureOf([&] { rig.client.payment("a b/c?d#e%f!~*'()-_.Z9"); }).status, 404);
    // Space, slash, question mark, hash and percent become %20, %2F, %3F, %23 and %25, while
    // letters, digits and !~*'()-_. stay. An unescaped slash would split the segment, and an
    // unescaped question mark or hash would end the path.
    EXPECT_EQ(rig.market.last().target, kMarketPath + "ulvar_p2pPayment/a%20b%2Fc%3Fd%23e%25f!~*'()-_.Z9");
    // A segment of just two dots means the parent directory, so its dots are escaped, although the
    // single dot in the text above stays as it is.
    EXPECT_EQ(failureOf([&] { rig.client.payment(".."); }).code, "PAYMENT_NOT_FOUND");
    EXPECT_EQ(rig.market.last().target, kMarketPath + "ulvar_p2pPayment/%2E%2E");
}

TEST(P2PClient, ConvertsAmountsOnlyAfterTheNonceWasAsked)
{
    SignedInRig rig;
    // The text has 19 decimals, one more than an amount may have. There is no status, because the
    // error arises in the client and not from an answer.
    const Failure amount{"\"0.1234567890123456789\" has more than 18 decimals.", "BAD_AMOUNT", std::nullopt};
    EXPECT_EQ(failureOf([&] { rig.client.createOrder(keysOf(rig.buyer), 7, "0.1234567890123456789", "1", 1'900'000'000, "2026-10"); }),
              amount);
    EXPECT_EQ(rig.count("POST", "ulvar_p2pNonce"), 1);
    // Here the amount is fine and the price has seven decimals where six are allowed. The count of
    // two below shows that the second attempt asked for a nonce of its own.
    EXPECT_EQ(failureOf([&] { rig.client.createOrder(keysOf(rig.buyer), 7, "1", "0.0000001", 1'900'000'000, "2026-10"); }),
              (Failure{"\"0.0000001\" has more than 6 decimals.", "BAD_AMOUNT", std::nullopt}));
    EXPECT_EQ(rig.count("POST", "ulvar_p2pNonce"), 2);
    EXPECT_EQ(rig.count("POST", "ulvar_p2pCreateOrder"), 0);
}

TEST(P2PClient, RefusesPaymentLegsThatTheCeilingWouldNotCountBeforeAnyRequest)
{
    SignedInRig rig;
    const auto sent = rig.market.requests().size();
    // The amount has 13 decimals. P2PMath cuts amounts after the twelfth, so the ceiling would be
    // computed for less than the leg asks; the client refuses the leg instead.
    const std::vector<P2PClient::Leg> fine = {{"5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d", "1.0000000000001", "0.0425"}};
    EXPECT_EQ(failureOf([&] { rig.client.createPayment(keysOf(rig.buyer), fine, "2026-10", 100, P2PMath::FeePayer::buyer, "1"); }),
              (Failure{"\"1.0000000000001\" has more than 12 decimals.", "BAD_AMOUNT", std::nullopt}));
    EXPECT_EQ(failureOf([&] { rig.client.createPayment(keysOf(rig.buyer), {}, "2026-10", 100, P2PMath::FeePayer::buyer, "1"); }),
              (Failure{"Pick at least one offer to buy.", "NO_LEGS", std::nullopt}));
    // Unlike createOrder, which asks for its nonce first, a payment with bad legs sends nothing at
    // all.
    EXPECT_EQ(rig.market.requests().size(), sent);
}

TEST(P2PClient, SignsEachActionWithItsDeadlineAndTheMarketVerifiesIt)
{
    SignedInRig rig;
    // Read once for the whole test: the clock stands still, so the deadlines below are exact
    // offsets from it. Orders, cancellations and claims get 300 seconds, a payment 600.
    const int64_t now = rig.nowSeconds();

    Json order = rig.client.createOrder(keysOf(rig.buyer), 7, "12.5", "0.0405", 1'900'000'000, "2026-10");
    Json body = rig.lastBody();
    EXPECT_EQ(*body.find("deadline"), Json(now + 300));
    // The amount goes into the body as the decimal text that was passed in, not as its scaled
    // integer.
    EXPECT_EQ(*body.find("amountUlvar"), Json("12.5"));
    // "0x" and 64 hex digits, which is 32 bytes.
    EXPECT_EQ(body.find("nonce")->string()->size(), 66u);
    EXPECT_EQ(*order.find("status"), Json("OPEN"));
    const std::string orderUuid = *order.find("orderUuid")->string();

    Json cancelled = rig.client.cancelOrder(keysOf(rig.buyer), orderUuid);
    EXPECT_EQ(*rig.lastBody().find("deadline"), Json(now + 300));
    EXPECT_EQ(*cancelled.find("status"), Json("CANCELLED"));

    Json claim = rig.client.claimPoolCredits(keysOf(rig.buyer), "USDT");
    EXPECT_EQ(*rig.lastBody().find("deadline"), Json(now + 300));
    EXPECT_FALSE(rig.lastBody().find("wallet"));
    EXPECT_EQ(*claim.find("rail"), Json("USDT"));

    // A leg is written as order, amount, price. The ceiling check below takes its pairs as price,
    // amount.
    const std::vector<P2PClient::Leg> legs = {{"5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d", "2.5", "0.0425"},
                                              {"8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", "1", "0.041"}};
    auto created = rig.client.createPayment(keysOf(rig.buyer), legs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    body = rig.lastBody();
    EXPECT_EQ(*body.find("deadline"), Json(now + 600));
    EXPECT_EQ(*body.find("maxGrossWei"), Json(created.maxGrossWei));
    // At 100 basis points paid by the buyer, the legs cost 0.10625 + 0.0010625 and 0.041 +
    // 0.00041, together 0.1487225 Tolk. The ceiling adds the largest possible six-digit ending,
    // giving 148722500000999999 wei.
    EXPECT_EQ(created.maxGrossWei,
              P2PMath::maxGrossWei({{"0.0425", "2.5"}, {"0.041", "1"}}, 100, P2PMath::FeePayer::buyer, "1").description());
    // The market adds an ending of its own to the gross amount, so the test asks for no more than
    // the signed ceiling, not for equality.
    const BigUInt gross = *BigUInt::fromText(*created.payment.find("grossWei")->string());
    EXPECT_LE(gross, *BigUInt::fromText(created.maxGrossWei));
    // The offers are held for the five minutes the buy page announces, not the signature's lifetime.
    EXPECT_EQ(*created.payment.find("expiresAt"), Json(now + 5 * 60));
    EXPECT_EQ(TextCase::lower(*created.payment.find("payTo")->string()), TextCase::lower(kCollection));
}

TEST(P2PClient, AReservationHoldsItsOffersUntilItEnds)
{
    SignedInRig rig;
    const std::string order = "5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d"; // 250 Ulvar offered
    // Fetches the book anew on each call and returns the order's free amount as text. An order
    // that isn't listed gives a sentence instead, so the two cases can't be confused.
    auto fillable = [&] {
        const Json book = rig.client.orderBook("price", 50);
        for (const Json& ask : *book.find("asks")->array())
            if (*ask.find("orderUuid") == Json(order)) return JS::string(ask.find("fillableUlvar"));
        return std::string("not on the book");
    };
    EXPECT_EQ(fillable(), "250");
    // 250 - 2.5 leaves 247.5 for others, though nothing has been paid yet.
    rig.client.createPayment(keysOf(rig.buyer), {{order, "2.5", "0.0425"}}, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    EXPECT_EQ(fillable(), "247.5");
    // The reserved part cannot be bought twice.
    EXPECT_EQ(failureOf([&] {
                  // 248 would have fitted the original 250 but not the 247.5 that are left.
                  rig.client.createPayment(keysOf(rig.buyer), {{order, "248", "0.0425"}}, "2026-10", 100,
                                           P2PMath::FeePayer::buyer, "1");
              }).code,
              "AMOUNT_TOO_LARGE");
    // Takes exactly what is left. With nothing fillable, the order leaves the book instead of
    // showing 0.
    rig.client.createPayment(keysOf(rig.buyer), {{order, "247.5", "0.0425"}}, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    EXPECT_EQ(fillable(), "not on the book");
    // Unpaid reservations end after their five minutes and give the offer back.
    rig.clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(fillable(), "250");
}

TEST(P2PClient, SignsOnlyWithTheKeyOfTheSignedInAccount)
{
    SignedInRig rig;
    const auto sent = rig.market.requests().size();
    Trader other = trader(1);
    // The session belongs to trader 0 and the key to trader 1. The client notices before it asks
    // for a nonce, so the request count stays the same and the dummy order id doesn't matter.
    EXPECT_EQ(failureOf([&] { rig.client.cancelOrder(keysOf(other), "o"); }),
              (Failure{"No private key for the signed-in account.", "NO_KEY", std::nullopt}));
    EXPECT_EQ(rig.market.requests().size(), sent);
}
