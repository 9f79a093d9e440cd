// Prepared actions without a chain: the gas-limit rule, the decoded review of a transaction, the
// bundle's limits and the vault allow-list, the store of sent transactions (which never reads
// "nothing" where it cannot read), and every refusal that comes before the chain is asked
// anything: hostile prepared answers of the stand-in's routes, with the wallet's node never asked.
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Keys/Secp256k1.hpp"
#include "PortalRig.hpp"
#include "Signing/Ethereum.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPreparedActions.hpp"

using namespace kovra;

namespace {

const std::string refundPath = "/api/v2/portal/deposits/17/refund";
const std::string vaultConfigPath = "/api/v2/portal/wallet/vault-config";
// Kept in lower case, the form in which the limits hold their contracts. Reviews and messages show
// the same address with its checksum capitals.
const std::string vault = "0x5fbdb2315678afecb367f032d93f642f64180aa3";

// Dereferences the parse result unchecked, so it is only for decimal literals that are known to
// parse.
UIntBytes units(const std::string& decimal)
{
    return *UIntBytes::fromText(decimal);
}

// Skips the first two characters, the 0x prefix, and like units expects text that parses.
Bytes secretOf(const test::DevAccount& account)
{
    return *fromHex(std::string_view(account.privateKey).substr(2));
}

// The request is spliced in as raw JSON, so a case can pass an object with missing or badly formed
// fields. Funding is marked as not required, so that the request itself is what gets judged.
std::string prepared(const std::string& request)
{
    return R"({"ok":true,"data":{"requires_funding":false,"tx_request":)" + request + "}}";
}

// ERC-20 call data: the selector, the address word and the amount word.
std::string tokenCall(const std::string& selector, const std::string& party, const std::string& amountWord)
{
    // The address word is 24 zero digits and 40 address digits, 32 bytes in all. With the 4-byte
    // selector and the amount word the call is 68 bytes long.
    return "0x" + selector + std::string(24, '0') + TextCase::lower(party.substr(2)) + amountWord;
}
// The standard selectors of approve(address,uint256) and transfer(address,uint256). Both take an
// address and an amount, so tokenCall can build either.
const std::string approveSelector = "095ea7b3";
const std::string transferSelector = "a9059cbb";
// All 256 bits set, the amount that counts as an unlimited approval.
const std::string maxWord(64, 'f');
const std::string fiveWord = std::string(63, '0') + "5";
// A selector that is neither approve nor transfer, followed by one argument word, so it must be
// judged as a plain call to its target.
const std::string refundCall = "0x278ecde1" + std::string(63, '0') + "1";

} // namespace

// The rule takes the whole part of a number, raises negatives to 0 and falls back to 800000 where
// no number can be read. Large values must come through whole, because the cap is checked later
// and can only refuse what it sees.
TEST(VantriPreparedActions, GasLimitRule)
{
    struct Case {
        const char* json; // nullptr: no value at all
        const char* gas;
    };
    // Some rows need working out: 0x5208 is 5·4096 + 2·256 + 8 = 21000, and a 1 followed by twenty
    // hex zeros is 2^80. The rows at 18446744073709551615 and one above it sit on either side of
    // the 64-bit limit, where a narrower type would wrap or saturate.
    const Case cases[] = {
        {"21000", "21000"},
        {R"("21000")", "21000"},
        {R"("0x5208")", "21000"},
        {"\" \\t21000 \\t\"", "21000"},
        {"21000.9", "21000"},
        {"-5", "0"},
        {"-5.5", "0"},
        {R"("")", "800000"},
        {R"("   ")", "800000"},
        {R"("gas")", "800000"},
        {nullptr, "800000"},
        {"null", "800000"},
        {"true", "800000"},
        {"[21000]", "800000"},
        {R"({"gas":21000})", "800000"},
        {R"("0xzz")", "800000"},    // the hex read and the number read both fail
        {R"("0x")", "800000"},
        {R"("21000.9")", "21000"},
        {R"("-5")", "0"},
        {R"("2.1e4")", "21000"},
        {R"("0X5208")", "21000"},   // no lower-case "0x": read as a number, which C reads as hex too
        {R"("\n21000")", "800000"}, // line breaks are not trimmed
        {R"("inf")", "800000"},
        {R"("nan")", "800000"},
        {"1e20", "100000000000000000000"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {R"("18446744073709551616")", "18446744073709551616"},
        {R"("0x100000000000000000000")", "1208925819614629174706176"}, // a hex text is not limited
    };
    for (const Case& c : cases) {
        // Fragments are allowed because most cases are bare values and not objects or arrays. A
        // missing value goes in as a null pointer, which is a different input from JSON null even
        // though both give 800000.
        const Json value = c.json ? Json::parse(c.json, JsonParseOptions{.allowFragments = true}) : Json();
        EXPECT_EQ(VantriPreparedActions::gasLimit(c.json ? &value : nullptr), units(c.gas)) << (c.json ? c.json : "none");
    }
}

// Follows one transaction through the review: first the decoding of its call data alone, then the
// amounts and fees, and last the sentence that is shown for the call.
TEST(VantriPreparedActions, TheReviewReadsTokenCallsAndFees)
{
    const std::string recipient = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    const Bytes transfer = Ethereum::erc20TransferData(recipient, units("1500000"));
    Bytes approve = transfer;
    // Only the selector changes, so approve and transfer carry the same address and amount and
    // must differ in kind alone.
    approve[0] = 0x09, approve[1] = 0x5e, approve[2] = 0xa7, approve[3] = 0xb3;
    Bytes unlimited = approve;
    // Byte 36 is where the amount starts, after 4 bytes of selector and 32 of address.
    std::fill(unlimited.begin() + 36, unlimited.end(), 0xFF);
    Bytes dirty = transfer;
    // Byte 4 is the first of the twelve padding bytes before the address. With it set, the word no
    // longer holds a plain address, and decoding must give nothing rather than drop the extra
    // bits.
    dirty[4] = 1;
    Bytes longer = transfer;
    longer.push_back(0);
    // The right length for a selector and one argument, but not a token call, so the review can
    // only name its selector.
    const Bytes other = test::unhex("278ecde10000000000000000000000000000000000000000000000000000000000000011");
    using Kind = PreparedTransaction::TokenCall::Kind;
    using Call = PreparedTransaction::TokenCall;
    // Data one byte too long is still decoded and data one byte too short is not: 68 bytes is a
    // minimum, not an exact length. Expected fields are the kind, the other party, the amount and
    // whether it is unlimited.
    const std::vector<std::pair<Bytes, std::optional<Call>>> cases = {
        {transfer, Call{Kind::transfer, recipient, units("1500000"), false}},
        {approve, Call{Kind::approve, recipient, units("1500000"), false}},
        {unlimited, Call{Kind::approve, recipient, UIntBytes::fromBigEndian(Bytes(32, 0xFF)), true}},
        {longer, Call{Kind::transfer, recipient, units("1500000"), false}}, // the token ignores what follows
        {dirty, std::nullopt},                                              // no address a token accepts
        {Bytes(transfer.begin(), transfer.end() - 1), std::nullopt},
        {other, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [data, call] : cases) EXPECT_EQ(PreparedTransaction::tokenCallOf(data), call) << hex(data);

    Ethereum::Transaction transaction;
    transaction.chainId = 56;
    transaction.nonce = 7;
    transaction.gasLimit = UIntBytes(150000);
    transaction.to = vault;
    transaction.value = units("500000000000000");
    transaction.data = other;
    // The cap comes first and the priority fee second, as the checks on feeCap and priorityFee
    // below show.
    transaction.fees = Ethereum::Transaction::EIP1559{units("3000000000"), units("1000000000")};
    // The sender goes in as lower case, so the check on from proves that the review restores the
    // checksum capitals.
    PreparedTransaction review = PreparedTransaction::of(transaction, TextCase::lower(recipient), "BNB", "BNB Smart Chain");
    EXPECT_EQ(review.chainId, 56u);
    EXPECT_EQ(review.chainName, "BNB Smart Chain");
    EXPECT_EQ(review.coinSymbol, "BNB");
    EXPECT_EQ(review.from, recipient);
    EXPECT_EQ(review.to, "0x5FbDB2315678afecb367f032d93F642f64180aa3");
    // 500000000000000 base units at 18 decimals are 0.0005 of the coin.
    EXPECT_EQ(review.valueText, "0.0005");
    EXPECT_EQ(review.selector, "0x278ecde1");
    EXPECT_FALSE(review.tokenCall);
    EXPECT_EQ(review.callText, "Call 0x278ecde1 on 0x5FbDB2315678afecb367f032d93F642f64180aa3");
    EXPECT_EQ(review.nonce, 7u);
    EXPECT_EQ(review.feeCap, units("3000000000"));
    EXPECT_EQ(review.priorityFee, units("1000000000"));
    // The fee cap times the gas limit: 3000000000 × 150000 = 450000000000000. The priority fee is
    // not added on top, because the cap already includes it.
    EXPECT_EQ(review.maximumFee, units("450000000000000"));
    EXPECT_EQ(review.maximumFeeText, "0.00045");

    // A legacy transaction has one gas price, which is reported as the cap, and no priority fee.
    // Here 5000000000 × 150000 gives 750000000000000, shown as 0.00075.
    transaction.fees = Ethereum::Transaction::Legacy{units("5000000000")};
    transaction.data = transfer;
    transaction.value = UIntBytes();
    review = PreparedTransaction::of(transaction, recipient, "", "");
    EXPECT_EQ(review.feeCap, units("5000000000"));
    EXPECT_FALSE(review.priorityFee);
    EXPECT_EQ(review.maximumFeeText, "0.00075");
    EXPECT_EQ(review.valueText, "0");
    EXPECT_EQ(review.tokenCall, (Call{Kind::transfer, recipient, units("1500000"), false}));

    // The call in words names every address whole and spells an approval of everything out.
    const std::string token = "0x5FbDB2315678afecb367f032d93F642f64180aa3";
    // Data shorter than a selector is shown as it stands, and empty data reads as a payment even
    // though the value is zero here. The sentence depends on the data and the target, not on the
    // amount.
    const std::vector<std::pair<Bytes, std::string>> words = {
        {transfer, "Send 1500000 base units of the token " + token + " to " + recipient},
        {approve, "Approve " + recipient + " to spend 1500000 base units of the token " + token},
        {unlimited, "Approve " + recipient + " to spend an unlimited amount of the token " + token},
        {other, "Call 0x278ecde1 on " + token},
        {test::unhex("278e"), "Call 0x278e on " + token},
        {{}, "Pay " + token + " without a call"},
    };
    for (const auto& [data, text] : words) {
        transaction.data = data;
        EXPECT_EQ(PreparedTransaction::of(transaction, recipient, "", "").callText, text) << hex(data);
    }
}

// Checks how settings become limits. One bad vault entry empties every chain and sets the cap to
// 0, so a typing error can lead to refusals but not to a wider allow-list.
TEST(VantriPreparedActions, TheBundleLimitsFailClosed)
{
    using Chain = PreparedActionLimits::Chain;
    using Chains = std::map<uint64_t, Chain>;
    // Only chain 56 has a node here, so in the first case chain 1 is accepted with an empty node
    // address.
    const std::string node = R"("networks":{"EVM":{"56":{"Mainnet":{"rpc":"https://bsc.example.org"}}}})";
    // The gas cap is a default argument, so that a case can replace it and leave the vaults
    // intact.
    auto settings = [&](const std::string& vaults, const std::string& more = R"("vantriVaultGasCap":2000000)") {
        return "{" + node + R"(,"vantriVaults":)" + vaults + "," + more + "}";
    };
    const std::string good = R"({"contracts":["0x5FbDB2315678afecb367f032d93F642f64180aa3"],"maxFeeWei":"10000000000000000"})";
    // One malformed part and nothing at all is allowed.
    struct Case {
        std::string settings;
        Chains chains;
        uint64_t cap;
    };
    // A cap given as text counts as 0 but leaves the vaults readable. Vault faults go further:
    // chain keys must be plain decimals above zero, so 0x38 is refused although it equals 56, and
    // maxFeeWei must be a text of decimal digits above zero, so 1e16 and a leading space both
    // fail.
    const Case cases[] = {
        {settings(R"({"56":)" + good + R"(,"1":{"contracts":[],"maxFeeWei":"1"}})"),
         {{56, Chain{{vault}, units("10000000000000000"), "https://bsc.example.org"}}, {1, Chain{{}, units("1"), ""}}},
         2000000},
        {R"({})", {}, 0},
        {settings(R"({"56":)" + good + "}", R"("vantriVaultGasCap":"2000000")"), {{56, Chain{{vault}, units("10000000000000000"), "https://bsc.example.org"}}}, 0},
        {settings("[" + good + "]"), {}, 0},
        {settings(R"({"0x38":)" + good + "}"), {}, 0},
        {settings(R"({"0":)" + good + "}"), {}, 0},
        {settings(R"({" 56":)" + good + "}"), {}, 0},
        {settings(R"({"56":)" + good + R"(,"1":["0x5FbDB2315678afecb367f032d93F642f64180aa3"]})"), {}, 0},
        {settings(R"({"56":{"contracts":"0x5FbDB2315678afecb367f032d93F642f64180aa3","maxFeeWei":"1"}})"), {}, 0},
        {settings(R"({"56":{"contracts":["0x1234"],"maxFeeWei":"1"}})"), {}, 0},
        {settings(R"({"56":{"contracts":["5FbDB2315678afecb367f032d93F642f64180aa3"],"maxFeeWei":"1"}})"), {}, 0},
        {settings(R"({"56":{"contracts":["0x5FbDB2315678afecb367f032d93F642f64180aA3"],"maxFeeWei":"1"}})"), {}, 0}, // a wrong checksum
        {settings(R"({"56":{"contracts":[56],"maxFeeWei":"1"}})"), {}, 0},
        {settings(R"({"56":{"contracts":[]}})"), {}, 0},
        {settings(R"({"56":{"contracts":[],"maxFeeWei":10000000000000000}})"), {}, 0},
        {settings(R"({"56":{"contracts":[],"maxFeeWei":"0"}})"), {}, 0},
        {settings(R"({"56":{"contracts":[],"maxFeeWei":"1e16"}})"), {}, 0},
        {settings(R"({"56":{"contracts":[],"maxFeeWei":" 1"}})"), {}, 0},
    };
    // The settings text is printed on failure, since the cases have no names.
    for (const Case& c : cases) {
        auto limits = PreparedActionLimits::from(Json::parse(c.settings));
        EXPECT_EQ(limits.chains, c.chains) << c.settings;
        EXPECT_EQ(limits.gasCap, c.cap) << c.settings;
    }
    // The shipped settings: the vault's chain with its fee bound and the wallet's node for it, and
    // no contract until the maker names its vault.
    auto shipped = PreparedActionLimits::from(Json::parse(test::readFile(std::string(KOVRA_SOURCE_DIR) + "/config/bundle.json")));
    EXPECT_EQ(shipped.chains, (Chains{{56, Chain{{}, units("10000000000000000"), "https://bsc-dataseed.bnbchain.org"}}}));
    // Pins the value in config/bundle.json, so a change to the shipped cap has to be made here as
    // well.
    EXPECT_EQ(shipped.gasCap, 2000000u);
}

// Which chain a request may be signed on, and every request the allow-list refuses, in the
// person's words.
TEST(VantriPreparedActions, OnlyTheBundlesVaultsAreCalledApprovedOrPaid)
{
    using Pays = VantriPreparedActions::Pays;
    const std::string token = "0x55d398326f99059fF775485246999027B3197955";
    const std::string stranger = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    const std::string otherVault = "0x9fE46736679d2D9a65F0992F2272dE9f3c7fa6e0"; // on chain 1 only
    const std::string shared = "0xCf7Ed3AccA5a467e9e704C703E8D87F634fB0Fc9";     // on chains 56 and 137
    // Each address sits in the list of the chain it is meant for, and shared sits in two. The
    // chain is not an input: vaultChain has to work it out from these lists.
    PreparedActionLimits limits;
    limits.chains[56] = {{vault, TextCase::lower(shared)}, units("10000000000000000"), "https://bsc.example.org"};
    limits.chains[1] = {{TextCase::lower(otherVault)}, units("10000000000000000"), "https://eth.example.org"};
    limits.chains[137] = {{TextCase::lower(shared)}, units("10000000000000000"), "https://polygon.example.org"};
    limits.gasCap = 2000000;
    const std::string fee = "500000000000000";
    // The sentence that is expected when the target is not allowed. It gives the address in
    // checksum form, so callers pass it that way.
    auto callOn = [](const std::string& to) {
        return "Vantri asked Kovra to call " + to + ", which is not one of the portal's vault contracts, so Kovra signs nothing.";
    };
    struct Case {
        std::string name;
        std::string to;
        std::string data; // hex
        std::string value;
        Pays pays;
        // Zero can stand for a refusal because no chain may have the number 0 in the limits.
        uint64_t chain; // 0: refused with `error`
        std::string error;
    };
    // For approve and transfer the party inside the data decides, not the token that is called:
    // approving otherVault-style addresses picks the chain that lists them. Where the target is
    // itself a vault, the party must be a vault of that same chain. Data that does not decode as
    // one of the two calls is judged by its target, so transferFrom, a cut amount word and a dirty
    // address word on a token are all refused.
    const std::vector<Case> cases = {
        {"the vault's own call", vault, refundCall, "0", Pays::nothing, 56, ""},
        {"the vault in capitals", "0x" + TextCase::upper(vault.substr(2)), refundCall, "0", Pays::nothing, 56, ""},
        {"a refund's fee to the vault", vault, refundCall, fee, Pays::coin, 56, ""},
        {"a vault of another chain", otherVault, refundCall, "0", Pays::nothing, 1, ""},
        {"a token approval of the vault", token, tokenCall(approveSelector, vault, fiveWord), "0", Pays::nothing, 56, ""},
        {"an unlimited approval of the vault", token, tokenCall(approveSelector, vault, maxWord), "0", Pays::nothing, 56, ""},
        {"a token sent to the vault", token, tokenCall(transferSelector, vault, fiveWord), "0", Pays::nothing, 56, ""},
        {"a token sent to another chain's vault", token, tokenCall(transferSelector, otherVault, fiveWord), "0", Pays::nothing, 1, ""},
        {"a fee from an action that pays nothing in", vault, refundCall, fee, Pays::nothing, 0,
         "Vantri asked Kovra to pay 0.0005 BNB with an action that pays nothing in, so Kovra signs nothing."},
        {"a call to a stranger", stranger, refundCall, "0", Pays::coin, 0, callOn(stranger)},
        {"coins to a stranger", stranger, "0x", fee, Pays::coin, 0, callOn(stranger)},
        {"an unlimited approval of a stranger", token, tokenCall(approveSelector, stranger, maxWord), "0", Pays::nothing, 0,
         "Vantri asked Kovra to let " + stranger + " spend an unlimited amount of the token " + token +
             ", and only the portal's vault contracts may, so Kovra signs nothing."},
        {"an approval of a stranger", token, tokenCall(approveSelector, stranger, fiveWord), "0", Pays::nothing, 0,
         "Vantri asked Kovra to let " + stranger + " spend 5 base units of the token " + token +
             ", and only the portal's vault contracts may, so Kovra signs nothing."},
        {"a token sent to a stranger", token, tokenCall(transferSelector, stranger, fiveWord), "0", Pays::nothing, 0,
         "Vantri asked Kovra to send a token to " + stranger + ", which is not one of the portal's vault contracts, so Kovra signs nothing."},
        {"the vault approving a stranger", vault, tokenCall(approveSelector, stranger, maxWord), "0", Pays::nothing, 0,
         "Vantri asked Kovra to let " + stranger + " spend an unlimited amount of the token " + Accounts::checksum(vault) +
             ", and only the portal's vault contracts may, so Kovra signs nothing."},
        {"a vault approving the vault of another chain", vault, tokenCall(approveSelector, otherVault, fiveWord), "0", Pays::nothing, 0,
         "Vantri asked Kovra to let " + otherVault + " spend 5 base units of the token " + Accounts::checksum(vault) +
             ", and only the portal's vault contracts may, so Kovra signs nothing."},
        {"coins to a token contract", token, tokenCall(transferSelector, vault, fiveWord), fee, Pays::coin, 0,
         "Vantri asked Kovra to pay 0.0005 BNB to the token contract " + token + ", so Kovra signs nothing."},
        {"transferFrom to the vault", token, "0x23b872dd" + std::string(24, '0') + TextCase::lower(stranger.substr(2)) +
             std::string(24, '0') + vault.substr(2) + fiveWord, "0", Pays::nothing, 0, callOn(token)},
        {"increaseAllowance of the vault", token, tokenCall("39509351", vault, maxWord), "0", Pays::nothing, 0, callOn(token)},
        {"an approval whose address word is not an address", token,
         "0x" + approveSelector + std::string(23, '0') + "1" + vault.substr(2) + maxWord, "0", Pays::nothing, 0, callOn(token)},
        {"an approval cut short", token, tokenCall(approveSelector, vault, fiveWord).substr(0, 2 + 8 + 64 + 62), "0",
         Pays::nothing, 0, callOn(token)},
        {"no call at all to a token", token, "0x", "0", Pays::nothing, 0, callOn(token)},
        {"a vault on two chains", shared, refundCall, "0", Pays::nothing, 0,
         "Kovra's settings name this vault on more than one chain, so Kovra cannot tell where to sign and signs nothing."},
    };
    for (const Case& c : cases) {
        // Dropping the 0x turns the bare "0x" of the cases without a call into empty bytes.
        const Bytes data = *fromHex(std::string_view(c.data).substr(2));
        // Wrapped in a lambda because a case expects either a returned chain or a thrown refusal,
        // and the second needs the call to run inside errorOf.
        const auto run = [&] { return VantriPreparedActions::vaultChain(limits, c.to, data, units(c.value), c.pays); };
        if (c.chain) EXPECT_EQ(run(), c.chain) << c.name;
        else EXPECT_EQ(test::errorOf([&] { run(); }), c.error) << c.name;
    }
    // With no chains configured even the usual vault is a stranger, so empty limits allow nothing.
    EXPECT_EQ(test::errorOf([&] { VantriPreparedActions::vaultChain({}, vault, {}, {}, Pays::coin); }),
              callOn(Accounts::checksum(vault)));
}

// The key must be the same for the same action and differ as soon as one part does, since a sent
// transaction is found again by it.
TEST(VantriPreparedActions, ActionKeysNameWalletPathAndPayload)
{
    const JsonObject a = *Json::parse(R"({"x":1,"y":"2"})").object();
    // The same members as a in another order. The key must not depend on the order in which a
    // caller filled the payload.
    const JsonObject b = *Json::parse(R"({"y":"2","x":1})").object();
    const JsonObject c = *Json::parse(R"({"x":2,"y":"2"})").object();
    const std::string key = VantriPreparedActions::actionKey("0xAbC", "deposits/17/refund", a);
    EXPECT_EQ(key.size(), 64u);
    // Both the letter case of the wallet and the member order differ from the first call, and the
    // key still matches.
    EXPECT_EQ(VantriPreparedActions::actionKey("0xabc", "deposits/17/refund", b), key);
    // From here each line changes exactly one part, so a failure tells which part is missing from
    // the key.
    EXPECT_NE(VantriPreparedActions::actionKey("0xabd", "deposits/17/refund", a), key);
    EXPECT_NE(VantriPreparedActions::actionKey("0xabc", "deposits/18/refund", a), key);
    EXPECT_NE(VantriPreparedActions::actionKey("0xabc", "deposits/17/refund", c), key);
}

TEST(VantriPreparedActions, TheSettingsFileKeepsSentTransactionsAndNeverReadsNothingForUnreadable)
{
    test::TempDir dir;
    // Shared by both opens of the store, so that the second can read what the first one wrote.
    MemorySecretStore keychain;
    const PreparedBroadcast record{"deposits/17/refund", "0x" + std::string(64, 'a'), "0x02f8", 56,
                                   "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", 4, 1'800'000'000'000};
    {
        // The store lives only in this block. The next block opens the same directory again, so k1
        // has to come back from disk and not from memory.
        auto app = std::shared_ptr<AppStore>(AppStore::open(dir.path(), keychain));
        AppStorePreparedBroadcasts broadcasts(app);
        EXPECT_FALSE(broadcasts.find("k1"));
        broadcasts.put("k1", record);
        broadcasts.put("k2", record);
        broadcasts.remove("k2");
        // Removing a key that was not stored must pass quietly and leave k1 alone.
        broadcasts.remove("k3");
    }
    {
        auto app = std::shared_ptr<AppStore>(AppStore::open(dir.path(), keychain));
        AppStorePreparedBroadcasts broadcasts(app);
        EXPECT_EQ(broadcasts.find("k1"), record);
        EXPECT_FALSE(broadcasts.find("k2"));
        broadcasts.remove("k1");
        // With the last record gone the whole setting is removed, rather than an empty object
        // being left behind.
        EXPECT_FALSE(app->contains(AppStorePreparedBroadcasts::key));
    }

    // A value that does not open, and a record of the wrong shape: both refuse, and neither is
    // written over.
    const std::string unreadable =
        "Kovra cannot read its record of sent portal transactions, so it signs nothing now. Try again, or check the "
        "settings file.";
    // The first value cannot be opened at all. The second opens as JSON, but its record has only a
    // hash and lacks the other fields.
    for (const std::string stored : {R"("enc:zz")", R"("plain:{\"k1\":{\"hash\":\"0x1\"}}")"}) {
        test::TempDir broken;
        {
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before the store opens it.
            std::ofstream(broken / "kovra-desktop-store.json") << R"({"vantri_prepared_actions":)" << stored << "}";
        }
        auto app = std::shared_ptr<AppStore>(AppStore::open(broken.path(), keychain));
        AppStorePreparedBroadcasts broadcasts(app);
        const std::string before = test::readFile(broken / "kovra-desktop-store.json");
        EXPECT_EQ(test::errorOf([&] { broadcasts.find("k1"); }), unreadable) << stored;
        // Writing must refuse as well: put has to merge into the existing records, and starting
        // from an empty set would erase the ones that could not be read.
        EXPECT_EQ(test::errorOf([&] { broadcasts.put("k1", record); }), unreadable) << stored;
        EXPECT_EQ(test::errorOf([&] { broadcasts.remove("k1"); }), unreadable) << stored;
        // Comparing the whole file shows that none of the three refusals touched it.
        EXPECT_EQ(test::readFile(broken / "kovra-desktop-store.json"), before) << stored;
    }
}

namespace {

// The seeded vault on chain 56, through the given node.
PreparedActionLimits limitsFor(const std::string& node)
{
    PreparedActionLimits limits;
    // The fee bound is 0.01 of the coin at 18 decimals. The node address comes from the caller, so
    // a test can watch what is sent there.
    limits.chains[56] = {{vault}, units("10000000000000000"), node};
    limits.gasCap = 2000000;
    return limits;
}

// Holds a signed-in portal client and a node that records requests. Tests compare the confirmation
// count and the node's log with zero to prove that a refusal came early enough.
class PreparedRefusals : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> shared = rig.makeClient();
    // Asks for account 0 again instead of using key0, because key0 is declared below and is not
    // yet built when this initialiser runs.
    std::shared_ptr<VantriClient> client = shared->forWallet(test::devAccount(0).address); // key0's requests
    test::DevAccount key0 = test::devAccount(0);
    Bytes secret = secretOf(key0);
    std::shared_ptr<MemoryPreparedBroadcasts> broadcasts = std::make_shared<MemoryPreparedBroadcasts>();
    // The wallet's own node for the vault's chain: nothing refused here may ever reach it.
    test::FakeServer node;
    // Must stay below node, whose address it reads while the fixture is being built.
    PreparedActionLimits limits = limitsFor(node.url());
    int confirmations = 0;
    // Agrees to everything and counts the calls, so a refusal can never be the work of the
    // confirmation step, and a count above zero shows that someone was asked too early.
    VantriPreparedActions::Confirm confirm = [this](const PreparedTransaction&) {
        ++confirmations;
        return true;
    };

    void SetUp() override
    {
        client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    }
    // Passes on the current limits, so a test that needs other limits sets them before it calls
    // this.
    VantriPreparedActions runner() { return VantriPreparedActions(client, broadcasts, limits); }
    std::string refusal(const std::function<void()>& call) { return test::errorOf(call); }
};

} // namespace

// Runs one refund against a series of portal answers. An answer without a usable request comes
// back as plain data, while a request that is usable but not allowed ends in an error.
TEST_F(PreparedRefusals, NothingIsAskedOrSignedForAnUnfitRequest)
{
    auto actions = runner();
    // Pays::coin lets a refund carry its fee, so the cases with a value are refused for their
    // target and not for paying at all.
    const auto run = [&] { return actions.executePreparedAction("deposits/17/refund", {}, secret, confirm, VantriPreparedActions::Pays::coin); };
    struct Case {
        std::string name;
        std::string first;       // the first answer; "" keeps the stand-in's
        std::string error;       // "" when the first answer comes back
        std::string answered;    // the data of that answer
    };
    // An opening fragment with its trailing comma, so that each case can add its own data and gas
    // fields.
    const std::string to = R"("to":")" + vault + R"(",)";
    const std::string token = "0x55d398326f99059fF775485246999027B3197955";
    const std::string stranger = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    const std::string notAVault = ", which is not one of the portal's vault contracts, so Kovra signs nothing.";
    // Gas of 150000 is well below the cap of 2000000, so these requests get past the gas check and
    // reach the allow-list.
    auto request = [](const std::string& target, const std::string& data, const std::string& value) {
        return prepared(R"({"to":")" + target + R"(","data":")" + data + R"(","value":")" + value + R"(","gas":"150000"})");
    };
    // Missing data, a missing target and odd-length hex all count as nothing to sign, and the
    // answer is handed back unchanged. A gas limit of 2^64 is the telling one: cut to 64 bits it
    // would be 0 and pass the cap, so the comparison has to use the full number. The value 2000001
    // is the first one above the cap.
    const std::vector<Case> cases = {
        {"data null", R"({"ok":true,"data":null})", "", "{}"},
        {"no transaction request", R"({"ok":true,"data":{"requires_funding":false,"note":"nothing to sign"}})", "",
         R"({"requires_funding":false,"note":"nothing to sign"})"},
        {"a request without a target", prepared(R"({"data":"0x"})"), "", R"({"requires_funding":false,"tx_request":{"data":"0x"}})"},
        {"call data of an odd length", prepared("{" + to + R"("data":"0x123"})"), "",
         R"({"requires_funding":false,"tx_request":{"to":")" + vault + R"(","data":"0x123"}})"},
        {"funding first, with the portal's words",
         R"({"ok":true,"data":{"requires_funding":true,"message":"Add 0.01 BNB first."}})", "Add 0.01 BNB first.", ""},
        {"funding first, without words", R"({"ok":true,"data":{"requires_funding":true}})",
         "Action requires funding before it can continue.", ""},
        {"a target that is no address", prepared(R"({"to":"0x1234","data":"0x"})"), "invalid address: 0x1234", ""},
        {"a gas limit of 2^64 as hex", prepared("{" + to + R"("data":"0x","gas":"0x10000000000000000"})"),
         "Vantri asked for a gas limit of 18446744073709551616; Kovra signs at most 2000000.", ""},
        {"a gas limit of 2^64 as a number", prepared("{" + to + R"("data":"0x","gas":18446744073709551616})"),
         "Vantri asked for a gas limit of 18446744073709551616; Kovra signs at most 2000000.", ""},
        {"a gas limit above the bundle's cap", prepared("{" + to + R"("data":"0x","gas":"2000001"})"),
         "Vantri asked for a gas limit of 2000001; Kovra signs at most 2000000.", ""},
        // The portal names what is called, approved, sent and paid: only the bundle's vault passes.
        {"the refund sent to a stranger", request(stranger, refundCall, "500000000000000"),
         "Vantri asked Kovra to call " + stranger + notAVault, ""},
        {"coins alone to a stranger", request(stranger, "0x", "500000000000000"),
         "Vantri asked Kovra to call " + stranger + notAVault, ""},
        {"an unlimited approval of a stranger", request(token, tokenCall(approveSelector, stranger, maxWord), "0"),
         "Vantri asked Kovra to let " + stranger + " spend an unlimited amount of the token " + token +
             ", and only the portal's vault contracts may, so Kovra signs nothing.", ""},
        {"a token sent to a stranger", request(token, tokenCall(transferSelector, stranger, fiveWord), "0"),
         "Vantri asked Kovra to send a token to " + stranger + notAVault, ""},
        {"coins to a token contract", request(token, tokenCall(approveSelector, vault, maxWord), "500000000000000"),
         "Vantri asked Kovra to pay 0.0005 BNB to the token contract " + token + ", so Kovra signs nothing.", ""},
        {"another call to a token", request(token, tokenCall("39509351", vault, maxWord), "0"),
         "Vantri asked Kovra to call " + token + notAVault, ""},
    };
    for (const Case& c : cases) {
        if (c.first.empty()) rig.restore("POST", refundPath);
        else rig.portal.reply("POST", refundPath, 200, c.first);
        // An empty error means the portal's answer is the result. It must have the answered status
        // and no hash, since nothing was sent.
        if (c.error.empty()) {
            PreparedActionResult result = run();
            EXPECT_EQ(result.status, PreparedActionResult::Status::answered) << c.name;
            EXPECT_EQ(result.data, Json::parse(c.answered)) << c.name;
            EXPECT_FALSE(result.hash) << c.name;
        } else {
            EXPECT_EQ(refusal([&] { run(); }), c.error) << c.name;
        }
    }
    // The message alone does not show the error's type. Callers can tell a funding demand by its
    // code, and the status is 0 because the portal answered with 200 and the refusal was made
    // here.
    try {
        rig.portal.reply("POST", refundPath, 200, R"({"ok":true,"data":{"requires_funding":true}})");
        run();
        ADD_FAILURE() << "no refusal";
    } catch (const VantriError& error) {
        EXPECT_EQ(error.code(), std::optional<std::string>("requires_funding"));
        EXPECT_EQ(error.status(), 0);
    }
    EXPECT_EQ(confirmations, 0);
    // The wallet's node was never asked, and the portal's idea of a node never read.
    EXPECT_TRUE(node.requests().empty());
    EXPECT_EQ(rig.count("GET", vaultConfigPath), 0);
}

// The same vault, call data and value pass the allow-list when the action may pay coins, so it is
// the kind of action that decides here.
TEST_F(PreparedRefusals, AnActionThatPaysNothingInIsRefusedACoinValue)
{
    auto actions = runner();
    const std::string path = "/api/v2/portal/positions/5/claim";
    rig.portal.reply("POST", path, 200,
                     prepared(R"({"to":")" + vault + R"(","data":")" + refundCall + R"(","value":"500000000000000"})"));
    // The last argument is left out, and the refusal shows that the default is Pays::nothing. An
    // action that may carry a coin value has to say so.
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("positions/5/claim", {}, secret, confirm); }),
              "Vantri asked Kovra to pay 0.0005 BNB with an action that pays nothing in, so Kovra signs nothing.");
    EXPECT_EQ(confirmations, 0);
    EXPECT_TRUE(node.requests().empty());
}

// These checks need only the arguments and the client's wallet, so they must run before the portal
// hears of the action.
TEST_F(PreparedRefusals, NoConfirmationStepOrAnotherWalletsKeyIsRefusedBeforeAnyRequest)
{
    auto actions = runner();
    // Signing in during SetUp has already sent requests, so the test compares with this count and
    // not with zero.
    const int before = static_cast<int>(rig.portal.requests().size());
    // The empty braces make a Confirm that holds no function. It is refused up front rather than
    // at the moment it would be called.
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("deposits/17/refund", {}, secret, {}); }),
              "Kovra signs portal transactions only after a confirmation.");
    const Bytes other = secretOf(test::devAccount(1));
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("deposits/17/refund", {}, other, confirm); }),
              "The key does not belong to the selected wallet.");
    // The wallet a client is for is the one whose key must sign.
    {
        // The reverse of the case above: the key stays key0's and the client is the one bound to
        // another account.
        VantriPreparedActions pinned(client->forWallet(test::devAccount(1).address), broadcasts, limits);
        EXPECT_EQ(refusal([&] { pinned.refundDepositWithWallet("17", secret, confirm); }),
                  "The key does not belong to the selected wallet.");
    }
    // The expected text is taken from Secp256k1 itself, so the test shows that the key error is
    // passed on unchanged without fixing its wording here.
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("deposits/17/refund", {}, Bytes(32, 0), confirm); }),
              test::errorOf([] { Secp256k1::publicKey(Bytes(32, 0), false); }));
    // A new client for which no wallet was chosen. There is no address the key could match, so it
    // gets the same refusal as a wrong key.
    auto none = rig.makeClient();
    VantriPreparedActions unselected(none, broadcasts, limits);
    EXPECT_EQ(refusal([&] { unselected.refundDepositWithWallet("17", secret, confirm); }),
              "The key does not belong to the selected wallet.");
    EXPECT_EQ(static_cast<int>(rig.portal.requests().size()), before);
    EXPECT_EQ(confirmations, 0);
}

TEST_F(PreparedRefusals, TheBundleWithoutAGasCapSignsNothing)
{
    // Default limits have no gas cap and no vaults. The refusal names the gas cap although the
    // target is not listed either, so the gas check comes before the allow-list.
    limits = PreparedActionLimits{};
    auto actions = runner();
    rig.portal.reply("POST", refundPath, 200, prepared(R"({"to":")" + vault + R"(","data":"0x"})"));
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("deposits/17/refund", {}, secret, confirm); }),
              "Kovra has no gas limit for portal transactions in its settings, so it signs none.");
    EXPECT_TRUE(node.requests().empty());
}

// Two runs of one action at the same time could sign and send it twice, so the second is refused
// at once instead of waiting for the first.
TEST_F(PreparedRefusals, OneActionRunsOnceAtATime)
{
    auto actions = runner();
    test::Gate gate;
    // The portal's answer is held back until the gate opens, which keeps an action in its running
    // state for as long as the test needs.
    rig.portal.on("POST", refundPath, [wait = gate.waiter()](const httplib::Request&, httplib::Response& response) {
        wait();
        response.status = 200;
        response.set_content(R"({"ok":true,"data":null})", "application/json");
    });
    auto first = std::async(std::launch::async,
                            [&] { return actions.executePreparedAction("deposits/17/refund", {}, secret, confirm); });
    // Waits until the first request has reached the portal. Without it the second call could start
    // first and the outcome would depend on thread timing.
    ASSERT_TRUE(gate.held(1));
    EXPECT_EQ(refusal([&] { actions.executePreparedAction("deposits/17/refund", {}, secret, confirm); }),
              "This portal action is already running.");
    // Another action (another payload) is not held up.
    JsonObject payload;
    // The path and wallet stay the same, so the payload alone makes this a different action.
    payload.set("reason", "duplicate");
    auto other = std::async(std::launch::async,
                            [&] { return actions.executePreparedAction("deposits/17/refund", payload, secret, confirm); });
    // Two requests held together prove that the actions overlap and do not queue behind one
    // another.
    ASSERT_TRUE(gate.held(2));
    // The handler stays in place for the last call below, which relies on an opened gate letting
    // later requests through.
    gate.open();
    EXPECT_EQ(first.get().status, PreparedActionResult::Status::answered);
    EXPECT_EQ(other.get().status, PreparedActionResult::Status::answered);
    // Done, it runs again.
    EXPECT_EQ(actions.executePreparedAction("deposits/17/refund", {}, secret, confirm).status,
              PreparedActionResult::Status::answered);
}

TEST_F(PreparedRefusals, AStoreThatCannotBeReadStopsTheActionBeforeItsFirstRequest)
{
    // Every method throws, so the test does not depend on which one the action uses first.
    class Unreadable final : public PreparedBroadcasts {
    public:
        std::optional<PreparedBroadcast> find(std::string_view) const override { throw Error("cannot read"); }
        void put(std::string_view, const PreparedBroadcast&) override { throw Error("cannot read"); }
        void remove(std::string_view) override { throw Error("cannot read"); }
    };
    VantriPreparedActions actions(client, std::make_shared<Unreadable>(), limits);
    // The store's own error reaches the caller. Going on would mean acting without knowing whether
    // this refund had already been sent.
    EXPECT_EQ(refusal([&] { actions.refundDepositWithWallet("17", secret, confirm); }), "cannot read");
    EXPECT_EQ(rig.count("POST", refundPath), 0);
}

// The id is text from the caller. Left as it is, its slashes and dots could turn the refund into a
// request for another route.
TEST_F(PreparedRefusals, TheDepositIdIsOneSegmentOfTheRefundPath)
{
    auto actions = runner();
    // The refusal comes from the portal, which has no deposit of that name. The request was sent,
    // and its form is checked next.
    EXPECT_EQ(test::errorOf([&] { actions.refundDepositWithWallet("17/../../me", secret, confirm); }), "Not found");
    auto sent = rig.portal.last();
    EXPECT_EQ(sent.method, "POST");
    // The slashes are encoded as %2F and the dots are kept, so the whole id stays between
    // deposits/ and /refund.
    EXPECT_EQ(sent.target, "/api/v2/portal/deposits/17%2F..%2F..%2Fme/refund");
    // A refund has no payload of its own, and it is sent as an empty object rather than an empty
    // body.
    EXPECT_EQ(sent.body, "{}");
}
