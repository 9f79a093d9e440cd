// The deposit engine's signer and waits on a real node (the `anvil` fixture's): nonces while
// blocks wait, the transaction type the fee choice gives, refusals before signing, a send whose
// answer is lost, an approval seen through the allowance wait, and the USDT-like approval rule of
// the mock token.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilAutomine.hpp"
#include "Crypto/Hashes.hpp"
#include "Crypto/Primitives.hpp"
#include "DepositOutcome.hpp"
#include "Encoding/Hex.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "RPCProxy.hpp"
#include "Fixtures.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

const std::string spender = "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC";

// ABI data of a call whose arguments are all single words.
std::string callData(std::string_view signature, const std::vector<Bytes>& words)
{
    // The selector is the first four bytes of the Keccak-256 hash of the signature, so the
    // signature must have no spaces or parameter names. A mint call with two words comes to 4 + 64
    // = 68 bytes.
    const Hash256 hash = Hashes::keccak256(BytesView(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()));
    Bytes data(hash.begin(), hash.begin() + 4);
    for (const auto& word : words) data.insert(data.end(), word.begin(), word.end());
    return "0x" + hex(data);
}

Bytes word(const UIntBytes& value)
{
    return *value.word();
}

Bytes addressWord(const std::string& address)
{
    // Twelve zero bytes pad the 20-byte address on the left to a 32-byte word. The address must
    // start with 0x, as two characters are cut off before decoding.
    Bytes out(12, 0);
    const Bytes raw = *fromHex(std::string_view(address).substr(2));
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

// The wallet reaches the node through the proxy, which records its calls and can lose answers,
// while rpc() goes to the node directly and leaves those counts alone. Members are initialized in
// declaration order, so anvil must precede proxy and node, and key must precede signer.
class LocalWalletOnAnvil : public ::testing::Test {
protected:
    std::string anvil = test::anvilURL();
    test::RPCProxy proxy{anvil};
    JSONRPCClient node{anvil, std::make_shared<URLSession>()};
    test::DevAccount key = test::devAccount(4);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
    int64_t chainId = 0;
    std::unique_ptr<LocalWallet> wallet;

    void SetUp() override
    {
        // A fatal failure here ends SetUp before the node is called, and the test body is then not
        // run.
        ASSERT_FALSE(anvil.empty()) << "no anvil: run the tests through ctest";
        // Blocks are left to the node or the test by default; tests that need each send mined at
        // once turn this on.
        proxy.mineAfterSend = false;
        chainId = static_cast<int64_t>(Quantity::decodeUInt64(node.call("eth_chainId", Json::emptyArray())));
        wallet = std::make_unique<LocalWallet>(signer, key.address, chainId, RpcTable{{chainId, proxy.url()}},
                                               std::make_shared<URLSession>(),
                                               SendLimits{UIntBytes(10'000'000), *UIntBytes::fromText("1000000000000")});
    }

    Json rpc(const std::string& method, JsonArray params = {}) { return node.call(method, Json(std::move(params))); }

    // No nonce or fee is set, so choosing them is left to the wallet unless a test fills in
    // gasPrice.
    TxParams payment(const std::string& to = spender) const
    {
        TxParams tx;
        tx.from = key.address;
        tx.to = to;
        tx.value = Json("1000");
        return tx;
    }

    // A mock token of its own at a fresh address, with 1,000 units for the test's account.
    std::string placeToken(bool usdtLike = false)
    {
        static const std::string code =
            test::fixture("evm/contracts.json")["contracts"]["MockToken"]["deployedBytecode"].get<std::string>();
        // A random address keeps balances and allowances of other tests on the same node out of
        // the way. The code is placed directly and no constructor runs, so any setup has to come
        // from calls afterwards.
        const std::string token = Accounts::checksum("0x" + hex(Primitives::randomBytes(20)));
        rpc("anvil_setCode", {Json(token), Json(code)});
        // Setup calls come from account 0 and not the wallet's account 4, so they do not move the
        // nonces under test.
        const std::string from = std::string(test::devAccount(0).address);
        // ASSERT_EQ needs a function returning void, which this lambda provides inside a method
        // that returns a string.
        auto run = [&](const std::string& data) {
            Json hash = rpc("eth_sendTransaction", {Json::objectOf({{"from", from}, {"to", token}, {"data", data}})});
            // Mining explicitly makes sure the receipt exists when it is read on the next line.
            rpc("evm_mine");
            ASSERT_EQ(Json("0x1"), *rpc("eth_getTransactionReceipt", {hash}).find("status"));
        };
        run(callData("mint(address,uint256)", {addressWord(key.address), word(UIntBytes(1000))}));
        // Booleans travel as whole words, 1 for true and 0 for false; the first switch turns on
        // the rule against changing one non-zero approval to another.
        if (usdtLike)
            run(callData("setSwitches(bool,bool,bool)", {word(UIntBytes(1)), word(UIntBytes()), word(UIntBytes())}));
        return token;
    }

    TxParams approve(const std::string& token, uint64_t amount) const
    {
        TxParams tx;
        tx.from = key.address;
        tx.to = token;
        tx.data = encodeCall("approve(address,uint256)", {Json(spender), BigUInt(amount)});
        return tx;
    }

    Json held(const std::string& hash) { return rpc("eth_getTransactionByHash", {Json(hash)}); }
};

} // namespace

TEST_F(LocalWalletOnAnvil, NoncesRunOnWhileBlocksWaitAndAfterARefusedBroadcast)
{
    // The pending count includes transactions not yet mined, so it is the next nonce the wallet
    // should use.
    const uint64_t start = Quantity::decodeUInt64(rpc("eth_getTransactionCount", {Json(key.address), Json("pending")}));
    std::vector<std::string> hashes;
    {
        // Automatic mining is off until this object leaves the scope, so the later sends must
        // count their waiting predecessors.
        test::NoAutomine off(node);
        hashes.push_back(wallet->sendTransaction(payment()));
        hashes.push_back(wallet->sendTransaction(payment()));
        // A fee below the block's base fee: the node refuses it, and the nonce is asked again.
        TxParams cheap = payment();
        cheap.gasPrice = "0x1";
        EXPECT_NE("ok", test::depositOutcome([&] { wallet->sendTransaction(cheap); }));
        hashes.push_back(wallet->sendTransaction(payment()));
    }
    // Three sends were accepted, so the nonces are start, start + 1 and start + 2; the refused one
    // leaves no gap.
    for (std::size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(start + i, Quantity::decodeUInt64(*held(hashes[i]).find("nonce"))) << i;
}

TEST_F(LocalWalletOnAnvil, AGivenGasPriceSignsLegacyAndOtherwiseTypeTwo)
{
    TxParams legacy = payment();
    legacy.gasPrice = Quantity::encode(UIntBytes(5'000'000'000));
    const std::string first = wallet->sendTransaction(legacy);
    const std::string second = wallet->sendTransaction(payment());
    rpc("evm_mine");
    EXPECT_EQ(Json("0x0"), *held(first).find("type"));
    EXPECT_EQ(Json("0x2"), *held(second).find("type"));
    // The estimate must describe the same kind of transaction as the one signed: the legacy one
    // names type 0x0, while the other leaves the type out.
    const auto estimates = proxy.calls("eth_estimateGas");
    ASSERT_EQ(2u, estimates.size());
    EXPECT_EQ("0x0", estimates[0]["params"][0]["type"]);
    EXPECT_FALSE(estimates[1]["params"][0].contains("type"));
}

TEST_F(LocalWalletOnAnvil, RefusesAnotherSenderBadDataAndAnotherChainsNode)
{
    TxParams other = payment();
    other.from = test::devAccount(1).address;
    EXPECT_EQ("Transaction sender does not match the active wallet.", test::depositOutcome([&] { wallet->sendTransaction(other); }));
    TxParams garbled = payment();
    garbled.data = "0xa9059cbbzz";
    EXPECT_EQ("Transaction data is not valid hex.", test::depositOutcome([&] { wallet->sendTransaction(garbled); }));
    // This wallet expects chainId + 1, but its endpoint leads to the same node, so the chain the
    // node reports does not match.
    LocalWallet elsewhere(signer, key.address, chainId + 1, {{chainId + 1, proxy.url()}}, std::make_shared<URLSession>());
    EXPECT_EQ("The network endpoint for chain " + std::to_string(chainId + 1) + " reports chain " + std::to_string(chainId) + ".",
              test::depositOutcome([&] { elsewhere.sendTransaction(payment()); }));
    // Both wallets send through the proxy, so an empty list shows that none of the three refusals
    // came after a broadcast.
    EXPECT_TRUE(proxy.calls("eth_sendRawTransaction").empty());
}

TEST_F(LocalWalletOnAnvil, ASendWhoseAnswerIsLostCountsAsSentAndGoesOnce)
{
    proxy.mineAfterSend = true;
    // One send answer is lost on its way back, so the first payment reaches the node although the
    // wallet hears nothing; the second is answered normally.
    proxy.loseSendAnswers = 1;
    const std::string lost = wallet->sendTransaction(payment());
    EXPECT_EQ(Json("0x1"), *rpc("eth_getTransactionReceipt", {Json(lost)}).find("status"));
    const std::string next = wallet->sendTransaction(payment());
    EXPECT_EQ(Quantity::decodeUInt64(*held(lost).find("nonce")) + 1, Quantity::decodeUInt64(*held(next).find("nonce")));
    // Two payments, two broadcasts: the lost answer did not lead to a second send.
    EXPECT_EQ(2u, proxy.calls("eth_sendRawTransaction").size());
}

TEST_F(LocalWalletOnAnvil, TheAllowanceWaitSeesAnApprovalMinedAfterSomePauses)
{
    const std::string token = placeToken();
    std::string hash;
    int pauses = 0;
    // The callback takes the place of real waiting and ignores the requested length. Its third
    // call mines the block, so the approval becomes visible at a known point and the wait must end
    // with exactly three pauses.
    Waits waits{[&](double) {
        if (++pauses == 3) rpc("evm_mine");
    }};
    {
        test::NoAutomine off(node);
        hash = sendWithEstimatedGas(*wallet, approve(token, 600));
        waitForAllowance(*wallet, key.address, TokenCfg{token}, spender, "600", hash, waits, 90);
    }
    EXPECT_EQ(3, pauses);
    EXPECT_EQ(BigUInt(600), readAllowance(*wallet, key.address, TokenCfg{token}, spender));
    // Approving 600 moves no tokens, so the balance is still the minted 1,000.
    EXPECT_EQ(BigUInt(1000), readTokenBalance(*wallet, key.address, token));
}

TEST_F(LocalWalletOnAnvil, AUSDTLikeTokenRefusesAnApprovalFromNonZeroToNonZero)
{
    // Each approval must be mined before the next is estimated, because the token's rule depends
    // on the allowance already stored.
    proxy.mineAfterSend = true;
    const std::string token = placeToken(true);
    sendWithEstimatedGas(*wallet, approve(token, 5));
    const std::string refused = test::depositOutcome([&] { sendWithEstimatedGas(*wallet, approve(token, 6)); });
    EXPECT_NE(std::string::npos, refused.find("approve from non-zero")) << refused;
    // Going through zero satisfies the rule: 5 to 6 is refused, but 5 to 0 and then 0 to 6 pass.
    sendWithEstimatedGas(*wallet, approve(token, 0));
    sendWithEstimatedGas(*wallet, approve(token, 6));
    EXPECT_EQ(BigUInt(6), readAllowance(*wallet, key.address, TokenCfg{token}, spender));
    // The three broadcasts are the approvals of 5, 0 and 6; the refused one failed before being
    // sent.
    EXPECT_EQ(3u, proxy.calls("eth_sendRawTransaction").size());
}
