// A stake end to end on a real chain: the stake sheet signs an Ulvar transfer with a staking
// account of its own, the stand-in's programme backend checks it and sends it on its local Ulvar
// chain (the anvil of the `anvil` fixture, behind the stand-in's Ulvar node), and the sheet shows
// the transfer's hash with its explorer link. A signed transfer posted again, or altered after
// signing, moves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Anvil.hpp"
#include "KeySigner.hpp"
#include "ManualTimers.hpp"
#include "ReleasePoolRig.hpp"
#include "TestSupport.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/UlvarClient.hpp"
#include "Settings/BundleSettings.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Registered with the local chain and set as the Ulvar chain id in SetUp; both uses must agree for
// the stake to go to the node registered under it.
constexpr uint64_t kChainId = 31337;
const std::string kExplorer = "https://explorer.ulvar.invalid/tx/";

class StakeOnAnvil : public ReleasePoolRig {
protected:
    void SetUp() override
    {
        ReleasePoolRig::SetUp();
        const std::string url = anvilURL();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with node
        // or staker unset. TearDown still runs then, and resetting the empty bundle does nothing.
        ASSERT_FALSE(url.empty()) << "no anvil: run the tests through ctest";
        node = std::make_shared<JSONRPCClient>(url, std::make_shared<URLSession>());
        standin::LocalChain chain;
        chain.chainId = kChainId;
        chain.rpc = url;
        state.addChain(std::move(chain));
        state.setUlvarChainId(kChainId);

        // A fresh staking account with 100 coins, so every run starts from nonce 0.
        Bytes secret = Primitives::randomBytes(32);
        while (!Secp256k1::isValidPrivateKey(secret)) secret = Primitives::randomBytes(32);
        // Address and signer come from the same secret, which is what lets the receipt's sender be
        // compared with staker->address. The loop above draws again because 32 random bytes can be
        // zero or reach the curve order, and neither is a valid key.
        staker = TesmoClient::Account{Accounts::address(Secp256k1::publicKey(secret, false)),
                                      std::make_shared<WalletsSigner>(signerOf(hex(secret)))};
        // 100 coins at 18 decimals are 100000000000000000000 base units, enough for the largest
        // stake here, 12.5, and its gas.
        call("anvil_setBalance", {Json(staker->address), Json(Quantity::encode(*UIntBytes::decimalAmount("100", 18)))});
        // Both account callbacks capture this and read staker when they are called, so the client
        // must not be used after the fixture is gone.
        host.client = std::make_shared<TesmoClient>(
            maker.url("/api/v2/tesmo"), session, auth, ulvar, [this] { return staker; }, [this] { return staker; },
            state.seed().tesmo.stakeDeposit);

        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before bundle is given its path. The three pieces join into one JSON object
        // whose only value is kExplorer.
        std::ofstream(folder.path() / "bundle.json") << R"({"ulvarExplorerTxPrefix":")" << kExplorer << R"("})";
        bundle.emplace(folder.path() / "bundle.json");
    }
    void TearDown() override
    {
        // The scoped file is released before the reload; in the other order the settings would be
        // read again while it is still held.
        bundle.reset();
        BundleSettings::reload();
    }

    Json call(const std::string& method, JsonArray params) { return node->call(method, Json(std::move(params))); }
    BigUInt balance(const std::string& address)
    {
        // A balance may not fit 64 bits: 100 coins are 10^20 base units and the 64-bit limit is
        // about 1.8 * 10^19. The quantity therefore passes through its text into a BigUInt.
        return *BigUInt::fromText(Quantity::decode(call("eth_getBalance", {Json(address), Json("latest")})).description());
    }
    // Counts the account's mined transactions, which is also the nonce its next one must carry: 0
    // for a new account, 1 after one transfer.
    uint64_t nonce(const std::string& address)
    {
        return Quantity::decodeUInt64(call("eth_getTransactionCount", {Json(address), Json("latest")}));
    }
    // Takes a new sheet from the typed amount through review and confirm and waits until it is no
    // longer busy. That means finished, not successful, so callers must check step() for result.
    // The checks inside are EXPECT because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    std::unique_ptr<StakeSheetModel> staked(const QString& typed)
    {
        TesmoData::Slot slot{1, "A", 500, true};
        auto sheet = std::make_unique<StakeSheetModel>(slot, QString::fromStdString(staker->address), host.client, &timers);
        sheet->setAmount(typed);
        sheet->review();
        EXPECT_EQ(sheet->step(), StakeSheetModel::Step::confirm);
        sheet->confirm();
        EXPECT_TRUE(eventually([&] { return !sheet->busy(); }, 30'000));
        return sheet;
    }
    // Posts a stake body to the backend under the staking account's token, as the wallet does.
    httplib::Result post(const std::string& body)
    {
        httplib::Client client(maker.url());
        return client.Post(tesmoPath + "ulvar_stakeUlvar", {{"Authorization", "Bearer " + token}}, body,
                           "application/json");
    }

    std::shared_ptr<JSONRPCClient> node;
    // Must be declared before ulvar, whose initialiser asks this server for its URL.
    StandinServer ulvarNode{state, "ulvar"};
    std::shared_ptr<UlvarClient> ulvar = std::make_shared<UlvarClient>(ulvarNode.url("/"), std::make_shared<URLSession>());
    std::shared_ptr<UlvarBackendAuth> auth = std::make_shared<UlvarBackendAuth>(maker.url(), session, clock);
    std::optional<TesmoClient::Account> staker;
    ManualTimers timers{clock};
    TempDir folder;
    std::optional<ScopedBundleFile> bundle;
    // Empty until a test copies it from a recorded request; post() needs it filled first.
    std::string token;
};

} // namespace

TEST_F(StakeOnAnvil, TheSignedTransferLandsWithExactlyTheAmountAndTheSheetShowsItsHash)
{
    const std::string deposit = TextCase::lower(state.seed().tesmo.stakeDeposit);
    const BigUInt depositBefore = balance(deposit);
    const BigUInt stakerBefore = balance(staker->address);

    auto sheet = staked("12.5");
    ASSERT_EQ(sheet->step(), StakeSheetModel::Step::result) << sheet->notice().value_or(QString()).toStdString();
    const std::string hash = sheet->txHash().toStdString();
    // "0x" and two hex digits for each of the 32 bytes of a transaction hash: 2 + 64 = 66.
    ASSERT_EQ(hash.size(), 66u);
    EXPECT_EQ(sheet->shownHash(), sheet->txHash());
    EXPECT_EQ(sheet->explorerURL(), QString::fromStdString(kExplorer + hash));

    const Json receipt = call("eth_getTransactionReceipt", {Json(hash)});
    ASSERT_TRUE(receipt.isObject());
    // A reverted transaction has a receipt too, with status 0x0, so finding the receipt alone
    // would not prove the transfer worked.
    EXPECT_EQ(*receipt.find("status"), Json("0x1"));
    EXPECT_EQ(TextCase::lower(*receipt.find("from")->string()), TextCase::lower(staker->address));
    EXPECT_EQ(TextCase::lower(*receipt.find("to")->string()), deposit);
    // 12.5 coins at 18 decimals: 12.5 * 10^18.
    const BigUInt amount = *BigUInt::fromText("12500000000000000000");
    EXPECT_EQ(balance(deposit), depositBefore + amount);
    // The sender pays gas used times effective price on top of the amount. With it the staker's
    // balance can be checked to the last unit instead of within a tolerance.
    const BigUInt fee = *BigUInt::fromText(Quantity::decode(*receipt.find("gasUsed")).description()) *
                        *BigUInt::fromText(Quantity::decode(*receipt.find("effectiveGasPrice")).description());
    EXPECT_EQ(balance(staker->address) + amount + fee, stakerBefore);

    // The backend keeps the stake with its hash, and the next stake signs the next nonce.
    const Json kept = state.records("tesmo.stakes").back();
    EXPECT_EQ(*kept.find("txHash")->string(), hash);
    EXPECT_EQ(*kept.find("value")->string(), "12.5");
    auto second = staked("0.0000001");
    ASSERT_EQ(second->step(), StakeSheetModel::Step::result) << second->notice().value_or(QString()).toStdString();
    EXPECT_NE(second->txHash(), sheet->txHash());
    // 0.0000001 coins are 10^-7 * 10^18 = 10^11 base units, so a very small amount must also
    // arrive without rounding.
    EXPECT_EQ(balance(deposit), depositBefore + amount + *BigUInt::fromText("100000000000"));
    EXPECT_EQ(nonce(staker->address), 2u);
}

TEST_F(StakeOnAnvil, ATransferPostedAgainOrAlteredMovesNothing)
{
    auto sheet = staked("3");
    ASSERT_EQ(sheet->step(), StakeSheetModel::Step::result) << sheet->notice().value_or(QString()).toStdString();
    std::string body;
    // Later requests overwrite earlier ones, so body ends as the last stake posted and token as
    // the last bearer token sent.
    for (const auto& request : maker.requests()) {
        if (request.path == tesmoPath + "ulvar_stakeUlvar") body = request.body;
        if (auto header = request.headers.find("Authorization"); header != request.headers.end())
            token = header->second.substr(std::string("Bearer ").size());
    }
    ASSERT_FALSE(body.empty());
    ASSERT_FALSE(token.empty());
    const std::string payload = *Json::parse(body).find("ulvarTransferSignedPayload")->string();
    const auto bytes = *solanaBase64Decode(payload);
    const std::string signedText(bytes.begin(), bytes.end());
    // Swaps only the signed payload and keeps every other field as the wallet sent it, so a
    // refusal can only come from the changed text.
    auto rewrapped = [&](const std::string& text) {
        Json changed = Json::parse(body);
        changed.set("ulvarTransferSignedPayload", solanaBase64(asBytes(text)));
        return changed.dump();
    };
    // Changes the first occurrence only. The searched text must be present: on a miss find()
    // returns npos and replace() throws std::out_of_range, so a row cannot quietly post an
    // unaltered body.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = signedText;
        text.replace(text.find(from), from.size(), to);
        return rewrapped(text);
    };

    const std::string deposit = TextCase::lower(state.seed().tesmo.stakeDeposit);
    // These baselines are taken after the genuine stake, so the final comparisons measure the five
    // reposts alone.
    const BigUInt depositBefore = balance(deposit);
    const uint64_t sent = nonce(staker->address);
    const std::size_t kept = state.records("tesmo.stakes").size();
    // The untouched body is refused for its used nonce, while a changed amount, nonce or signature
    // makes the transfer unreadable. The last row cuts the text at its final brace and adds a
    // second nonce key; getting the same answer as the plain repost shows that the added value is
    // not used.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {body, "The transfer's nonce is not the account's next one"},
        {replaced("3000000000000000000", "4000000000000000000"), "The signed transfer does not read"},
        {replaced(R"("nonce":"1")", R"("nonce":"2")"), "The signed transfer does not read"},
        {replaced(R"("signature":[)", R"("signature":[1,)"), "The signed transfer does not read"},
        // A later nonce appended after the signature is not part of what was signed.
        {rewrapped(signedText.substr(0, signedText.rfind('}')) + R"(,"nonce":"2"})"),
         "The transfer's nonce is not the account's next one"},
    };
    for (const auto& [posted, message] : rows) {
        auto answer = post(posted);
        // An httplib result is false when no response arrived, and the lines below dereference it.
        ASSERT_TRUE(answer) << message;
        EXPECT_EQ(answer->status, 400) << message;
        EXPECT_EQ(*Json::parse(answer->body).find("message")->string(), message);
    }
    EXPECT_EQ(balance(deposit), depositBefore);
    EXPECT_EQ(nonce(staker->address), sent);
    EXPECT_EQ(state.records("tesmo.stakes").size(), kept);
}
