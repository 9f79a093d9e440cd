/*
 * Runs a TesmoClient against loopback servers and checks the requests it sends, the data it
 * returns and the errors it throws. TesmoRig ties the client to a backend, an Ulvar node and two
 * wallets, one that signs in and one that signs stakes; the tests then replace single answers or
 * switch a wallet off. Failures are mostly gathered by failureOf into a plain value. The stake
 * tests also need peers that take a request without answering or refuse the connection, because
 * the client must tell a transfer that may have gone out from one that never left.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"
#include "FakeServer.hpp"

#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/UlvarClient.hpp"
#include "Tesmo/TesmoClient.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kTesmo = "/api/v2/tesmo/";

// A peer that reads one request whole and hangs up without answering: the request went out.
class HangUpPeer {
public:
    // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
    // back for url(). Listening starts before the thread does, so a client can connect as soon as
    // the constructor returns.
    HangUpPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Serves one connection only and captures this, so the object has to stay where it is
        // while the thread runs.
        thread_ = std::thread([this] {
            int client = ::accept(fd_, nullptr, nullptr);
            // A negative result means that the listening socket was closed with nobody connected,
            // as in the round that uses the other peer.
            if (client < 0) return;
            std::string seen;
            char buffer[4096];
            // The head, then as many body bytes as it announces.
            while (true) {
                auto head = seen.find("\r\n\r\n");
                if (head != std::string::npos) {
                    auto announced = seen.find("Content-Length: ");
                    // 16 is the length of the header name with its colon and space; stoul stops at
                    // the line's end. A request without the header counts as having no body.
                    std::size_t body = announced == std::string::npos ? 0 : std::stoul(seen.substr(announced + 16));
                    // The 4 bytes are the blank line that ends the head: with head at 100 and 20
                    // bytes announced, reading goes on until 124 bytes are in.
                    if (seen.size() >= head + 4 + body) break;
                }
                ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
            received = seen;
            ::close(client);
        });
    }
    ~HangUpPeer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Closing the socket comes first: a thread still waiting in accept would keep the join
        // from returning, and a std::thread destroyed without a join ends the program.
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v2/tesmo"; }
    std::string received;

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port where nothing listens.
std::string refusedURL()
{
    // Binding finds a port that is free at this moment and the close gives it back. listen is
    // never called, so a connection to it is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api/v2/tesmo";
}

struct TesmoRig : MakerRig {
    StandinServer node{state, "ulvar"};
    std::shared_ptr<UlvarBackendAuth> auth = std::make_shared<UlvarBackendAuth>(maker.url(), session, clock);
    // Its own session, gone before the node: a connection kept open would hold the node's stop.
    std::shared_ptr<URLSession> nodeSession = std::make_shared<URLSession>();
    std::shared_ptr<UlvarClient> ulvar = std::make_shared<UlvarClient>(node.url("/"), nodeSession);
    DevWallet signIn = devWallet(0);
    DevWallet staker = devWallet(1);
    bool hasSignIn = true;
    bool hasStaker = true;

    // The account lambdas hold references to the rig's wallets and flags. A flag changed after
    // this call therefore still takes effect, and the client must not be used once the rig is
    // gone. Without a base the client talks to the maker server.
    std::shared_ptr<TesmoClient> client(std::string base = {})
    {
        auto account = [](const DevWallet& wallet, const bool& present) {
            return [&wallet, &present]() -> std::optional<TesmoClient::Account> {
                if (!present) return std::nullopt;
                return TesmoClient::Account{wallet.address, wallet.signer};
            };
        };
        return std::make_shared<TesmoClient>(base.empty() ? maker.url("/api/v2/tesmo") : base, session, auth, ulvar,
                                             account(signIn, hasSignIn), account(staker, hasStaker),
                                             state.seed().tesmo.stakeDeposit);
    }
    int signIns() const { return count("POST", "/api/v1/profile/ulvar_authProfileDetails"); }
    std::string target() const { return maker.last().target; }

    // No local Ulvar chain runs here: the node's account state is the one route answered by hand.
    TesmoRig()
    {
        node.on("POST", "/", [](const httplib::Request& request, httplib::Response& response) {
            Json answer = Json::parse(R"({"jsonrpc":"2.0","result":{"account_state":{"nonce":"0","balance":"0"}}})");
            // The answer repeats the request's id, as JSON-RPC asks, and reports nonce 0, from
            // which the stake test expects a transfer with nonce 1.
            answer.set("id", *Json::parse(request.body).find("id"));
            response.set_content(answer.dump(), "application/json");
        });
    }
};

struct Failure {
    std::string message;
    bool isAuthError = false;
    // Set when the error says that the stake may have been received; it then carries the
    // transfer's recipient, amount and nonce.
    std::optional<UlvarAPIError::StakeMaybeReceived> stake;
};

// Empty when the call went through. An exception of another type is not caught here and fails the
// test that made the call.
template <typename Call>
std::optional<Failure> failureOf(Call&& call)
{
    try {
        call();
    } catch (const UlvarAPIError& error) {
        return Failure{error.message(), error.isAuthError(), error.stake()};
    }
    return std::nullopt;
}

} // namespace

TEST(TesmoClient, ReadsThePublicRoutesOfTheProgramme)
{
    TesmoRig rig;
    auto client = rig.client();
    Json phases = client->phases();
    ASSERT_EQ(phases.size(), 3u);
    // The categories arrive as JSON text and leave as a list.
    ASSERT_TRUE(phases.at(1)->find("categories")->isArray());
    EXPECT_EQ(*phases.at(1)->find("categories")->at(1)->find("categoryName")->string(), "Category A");

    EXPECT_EQ(client->summary(), rig.state.seed().tesmo.summary);
    EXPECT_EQ(client->userSummary(rig.signIn.address), rig.state.seed().tesmo.walletSummary);
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_getSummary/" + rig.signIn.address);
    EXPECT_EQ(client->eligibility(rig.signIn.address), rig.state.seed().tesmo.eligibility);
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_eligibility?address=" + rig.signIn.address);
    EXPECT_EQ(client->chartData("1Y"), *rig.state.seed().tesmo.charts.find("1Y"));
    EXPECT_EQ(client->userChartData(rig.signIn.address, "7D"), *rig.state.seed().tesmo.charts.find("7D"));
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_chartData/" + rig.signIn.address + "?range=7D");

    Json stakes = client->userStakeHistory(TextCase::lower(rig.signIn.address), 1, 10);
    EXPECT_EQ(stakes.find("data")->size(), 10u);
    EXPECT_EQ(stakes.find("meta")->find("total")->exactInt64(), 16);
    EXPECT_EQ(stakes.find("meta")->find("last_page")->exactInt64(), 2);
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_stakeHistory/" + TextCase::lower(rig.signIn.address) + "?limit=10&page=1");
    EXPECT_EQ(client->stakeHistory(1, 10).find("meta")->find("total")->exactInt64(), 45);
    EXPECT_EQ(rig.signIns(), 0); // the public routes carry no token
}

TEST(TesmoClient, SendsQueryItemsByNameAndOnlyTheGivenOnes)
{
    TesmoRig rig;
    auto client = rig.client();
    client->releaseHistory(1, 10);
    // The parameters leave in order of their names, not of the arguments, and dex is missing
    // altogether when none is given.
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_listRelease?limit=10&page=1");
    Json raydium = client->releaseHistory(1, 10, "RAYDIUM");
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_listRelease?dex=RAYDIUM&limit=10&page=1");
    EXPECT_EQ(raydium.find("data")->size(), 9u);
    client->userReleaseHistory(rig.signIn.address, 2, 5, "PANCAKESWAP");
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_listRelease/" + rig.signIn.address + "?dex=PANCAKESWAP&limit=5&page=2");
}

TEST(TesmoClient, PutsAnAddressIntoThePathAsOneSegment)
{
    TesmoRig rig;
    auto client = rig.client();
    // Characters that would end the path or split it are percent-encoded. The dots are too, since
    // a bare . or .. segment is taken out when a URL is normalised and the request would hit
    // another route.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a/b c", "a%2Fb%20c"},
        {"0x1?x=1#y", "0x1%3Fx%3D1%23y"},
        {"..", "%2E%2E"},
        {".", "%2E"},
    };
    for (const auto& [address, sent] : rows) {
        failureOf([&] { client->userSummary(address); });
        EXPECT_EQ(rig.target(), kTesmo + "ulvar_getSummary/" + sent) << address;
        failureOf([&] { client->chartSeries("1M", address); });
        EXPECT_EQ(rig.target(), kTesmo + "ulvar_chartData/" + sent + "?range=1M") << address;
    }
}

TEST(TesmoClient, ChartSeriesKeepsTheServersKeyOrder)
{
    TesmoRig rig;
    auto client = rig.client();
    auto seeded = client->chartSeries("1M");
    EXPECT_EQ(rig.target(), kTesmo + "ulvar_chartData?range=1M");
    // This order is not alphabetical, so it would be lost if the keys came from a sorted map.
    EXPECT_EQ(seeded.keys, (std::vector<std::string>{"date", "RAYDIUM", "PANCAKESWAP", "UNISWAP", "SWAPFEE"}));
    ASSERT_TRUE(seeded.data);

    struct Row {
        std::string name;
        std::string body;
        bool data;
        std::vector<std::string> keys;
    };
    // Keys come from the first level of data alone. When data is no object the series is empty,
    // but the call does not throw.
    const std::vector<Row> rows = {
        {"duplicate key listed once at its first place", R"({"status":"success","data":{"b":[1],"a":[2],"b":[3]}})",
         true, {"b", "a"}},
        {"nested keys are not listed", R"({"data":{"z":{"inner":1},"y":[]},"status":"success"})", true, {"z", "y"}},
        {"data is a list", R"({"status":"success","data":[1,2]})", false, {}},
        {"data is absent", R"({"status":"success"})", false, {}},
    };
    for (const Row& row : rows) {
        rig.maker.reply("GET", kTesmo + "ulvar_chartData", 200, row.body);
        auto series = client->chartSeries("1M");
        EXPECT_EQ(series.data.has_value(), row.data) << row.name;
        EXPECT_EQ(series.keys, row.keys) << row.name;
    }
}

TEST(TesmoClient, DecodesPhaseCategoriesOnlyFromAListOrAnObject)
{
    TesmoRig rig;
    auto client = rig.client();
    struct Row {
        std::string name;
        std::string data;
        std::string decoded;
    };
    // Text is decoded when it parses to a list or an object; 12 is valid JSON too, yet it stays
    // text. One element that is no object, such as the 2, stops the decoding for the whole list,
    // so even the readable text before it is left alone.
    const std::vector<Row> rows = {
        {"list text", R"([{"id":1,"categories":"[{\"id\":2}]"}])", R"([{"id":1,"categories":[{"id":2}]}])"},
        {"object text", R"([{"categories":"{\"a\":1}"}])", R"([{"categories":{"a":1}}])"},
        {"bad text stays", R"([{"categories":"[{oops"}])", R"([{"categories":"[{oops"}])"},
        {"bare number text stays", R"([{"categories":"12"}])", R"([{"categories":"12"}])"},
        {"categories already a list", R"([{"categories":[1]}])", R"([{"categories":[1]}])"},
        {"a list holding a non-object is left whole", R"([{"categories":"[1]"},2])", R"([{"categories":"[1]"},2])"},
        {"data is an object", R"({"categories":"[1]"})", R"({"categories":"[1]"})"},
    };
    for (const Row& row : rows) {
        rig.maker.reply("GET", kTesmo + "ulvar_listphase", 200, R"({"status":"success","data":)" + row.data + "}");
        EXPECT_EQ(client->phases().dump(), row.decoded) << row.name;
    }
}

TEST(TesmoClient, TurnsAnswersIntoResultsOrErrorsByTheRules)
{
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string result; // the data as JSON text, or the error's message
        bool isAuthError = false;
        std::vector<std::string> fieldErrors = {};
        std::optional<std::string> code = std::nullopt;
    };
    // A 401 wins over whatever the body says. Otherwise the body has to parse, a status of failure
    // makes an error even under 200, and after that the HTTP status counts. In a failure the
    // message inside data goes before the top-level one, and the list ["Amount too low",1] becomes
    // both the field errors and, joined by a space, the message. A 200 answer that is valid JSON
    // but no object gives null data.
    const std::vector<Row> rows = {
        {"401 before the body", 401, R"({"status":"success","data":1})", "Your session has expired. Please sign in again.", true},
        {"401 with a failure envelope", 401, R"({"status":"failure","message":"x"})",
         "Your session has expired. Please sign in again.", true},
        {"empty body", 200, "", "Unexpected response (200)."},
        {"not JSON under 500", 500, "<html>", "Unexpected response (500)."},
        {"failure envelope under 200", 200, R"({"status":"failure","message":"Stake closed"})", "Stake closed"},
        {"list message is joined", 400,
         R"({"status":"failure","data":{"message":["Amount too low",1],"code":"E_AMOUNT"},"message":"top"})",
         "Amount too low 1", false, {"Amount too low", "1"}, "E_AMOUNT"},
        {"failure without a message", 200, R"({"status":"failure"})", "Request failed."},
        {"a top-level code is not read", 200, R"({"status":"failure","code":"E_TOP","message":"m"})", "m"},
        {"Failure with a capital F is no envelope", 200, R"({"status":"Failure","data":5})", "5"},
        {"list answer is a success without data", 200, "[1,2]", "null"},
        {"bare text answer", 200, R"("hello")", "null"},
        {"data null", 200, R"({"data":null})", "null"},
        {"empty message under 500", 500, R"({"message":""})", "Request failed (500)."},
        {"message under 503", 503, R"({"message":"Down for upkeep"})", "Down for upkeep"},
        {"number message under 404", 404, R"({"message":404})", "404"},
    };
    for (const Row& row : rows) {
        TesmoRig rig;
        rig.maker.reply("GET", kTesmo + "ulvar_getSummary", row.status, row.body);
        try {
            // A row without an error ends here; if the call throws, its message is held against
            // the same column, and the error's other fields are checked below.
            EXPECT_EQ(rig.client()->summary().dump(), row.result) << row.name;
        } catch (const UlvarAPIError& error) {
            EXPECT_EQ(error.message(), row.result) << row.name;
            EXPECT_EQ(std::string(error.what()), row.result) << row.name;
            EXPECT_EQ(error.isAuthError(), row.isAuthError) << row.name;
            EXPECT_EQ(error.fieldErrors(), row.fieldErrors) << row.name;
            EXPECT_EQ(error.code(), row.code) << row.name;
        }
    }
}

TEST(TesmoClient, HostileAnswers)
{
    TesmoRig rig;
    auto client = rig.client();
    // The keys are the names of the hostile answers. The prefix throws marks an outcome that is an
    // error message; other entries are the returned data as JSON text. The same map serves both
    // routes, so reading and claiming have to fail alike.
    const std::map<std::string, std::string> expected = {
        {"bad JSON", "throws Unexpected response (200)."},
        {"wrong types", R"("none")"},
        {"top-level array", "null"},
        {"empty body", "throws Unexpected response (200)."},
        {"huge body", "throws Network error. Check your connection and retry."},
        {"400 with a message", "throws Request failed (400)."},
        {"404 without a message", "throws Unexpected response (404)."},
        {"500 with a message", "throws Something broke"},
        {"503 without a message", "throws Unexpected response (503)."},
        {"HTML error page", "throws Unexpected response (502)."},
        {"slow", "null"},
    };
    expectHostileAnswers(rig.maker, "GET", kTesmo + "ulvar_getSummary", expected, [&] { return client->summary().dump(); });
    // The personal routes read the same way, after the sign-in.
    expectHostileAnswers(rig.maker, "POST", kTesmo + "ulvar_claimReward", expected,
                         [&] { return client->claimReward().dump(); });
    // One sign-in for the whole run of claims: the token is reused, and a failed answer does not
    // throw it away.
    EXPECT_EQ(rig.signIns(), 1);
}

TEST(TesmoClient, PersonalRoutesCarryTheSignInAccountsToken)
{
    TesmoRig rig;
    auto client = rig.client();
    Json claims = client->claimHistory(1, 10);
    EXPECT_EQ(claims.find("data")->size(), 1u);
    const std::string bearer = rig.maker.last().header("Authorization");
    EXPECT_TRUE(bearer.starts_with("Bearer "));
    // substr(7) drops the word Bearer and its space. The session's wallet comes back in lower
    // case, hence the conversion.
    EXPECT_EQ(rig.state.sessionWallet(bearer.substr(7)), TextCase::lower(rig.signIn.address));
    Json claimed = client->claimReward();
    EXPECT_EQ(*claimed.find("status")->string(), "pending");
    EXPECT_FALSE(rig.maker.last().hasHeader("Content-Type")); // the claim has no body
    EXPECT_EQ(client->claimHistory(1, 10).find("data")->size(), 2u);
    EXPECT_EQ(rig.signIns(), 1);
}

TEST(TesmoClient, WithoutASignInAccountNothingIsSent)
{
    TesmoRig rig;
    rig.hasSignIn = false;
    auto client = rig.client();
    // stake is among them although the staker wallet is there: it needs the sign-in account as
    // well as the one that signs.
    for (auto call : std::vector<std::function<void()>>{[&] { client->claimReward(); },
                                                        [&] { client->claimHistory(1, 10); },
                                                        [&] { client->stake(1, "10"); }}) {
        auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "Please unlock a wallet to continue.");
        EXPECT_TRUE(failure->isAuthError);
    }
    EXPECT_TRUE(rig.maker.requests().empty());
}

TEST(TesmoClient, AFailedSignInIsAnAuthError)
{
    TesmoRig rig;
    rig.maker.reply("POST", "/api/v1/profile/ulvar_authProfileDetails", 500, R"({"message":"down"})");
    auto failure = failureOf([&] { rig.client()->claimReward(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "Could not authenticate with Ulvar. Please sign in again.");
    EXPECT_TRUE(failure->isAuthError);
    EXPECT_EQ(rig.count("POST", kTesmo + "ulvar_claimReward"), 0);
}

TEST(TesmoClient, AnExpiredTokenStaysCachedUntilTheSessionIsCleared)
{
    TesmoRig rig;
    auto client = rig.client();
    client->claimHistory(1, 10);
    // The stand-in forgets the session: the backend now answers 401.
    rig.state.expireSessions(std::nullopt);
    auto failure = failureOf([&] { client->claimHistory(1, 10); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "Your session has expired. Please sign in again.");
    EXPECT_TRUE(failure->isAuthError);
    // Still 1: a 401 neither drops the cached token nor signs in again by itself.
    EXPECT_EQ(rig.signIns(), 1);

    // Another wallet's token is kept when the session is cleared.
    const DevWallet other = devWallet(2);
    // This is the second sign-in. Clearing the session drops the first wallet's token, so the next
    // claim makes the third, while the last request for the other wallet's token is served from
    // the cache and leaves the count at 3.
    ASSERT_TRUE(rig.auth->token(other.address, *other.signer));
    client->clearSession();
    EXPECT_NO_THROW(client->claimHistory(1, 10));
    EXPECT_EQ(rig.signIns(), 3);
    ASSERT_TRUE(rig.auth->token(other.address, *other.signer));
    EXPECT_EQ(rig.signIns(), 3);
}

TEST(TesmoClient, StakeSignsATransferToTheDepositWalletAndPostsIt)
{
    TesmoRig rig;
    auto client = rig.client();
    Json posted = client->stake(2, "12.5");
    EXPECT_EQ(*posted.find("amount")->string(), "12.5");
    // The stand-in decoded the transfer: the deposit wallet, 12.5 coins in base units.
    JsonArray stakes = rig.state.records("tesmo.stakes");
    ASSERT_EQ(stakes.size(), 1u);
    // The stake is booked to the wallet that signed in, although another wallet signs the
    // transfer.
    EXPECT_EQ(*stakes[0].find("walletAddress")->string(), TextCase::lower(rig.signIn.address));
    Json body = Json::parse(rig.maker.last().body);
    EXPECT_EQ(body.find("categoryId")->exactInt64(), 2);
    EXPECT_EQ(rig.maker.last().header("Content-Type"), "application/json");
    EXPECT_EQ(client->userStakeHistory(rig.signIn.address, 1, 10).find("meta")->find("total")->exactInt64(), 17);

    // The stand-in refuses a stake that does not pay the deposit wallet.
    auto elsewhere = std::make_shared<TesmoClient>(rig.maker.url("/api/v2/tesmo"), rig.session, rig.auth, rig.ulvar,
                                                   [&] { return std::optional<TesmoClient::Account>({rig.signIn.address, rig.signIn.signer}); },
                                                   [&] { return std::optional<TesmoClient::Account>({rig.staker.address, rig.staker.signer}); },
                                                   rig.staker.address);
    // This client was given the staker's own address as deposit wallet, so the transfer is signed
    // but pays the wrong one. The backend's refusal comes through with its own message and not as
    // an auth error.
    auto refused = failureOf([&] { elsewhere->stake(2, "1"); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "The transfer does not pay the stake deposit wallet");
    EXPECT_FALSE(refused->isAuthError);
}

TEST(TesmoClient, StakeWithoutAStakeAccountSendsNothing)
{
    TesmoRig rig;
    rig.hasStaker = false;
    auto failure = failureOf([&] { rig.client()->stake(1, "10"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "No wallet available to sign the stake.");
    EXPECT_TRUE(failure->isAuthError);
    EXPECT_TRUE(rig.maker.requests().empty());
    // The stake account is checked before the sign-in and before the node is asked for anything.
    EXPECT_TRUE(rig.node.requests().empty());
}

// Once the signed transfer went out, the backend may broadcast it whatever happens to the answer:
// a peer that hangs up after reading it, and one that keeps the connection open and never answers.
TEST(TesmoClient, AStakeThatWentOutUnansweredMayHaveBeenReceived)
{
    for (const bool hangsUp : {true, false}) {
        SCOPED_TRACE(hangsUp ? "the peer hangs up" : "no answer in time");
        TesmoRig rig;
        HangUpPeer peer;
        BlackHole hole;
        auto client = rig.client(hangsUp ? peer.url() : hole.url("/api/v2/tesmo"));
        // Keeps the round with the silent peer short: without an answer the client gives up after
        // 0.3 seconds.
        client->setIdleTimeout(0.3);
        auto failure = failureOf([&] { client->stake(1, "7.25"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "Your stake may have been received. Check My Stakes before you stake again.");
        EXPECT_FALSE(failure->isAuthError);
        ASSERT_TRUE(failure->stake);
        EXPECT_EQ(failure->stake->recipient, TextCase::lower(rig.state.seed().tesmo.stakeDeposit));
        // 7.25 coins at 18 decimals are 7250000000000000000 base units, kept as text. The node
        // reported nonce 0 and the transfer has 1. The recipient is the deposit wallet in lower
        // case.
        EXPECT_EQ(failure->stake->amount, "7250000000000000000");
        EXPECT_EQ(failure->stake->nonce, 1u);
        if (hangsUp) {
            EXPECT_NE(peer.received.find("ulvarTransferSignedPayload"), std::string::npos);
        }
    }
}

TEST(TesmoClient, AStakeThatNeverLeftIsANetworkError)
{
    TesmoRig rig;
    auto failure = failureOf([&] { rig.client(refusedURL())->stake(1, "7.25"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "Network error. Check your connection and retry.");
    EXPECT_FALSE(failure->isAuthError);
    // The connection was refused before a byte of the transfer was sent, so there is no stake to
    // look for and the error carries none.
    EXPECT_FALSE(failure->stake);
    // Reads that never left give the same sentence.
    auto read = failureOf([&] { rig.client(refusedURL())->summary(); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->message, "Network error. Check your connection and retry.");
}
