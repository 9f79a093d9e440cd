// The Solana engine's fees and transfers against a node that decodes what it is sent: each
// transaction and each priced message must be the one @solana/web3.js and @solana/spl-token build
// for the same transfer (instructions, accounts, their order and flags, signature), and each sent
// transfer leaves one history record.
#include <gtest/gtest.h>

#include <charconv>

#include "KeySigner.hpp"
#include "Session/SessionError.hpp"
#include "SolanaEngineFixture.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::mintAccount;
using kovra::test::rpcResult;
using kovra::test::SolanaEngineFixture;
using kovra::test::tokenAccount;
using nlohmann::json;

namespace {

// Drives the engine through whole estimates and sends, with the node's answers scripted, the clock
// under the test's control and the expected results held in a JSON fixture. A test scripts the
// blockhash, accounts, prices or errors on a SolanaEngineFixture, calls the engine, then reads
// back the returned transfer, what the node captured and the stored history. The scripting has to
// come before the call, because the engine asks the node while it runs. Solana's Ed25519
// signatures are deterministic, so the same key, blockhash and amount give the same bytes and
// signature, and both can be compared whole.
constexpr uint64_t mintSupply = 1'000'000'000'000;

// The node's answers to every account read of a token transfer: the mint, the sender's token
// account, and the recipient's, which exists or not.
void scriptAccounts(SolanaEngineFixture& f, bool recipientAccountExists)
{
    // The handler stays in the fixture's node and refers back to the fixture, so it must not be
    // used after the fixture is gone. The flag is captured by value because the parameter ends
    // when this function returns.
    f.node.fake.on("getAccountInfo", [&f, recipientAccountExists](const json& params) {
        // Six decimals is what a token amount has to agree with: the sends below pass 6, and the
        // refused case that passes 9 fails against this mint.
        if (params[0] == f.mint) return rpcResult(mintAccount(mintSupply, 6));
        if (params[0] == f.ownerTokenAccount) return rpcResult(tokenAccount("10"));
        // When the flag is false this address falls through to the null answer, the same one given
        // for an address the node does not know. The account found here has empty data, so the
        // tests using it rest on its presence and owner, not on a token balance.
        if (params[0] == f.recipientTokenAccount && recipientAccountExists)
            return rpcResult(R"({"data":["","base64"],"lamports":2039280,"owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"})");
        return rpcResult("null");
    });
}

uint64_t toUInt64(const std::string& digits)
{
    // The start value is also the result for text that does not begin with a digit or does not fit
    // 64 bits, since from_chars then leaves it unchanged. Reading stops at the first character
    // that is not a digit, so "12x" would give 12.
    uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The record's keys in their stored order and its values; "usdValue" to double precision.
void expectRecord(const Json& record, const std::vector<std::pair<std::string, Json>>& expected, const std::string& name)
{
    // A fatal assertion in a helper leaves only the helper: the calling test goes on. It is needed
    // here because the members are read through the object pointer right after.
    ASSERT_TRUE(record.isObject()) << name;
    std::vector<std::string> keys, expectedKeys;
    for (const auto& member : record.object()->members()) keys.push_back(member.key);
    for (const auto& [key, value] : expected) expectedKeys.push_back(key);
    // Comparing the key lists whole catches a missing, extra or reordered key in one check, which
    // the lookup by key in the next loop would not.
    EXPECT_EQ(keys, expectedKeys) << name;
    for (const auto& [key, value] : expected) {
        const Json* actual = record.find(key);
        ASSERT_TRUE(actual) << name << " " << key;
        if (key == "usdValue") {
            // The engine may multiply and divide in another order than the expected value does,
            // which can change the last bits. The fallback of -1 makes a value that is not a
            // number fail the comparison instead of being dereferenced.
            EXPECT_DOUBLE_EQ(actual->number().value_or(-1), *value.number()) << name;
        }
        else EXPECT_EQ(actual->dump(), value.dump()) << name << " " << key;
    }
}

// The wire bytes alone would settle equality. The header, accounts, blockhash and instructions are
// compared first so that a mismatch shows which part differs, and none of these checks is fatal,
// so one run reports them all.
void expectDecodedLikeWeb3(const kovra::test::FakeSolanaNode::Submitted& sent, const json& vector)
{
    const std::string name = vector["name"];
    EXPECT_TRUE(sent.signatureValid) << name;
    EXPECT_EQ(sent.decoded["header"], vector["decoded"]["header"]) << name;
    EXPECT_EQ(sent.decoded["accountKeys"], vector["decoded"]["accountKeys"]) << name;
    EXPECT_EQ(sent.decoded["recentBlockhash"], vector["recentBlockhash"]) << name;
    EXPECT_EQ(sent.decoded["instructions"], vector["decoded"]["instructions"]) << name;
    EXPECT_EQ(kovra::test::hexOf(sent.wire), vector["wire"].get<std::string>()) << name;
    EXPECT_EQ(sent.signature, vector["id"].get<std::string>()) << name;
}

} // namespace

TEST(SolanaTransfers, SendNativeMatchesWeb3AndIsRecorded)
{
    int cases = 0;
    const json all = kovra::test::fixture("wallet/solana-engine.json");
    for (const json& vector : all["sends"]) {
        // The fixture keeps native and token sends in one list. Skipping by kind could leave
        // nothing to test, so the count after the loop requires that exactly three cases ran.
        if (vector["kind"] != "sol") continue;
        ++cases;
        SolanaEngineFixture f;
        // The second argument is the last block height at which the blockhash is still accepted.
        // It is not part of a Solana message, so it has no effect on the expected signature.
        f.node.blockhash(vector["recentBlockhash"], 500);
        f.prices->set({{"SOL", 150.0}});
        auto engine = f.engine();
        // Blanks around the recipient are pasting noise.
        SentTransfer sent = engine->sendNative(" \t" + f.recipient + "\t ", TransferAmount{vector["amountText"], 9},
                                               kovra::test::signerOf(f.privateKey));
        const std::string id = vector["id"];
        EXPECT_EQ(sent.hash, id);
        EXPECT_EQ(sent.historyError, std::nullopt);
        EXPECT_FALSE(sent.pending);
        auto submitted = f.node.submitted();
        // This has to be fatal, since the next line takes the first submission. It also shows that
        // the transfer was broadcast once.
        ASSERT_EQ(submitted.size(), 1u);
        expectDecodedLikeWeb3(submitted[0], vector);

        const std::string units = vector["baseUnits"];
        JsonArray history = f.history();
        ASSERT_EQ(history.size(), 1u);
        // A confirmed transfer has no lastValidBlockHeight here, and as the key list is compared
        // whole, that key turning up would fail the test. The amount is the base units as text,
        // while decimals is a number.
        expectRecord(history[0],
                     {{"id", id}, {"timestamp", Json(SolanaEngineFixture::startMilliseconds)}, {"source", "extension"},
                      {"type", "transfer-native-token"}, {"hash", id}, {"networkType", "NON-EVM"}, {"from", f.owner},
                      {"to", f.recipient}, {"amount", units}, {"symbol", "SOL"}, {"decimals", 9}, {"chainId", "3"},
                      {"rpc", f.node.url()}, {"txStatus", "confirmed"},
                      {"usdValue", static_cast<double>(toUInt64(units)) / 1e9 * 150}},
                     vector["name"]);
        // The expected value above is worked out from base units, so this repeats one case from
        // the SOL amount: 1000000 lamports / 1e9 = 0.001 SOL, at 150 each 0.15.
        if (units == "1000000") {
            EXPECT_DOUBLE_EQ(*history[0].find("usdValue")->number(), 0.001 * 150);
        }
    }
    EXPECT_EQ(cases, 3);
}

TEST(SolanaTransfers, SendTokenToExistingAndMissingAccountsMatchesSplToken)
{
    int cases = 0;
    const json all = kovra::test::fixture("wallet/solana-engine.json");
    for (const json& vector : all["sends"]) {
        if (vector["kind"] != "token") continue;
        ++cases;
        SolanaEngineFixture f;
        f.node.blockhash(vector["recentBlockhash"], 500);
        // The vector's flag decides what the lookup of the recipient's token account finds, and so
        // whether the transaction must also create that account before the transfer.
        scriptAccounts(f, vector["destinationExists"]);
        // The price is entered under lower-case letters while the record's symbol is 8VSU. The
        // usdValue expected below therefore needs a match that ignores letter case.
        f.prices->set({{"8vsu", 4.0}});
        auto engine = f.engine();
        // The trailing blank has to be removed before the recipient's token account is derived,
        // and the record must hold the address without it.
        SentTransfer sent = engine->sendToken(f.mint, f.recipient + " ", TransferAmount{vector["amountText"], 6},
                                              kovra::test::signerOf(f.privateKey));
        const std::string id = vector["id"];
        EXPECT_EQ(sent.hash, id);
        EXPECT_FALSE(sent.pending);
        auto submitted = f.node.submitted();
        ASSERT_EQ(submitted.size(), 1u);
        expectDecodedLikeWeb3(submitted[0], vector);
        // The recipient's account is looked up the way the client does it.
        bool looked = false;
        for (const auto& call : f.node.fake.calls("getAccountInfo"))
            if (call["params"][0] == f.recipientTokenAccount) {
                looked = true;
                // A send reads the account at the confirmed commitment. The estimate asks for the
                // same account without naming one, so the two parameter lists are checked
                // separately.
                EXPECT_EQ(call["params"][1], json::parse(R"({"encoding":"base64","commitment":"confirmed"})"));
            }
        EXPECT_TRUE(looked);

        const std::string units = vector["baseUnits"];
        JsonArray history = f.history();
        ASSERT_EQ(history.size(), 1u);
        expectRecord(history[0],
                     {{"id", id}, {"timestamp", Json(SolanaEngineFixture::startMilliseconds)}, {"source", "extension"},
                      {"type", "transfer-token"}, {"hash", id}, {"networkType", "NON-EVM"}, {"from", f.owner},
                      {"to", f.recipient}, {"amount", units}, {"tokenAddress", f.mint}, {"symbol", "8VSU"},
                      {"decimals", 6}, {"chainId", "3"}, {"rpc", f.node.url()}, {"txStatus", "confirmed"},
                      {"usdValue", static_cast<double>(toUInt64(units)) / 1e6 * 4}},
                     vector["name"]);
        // The same cross-check in whole tokens: 2500000 / 1e6 = 2.5 tokens, at 4 each 10.
        if (units == "2500000") {
            EXPECT_DOUBLE_EQ(*history[0].find("usdValue")->number(), 2.5 * 4);
        }
    }
    EXPECT_EQ(cases, 3);
}

// Once the node has the transaction, the engine gives its signature whatever the wait brings,
// except a status that says the network refused it.
TEST(SolanaTransfers, ConfirmationThroughTheEngine)
{
    // The first send in the fixture serves as a native transfer here, with 9 decimals. Its
    // signature stays valid for each case because only the polling answers and the last valid
    // height change, not the message.
    const json vector = kovra::test::fixture("wallet/solana-engine.json")["sends"][0];
    const std::string id = vector["id"];
    struct Case {
        const char* name;
        // The status answers in the order the polls receive them. A null is what the node says of
        // a signature it does not know yet, and it does not end the wait by itself.
        std::vector<std::string> statuses;
        std::vector<uint64_t> heights;
        std::string failure;       // the engine's error; empty when the signature comes back
        bool pending;
        // Sleeps fall between polls, so an answer found at the third poll costs two. Each lasts
        // two seconds, which puts the deadline case with 60 sleeps at 120 seconds.
        int sleeps;
    };
    std::vector<uint64_t> stuckHeights(400, 300);
    // Without a deadline this last entry would also end the wait as pending, but only after the
    // 400 reads before it. The sleep count of 60 is what tells the two endings apart.
    stuckHeights.push_back(301);
    // The cases share a last valid height of 300. With heights 300 and 301 and no status, the
    // first round still waits because 300 is not past the limit; after one sleep 301 is, and the
    // transfer comes back pending. A processed status is not enough to finish: that case polls on
    // through a null until it reads confirmed.
    const Case cases[] = {
        {"confirmed at once", {R"({"err":null,"confirmationStatus":"confirmed"})"}, {1}, "", false, 0},
        {"finalized at once", {R"({"err":null,"confirmationStatus":"finalized"})"}, {1}, "", false, 0},
        {"processed, then confirmed",
         {R"({"err":null,"confirmationStatus":"processed"})", "null", R"({"err":null,"confirmationStatus":"confirmed"})"},
         {1}, "", false, 2},
        {"height equal to the last valid one goes on", {"null", "null", R"({"err":null,"confirmationStatus":"confirmed"})"},
         {300, 300}, "", false, 2},
        {"one past the last valid height: pending", {"null"}, {300, 301}, "", true, 1},
        // The height stays at the last valid one for 400 reads: the deadline comes first.
        {"stuck at the last valid height: pending at the deadline", {"null"}, stuckHeights, "", true, 60},
        {"refused by the network", {R"({"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"confirmed"})"},
         {1}, std::string(SolanaWallet::solTransferFailed), false, 0},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        f.node.blockhash(vector["recentBlockhash"], 300);
        f.node.statuses(c.statuses);
        f.node.heights(c.heights);
        auto engine = f.engine();
        auto send = [&] {
            return engine->sendNative(f.recipient, TransferAmount{vector["amountText"], 9}, kovra::test::signerOf(f.privateKey));
        };
        // The refusal arrives after the node took the transaction, yet it is reported as an error
        // and leaves no record. The remaining checks need a returned transfer, so the case ends
        // here.
        if (!c.failure.empty()) {
            EXPECT_EQ(errorOf(send), c.failure) << c.name;
            EXPECT_TRUE(f.history().empty()) << c.name;
            continue;
        }
        SentTransfer sent = send();
        EXPECT_EQ(sent.hash, id) << c.name;
        EXPECT_EQ(sent.pending, c.pending) << c.name;
        EXPECT_EQ(f.clock.sleeps(), c.sleeps) << c.name;
        // The test clock's monotonic time starts at zero and moves with the sleeps, so this checks
        // their length as well as their number without any real waiting.
        EXPECT_EQ(f.clock.monotonic().time_since_epoch(), std::chrono::seconds(2 * c.sleeps)) << c.name;
        const JsonArray history = f.history();
        ASSERT_EQ(history.size(), 1u) << c.name;
        EXPECT_EQ(*history[0].find("txStatus"), Json(c.pending ? "pending" : "confirmed")) << c.name;
        // A later lookup tells a pending one that can no longer land by its blockhash's last height.
        const Json* lastValid = history[0].find("lastValidBlockHeight");
        // A missing key is compared as JSON null, so a confirmed record must carry no height while
        // a pending one must carry 300.
        EXPECT_EQ(lastValid ? *lastValid : Json(), c.pending ? Json(300) : Json()) << c.name;
    }

    // The status poll itself fails after the broadcast: pending.
    SolanaEngineFixture f;
    f.node.blockhash(vector["recentBlockhash"], 300);
    // The error is scripted for the status request alone, so the broadcast still succeeds.
    // Reporting a failure at this point could lead a user to send again a transfer that may still
    // land.
    f.node.fake.error("getSignatureStatuses", R"({"code":-32005,"message":"Node is behind"})");
    SentTransfer sent =
        f.engine()->sendNative(f.recipient, TransferAmount{vector["amountText"], 9}, kovra::test::signerOf(f.privateKey));
    EXPECT_EQ(sent.hash, id);
    EXPECT_TRUE(sent.pending);
    EXPECT_EQ(*f.history().at(0).find("txStatus"), Json("pending"));
}

// A history that cannot be written does not turn a sent transfer into a failure.
TEST(SolanaTransfers, ASentTransferIsReportedEvenWhenTheHistoryFails)
{
    const json vector = kovra::test::fixture("wallet/solana-engine.json")["sends"][0];
    SolanaEngineFixture f;
    f.node.blockhash(vector["recentBlockhash"], 500);
    // These bytes are not valid JSON, so the stored list cannot be read and the new record cannot
    // be added to it.
    f.stack.storage->setJSON(TransactionStore::key, asBytes(std::string_view("{broken")));
    SentTransfer sent =
        f.engine()->sendNative(f.recipient, TransferAmount{vector["amountText"], 9}, kovra::test::signerOf(f.privateKey));
    EXPECT_EQ(sent.hash, vector["id"].get<std::string>());
    ASSERT_TRUE(sent.historyError);
    // With no record written, the error text is where the signature is kept for looking the
    // transfer up, so it must contain it.
    EXPECT_NE(sent.historyError->find(vector["id"].get<std::string>()), std::string::npos);
    // The unreadable history stays byte for byte as it was. Starting a new list over it would
    // destroy whatever could still be recovered.
    EXPECT_EQ(kovra::test::text(f.stack.storage->json(TransactionStore::key)), "{broken");
    EXPECT_EQ(f.node.submitted().size(), 1u);
}

// Amounts that were never given, or that do not fit, are refused before anything is asked of the
// node; every other failure before the broadcast is the operation's sentence, and nothing is
// recorded. (What the chain itself refuses: SolanaWalletNodeTest.)
TEST(SolanaTransfers, FailuresBeforeTheBroadcast)
{
    const std::string invalidAmount = "Invalid amount.";
    struct Case {
        const char* name;
        bool token;
        std::string to;             // "" for the fixture's recipient
        TransferAmount amount;
        std::string key;            // "" for the fixture's key
        std::string error;
        // False requires that the node receives no call at all. True only lifts that check,
        // because a token's decimals have to be read from its mint before the amount can be
        // judged.
        bool requests;              // whether the node is asked anything
    };
    // This is valid Base58 text but one byte short of a 32-byte public key, so the failure comes
    // from the decoded length and not from the alphabet.
    const std::string bad31 = kovra::Base58::encode(Bytes(31, 1));
    // The amount beyond 64 bits is the smallest one that does not fit: 18446744073.709551616 with
    // 9 decimals is 18446744073709551616 lamports, or 2^64, one more than the largest value.
    // "0.000" is readable but comes to zero units, and zero is refused like an empty amount.
    const Case cases[] = {
        {"zero lamports", false, "", {"0", 9}, "", invalidAmount, false},
        {"empty amount", false, "", {"", 9}, "", invalidAmount, false},
        {"unreadable amount", false, "", {"abc", 9}, "", invalidAmount, false},
        {"lamports beyond 64 bits", false, "", {"18446744073.709551616", 9}, "", invalidAmount, false},
        {"SOL amount with other decimals", false, "", {"1", 6}, "", invalidAmount, false},
        {"recipient of 31 bytes", false, bad31, {"1", 9}, "", std::string(SolanaWallet::solTransferFailed), false},
        {"recipient with a line break", false, "\n", {"1", 9}, "", std::string(SolanaWallet::solTransferFailed), false},
        {"not a key", false, "", {"1", 9}, "not a key", std::string(SessionError::foreignKey), false},
        {"zero tokens", true, "", {"0.000", 6}, "", invalidAmount, true},
        {"token amount with other decimals", true, "", {"2.5", 9}, "", invalidAmount, true},
        {"token recipient of 31 bytes", true, bad31, {"1", 6}, "", std::string(SolanaWallet::tokenTransferFailed), true},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        scriptAccounts(f, true);
        auto engine = f.engine();
        std::string to = c.to.empty() ? f.recipient : c.to;
        // The signer names the fixture's owner in each case while the key text may be replaced, so
        // "not a key" exercises the key check with an otherwise valid account.
        const WalletsSigner key = kovra::test::signerWith(f.owner, c.key.empty() ? f.privateKey : c.key);
        std::string error = errorOf([&] {
            if (c.token) engine->sendToken(f.mint, to, c.amount, key);
            else engine->sendNative(to, c.amount, key);
        });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(f.node.submitted().empty()) << c.name;
        // The blockhash is needed to build a message, so no request for one shows that the failure
        // came before any transaction was put together, also in the token cases that do read
        // accounts.
        EXPECT_EQ(f.node.fake.calls("getLatestBlockhash").size(), 0u) << c.name;
        if (!c.requests) {
            EXPECT_TRUE(f.node.fake.calls().empty()) << c.name;
        }
        EXPECT_TRUE(f.history().empty()) << c.name;
    }

    // A mint that is not one, or that cannot be read.
    for (const std::string& mint : {kovra::Base58::encode(Bytes(32, 5)), std::string(" x"), std::string()}) {
        SolanaEngineFixture f;
        // The 32 bytes of 5 form a well-formed address for which these answers hold no account, so
        // that case fails on the lookup. The other two do not decode to 32 bytes.
        scriptAccounts(f, true);
        EXPECT_EQ(errorOf([&] { f.engine()->sendToken(mint, f.recipient, {"1", 6}, kovra::test::signerOf(f.privateKey)); }),
                  SolanaWallet::tokenTransferFailed)
            << mint;
        EXPECT_TRUE(f.node.submitted().empty());
    }
}

// The fee is asked for the exact message web3.js compiles for the same transfer.
TEST(SolanaTransfers, EstimatePricesTheWeb3Message)
{
    int cases = 0;
    const json all = kovra::test::fixture("wallet/solana-engine.json");
    for (const json& vector : all["estimates"]) {
        ++cases;
        const std::string name = vector["name"];
        SolanaEngineFixture f;
        f.node.blockhash(vector["recentBlockhash"], 500);
        scriptAccounts(f, vector["destinationExists"]);
        f.node.fee("5000");
        std::optional<FeeRequest> request;
        // A null request in the vector stands for an estimate without a transfer given. It must
        // still price a message, the one the vector holds, and must not look up any account.
        if (!vector["request"].is_null()) {
            const json& r = vector["request"];
            request = r["kind"] == "transfer" ? FeeRequest::transfer(r["to"], r["amount"])
                                              : FeeRequest::token(r["address"], r["to"], r["amount"]);
        }
        EXPECT_EQ(f.engine()->estimate(request), std::optional<std::string>("5000")) << name;
        ASSERT_EQ(f.node.pricedBase64().size(), 1u) << name;
        // The message is compared as the Base64 text sent to the node, so account order, flags and
        // blockhash all count, not just the instructions.
        EXPECT_EQ(f.node.pricedBase64()[0], vector["messageBase64"].get<std::string>()) << name;
        EXPECT_EQ(f.node.priced()[0]["instructions"], vector["decoded"]["instructions"]) << name;
        EXPECT_EQ(f.node.fake.calls("getFeeForMessage").at(0)["params"][1], json::parse(R"({"commitment":"confirmed"})"));
        if (request && request->kind == FeeRequest::Kind::token) {
            auto lookups = f.node.fake.calls("getAccountInfo");
            // One lookup is enough because the request's amount is already in base units. The
            // mint's decimals are not needed, and reading the mint would make this count 2.
            ASSERT_EQ(lookups.size(), 1u) << name;
            EXPECT_EQ(lookups[0]["params"], json::parse(R"([")" + f.recipientTokenAccount + R"(",{"encoding":"base64"}])"));
        } else {
            EXPECT_TRUE(f.node.fake.calls("getAccountInfo").empty()) << name;
        }
    }
    EXPECT_EQ(cases, 4);
}

// An estimate is more lenient than a send about an amount not entered yet, but gives one error
// sentence for whatever it cannot price. The fee and the error text go into the same string, so
// each case needs a single expected result.
TEST(SolanaTransfers, EstimateEdges)
{
    const std::string failed(SolanaWallet::estimateFailed);
    struct Case {
        const char* name;
        // The script and the request are functions because both need the case's own fixture: the
        // node to script, and the recipient and mint to name.
        std::function<void(SolanaEngineFixture&)> script;
        std::function<std::optional<FeeRequest>(SolanaEngineFixture&)> request;
        std::string result;              // the fee text, or the error
        std::string transferData = "";   // the priced transfer's data, when checked
    };
    auto transfer = [](std::string amount) {
        // The amount is copied into the returned function, which runs long after the outer
        // parameter is gone.
        return [amount](SolanaEngineFixture& f) -> std::optional<FeeRequest> { return FeeRequest::transfer(f.recipient, amount); };
    };
    // Nothing is scripted for these cases, so the 5000 they expect comes from the fixture's own
    // default answers.
    auto none = [](SolanaEngineFixture&) {};
    // Amounts here are base units, so "0.5" is half a lamport and cannot be priced, while "1e6" is
    // 1000000. In the transfer data the amount is the last eight bytes, lowest first: 1000000 is
    // 0x0f4240 and appears as 40420f followed by zeros.
    const Case cases[] = {
        {"a null fee counts as 0", [](auto& f) { f.node.fee("null"); }, transfer("1"), "0"},
        // Nothing is signed here: an amount not given yet is priced as one lamport.
        {"empty amount", none, transfer(""), "5000", "020000000100000000000000"},
        {"zero amount", none, transfer("0"), "5000", "020000000100000000000000"},
        {"exponent amount", none, transfer("1e6"), "5000", "0200000040420f0000000000"},
        {"half a lamport", none, transfer("0.5"), failed},
        {"negative amount", none, transfer("-1"), failed},
        {"recipient of 31 bytes", none,
         [](auto&) -> std::optional<FeeRequest> { return FeeRequest::transfer(kovra::Base58::encode(Bytes(31, 1)), "1"); }, failed},
        {"token with a bad mint", none,
         [](auto& f) -> std::optional<FeeRequest> { return FeeRequest::token("mint?", f.recipient, "1"); }, failed},
        {"account lookup fails", [](auto& f) { f.node.fake.error("getAccountInfo", R"({"code":-32005,"message":"behind"})"); },
         [](auto& f) -> std::optional<FeeRequest> { return FeeRequest::token(f.mint, f.recipient, "1"); }, failed},
        {"no blockhash", [](auto& f) { f.node.fake.error("getLatestBlockhash", R"({"code":-32005,"message":"behind"})"); },
         transfer("1"), failed},
        {"fee request fails", [](auto& f) { f.node.fake.error("getFeeForMessage", R"({"code":-32602,"message":"bad"})"); },
         transfer("1"), failed},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        c.script(f);
        auto engine = f.engine();
        std::string result;
        try {
            // An estimate that returns nothing becomes a text no case expects, so it fails the
            // comparison. Only WalletError is caught: another exception type ends the test as a
            // failure.
            result = engine->estimate(c.request(f)).value_or("<none>");
        } catch (const WalletError& error) {
            result = error.what();
        }
        EXPECT_EQ(result, c.result) << c.name;
        if (!c.transferData.empty()) {
            ASSERT_EQ(f.node.priced().size(), 1u) << c.name;
            EXPECT_EQ(f.node.priced()[0]["instructions"][0]["data"], c.transferData) << c.name;
        }
    }

    // An account whose key is not 32 bytes of Base58 cannot be priced.
    SolanaEngineFixture f;
    // Base58 leaves out exactly these four characters because they are easily confused, so the
    // text cannot be decoded at all. The account is checked before the node is asked for anything.
    EXPECT_EQ(errorOf([&] { f.engine("0OIl")->estimate(std::nullopt); }), failed);
    EXPECT_TRUE(f.node.fake.calls().empty());
}
