// The Solana client against a scripted JSON-RPC node: request shapes, answers of every other shape,
// the confirmation loop's edges, and sends checked byte for byte against transactions that
// @solana/web3.js and @solana/spl-token built and signed. What a real chain does with them is in
// SolanaClientNodeTest.
#include <gtest/gtest.h>

#include <atomic>

#include "DiagnosticLines.hpp"
#include "Encoding/Base58.hpp"
#include "FakeNode.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Network/SolanaClient.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeNode;
using kovra::test::hexOf;
using kovra::test::unhex;
using nlohmann::json;

namespace {

// Decodes apart from the client's own solanaBase64Decode, so the wire checks do not lean on the
// code under test. It is meant for well-formed text: nothing is validated, and a character outside
// the alphabet is not reported.
Bytes fromBase64(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Padding ends the text. The two or four bits still held at that point are the encoder's
        // fill and are dropped.
        if (c == '=') break;
        // Six new bits enter at the bottom, and a byte is taken from the top once eight are held.
        // For "Zg==", Z is 25 and g is 32: 25 * 64 + 32 = 1632 with 12 bits held, and 1632 >> 4 =
        // 102, the letter f. Bits already written out stay above the new ones and are cut off by
        // the cast to a byte.
        bits = (bits << 6) | static_cast<uint32_t>(digits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// A scripted node with a client on it, for one test or one case. The member order matters: the
// client is built last, from the fake's URL and the clock. It keeps using that clock, which is why
// tests can read the time waited from it.
struct Node {
    FakeNode fake;
    ManualClock clock;
    SolanaClient client{fake.url(), "confirmed", std::make_shared<URLSession>(), clock};

    // A node that takes any transaction and confirms it on the first poll.
    void accepting(const std::string& blockhash, uint64_t lastValid = 500)
    {
        // The last valid height, 500 unless given, lies above the height of 100 set below, so the
        // blockhash does not run out unless a test scripts other heights.
        fake.result("getLatestBlockhash", R"({"context":{"slot":1},"value":{"blockhash":")" + blockhash +
                                              R"(","lastValidBlockHeight":)" + std::to_string(lastValid) + "}}");
        // The answer is read from the transaction itself: byte 0 of the wire form is the signature
        // count, bytes 1 to 64 are the first signature. The fake thus names the transaction's own
        // signature, as a real node does.
        fake.on("sendTransaction", [](const json& params) {
            Bytes wire = fromBase64(params[0]);
            return "\"result\":\"" + Base58::encode(BytesView(wire).subspan(1, 64)) + "\"";
        });
        status(R"({"slot":2,"confirmations":0,"err":null,"confirmationStatus":"confirmed"})");
        fake.result("getBlockHeight", "100");
    }
    // The chain stays at height 300 for that many height reads, then is past it.
    void heightPassing300After(int reads)
    {
        // The handler shares ownership of the count, which must outlive this method. It is raised
        // before the comparison: with reads = 3 the answers are 300, 300, 300, then 301 from the
        // fourth on.
        auto count = std::make_shared<std::atomic<int>>(0);
        fake.on("getBlockHeight", [count, reads](const json&) { return std::string("\"result\":") + (++*count > reads ? "301" : "300"); });
    }
    void status(const std::string& statusJson)
    {
        // The text goes into the list as it stands. "null" is a signature without a status, and a
        // text with two entries makes a list of two, which does not fit a request for one
        // signature.
        fake.result("getSignatureStatuses", R"({"context":{"slot":2},"value":[)" + statusJson + "]}");
    }
    // Gives the first transaction sent, as bytes. at(0) throws when nothing was sent, so a missing
    // send fails the test here.
    Bytes wireSent() const { return fromBase64(fake.calls("sendTransaction").at(0)["params"][0]); }
};

// Gives the first fixture transaction of that kind, as a copy, since the parsed file ends with the
// call. An unknown kind throws with its name instead of handing back an empty object.
json transactionOfKind(const std::string& kind)
{
    const json all = kovra::test::fixture("signing/solana.json");
    for (const auto& tx : all["transactions"])
        if (tx["kind"] == kind) return tx;
    throw std::runtime_error("no fixture transaction " + kind);
}

// Reads eight bytes, lowest first, by going from the last one down: 01 02 and six zeros give 2 *
// 256 + 1 = 513. Tests take amounts out of instruction data with it: at offset 4, after the system
// program's four-byte instruction number, and at offset 1, after the token program's one-byte tag.
// The caller makes sure that eight bytes follow the offset; the index is not checked.
uint64_t littleEndian64(const Bytes& bytes, std::size_t offset)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

TEST(SolanaClient, Base64MatchesTheStandardForm)
{
    // One, two and three bytes give two, one and no padding signs; no bytes give an empty text.
    EXPECT_EQ(solanaBase64({}), "");
    EXPECT_EQ(solanaBase64(Bytes{'f'}), "Zg==");
    EXPECT_EQ(solanaBase64(Bytes{'f', 'o'}), "Zm8=");
    EXPECT_EQ(solanaBase64(Bytes{'f', 'o', 'o'}), "Zm9v");
    // These bits split into 62, 63 and 60, written +, / and 8. The first two are the signs in
    // which the standard alphabet differs from the URL-safe one.
    EXPECT_EQ(solanaBase64(unhex("fbff")), "+/8=");

    // Decoding and encoding again must give the same text. value() throws if a valid text is
    // refused.
    for (const char* text : {"", "Zg==", "Zm8=", "Zm9v", "+/8=", "AAECAwQFBgcICQ=="})
        EXPECT_EQ(solanaBase64(solanaBase64Decode(text).value()), text) << text;
    // Only whole groups, padding only at the end, nothing outside the alphabet.
    for (const char* text : {"Zg", "Zg=", "Z===", "====", "Zg==Zm9v", "Zm9v\n", "Zm-v", "Zm_v", " Zm9v"})
        EXPECT_EQ(solanaBase64Decode(text), std::nullopt) << text;
}

TEST(SolanaClient, ReadsSendTheirRequestsAndParseTheAnswers)
{
    Node node;
    // The largest unsigned 64-bit count must come through exactly; reading it as a signed number
    // or a double would change it.
    node.fake.result("getBalance", R"({"context":{"slot":1},"value":18446744073709551615})");
    node.fake.result("getLatestBlockhash",
                     R"({"value":{"blockhash":"HRdw6sZC5PpGwqRbsNVWQYghmZzEKcn9oNrw5qBZKawu","lastValidBlockHeight":321}})");
    node.fake.result("getTokenAccountBalance",
                     R"({"value":{"amount":"1500000","decimals":6,"uiAmount":1.5,"uiAmountString":"1.5"}})");
    node.fake.result("getFeeForMessage", R"({"context":{"slot":1},"value":5000})");

    EXPECT_EQ(node.client.balance("Addr1"), UINT64_MAX);
    EXPECT_EQ(node.client.latestBlockhash(),
              (SolanaClient::Blockhash{"HRdw6sZC5PpGwqRbsNVWQYghmZzEKcn9oNrw5qBZKawu", 321}));
    EXPECT_EQ(node.client.tokenAccountBalance("Tok1"), (SolanaClient::TokenAmount{"1500000", 6, "1.5"}));
    EXPECT_EQ(node.client.feeForMessage(Bytes{1, 2, 3}), std::optional<uint64_t>(5000));

    // Requests are recorded in the order of the reads above. AQID is the base64 form of the
    // message bytes 01 02 03.
    auto calls = node.fake.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0]["params"], json::parse(R"(["Addr1",{"commitment":"confirmed"}])"));
    EXPECT_EQ(calls[1]["params"], json::parse(R"([{"commitment":"confirmed"}])"));
    EXPECT_EQ(calls[2]["params"], json::parse(R"(["Tok1",{"commitment":"confirmed"}])"));
    EXPECT_EQ(calls[3]["params"], json::parse(R"(["AQID",{"commitment":"confirmed"}])"));
}

TEST(SolanaClient, AccountReads)
{
    // Existence hangs on the value member: one that is there and not null counts, even 0, whereas
    // a missing member or an answer that is no object means no account. None of these shapes
    // raises an error.
    struct Case {
        const char* result;
        bool exists;
    } cases[] = {
        {R"({"value":null})", false}, // never used
        {R"({"value":{"lamports":1,"data":["","base64"]}})", true},
        {R"({"value":0})", true},
        {R"({"context":{}})", false},
        {R"("odd")", false},
    };
    for (const auto& c : cases) {
        // A new node for the case, so that at(0) below is the case's own request.
        Node node;
        node.fake.result("getAccountInfo", c.result);
        EXPECT_EQ(node.client.accountExists("Acc"), c.exists) << c.result;
        EXPECT_EQ(node.fake.calls().at(0)["params"],
                  json::parse(R"(["Acc",{"encoding":"base64","commitment":"confirmed"}])"));
    }

    Node node;
    // The decimals sit inside the node's parsed form of the account, so this read asks for
    // jsonParsed where the existence check asks for base64.
    node.fake.result("getAccountInfo", R"({"value":{"data":{"parsed":{"info":{"decimals":9},"type":"mint"}}}})");
    EXPECT_EQ(node.client.mintDecimals("Mint1"), 9);
    EXPECT_EQ(node.fake.calls().at(0)["params"],
              json::parse(R"(["Mint1",{"encoding":"jsonParsed","commitment":"confirmed"}])"));
}

TEST(SolanaClient, AnswersOfAnotherShape)
{
    // A row scripts one method with an answer the reader cannot use, and gives the exact error. A
    // balance of "12" or -1 and decimals of 1.5 are refused, not converted. The mint errors repeat
    // the address as it was given, blanks included. A genesis hash must be Base58 for 32 bytes:
    // the rows try null, one too long, one too short, and one ending in O, a letter Base58 leaves
    // out.
    struct Case {
        const char* method;
        const char* result;
        std::function<void(SolanaClient&)> call;
        std::string error;
    } cases[] = {
        {"getBalance", R"({"value":"12"})", [](SolanaClient& c) { c.balance("A"); }, "Unexpected response: getBalance"},
        {"getBalance", R"({"value":-1})", [](SolanaClient& c) { c.balance("A"); }, "Unexpected response: getBalance"},
        {"getBalance", R"(12)", [](SolanaClient& c) { c.balance("A"); }, "Unexpected response: getBalance"},
        {"getLatestBlockhash", R"({"value":{"blockhash":"x"}})", [](SolanaClient& c) { c.latestBlockhash(); },
         "Unexpected response: getLatestBlockhash"},
        {"getLatestBlockhash", R"({"value":{"blockhash":1,"lastValidBlockHeight":2}})",
         [](SolanaClient& c) { c.latestBlockhash(); }, "Unexpected response: getLatestBlockhash"},
        {"getTokenAccountBalance", R"({"value":{"amount":"1","decimals":1.5}})",
         [](SolanaClient& c) { c.tokenAccountBalance("T"); }, "Unexpected response: getTokenAccountBalance"},
        {"getTokenAccountBalance", R"({"value":{"amount":1,"decimals":2}})",
         [](SolanaClient& c) { c.tokenAccountBalance("T"); }, "Unexpected response: getTokenAccountBalance"},
        {"getAccountInfo", R"({"value":{"lamports":5,"data":["","base64"],"owner":"11111111111111111111111111111111"}})",
         [](SolanaClient& c) { c.mintDecimals("SysAcc"); }, "Unexpected response: not a token mint: SysAcc"},
        {"getAccountInfo", R"({"value":null})", [](SolanaClient& c) { c.mintDecimals(" M "); },
         "Unexpected response: not a token mint:  M "},
        {"getAccountInfo", R"({"value":{"data":{"parsed":{"info":{"decimals":"6"}}}}})",
         [](SolanaClient& c) { c.mintDecimals("M"); }, "Unexpected response: not a token mint: M"},
        // A list that does not match the request cannot be placed: all of it is refused.
        {"getSignatureStatuses", R"({"value":[null]})", [](SolanaClient& c) { c.signatureStatuses({"a", "b"}, true); },
         "Unexpected response: getSignatureStatuses"},
        {"getSignatureStatuses", R"({"value":[null,null,null]})", [](SolanaClient& c) { c.signatureStatuses({"a", "b"}, false); },
         "Unexpected response: getSignatureStatuses"},
        {"getSignatureStatuses", R"({"value":[]})", [](SolanaClient& c) { c.signatureStatus("a"); },
         "Unexpected response: getSignatureStatuses"},
        {"getSignatureStatuses", R"({"value":[null,"confirmed"]})", [](SolanaClient& c) { c.signatureStatuses({"a", "b"}, true); },
         "Unexpected response: getSignatureStatuses"},
        {"getSignatureStatuses", R"({"value":{"0":null}})", [](SolanaClient& c) { c.signatureStatuses({"a"}, true); },
         "Unexpected response: getSignatureStatuses"},
        {"getGenesisHash", R"(null)", [](SolanaClient& c) { c.genesisHash(); }, "Unexpected response: getGenesisHash"},
        {"getGenesisHash", R"("11111111111111111111111111111111111111111111111111111111111111111111")",
         [](SolanaClient& c) { c.genesisHash(); }, "Unexpected response: getGenesisHash"},
        {"getGenesisHash", R"("3yZe7d")", [](SolanaClient& c) { c.genesisHash(); }, "Unexpected response: getGenesisHash"},
        {"getGenesisHash", R"("5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9O")", [](SolanaClient& c) { c.genesisHash(); },
         "Unexpected response: getGenesisHash"},
    };
    // errorOf turns the thrown error into its text, so a call that wrongly succeeds shows up as a
    // different text.
    for (const auto& c : cases) {
        Node node;
        node.fake.result(c.method, c.result);
        EXPECT_EQ(errorOf([&] { c.call(node.client); }), c.error) << c.method << " " << c.result;
    }

    // A send answered with something that is no signature may still have reached the chain: the
    // transaction's own signature is the answer, never an error that invites a second send.
    const Solana::SignedTransaction transaction{Bytes{1}, Bytes(64, 0x5a)};
    // An object, null, a number and a list. The call count of one shows that the client does not
    // send again in the hope of a better answer.
    for (const char* result : {R"({"sig":"x"})", "null", "7", "[]"}) {
        Node node;
        node.fake.result("sendTransaction", result);
        EXPECT_EQ(node.client.send(transaction), transaction.id()) << result;
        EXPECT_EQ(node.fake.calls("sendTransaction").size(), 1u) << result;
    }
}

// Many signatures in one request, each answer in its place: a null is "no status"; the history
// search only when asked; a genesis hash read as the node gives it.
TEST(SolanaClient, StatusesOfManySignaturesInOneRequest)
{
    Node node;
    const std::string landed = R"({"slot":7,"confirmations":null,"err":null,"confirmationStatus":"finalized"})";
    // The middle signature has landed and its neighbours have no status, so a list that was
    // shifted or had its nulls removed would show.
    node.fake.result("getSignatureStatuses", R"({"context":{"slot":9},"value":[null,)" + landed + ",null]}");
    // The flag changes only the request: with false the options object is left out altogether,
    // with true it carries searchTransactionHistory. The scripted answer is the same both times.
    for (bool search : {false, true}) {
        const auto statuses = node.client.signatureStatuses({"s1", "s2", "s3"}, search);
        ASSERT_EQ(statuses.size(), 3u);
        EXPECT_EQ(statuses[0], std::nullopt);
        EXPECT_EQ(statuses[1], Json::parse(landed));
        EXPECT_EQ(statuses[2], std::nullopt);
        EXPECT_EQ(node.fake.calls("getSignatureStatuses").back()["params"],
                  search ? json::parse(R"([["s1","s2","s3"],{"searchTransactionHistory":true}])") : json::parse(R"([["s1","s2","s3"]])"));
    }
    // An empty list is answered without a request: the count stays at the two made by the loop.
    EXPECT_TRUE(node.client.signatureStatuses({}, true).empty());
    EXPECT_EQ(node.fake.calls("getSignatureStatuses").size(), 2u);
    // More than a node takes is refused before anything is asked.
    EXPECT_EQ(errorOf([&] { node.client.signatureStatuses(std::vector<std::string>(SolanaClient::maxStatusesPerRequest + 1, "s"), true); }),
              "Unexpected response: getSignatureStatuses: too many signatures");
    EXPECT_EQ(node.fake.calls("getSignatureStatuses").size(), 2u);

    node.fake.result("getGenesisHash", R"("5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d")");
    EXPECT_EQ(node.client.genesisHash(), "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d");
    // This read sends an empty parameter list, without the commitment that the balance and
    // blockhash reads carry.
    EXPECT_EQ(node.fake.calls("getGenesisHash").at(0)["params"], json::array());
}

TEST(SolanaClient, OptionalAnswersNeverFail)
{
    Node node;
    // uiAmountString is missing here, and the display text is still filled: 42 units with 0
    // decimals read as "42".
    node.fake.result("getTokenAccountBalance", R"({"value":{"amount":"42","decimals":0}})");
    EXPECT_EQ(node.client.tokenAccountBalance("T"), (SolanaClient::TokenAmount{"42", 0, "42"}));
    // A fee that cannot be read is no fee rather than an error, unlike a balance of the wrong
    // shape, which throws. The rows are null, a missing value, an answer that is no object, and a
    // fraction.
    for (const char* result : {R"({"value":null})", R"({})", R"(7)", R"({"value":1.5})"}) {
        node.fake.result("getFeeForMessage", result);
        EXPECT_EQ(node.client.feeForMessage(Bytes{0}), std::nullopt) << result;
    }
}

TEST(SolanaClient, NodeAndHTTPFailuresPassOnUnchanged)
{
    Node node;
    // The node's code and message both end up in the error's text, so its reason reaches the
    // caller unchanged.
    node.fake.error("getBalance", R"({"code":-32602,"message":"Invalid param: WrongSize"})");
    EXPECT_EQ(errorOf([&] { node.client.balance("x"); }), "RPC error -32602: Invalid param: WrongSize");
    // An error answer to a send is a refusal and must throw. This differs from a result of a
    // strange shape, after which the transaction may be on the chain and send returns its
    // signature.
    node.fake.error("sendTransaction",
                    R"({"code":-32002,"message":"Transaction simulation failed: Attempt to debit an account but found no record of a prior credit."})");
    try {
        node.client.send({Bytes{1}, Bytes(64, 0)});
        FAIL();
    } catch (const RPCError& error) {
        EXPECT_EQ(error.kind(), RPCError::Kind::rpc);
        EXPECT_EQ(error.code(), -32002);
    }
}

TEST(SolanaClient, SendUsesBase64WireAndPreflightAtTheCommitment)
{
    Node node;
    Solana::SignedTransaction tx{Bytes{9, 8, 7}, Bytes(64, 0xab)};
    // The id is Base58 text, so it needs JSON quotes to be a string result.
    node.fake.result("sendTransaction", '"' + tx.id() + '"');
    EXPECT_EQ(node.client.send(tx), tx.id());
    auto params = node.fake.calls("sendTransaction").at(0)["params"];
    // What goes out is the serialized transaction, signature and message together, not the message
    // alone.
    EXPECT_EQ(fromBase64(params[0]), tx.serialized());
    // The preflight must run at the client's commitment. Left out, the node would simulate at its
    // default of finalized, where a recent blockhash may not be known yet.
    EXPECT_EQ(params[1], json::parse(R"({"encoding":"base64","preflightCommitment":"confirmed"})"));
}

// The signature is the transaction's first, whatever the node answers: a node naming another
// well-formed signature is broken or hostile, so it is logged and never followed.
TEST(SolanaClient, SendKeepsTheTransactionsOwnSignature)
{
    const Solana::SignedTransaction tx{Bytes{9, 8, 7}, Bytes(64, 0xab)};
    // Sixty-four bytes, so it has a signature's length, but not the bytes of the one in tx.
    const std::string foreign = Base58::encode(Bytes(64, 0x11));
    struct Case {
        std::string answer;
        bool logged;
    };
    const std::vector<Case> cases = {
        {R"("sig1")", false},                               // no signature
        {'"' + Base58::encode(Bytes(32, 0x11)) + '"', false}, // a key's length, not a signature's
        {'"' + foreign + '"', true},
    };
    // Collects what the client logs. The lines are taken once per case, right after the send, so
    // that they can be matched to the case that produced them.
    test::DiagnosticLines lines;
    for (const Case& c : cases) {
        Node node;
        node.fake.result("sendTransaction", c.answer);
        EXPECT_EQ(node.client.send(tx), tx.id()) << c.answer;
        const std::vector<std::string> logged = lines.take();
        // Of the three answers, only the one that decodes to 64 bytes and differs is worth a line;
        // the other two count as no signature. The line names both the answered signature and the
        // kept one.
        if (c.logged)
            EXPECT_EQ(logged, std::vector<std::string>{"sendTransaction answered " + foreign + " for transaction " +
                                                       tx.id() + "; kept " + tx.id()});
        else
            EXPECT_TRUE(logged.empty()) << c.answer;
    }
}

// Runs confirm against scripted statuses and heights. A poll asks for the status first and stops
// on an error or a sufficient level; otherwise it reads the block height and compares it with the
// last valid one. With heights 300 and 301 against 300, the first poll goes on and the second ends
// as expired, hence 2 polls. A client at "confirmed" is satisfied by confirmed or finalized, one
// at "finalized" waits on through confirmed; processed or a missing level keeps it polling.
TEST(SolanaClient, ConfirmationLoop)
{
    struct Case {
        std::string commitment;
        std::vector<std::string> statuses; // one per poll; the last repeats
        std::vector<std::string> heights;  // one per height read; the last repeats
        std::string error;                 // empty: confirmed
        int polls;
    } cases[] = {
        {"confirmed", {R"({"err":null,"confirmationStatus":"confirmed"})"}, {"1"}, "", 1},
        {"confirmed", {R"({"err":null,"confirmationStatus":"finalized"})"}, {"1"}, "", 1},
        {"finalized", {R"({"err":null,"confirmationStatus":"finalized"})"}, {"1"}, "", 1},
        {"finalized", {R"({"err":null,"confirmationStatus":"confirmed"})", R"({"err":null,"confirmationStatus":"finalized"})"},
         {"1"}, "", 2},
        {"confirmed",
         {"null", R"({"err":null,"confirmationStatus":"processed"})", R"({"err":null})",
          R"({"err":null,"confirmationStatus":"confirmed"})"},
         {"1"},
         "",
         4},
        // The error test comes before the level.
        {"confirmed", {R"({"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"finalized"})"}, {"1"},
         R"(Unexpected response: transaction failed: {"InstructionError":[0,{"Custom":1}]})", 1},
        {"confirmed", {R"({"err":"AccountInUse","confirmationStatus":"processed"})"}, {"1"},
         R"(Unexpected response: transaction failed: "AccountInUse")", 1},
        // The last valid height itself still counts; one past it ends the wait.
        {"confirmed", {"null", "null", R"({"err":null,"confirmationStatus":"confirmed"})"}, {"300", "300"}, "", 3},
        {"confirmed", {"null"}, {"300", "301"}, "Unexpected response: transaction sig expired before confirmation", 2},
        // Answers that cannot be read (a list of another length, a status of another shape, a
        // height that is no number) say nothing: the poll goes on, within its limit.
        {"confirmed", {"null,null", R"("confirmed")", R"({"err":null,"confirmationStatus":"confirmed"})"}, {"1"}, "", 3},
        {"confirmed", {"null", "null", R"({"err":null,"confirmationStatus":"confirmed"})"}, {R"("301")", "null", "300"}, "", 3},
        {"confirmed", {"null,null"}, {"300"}, "Unexpected response: transaction sig not confirmed within 120 s", 241},
        // An error in a list that cannot be placed is no failure of this transaction.
        {"confirmed", {R"({"err":"AccountInUse","confirmationStatus":"confirmed"},null)", "null"}, {"300", "301"},
         "Unexpected response: transaction sig expired before confirmation", 2},
    };
    for (const auto& c : cases) {
        FakeNode fake;
        ManualClock clock;
        SolanaClient client(fake.url(), c.commitment, std::make_shared<URLSession>(), clock);
        // The handlers share these counts with the test, which reads them after confirm has
        // returned.
        auto polls = std::make_shared<std::atomic<std::size_t>>(0);
        auto reads = std::make_shared<std::atomic<std::size_t>>(0);
        fake.on("getSignatureStatuses", [&c, polls](const json&) {
            // The index stops at the last entry, which therefore repeats: two statuses are served
            // as 0, 1, 1, 1. A row's lists must not be empty, since size() - 1 would wrap around.
            std::size_t i = std::min<std::size_t>((*polls)++, c.statuses.size() - 1);
            return R"("result":{"context":{"slot":3},"value":[)" + c.statuses[i] + "]}";
        });
        fake.on("getBlockHeight", [&c, reads](const json&) {
            std::size_t i = std::min<std::size_t>((*reads)++, c.heights.size() - 1);
            return "\"result\":" + c.heights[i];
        });
        // The last valid height is 300, and no limit is given, so the default of 120 s holds. At
        // 0.5 s between polls, a row that never settles polls at 0, 0.5, 1 and so on up to 120 s:
        // 241 times.
        std::string error = errorOf([&] { client.confirm("sig", 300, 0.5); });
        // errorOf gives "<no error>" when nothing was thrown, so an empty expectation is
        // translated to that.
        EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error) << c.statuses.front();
        EXPECT_EQ(static_cast<int>(polls->load()), c.polls) << c.statuses.front();
        // The poll sends no options object, so it does not ask for a search of the history.
        EXPECT_EQ(fake.calls("getSignatureStatuses").at(0)["params"], json::parse(R"([["sig"]])"));
        // A row that settles on its first poll reads no height, and at(0) would then have nothing
        // to look at.
        if (reads->load() > 0) {
            EXPECT_EQ(fake.calls("getBlockHeight").at(0)["params"],
                      json::parse(R"([{"commitment":")" + c.commitment + "\"}]"));
        }
    }
}

// A node that keeps answering, with no status and a block height that never passes the last
// valid one, cannot keep the poll going for ever: it ends on the client's clock. (The node here
// gives up after 400 heights, so a poll without a deadline fails the test instead of hanging.)
TEST(SolanaClient, ConfirmationHasAnOverallDeadline)
{
    struct Case {
        double interval;
        std::optional<double> limit; // none: the default
        int polls;
        std::chrono::seconds waited;
        std::string error;
    };
    // Polls happen at 0, one interval, two intervals and so on, and the wait ends after the first
    // one at or past the limit. Every 2 s for 120 s makes 61 polls. Every 3 s with a limit of 10 s
    // gives polls at 0, 3, 6, 9 and 12: five polls and 12 s waited, so the limit can be overrun by
    // less than one interval. A limit of 0 still polls once. The error names the limit, not the
    // time waited.
    const Case cases[] = {
        {2, std::nullopt, 61, std::chrono::seconds(120), "Unexpected response: transaction sig not confirmed within 120 s"},
        {2, 10, 6, std::chrono::seconds(10), "Unexpected response: transaction sig not confirmed within 10 s"},
        {3, 10, 5, std::chrono::seconds(12), "Unexpected response: transaction sig not confirmed within 10 s"},
        {2, 0, 1, std::chrono::seconds(0), "Unexpected response: transaction sig not confirmed within 0 s"},
    };
    for (const auto& c : cases) {
        Node node;
        node.status("null");
        // With the status fixed at null, 400 reads at height 300 are far more than the 61 polls of
        // the longest row, so the deadline comes first.
        node.heightPassing300After(400);
        std::string error = errorOf([&] {
            // Without a limit the last argument is left out, so the row tests confirm's own
            // default and not a value repeated here.
            if (c.limit) node.client.confirm("sig", 300, c.interval, *c.limit);
            else node.client.confirm("sig", 300, c.interval);
        });
        EXPECT_EQ(error, c.error) << c.interval;
        EXPECT_EQ(static_cast<int>(node.fake.calls("getSignatureStatuses").size()), c.polls) << c.interval;
        // The manual clock shows the time the client slept, so the wait can be checked exactly and
        // without waiting two real minutes.
        EXPECT_EQ(node.clock.monotonic().time_since_epoch(), c.waited) << c.interval;
    }
}

TEST(SolanaClient, ConfirmationPassesOnARequestFailure)
{
    Node node;
    node.fake.result("getSignatureStatuses", R"({"value":[null]})");
    // The null status leads on to the height read, and its error ends the wait. A height of the
    // wrong shape is passed over, but an error answer is handed to the caller of confirm.
    node.fake.error("getBlockHeight", R"({"code":-32000,"message":"down"})");
    EXPECT_EQ(errorOf([&] { node.client.confirm("s", 1, 2); }), "RPC error -32000: down");
}

TEST(SolanaClient, SendSOLMatchesWeb3Bytes)
{
    const json all = kovra::test::fixture("signing/solana.json");
    // Counted so that a fixture without enough transfers cannot pass by having its entries
    // skipped.
    int transfers = 0;
    for (const auto& tx : all["transactions"]) {
        if (tx["kind"] != "transfer") continue;
        ++transfers;
        const auto& instruction = tx["instructions"][0];
        // In a system transfer the first account pays and the second receives; the amount follows
        // the four-byte instruction number in the data.
        std::string to = instruction["accounts"][1]["publicKey"];
        uint64_t lamports = littleEndian64(unhex(instruction["data"].get<std::string>()), 4);

        Node node;
        // The fixture's blockhash goes into the signed message. With the same key, recipient and
        // amount, Ed25519 gives the same signature again, so the id and the wire bytes can be
        // compared exactly.
        node.accepting(tx["recentBlockhash"].get<std::string>());
        // Blanks around the recipient are pasting noise.
        auto sent = node.client.sendSOL(tx["privateKey"].get<std::string>(), " \t" + to + " ", lamports);
        // Signature, confirmed, no pending reason, and the last valid height of 500 that
        // accepting() hands out by default.
        EXPECT_EQ(sent, (SolanaClient::Sent{tx["id"].get<std::string>(), true, "", 500}));
        EXPECT_EQ(hexOf(node.wireSent()), tx["wire"].get<std::string>()) << tx["id"].get<std::string>();
        // The blockhash comes first because it is part of what is signed. No getBlockHeight
        // follows, since the first poll already confirms.
        EXPECT_EQ(node.fake.methods(), (std::vector<std::string>{"getLatestBlockhash", "sendTransaction",
                                                                 "getSignatureStatuses"}));
        EXPECT_EQ(node.fake.calls("sendTransaction").at(0)["params"][1],
                  json::parse(R"({"encoding":"base64","preflightCommitment":"confirmed"})"));
    }
    EXPECT_GE(transfers, 5);
}

TEST(SolanaClient, SendTokenCreatesTheMissingAssociatedAccount)
{
    json tx = transactionOfKind("create associated account and transfer");
    const auto& create = tx["instructions"][0];
    // The create instruction lists the payer, the associated account, its owner and the mint,
    // which gives the indexes 1, 2 and 3. The recipient handed to sendToken is the owner, not the
    // token account.
    std::string destination = create["accounts"][1]["publicKey"];
    std::string recipient = create["accounts"][2]["publicKey"];
    std::string mint = create["accounts"][3]["publicKey"];
    uint64_t amount = littleEndian64(unhex(tx["instructions"][1]["data"].get<std::string>()), 1);

    Node node;
    node.accepting(tx["recentBlockhash"].get<std::string>());
    // A null value says that the token account is missing, which makes the client put the create
    // instruction in front of the transfer.
    node.fake.result("getAccountInfo", R"({"context":{"slot":1},"value":null})");
    auto sent = node.client.sendToken(tx["privateKey"].get<std::string>(), mint, recipient, amount);
    EXPECT_EQ(sent.signature, tx["id"].get<std::string>());
    EXPECT_TRUE(sent.confirmed);
    EXPECT_EQ(hexOf(node.wireSent()), tx["wire"].get<std::string>());
    // The lookup must be for the associated token account derived from owner and mint, not for the
    // recipient's own address, which may exist without it.
    EXPECT_EQ(node.fake.calls("getAccountInfo").at(0)["params"][0], destination);
}

TEST(SolanaClient, SendTokenToAnExistingAccountOnlyTransfers)
{
    json tx = transactionOfKind("create associated account and transfer");
    const auto& create = tx["instructions"][0];
    std::string privateKey = tx["privateKey"].get<std::string>();
    std::string recipient = create["accounts"][2]["publicKey"];
    std::string mint = create["accounts"][3]["publicKey"];

    Node node;
    node.accepting(tx["recentBlockhash"].get<std::string>());
    // The token account exists now, so a create instruction would be out of place.
    node.fake.result("getAccountInfo", R"({"value":{"lamports":2039280,"data":["","base64"]}})");
    node.client.sendToken(privateKey, mint, recipient, 250);

    Bytes wire = node.wireSent();
    // The message starts after one count byte and one 64-byte signature, hence 65.
    Bytes message(wire.begin() + 65, wire.end());
    // The fixture's transaction also creates the account, so its wire bytes cannot serve here.
    // Instead the signature is checked against the fee payer's key, and the message is compared
    // below with one compiled from the single instruction.
    EXPECT_TRUE(Solana::verify(BytesView(wire).subspan(1, 64), message, tx["feePayer"].get<std::string>()));
    // The same transfer instruction as spl-token's, alone, with the amount given.
    Bytes source = *Base58::decode(tx["instructions"][1]["accounts"][0]["publicKey"].get<std::string>());
    Bytes destination = *Base58::decode(create["accounts"][1]["publicKey"].get<std::string>());
    Bytes owner = *Base58::decode(tx["feePayer"].get<std::string>());
    // The fee payer and the owner of the source account are the same key. A create instruction
    // left in the message would change the compiled bytes.
    Bytes expected = Solana::compileMessage(owner, tx["recentBlockhash"].get<std::string>(),
                                            {Solana::tokenTransfer(source, destination, owner, 250)});
    EXPECT_EQ(hexOf(message), hexOf(expected));
}

TEST(SolanaClient, BadAddressesFailBeforeAnyRequest)
{
    std::string privateKey = kovra::test::fixture("signing/solana.json")["keys"][0]["privateKey"];
    std::string good = "4Fd4czYGbtVnyrVRE7eQE2RNbv8SRxtLSrK6U8P78rYJ";
    // A public key has 32 bytes. These two are well-formed Base58, one byte short and one byte
    // over, so the length check alone has to refuse them.
    std::string short31 = Base58::encode(Bytes(31, 7));
    std::string long33 = Base58::encode(Bytes(33, 7));
    // A trailing newline is refused, although the blanks and the tab around a recipient are
    // dropped in the test against the web3 bytes. "0OIl" consists of characters that Base58 leaves
    // out. The last two rows pair a good recipient with a bad mint.
    struct Case {
        std::string to;
        std::string mint; // empty: a SOL transfer
    } cases[] = {
        {good + "\n", ""}, {short31, ""}, {long33, ""}, {"0OIl", ""}, {"", ""},
        {good + "\n", good}, {short31, good}, {good, short31}, {good, "not base58!"},
    };
    for (const auto& c : cases) {
        Node node;
        try {
            if (c.mint.empty()) node.client.sendSOL(privateKey, c.to, 1);
            else node.client.sendToken(privateKey, c.mint, c.to, 1);
            ADD_FAILURE() << c.to;
        } catch (const Solana::SolanaError& error) {
            EXPECT_EQ(error, Solana::SolanaError(Solana::SolanaError::Kind::invalidPublicKey, c.to));
        }
        // The addresses are checked before the blockhash is fetched or an account looked up, so a
        // mistyped one costs no request and nothing can be sent.
        EXPECT_TRUE(node.fake.calls().empty()) << c.to;
    }
    Node node;
    // A bad private key is refused before any request too, but as an account error instead of a
    // Solana one.
    EXPECT_THROW(node.client.sendSOL("not a key", good, 1), Accounts::AccountError);
    EXPECT_TRUE(node.fake.calls().empty());
}

TEST(SolanaClient, ABroadcastTransferIsPendingWhenTheWaitEndsBadly)
{
    // Once the transaction is out, sendSOL does not throw when the wait ends without an answer. It
    // returns the signature with confirmed false and the reason, because the transfer may still
    // land and a caller who saw a failure might send it twice. A status that carries this
    // transaction's own error does throw.
    json tx = transactionOfKind("transfer");
    std::string to = tx["instructions"][0]["accounts"][1]["publicKey"];
    std::string privateKey = tx["privateKey"].get<std::string>();
    // The fixture's amount, so that the signature is the fixture's id.
    uint64_t lamports = littleEndian64(unhex(tx["instructions"][0]["data"].get<std::string>()), 4);

    // Pending, with the signature, the wait's end and the blockhash's last valid height 300.
    const auto pendingAt300 = [&](const std::string& end) {
        return SolanaClient::Sent{tx["id"].get<std::string>(), false, "Unexpected response: transaction " + tx["id"].get<std::string>() + end,
                                  300};
    };
    {   // The node keeps answering at the last valid height: the send ends at the deadline.
        Node node;
        node.accepting(tx["recentBlockhash"].get<std::string>(), 300);
        node.status("null");
        // 400 reads at 300 outlast the polls that fit into 120 s, so the deadline ends the wait
        // before the blockhash can expire.
        node.heightPassing300After(400);
        EXPECT_EQ(node.client.sendSOL(privateKey, to, lamports), pendingAt300(" not confirmed within 120 s"));
        EXPECT_EQ(node.clock.monotonic().time_since_epoch(), std::chrono::seconds(120));
    }
    {   // The node stops answering the status poll.
        Node node;
        node.accepting(tx["recentBlockhash"].get<std::string>());
        // confirm passes such an error on to its caller; sendSOL catches it after the broadcast
        // and turns its text into the pending reason.
        node.fake.error("getSignatureStatuses", R"({"code":-32005,"message":"Node is behind"})");
        auto sent = node.client.sendSOL(privateKey, to, lamports);
        // The last valid height, 500 here, is returned with a pending transfer, so a caller can
        // tell from which block on it can no longer land.
        EXPECT_EQ(sent, (SolanaClient::Sent{tx["id"].get<std::string>(), false, "RPC error -32005: Node is behind", 500}));
    }
    {   // Status answers that cannot be placed, one of them with an error, until the blockhash
        // runs out: nothing is known of the transaction, which is pending.
        Node node;
        node.accepting(tx["recentBlockhash"].get<std::string>(), 300);
        node.status(R"({"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"confirmed"},null)");
        // The first three height reads give 300, which is still valid, and the fourth gives 301.
        // The fourth poll is therefore the last, as the count below checks.
        node.heightPassing300After(3);
        EXPECT_EQ(node.client.sendSOL(privateKey, to, lamports), pendingAt300(" expired before confirmation"));
        EXPECT_EQ(node.fake.calls("getSignatureStatuses").size(), 4u);
    }
    {   // The network ran it and refused it: a real failure.
        Node node;
        node.accepting(tx["recentBlockhash"].get<std::string>());
        // The same error as in the block above, but in a list of one that fits the request. It
        // belongs to this transaction, so it is thrown and not reported as pending.
        node.status(R"({"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"confirmed"})");
        EXPECT_EQ(errorOf([&] { node.client.sendSOL(privateKey, to, lamports); }),
                  R"(Unexpected response: transaction failed: {"InstructionError":[0,{"Custom":1}]})");
    }
}
