// The Solana client against a real Solana runtime (the `solana` fixture's node): what it reads is
// what the chain holds, what it sends is accepted, moves exactly the lamports and tokens asked,
// creates the recipient's associated token account and costs the fee the node prices; what the
// chain refuses comes back as the node's error, and a transfer that never lands is pending; a send
// whose answer was lost gives the transaction's own signature.
#include <gtest/gtest.h>

#include "Encoding/Base58.hpp"
#include "Network/SolanaClient.hpp"
#include "RPCProxy.hpp"
#include "Signing/Solana.hpp"
#include "SolanaNode.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::freshSolanaAccount;

namespace {

constexpr uint64_t solLamports = 1'000'000'000;
constexpr uint64_t fee = 5000; // one signature
const uint64_t tokenAccountRent = 2'039'280;

class SolanaClientNode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(node.url().empty()) << "run through ctest (peer solana)"; }

    Bytes key(const std::string& address) { return *Base58::decode(address); }
    std::string tokenAccount(const std::string& mint, const std::string& owner)
    {
        return Base58::encode(Solana::associatedTokenAddress(key(mint), key(owner)));
    }

    test::SolanaNode node;
    ManualClock clock;
    SolanaClient client{node.url(), "confirmed", std::make_shared<URLSession>(), clock};
    Accounts::SolanaAccount sender = freshSolanaAccount();
    Accounts::SolanaAccount recipient = freshSolanaAccount();
};

} // namespace

TEST_F(SolanaClientNode, ReadsWhatTheChainHolds)
{
    node.airdrop(sender.publicKey, 3 * solLamports + 7);
    const std::string mint = node.createMint(9);
    node.mintTo(mint, sender.publicKey, 1'500'000'001);

    EXPECT_EQ(client.balance(sender.publicKey), 3 * solLamports + 7);
    EXPECT_EQ(client.balance(recipient.publicKey), 0u);
    EXPECT_TRUE(client.accountExists(sender.publicKey));
    EXPECT_FALSE(client.accountExists(recipient.publicKey));
    EXPECT_EQ(client.tokenAccountBalance(tokenAccount(mint, sender.publicKey)),
              (SolanaClient::TokenAmount{"1500000001", 9, "1.500000001"}));
    EXPECT_EQ(client.mintDecimals(mint), 9);
    EXPECT_EQ(errorOf([&] { client.mintDecimals(sender.publicKey); }), "Unexpected response: not a token mint: " + sender.publicKey);

    // The blockhash is good for 150 more blocks, and the node prices a message by its signatures.
    SolanaClient::Blockhash recent = client.latestBlockhash();
    EXPECT_EQ(recent.lastValidBlockHeight, node.blockHeight() + 150);
    Bytes message = Solana::compileMessage(key(sender.publicKey), recent.blockhash,
                                           {Solana::transfer(key(sender.publicKey), key(recipient.publicKey), 1)});
    EXPECT_EQ(client.feeForMessage(message), std::optional<uint64_t>(fee));
    // A blockhash the chain never made prices nothing.
    Bytes unknown = Solana::compileMessage(key(sender.publicKey), Base58::encode(Bytes(32, 7)),
                                           {Solana::transfer(key(sender.publicKey), key(recipient.publicKey), 1)});
    EXPECT_EQ(client.feeForMessage(unknown), std::nullopt);

    // An address that is not one is the node's parameter error.
    try {
        client.balance("0OIl");
        ADD_FAILURE();
    } catch (const RPCError& error) {
        EXPECT_EQ(error.code(), -32602);
        EXPECT_EQ(std::string(error.what()), "RPC error -32602: Invalid param: Invalid");
    }
}

TEST_F(SolanaClientNode, SendSOLMovesExactlyTheLamportsForTheFee)
{
    node.airdrop(sender.publicKey, 3 * solLamports);
    const uint64_t lamports = 1'234'567'891;
    SolanaClient::Sent sent = client.sendSOL(sender.privateKey.reveal(), " " + recipient.publicKey + "\t", lamports);
    EXPECT_TRUE(sent.confirmed) << sent.pendingReason;
    EXPECT_EQ(sent.pendingReason, "");
    EXPECT_EQ(Base58::decode(sent.signature)->size(), 64u);
    EXPECT_EQ(client.balance(recipient.publicKey), lamports);
    EXPECT_EQ(client.balance(sender.publicKey), 3 * solLamports - lamports - fee);
    EXPECT_EQ(clock.sleeps(), 0); // confirmed at the first poll

    // The same transfer again is a new transaction (the chain moved on a block), not a duplicate.
    SolanaClient::Sent again = client.sendSOL(sender.privateKey.reveal(), recipient.publicKey, lamports);
    EXPECT_NE(again.signature, sent.signature);
    EXPECT_EQ(client.balance(recipient.publicKey), 2 * lamports);
}

// A token of 0 and one of 9 decimals, to an owner without a token account: the account is made in
// the same transaction (the sender pays its rent) and holds exactly the amount sent.
TEST_F(SolanaClientNode, SendTokenCreatesTheRecipientsAccount)
{
    for (int decimals : {0, 9}) {
        SCOPED_TRACE(decimals);
        Accounts::SolanaAccount from = freshSolanaAccount();
        Accounts::SolanaAccount to = freshSolanaAccount();
        node.airdrop(from.publicKey, solLamports);
        const std::string mint = node.createMint(decimals);
        const std::string source = node.mintTo(mint, from.publicKey, 1'000'000'000'000);
        EXPECT_EQ(source, tokenAccount(mint, from.publicKey));
        const std::string destination = tokenAccount(mint, to.publicKey);
        ASSERT_FALSE(client.accountExists(destination));

        SolanaClient::Sent sent = client.sendToken(from.privateKey.reveal(), mint, to.publicKey, 250'000'000'017);
        EXPECT_TRUE(sent.confirmed) << sent.pendingReason;
        EXPECT_EQ(node.tokenUnits(destination), std::optional<uint64_t>(250'000'000'017));
        EXPECT_EQ(node.tokenUnits(source), std::optional<uint64_t>(750'000'000'000 - 17));
        EXPECT_EQ(client.balance(from.publicKey), solLamports - tokenAccountRent - fee);
        EXPECT_EQ(client.balance(to.publicKey), 0u); // the owner pays nothing

        // Now that the account exists, only the transfer goes out, for only the fee.
        client.sendToken(from.privateKey.reveal(), mint, to.publicKey, 3);
        EXPECT_EQ(node.tokenUnits(destination), std::optional<uint64_t>(250'000'000'020));
        EXPECT_EQ(client.balance(from.publicKey), solLamports - tokenAccountRent - 2 * fee);
    }
}

// The chain refuses in the preflight what the sender cannot pay: the node's error, nothing moved.
TEST_F(SolanaClientNode, TransfersOverTheBalanceAreRefusedByThePreflight)
{
    node.airdrop(sender.publicKey, solLamports);
    const std::string mint = node.createMint(6);
    node.mintTo(mint, sender.publicKey, 100);
    struct Case {
        const char* name;
        std::function<void()> send;
        std::string message;
    } cases[] = {
        {"SOL", [&] { client.sendSOL(sender.privateKey.reveal(), recipient.publicKey, solLamports); },
         "RPC error -32002: Transaction simulation failed: Error processing Instruction 0: custom program error: 0x1"},
        {"token", [&] { client.sendToken(sender.privateKey.reveal(), mint, recipient.publicKey, 101); },
         "RPC error -32002: Transaction simulation failed: Error processing Instruction 1: custom program error: 0x1"},
        {"fee payer without lamports", [&] { client.sendSOL(recipient.privateKey.reveal(), sender.publicKey, 1); },
         "RPC error -32002: Transaction simulation failed: Attempt to debit an account but found no record of a prior credit."},
    };
    for (const auto& c : cases) {
        try {
            c.send();
            ADD_FAILURE() << c.name;
        } catch (const RPCError& error) {
            EXPECT_EQ(error.kind(), RPCError::Kind::rpc) << c.name;
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
    EXPECT_EQ(client.balance(sender.publicKey), solLamports);
    EXPECT_EQ(node.tokenUnits(tokenAccount(mint, sender.publicKey)), std::optional<uint64_t>(100));
    EXPECT_FALSE(client.accountExists(tokenAccount(mint, recipient.publicKey)));
}

// A transaction whose blockhash is 150 blocks old is refused before it runs; one that was taken
// but never landed comes back pending once its blockhash has run out, never as confirmed.
TEST_F(SolanaClientNode, ExpiredBlockhashes)
{
    node.airdrop(sender.publicKey, solLamports);
    SolanaClient::Blockhash old = client.latestBlockhash();
    node.advanceSlots(150);
    Bytes message = Solana::compileMessage(key(sender.publicKey), old.blockhash,
                                           {Solana::transfer(key(sender.publicKey), key(recipient.publicKey), solLamports / 2)});
    // Still good at its last valid height …
    EXPECT_EQ(client.feeForMessage(message), std::optional<uint64_t>(fee));
    node.advanceSlots(1);
    // … and gone one block later.
    EXPECT_EQ(client.feeForMessage(message), std::nullopt);
    EXPECT_EQ(errorOf([&] { client.send(Solana::sign(message, sender.privateKey.reveal())); }),
              "RPC error -32002: Transaction simulation failed: Blockhash not found");
    EXPECT_EQ(client.balance(sender.publicKey), solLamports);

    // Dropped by the network: the chain moves on while the client polls, until the blockhash runs out.
    test::ChainClock chainClock(node);
    SolanaClient polling(node.url(), "confirmed", std::make_shared<URLSession>(), chainClock);
    node.dropSends(true);
    SolanaClient::Sent sent = polling.sendSOL(sender.privateKey.reveal(), recipient.publicKey, solLamports / 2);
    node.dropSends(false);
    EXPECT_FALSE(sent.confirmed);
    EXPECT_EQ(sent.pendingReason, "Unexpected response: transaction " + sent.signature + " expired before confirmation");
    EXPECT_EQ(chainClock.sleeps(), 31); // five blocks per two-second poll: 151 blocks
    EXPECT_EQ(chainClock.monotonic().time_since_epoch(), std::chrono::seconds(62));
    EXPECT_EQ(client.balance(sender.publicKey), solLamports);
    EXPECT_EQ(client.balance(recipient.publicKey), 0u);
}

// The node takes a send and its answer is lost on the way back: the transaction's own signature
// is the answer, and it is the one on the chain. The confirmation poll then tells whether it
// landed; when the network went with the answer, the transfer is pending. A request that never
// left stays the transport's failure.
TEST_F(SolanaClientNode, ALostSendAnswerGivesTheTransactionsOwnSignature)
{
    node.airdrop(sender.publicKey, solLamports);
    test::RPCProxy proxy(node.url(), test::RPCProxy::Chain::solana);
    SolanaClient throughProxy(proxy.url(), "confirmed", std::make_shared<URLSession>(), clock);
    auto transfer = [&](uint64_t lamports) {
        Bytes message = Solana::compileMessage(key(sender.publicKey), client.latestBlockhash().blockhash,
                                               {Solana::transfer(key(sender.publicKey), key(recipient.publicKey), lamports)});
        return Solana::sign(message, sender.privateKey.reveal());
    };

    const Solana::SignedTransaction lost = transfer(10'000'000);
    proxy.loseSendAnswers = 1;
    EXPECT_EQ(throughProxy.send(lost), lost.id());
    EXPECT_EQ(client.balance(recipient.publicKey), 10'000'000u);
    const Json statuses = node.call("getSignatureStatuses", JsonArray{Json(JsonArray{Json(lost.id())})});
    const Json* status = statuses.find("value")->at(0);
    ASSERT_TRUE(status && status->isObject());
    EXPECT_EQ(*status->find("err"), Json());

    proxy.loseSendAnswers = 1;
    SolanaClient::Sent confirmed = throughProxy.sendSOL(sender.privateKey.reveal(), recipient.publicKey, 20'000'000);
    EXPECT_TRUE(confirmed.confirmed) << confirmed.pendingReason;
    EXPECT_EQ(client.balance(recipient.publicKey), 30'000'000u);

    proxy.loseSendAnswers = 1;
    proxy.offlineAfterLostSend = true;
    SolanaClient::Sent pending = throughProxy.sendSOL(sender.privateKey.reveal(), recipient.publicKey, 40'000'000);
    EXPECT_FALSE(pending.confirmed);
    EXPECT_EQ(pending.pendingReason, "The network connection was lost.");
    EXPECT_EQ(client.balance(recipient.publicKey), 70'000'000u);
    EXPECT_EQ(client.balance(sender.publicKey), solLamports - 70'000'000 - 3 * fee);
    EXPECT_EQ(proxy.calls("sendTransaction").size(), 3u);
    std::vector<std::string> signatures;
    for (const auto& call : proxy.calls("sendTransaction")) {
        Bytes wire = *solanaBase64Decode(call["params"][0].get<std::string>());
        signatures.push_back(Base58::encode(BytesView(wire).subspan(1, 64)));
    }
    EXPECT_EQ(signatures, (std::vector<std::string>{lost.id(), confirmed.signature, pending.signature}));

    // Nothing listens: the request never left, so it is a failure and nothing moved.
    SolanaClient unreachable("http://127.0.0.1:9/", "confirmed", std::make_shared<URLSession>(), clock);
    try {
        unreachable.send(transfer(80'000'000));
        ADD_FAILURE() << "sent";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::connect);
    }
    EXPECT_EQ(client.balance(recipient.publicKey), 70'000'000u);
}
