// The EVM client against a real node: the anvil of the `anvil` fixture. Each test works with
// fresh keys funded by anvil_setBalance, so the tests do not depend on each other's transactions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Crypto/Primitives.hpp"
#include "Fixtures.hpp"
#include "Encoding/BigUInt.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Anvil.hpp"
#include "AnvilAutomine.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::anvilURL;
using kovra::test::errorOf;

namespace {

// anvil's first development account: unlocked, so it deploys the test contracts.
const std::string devAddress = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

// The secret is kept beside its address because the client signs with the one and queries by the
// other.
struct Key {
    Bytes secret;
    std::string address; // EIP-55
};

// GoogleTest builds a new fixture for each test, so the client and the clock's sleep count start
// fresh, while the node and its chain are shared.
class EVMAnvil : public ::testing::Test {
protected:
    void SetUp() override
    {
        url = anvilURL();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // client.
        ASSERT_FALSE(url.empty()) << "no anvil: run the tests through ctest";
        client = std::make_unique<EVMClient>(url, 31337, std::make_shared<URLSession>(), clock);
    }

    // Goes through the client's own connection, for node methods and for raw replies to compare
    // with the client's results.
    Json rpc(const std::string& method, JsonArray params = {}) { return client->rpc().call(method, Json(std::move(params))); }

    // A new key holding 100 ether.
    Key funded()
    {
        // Random bytes are a valid key unless they are zero or not below the curve order. That is
        // very rare, but the loop rules it out.
        Bytes secret = Primitives::randomBytes(32);
        while (!Secp256k1::isValidPrivateKey(secret)) secret = Primitives::randomBytes(32);
        Key key{secret, Accounts::address(Secp256k1::publicKey(secret, false))};
        rpc("anvil_setBalance", {Json(key.address), Json("0x56bc75e2d63100000")});
        return key;
    }

    // Mines now (automining answers before its block is sealed) and reads the outcome.
    EVMClient::Receipt mined(const std::string& hash)
    {
        rpc("evm_mine");
        // Waits up to 30 seconds, polling every second, on the manual clock. A reverted
        // transaction makes this throw EthersErrors::Reverted, so tests that expect a revert mine
        // and wait by themselves.
        return client->waitForReceipt(hash, 30, 1);
    }

    // Deploys one of the committed test tokens from the development account.
    std::string deploy(const std::string& name)
    {
        auto fixture = test::fixture("evm/contracts.json");
        JsonObject tx;
        tx.set("from", devAddress);
        tx.set("data", fixture["tokens"][name]["deployData"].get<std::string>());
        tx.set("gas", "0x2dc6c0");
        // The node signs this one, which works only for an unlocked account. With no "to" field
        // the transaction creates a contract, and its gas limit 0x2dc6c0 is 3,000,000.
        Json hash = rpc("eth_sendTransaction", {Json(std::move(tx))});
        rpc("evm_mine");
        Json receipt = rpc("eth_getTransactionReceipt", {hash});
        EXPECT_EQ(*receipt.find("status")->string(), "0x1");
        return Accounts::checksum(*receipt.find("contractAddress")->string());
    }

    std::string url;
    // Declared before the client that uses it, so it is destroyed after it.
    ManualClock clock; // receipt waits poll without sleeping
    std::unique_ptr<EVMClient> client;
};

using test::NoAutomine;

UIntBytes quantity(const Json& value) { return Quantity::decode(value); }

} // namespace

TEST_F(EVMAnvil, ConnectGivesTheNodesChainId)
{
    // This client is not told a chain id and has to ask the node, unlike the one in the fixture.
    auto connected = EVMClient::connect(url, std::make_shared<URLSession>());
    EXPECT_EQ(connected->chainId(), 31337u);
    EXPECT_EQ(connected->chainId(), Quantity::decodeUInt64(rpc("eth_chainId")));
}

TEST_F(EVMAnvil, PendingAndLatestNonces)
{
    Key sender = funded();
    // The recipient starts with 100 ether as well, which the balance check at the end has to
    // include.
    Key recipient = funded();
    {
        // Automining stays off until the end of this block, so both sends remain pending while the
        // nonces are read.
        NoAutomine off(client->rpc());
        client->sendNative(sender.secret, recipient.address, UIntBytes(1));
        // A fresh account has nonce 0. "latest" counts mined transactions only, while "pending"
        // includes the one just sent.
        EXPECT_EQ(client->nonce(sender.address, "latest"), 0u);
        EXPECT_EQ(client->nonce(sender.address, "pending"), 1u);
        // `send` counts the pending one and takes the next nonce.
        client->send(sender.secret, recipient.address, {}, UIntBytes(2));
        EXPECT_EQ(client->nonce(sender.address, "latest"), 0u);
        EXPECT_EQ(client->nonce(sender.address, "pending"), 2u);
    }
    EXPECT_EQ(client->nonce(sender.address, "latest"), 2u);
    // 100 ether plus 1 + 2 = 3 wei, so both transfers arrived.
    EXPECT_EQ(client->balance(recipient.address), (BigUInt(*UIntBytes::fromText("100000000000000000000")) + BigUInt(3)).uintBytes());
}

// While earlier sends wait to be mined, every kind of send takes the next nonce: none replaces
// or collides with the one before it, and all are mined once mining resumes.
TEST_F(EVMAnvil, SendsInARowWhileUnminedTakeConsecutiveNonces)
{
    std::string dollar = deploy("dollar");
    // The private key of devAddress. sendToken signs in the client, so the account being unlocked
    // in the node is not enough.
    auto devKey = test::unhex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
    Key sender = funded();
    Key recipient = funded();
    // The sender's tokens must be mined before mining stops. The token send below has no gas
    // limit, and its estimate would refuse a transfer without a balance.
    mined(client->sendToken(devKey, dollar, sender.address, UIntBytes(5'000'000)).hash);

    std::vector<std::string> hashes;
    {
        NoAutomine off(client->rpc());
        // The ether amounts 1, 2, 4 and 8 are powers of two, so the final sum would show which
        // transfer is missing.
        hashes.push_back(client->sendNative(sender.secret, recipient.address, UIntBytes(1)).hash);
        hashes.push_back(client->sendNative(sender.secret, recipient.address, UIntBytes(2)).hash);
        hashes.push_back(client->sendToken(sender.secret, dollar, recipient.address, UIntBytes(1'000'000)).hash);
        hashes.push_back(client->send(sender.secret, recipient.address, {}, UIntBytes(4)));
        hashes.push_back(client->sendNative(sender.secret, recipient.address, UIntBytes(8)).hash);
        EXPECT_EQ(client->nonce(sender.address, "latest"), 0u);
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            Json pending = rpc("eth_getTransactionByHash", {Json(hashes[i])});
            // Stops here if the node does not know the hash, since the next line dereferences a
            // field of the reply.
            ASSERT_TRUE(pending.isObject()) << i;
            // The sender is new, so the send at position i must have nonce i.
            EXPECT_EQ(Quantity::decodeUInt64(*pending.find("nonce")), i) << i;
        }
    }
    // No evm_mine is needed: automining is back on once the block above has ended.
    for (const auto& hash : hashes) EXPECT_TRUE(client->waitForReceipt(hash, 30, 1).succeeded) << hash;
    EXPECT_EQ(client->nonce(sender.address, "latest"), hashes.size());
    BigUInt hundred(*UIntBytes::fromText("100000000000000000000"));
    // 1 + 2 + 4 + 8 = 15 wei. The token transfer moves no ether, so it does not appear in this
    // sum.
    EXPECT_EQ(client->balance(recipient.address), (hundred + BigUInt(1 + 2 + 4 + 8)).uintBytes());
    EXPECT_EQ(client->tokenBalance(dollar, recipient.address), UIntBytes(1'000'000));
}

TEST_F(EVMAnvil, FeeDataWithAPinnedBaseFee)
{
    const uint64_t base = 7'000'000'000;
    // Anvil's own miner seals a block of an earlier send after answering it; with it off, and
    // whatever it still held sealed first, the block mined here is the latest and has the fee.
    NoAutomine off(client->rpc());
    rpc("evm_mine");
    // Sets the fee of the next block only, so the block mined right after it must be the one that
    // is read.
    rpc("anvil_setNextBlockBaseFeePerGas", {Json(Quantity::encode(UIntBytes(base)))});
    rpc("evm_mine");
    auto block = rpc("eth_getBlockByNumber", {Json("latest"), Json(false)});
    // The fee sums below rest on this value, so the test stops if the pin did not hold.
    ASSERT_EQ(quantity(*block.find("baseFeePerGas")), UIntBytes(base));

    auto fees = client->feeData();
    UIntBytes tip = quantity(rpc("eth_maxPriorityFeePerGas"));
    EXPECT_TRUE(fees.supportsEIP1559());
    EXPECT_EQ(fees.maxPriorityFeePerGas, tip);
    // Twice the base fee plus the tip, here 14 gwei plus the tip, which leaves room for the base
    // fee to rise before the transaction is mined.
    EXPECT_EQ(fees.maxFeePerGas, (BigUInt(2 * base) + BigUInt(tip)).uintBytes());
    EXPECT_EQ(fees.gasPrice, quantity(rpc("eth_gasPrice")));
}

TEST_F(EVMAnvil, SendNativeMinesATypeTwoTransfer)
{
    Key sender = funded();
    Key recipient = funded();
    // Read before sending, because the sender's final balance is checked as a difference from it.
    UIntBytes before = client->balance(sender.address);
    const UIntBytes value = *UIntBytes::fromText("1234567890000000");

    std::string hash = client->sendNative(sender.secret, recipient.address, value).hash;
    auto receipt = mined(hash);
    EXPECT_TRUE(receipt.succeeded);
    EXPECT_EQ(receipt.transactionHash, hash);
    // A plain transfer to an account without code costs exactly the base 21,000 gas.
    EXPECT_EQ(receipt.gasUsed, UIntBytes(21000));
    // Must hold before the price is dereferenced further down.
    ASSERT_TRUE(receipt.effectiveGasPrice);
    EXPECT_EQ(*rpc("eth_getTransactionByHash", {Json(hash)}).find("type")->string(), "0x2");
    EXPECT_EQ(client->receipt(hash), receipt);

    BigUInt hundred(*UIntBytes::fromText("100000000000000000000"));
    EXPECT_EQ(client->balance(recipient.address), (hundred + BigUInt(value)).uintBytes());
    // The sender pays the gas used at the effective price, not at the maximum it offered, plus the
    // value itself.
    BigUInt spent = BigUInt(value) + BigUInt(receipt.gasUsed) * BigUInt(*receipt.effectiveGasPrice);
    EXPECT_EQ(client->balance(sender.address), (BigUInt(before) - spent).uintBytes());
}

TEST_F(EVMAnvil, TokensMoveAndDescribeThemselves)
{
    std::string dollar = deploy("dollar");
    // With 6 decimals the supply of 1,000,000,000,000 units is 1,000,000 whole tokens.
    EXPECT_EQ(client->tokenInfo(dollar), (EVMClient::TokenInfo{"Test Dollar", "TUSD", 6, UIntBytes(1'000'000'000'000)}));

    // The development account, which holds the supply, pays a fresh holder, who pays another.
    Key holder = funded();
    Key recipient = funded();
    auto devKey = test::unhex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
    EXPECT_TRUE(mined(client->sendToken(devKey, dollar, holder.address, UIntBytes(5'000'000)).hash).succeeded);
    EXPECT_EQ(client->tokenBalance(dollar, holder.address), UIntBytes(5'000'000));

    std::string hash = client->sendToken(holder.secret, dollar, recipient.address, UIntBytes(1'500'000)).hash;
    EXPECT_TRUE(mined(hash).succeeded);
    // The ether value is zero: the token amount travels in the call data.
    EXPECT_EQ(*rpc("eth_getTransactionByHash", {Json(hash)}).find("value")->string(), "0x0");
    // 5,000,000 − 1,500,000 = 3,500,000 units remain with the holder.
    EXPECT_EQ(client->tokenBalance(dollar, holder.address), UIntBytes(3'500'000));
    EXPECT_EQ(client->tokenBalance(dollar, recipient.address), UIntBytes(1'500'000));

    // A contract call through `send`, with an estimated gas limit.
    hash = client->send(holder.secret, dollar, Ethereum::erc20TransferData(recipient.address, UIntBytes(500'000)), UIntBytes());
    EXPECT_TRUE(mined(hash).succeeded);
    // The second transfer adds to the first: 1,500,000 + 500,000 = 2,000,000.
    EXPECT_EQ(client->tokenBalance(dollar, recipient.address), UIntBytes(2'000'000));
}

TEST_F(EVMAnvil, TokenInfoOfOddTokensAndNonTokens)
{
    std::string maker = deploy("maker");
    EXPECT_EQ(client->tokenInfo(maker),
              (EVMClient::TokenInfo{"Maker", "MKR", 18, *UIntBytes::fromText("1000000000000000000000")}));
    Key nobody = funded();
    // A call to an address without code succeeds and returns no data, so the refusal comes from
    // decoding 0 bytes and not from the node.
    EXPECT_EQ(errorOf([&] { client->tokenInfo(nobody.address); }), "Unexpected response: expected a 32-byte word, got 0 bytes");
    EXPECT_EQ(client->tokenBalance(maker, nobody.address), UIntBytes());
}

TEST_F(EVMAnvil, ARevertedTransferGivesTheEthersText)
{
    std::string dollar = deploy("dollar");
    Key sender = funded(); // no tokens: the transfer reverts once mined
    Key recipient = funded();
    // With a gas limit there is no estimate, which would refuse the transfer before sending.
    std::string hash = client->sendToken(sender.secret, dollar, recipient.address, UIntBytes(1), UIntBytes(100'000)).hash;
    // Mined directly and not through mined(), so that the wait, which throws on a revert, happens
    // inside the try block.
    rpc("evm_mine");
    try {
        client->waitForReceipt(hash, 30, 1);
        FAIL() << "the transfer did not revert";
    } catch (const EthersErrors::Reverted& reverted) {
        const std::string& text = reverted.message();
        // The thrown text must equal the one built from the node's raw receipt. The checks below
        // then pin its fixed parts, so an error shared by both would still show.
        EXPECT_EQ(text, EthersErrors::revertMessage(rpc("eth_getTransactionReceipt", {Json(hash)})));
        EXPECT_TRUE(text.starts_with(
            R"(transaction execution reverted (action="sendTransaction", data=null, reason=null, invocation=null, revert=null, transaction={ "data": "", "from": ")" +
            sender.address + R"(", "to": ")" + dollar + R"(" }, receipt={ "_type": "TransactionReceipt", )"))
            << text;
        EXPECT_NE(text.find(R"("hash": ")" + hash + "\""), std::string::npos);
        EXPECT_NE(text.find(R"("logs": [  ], )"), std::string::npos);
        EXPECT_NE(text.find(R"("status": 0, )"), std::string::npos);
        EXPECT_TRUE(text.ends_with(R"( }, code=CALL_EXCEPTION, version=6.16.0))"));
    }
    // Unlike the wait, receipt() does not throw for a reverted transaction; it returns it with
    // succeeded set to false.
    EXPECT_FALSE(client->receipt(hash)->succeeded);
}

TEST_F(EVMAnvil, AWaitForAnUnknownHashRunsOut)
{
    // 32 random bytes will not match any transaction, so the wait can only time out.
    const std::string hash = "0x" + test::hexOf(Primitives::randomBytes(32));
    EXPECT_EQ(errorOf([&] { client->waitForReceipt(hash, 6, 2); }),
              "Unexpected response: transaction " + hash + " not mined after 6s");
    // A limit of 6 seconds polled every 2 gives 6 / 2 = 3 sleeps, counted by the manual clock
    // without real waiting.
    EXPECT_EQ(clock.sleeps(), 3);
}

TEST_F(EVMAnvil, NodeRejectionsPassThrough)
{
    // The private key 1 with an empty address, which the next line derives from the key.
    Key poor{test::unhex("0000000000000000000000000000000000000000000000000000000000000001"), ""};
    poor.address = Accounts::address(Secp256k1::publicKey(poor.secret, false));
    // The balance is set to zero explicitly, so the account can pay neither the value nor the gas.
    rpc("anvil_setBalance", {Json(poor.address), Json("0x0")});
    auto error = errorOf([&] { client->sendNative(poor.secret, devAddress, UIntBytes(1)); });
    // Only the prefix is compared, because the rest is the node's own wording.
    EXPECT_TRUE(error.starts_with("RPC error ")) << error;
}
