// The local Solana node answers as a validator does: JSON-RPC framing and its errors, statuses
// that reach "finalized" 32 blocks after landing, transactions read back in each encoding, and the
// refusals of sendTransaction (bad signature, unknown blockhash, failed simulation, duplicate), so
// the tests that run on it meet what they would meet on a real network.
#include <gtest/gtest.h>

#include <httplib.h>

#include "Encoding/Base58.hpp"
#include "Network/SolanaClient.hpp"
#include "Signing/Solana.hpp"
#include "SolanaNode.hpp"

using namespace kovra;
using kovra::test::freshSolanaAccount;

namespace {

// A status of 0 means that no HTTP answer came at all; a null body means that there was none or
// that it was not JSON.
struct Reply {
    int status = 0;
    Json body;
};

// Neither a failed connection nor an unparsable body throws: the first gives an empty Reply, the
// second keeps the HTTP status beside a null body, so refusals such as 415 can be checked by
// status alone.
Reply post(const std::string& url, const std::string& body, const std::string& type = "application/json")
{
    httplib::Client client(url);
    auto result = client.Post("/", body, type);
    if (!result) return {};
    Reply reply{result->status, Json()};
    try {
        reply.body = Json::parse(result->body);
    } catch (const JsonError&) {
    }
    return reply;
}

// The id is fixed at 7, since each call made with it is a single request whose answer needs no
// matching.
Json request(std::string_view method, Json params)
{
    Json out = Json::emptyObject();
    out.set("jsonrpc", "2.0");
    out.set("id", 7);
    out.set("method", method);
    out.set("params", std::move(params));
    return out;
}

// Follows object keys downwards and gives nullptr once a key is missing or a step is not an
// object; array elements need Json's own at(). The result points into `value`, so with a temporary
// reply it must be used or copied within the same statement.
const Json* at(const Json& value, std::initializer_list<std::string_view> keys)
{
    const Json* step = &value;
    for (auto key : keys) step = step && step->isObject() ? step->find(key) : nullptr;
    return step;
}

// GoogleTest builds a new fixture for each test, so each starts with its own node and two fresh
// accounts, and no balance or block carries over from another test.
class SolanaPeer : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so nothing is sent to an address
    // that is not on loopback.
    void SetUp() override { ASSERT_EQ(node.url().rfind("http://127.0.0.1:", 0), 0u) << node.url(); }

    Reply rpc(std::string_view method, JsonArray params) { return post(node.url(), request(method, Json(std::move(params))).dump()); }
    // A signed SOL transfer from `from` on the given blockhash (the latest when empty), in Base64.
    std::string transfer(const Accounts::SolanaAccount& from, const std::string& to, uint64_t lamports, std::string blockhash = {})
    {
        // Without a given blockhash, each call asks the node for its latest one, so the transfer
        // is tied to the chain's state at the time of the call, not of the send.
        if (blockhash.empty()) blockhash = client.latestBlockhash().blockhash;
        Bytes payer = *Base58::decode(from.publicKey);
        Bytes message = Solana::compileMessage(payer, blockhash, {Solana::transfer(payer, *Base58::decode(to), lamports)});
        return solanaBase64(Solana::sign(message, from.privateKey.reveal()).serialized());
    }
    // The encoding has to be named, because sendTransaction reads its text as Base58 by default.
    Reply send(const std::string& wire) { return rpc("sendTransaction", {Json(wire), Json::parse(R"({"encoding":"base64"})")}); }
    // Returns a copy, so the error can outlive the temporary reply it came from; a reply without
    // an error gives a null Json.
    Json error(const Reply& reply) { return reply.body.find("error") ? *reply.body.find("error") : Json(); }

    // Must stay declared before `client`, whose initializer reads the node's URL: members are
    // built in declaration order.
    test::SolanaNode node;
    SolanaClient client{node.url(), "confirmed", std::make_shared<URLSession>()};
    Accounts::SolanaAccount sender = freshSolanaAccount();
    Accounts::SolanaAccount recipient = freshSolanaAccount();
};

} // namespace

TEST_F(SolanaPeer, SpeaksJSONRPCOverHTTPAsAValidatorDoes)
{
    // The text breaks off before any id can be read, so the error carries a null id; the next
    // request parses but lacks "jsonrpc", and its id 3 comes back.
    EXPECT_EQ(post(node.url(), "{").body, Json::parse(R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})"));
    EXPECT_EQ(post(node.url(), R"({"id":3,"method":"getSlot"})").body,
              Json::parse(R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"},"id":3})"));
    EXPECT_EQ(*rpc("eth_chainId", {}).body.find("error"), Json::parse(R"({"code":-32601,"message":"Method not found"})"));
    // These four characters are exactly the letters and digits that the Base58 alphabet leaves
    // out, so decoding itself fails. The next case decodes well but to 31 bytes, where an address
    // has 32.
    EXPECT_EQ(*rpc("getBalance", {Json("0OIl")}).body.find("error"), Json::parse(R"({"code":-32602,"message":"Invalid param: Invalid"})"));
    EXPECT_EQ(*rpc("getBalance", {Json(Base58::encode(Bytes(31, 1)))}).body.find("error"),
              Json::parse(R"({"code":-32602,"message":"Invalid param: WrongSize"})"));
    EXPECT_EQ(*at(rpc("getBalance", {Json(sender.publicKey), Json::parse(R"({"commitment":"fast"})")}).body, {"error", "code"}), Json(-32602));
    EXPECT_EQ(post(node.url(), "{}", "text/plain").status, 415);
    // 61,440 spaces are refused for their size with an HTTP status, not answered with a JSON-RPC
    // parse error.
    EXPECT_EQ(post(node.url(), std::string(60 * 1024, ' ')).status, 413);

    // A batch answers each request in order, with its own id.
    Reply batch = post(node.url(), R"([{"jsonrpc":"2.0","id":1,"method":"getBlockHeight"},{"jsonrpc":"2.0","id":2,"method":"nope"}])");
    ASSERT_TRUE(batch.body.isArray());
    // The height is read from the node after the batch was answered, so this also relies on reads
    // making no new block.
    EXPECT_EQ(*batch.body.at(0)->find("result"), Json(node.blockHeight()));
    EXPECT_EQ(*batch.body.at(1)->find("id"), Json(2));
    EXPECT_EQ(*at(*batch.body.at(1), {"error", "code"}), Json(-32601));

    // Answers carry their context; an unknown account has no balance and no info.
    Reply balance = rpc("getBalance", {Json(sender.publicKey)});
    EXPECT_EQ(*at(balance.body, {"result", "value"}), Json(0));
    // The slot is compared with the block height: on this node the two run together, with no
    // skipped slots.
    EXPECT_EQ(*at(balance.body, {"result", "context", "slot"}), Json(node.blockHeight()));
    EXPECT_EQ(*at(rpc("getAccountInfo", {Json(sender.publicKey), Json::parse(R"({"encoding":"base64"})")}).body, {"result", "value"}), Json());
    EXPECT_EQ(*at(rpc("getTokenAccountBalance", {Json(sender.publicKey)}).body, {"error", "message"}),
              Json("Invalid param: could not find account"));
    // The airdrop brings the account into being, so the same token query now fails for another
    // reason: the account exists but holds no token data.
    node.airdrop(sender.publicKey, 1'000'000);
    EXPECT_EQ(*at(rpc("getTokenAccountBalance", {Json(sender.publicKey)}).body, {"error", "message"}), Json("Invalid param: not a Token account"));
    // An account without a parser falls back from jsonParsed to the Base64 pair, here with empty
    // data. The rentEpoch is 2^64 - 1, which a double could not hold exactly, so Json has to keep
    // full 64-bit integers.
    EXPECT_EQ(*at(rpc("getAccountInfo", {Json(sender.publicKey), Json::parse(R"({"encoding":"jsonParsed"})")}).body, {"result", "value"}),
              Json::parse(R"({"data":["","base64"],"executable":false,"lamports":1000000,"owner":"11111111111111111111111111111111",
                             "rentEpoch":18446744073709551615,"space":0})"));
}

TEST_F(SolanaPeer, ALandedTransferIsConfirmedThenFinalizedAndReadsBack)
{
    node.airdrop(sender.publicKey, 2'000'000'000);
    const std::string wire = transfer(sender, recipient.publicKey, 1'000'000);
    Reply sent = send(wire);
    ASSERT_TRUE(sent.body.find("result")) << sent.body.dump();
    // Copied out as a string, because the later queries all look the transaction up by this
    // signature.
    const std::string signature = *sent.body.find("result")->string();
    // Read straight after the send, before any slot is advanced, so it is the block the transfer
    // landed in; the status and the transaction must both name it as their slot.
    const uint64_t landedAt = node.blockHeight();

    Json status = *at(rpc("getSignatureStatuses", {Json(JsonArray{Json(signature), Json(Base58::encode(Bytes(64, 1)))})}).body,
                      {"result", "value"});
    // Answers keep the order of the signatures asked for: the first is the landed transfer, the
    // second, 64 bytes of 1, was never sent and gets null in its place.
    EXPECT_EQ(*status.at(0), Json::parse(R"({"confirmationStatus":"confirmed","confirmations":0,"err":null,"slot":)" +
                                         std::to_string(landedAt) + R"(,"status":{"Ok":null}})"));
    EXPECT_EQ(*status.at(1), Json());
    node.advanceSlots(32);
    status = *at(rpc("getSignatureStatuses", {Json(JsonArray{Json(signature)})}).body, {"result", "value"});
    EXPECT_EQ(*at(*status.at(0), {"confirmationStatus"}), Json("finalized"));
    // Once finalized, the count of confirmations is null rather than 32.
    EXPECT_EQ(*at(*status.at(0), {"confirmations"}), Json());

    // In its wire form, as JSON and parsed: the same transaction, its fee and its balances.
    Reply base64 = rpc("getTransaction", {Json(signature), Json::parse(R"({"encoding":"base64"})")});
    // The node must hand back the very bytes it was sent, so the Base64 text is compared with
    // `wire` itself.
    EXPECT_EQ(*at(base64.body, {"result", "transaction"}), Json(JsonArray{Json(wire), Json("base64")}));
    Reply json = rpc("getTransaction", {Json(signature)});
    // A reference into `json`, which therefore has to be a named variable that lives to the end of
    // the checks.
    const Json& tx = *at(json.body, {"result"});
    EXPECT_EQ(*at(tx, {"slot"}), Json(landedAt));
    EXPECT_EQ(*at(tx, {"version"}), Json("legacy"));
    EXPECT_EQ(*at(tx, {"meta", "fee"}), Json(5000));
    EXPECT_EQ(*at(tx, {"meta", "status"}), Json::parse(R"({"Ok":null})"));
    // Balances follow the order of the account keys: sender, recipient, system program. The sender
    // ends with 2,000,000,000 - 1,000,000 - 5,000 = 1,998,995,000, the recipient goes from 0 to
    // 1,000,000, and the program's single lamport is untouched.
    EXPECT_EQ(*at(tx, {"meta", "preBalances"}), Json::parse("[2000000000,0,1]"));
    EXPECT_EQ(*at(tx, {"meta", "postBalances"}), Json::parse("[1998995000,1000000,1]"));
    // Of the three accounts, the sender is the one signer and writable, the system program is the
    // one read-only account, and the recipient is what remains: writable and unsigned.
    EXPECT_EQ(*at(tx, {"transaction", "message", "header"}),
              Json::parse(R"({"numReadonlySignedAccounts":0,"numReadonlyUnsignedAccounts":1,"numRequiredSignatures":1})"));
    EXPECT_EQ(*at(tx, {"transaction", "signatures"}), Json(JsonArray{Json(signature)}));
    Reply parsed = rpc("getTransaction", {Json(signature), Json::parse(R"({"encoding":"jsonParsed","maxSupportedTransactionVersion":0})")});
    const Json& instruction = *at(parsed.body, {"result", "transaction", "message"})->find("instructions")->at(0);
    EXPECT_EQ(instruction.dump(), Json::parse(R"({"parsed":{"info":{"destination":")" + recipient.publicKey +
                                       R"(","lamports":1000000,"source":")" + sender.publicKey +
                                       R"("},"type":"transfer"},"program":"system","programId":"11111111111111111111111111111111","stackHeight":null})").dump());
    EXPECT_EQ(*at(parsed.body, {"result", "transaction", "message"})->find("accountKeys")->at(0),
              Json::parse(R"({"pubkey":")" + sender.publicKey + R"(","signer":true,"source":"transaction","writable":true})"));
    EXPECT_EQ(*at(rpc("getTransaction", {Json(signature), Json::parse(R"({"commitment":"processed"})")}).body, {"error", "message"}),
              Json("Method does not support commitment below `confirmed`"));
    // A well-formed signature that the node does not know is no error: the result is null.
    EXPECT_EQ(*at(rpc("getTransaction", {Json(Base58::encode(Bytes(64, 2)))}).body, {"result"}), Json());
}

TEST_F(SolanaPeer, SendTransactionRefusesWhatAValidatorRefuses)
{
    node.airdrop(sender.publicKey, 1'000'000'000);
    const std::string good = transfer(sender, recipient.publicKey, 1'000'000);

    // A signature that does not verify.
    Bytes tampered = *solanaBase64Decode(good);
    // Byte 0 of the wire form is the signature count and bytes 1 to 64 are the signature, so
    // flipping a bit of byte 10 leaves a readable transaction with an intact message, and only the
    // verification can fail.
    tampered[10] ^= 1;
    EXPECT_EQ(error(send(solanaBase64(tampered))), Json::parse(R"({"code":-32003,"message":"Transaction signature verification failure"})"));

    // A blockhash the chain never made, and one that ran out 151 blocks later.
    Json unknown = error(send(transfer(sender, recipient.publicKey, 1'000'000, Base58::encode(Bytes(32, 9)))));
    EXPECT_EQ(*unknown.find("code"), Json(-32002));
    EXPECT_EQ(*unknown.find("message"), Json("Transaction simulation failed: Blockhash not found"));
    EXPECT_EQ(*at(unknown, {"data", "err"}), Json("BlockhashNotFound"));
    // Fetched before the slots advance, so the hash is one the chain really made; a blockhash
    // serves for 150 blocks, and 151 is the first step past that.
    const std::string old = client.latestBlockhash().blockhash;
    node.advanceSlots(151);
    EXPECT_EQ(*at(error(send(transfer(sender, recipient.publicKey, 1'000'000, old))), {"data", "err"}), Json("BlockhashNotFound"));

    // A failed simulation: the program's error, its logs, and nothing charged.
    Json refused = error(send(transfer(sender, recipient.publicKey, 5'000'000'000)));
    // The same failure shows in two forms: 0x1 in the message is the "Custom" 1 of the structured
    // error, and both name instruction 0, the only one in the transaction.
    EXPECT_EQ(*refused.find("message"), Json("Transaction simulation failed: Error processing Instruction 0: custom program error: 0x1"));
    EXPECT_EQ(*at(refused, {"data", "err"}), Json::parse(R"({"InstructionError":[0,{"Custom":1}]})"));
    const JsonArray& logs = *at(refused, {"data"})->find("logs")->array();
    // Fatal, because the next line indexes into the logs.
    ASSERT_EQ(logs.size(), 3u);
    // The fee comes off before the instruction runs: 1,000,000,000 - 5,000 leaves 999,995,000 for
    // the transfer.
    EXPECT_EQ(logs[1], Json("Transfer: insufficient lamports 999995000, need 5000000000"));
    // A new account below the rent-exempt minimum.
    EXPECT_EQ(*at(error(send(transfer(sender, recipient.publicKey, 1000))), {"data", "err"}),
              Json::parse(R"({"InsufficientFundsForRent":{"account_index":1}})"));
    // Every send so far was refused, so the whole airdrop is still there, without even a fee
    // taken.
    EXPECT_EQ(node.balance(sender.publicKey), 1'000'000'000u);

    // The same transaction twice.
    const std::string once = transfer(sender, recipient.publicKey, 1'000'000);
    // `once` is signed anew because `good` carries a blockhash from before the 151 slots and would
    // now be refused for its age.
    ASSERT_TRUE(send(once).body.find("result"));
    EXPECT_EQ(*at(error(send(once)), {"data", "err"}), Json("AlreadyProcessed"));
    // "AQ==" is the single byte 1: a count of one signature with no signature after it. It cannot
    // be read as a transaction, so it fails as a bad parameter before any simulation.
    EXPECT_EQ(*at(error(send("AQ==")), {"code"}), Json(-32602));
}

TEST_F(SolanaPeer, DroppedSendsAndSnapshots)
{
    node.airdrop(sender.publicKey, 1'000'000'000);
    // Taken after the airdrop, so going back to it keeps the sender's 1,000,000,000 lamports.
    const std::string snapshot = *node.call("svm_snapshot", {}).string();

    // While this is on, the node answers a send with a signature as usual but never lands it,
    // which only the missing status and the unchanged balance reveal.
    node.dropSends(true);
    Reply dropped = send(transfer(sender, recipient.publicKey, 1'000'000));
    node.dropSends(false);
    ASSERT_TRUE(dropped.body.find("result"));
    EXPECT_EQ(*at(rpc("getSignatureStatuses", {Json(JsonArray{*dropped.body.find("result")})}).body, {"result", "value"}),
              Json::parse("[null]"));
    EXPECT_EQ(node.balance(sender.publicKey), 1'000'000'000u);

    // The dropped send left no trace, so this transfer is taken and not refused as a duplicate,
    // even if it is signed on the same blockhash and has the same bytes.
    ASSERT_TRUE(send(transfer(sender, recipient.publicKey, 1'000'000)).body.find("result"));
    const uint64_t height = node.blockHeight();
    EXPECT_EQ(node.balance(recipient.publicKey), 1'000'000u);
    // Reverting undoes the transfer, its fee and its block together, which the balances and the
    // lower height below confirm.
    EXPECT_EQ(node.call("svm_revert", {Json(snapshot)}), Json(true));
    EXPECT_EQ(node.balance(recipient.publicKey), 0u);
    EXPECT_EQ(node.balance(sender.publicKey), 1'000'000'000u);
    EXPECT_LT(node.blockHeight(), height);
    EXPECT_EQ(node.call("svm_revert", {Json(snapshot)}), Json(false)); // used up
}
