/*
 * Checks wallet engine behaviour that needs neither a chain nor an account: reading a network's
 * JSON, choosing a network and an engine, converting amounts, and recording a sent transfer. Most
 * tests walk a table of inputs and expected texts, and stream or trace the input so that a failing
 * row names itself. A stub engine stands in where an object is needed; the conversions and the
 * recording step are static and are called without one. The two tests that need storage open it in
 * a temporary directory with secrets held in memory, and a history is built on that same storage
 * so its stored text can be damaged and read back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Encoding/Json.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWalletEngine.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/UlvarWallet.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletEngines.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;

namespace {

// The smallest engine: enough to check what the interface itself gives every engine.
class NetworkOnlyEngine final : public WalletEngine {
public:
    explicit NetworkOnlyEngine(Json network) : network_(std::move(network)) {}
    std::string networkType() const override { return "EVM"; }
    std::string publicKey() const override { return "0xabc"; }
    JsonArray chains() const override { return {network_}; }
    Json activeNetwork() const override { return network_; }
    // From here to sendToken the overrides return neutral values just to make the class concrete;
    // the tests here call none of them.
    JsonArray listToken() override { return {}; }
    void importToken(const std::string&) override {}
    Json tokenDetails(const std::string&) override { return Json::emptyObject(); }
    std::optional<std::string> estimate(const std::optional<FeeRequest>&) override { return std::nullopt; }
    std::optional<std::string> feeGasPrice() override { return std::nullopt; }
    SentTransfer sendNative(const std::string&, const TransferAmount&, const AccountSigner&) override { return {}; }
    SentTransfer sendToken(const std::string&, const std::string&, const TransferAmount&, const AccountSigner&) override { return {}; }
    // chains() and activeNetwork() both read network_, so the two change together.
    void changeActiveNetwork(const Json& network) override { network_ = network; }
    std::shared_ptr<WalletEngine> clone() const override { return std::make_shared<NetworkOnlyEngine>(network_); }
    // The copy starts on the given network and this engine keeps its own, whereas clone() carries
    // the current one over.
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override { return std::make_shared<NetworkOnlyEngine>(network); }

private:
    Json network_;
};

} // namespace

TEST(WalletEngine, NetworkMembers)
{
    struct Case {
        const char* network;
        const char* chainId;
        const char* name;
        const char* symbol;
        const char* explorer;
    };
    // A text chainId passes through as written ("0x38" is not turned into 56), a number becomes
    // its shortest text (3.0 gives "3"), and true, null or a missing member give "". The other
    // members count only when they are strings, so a name of 5 reads as "".
    const Case cases[] = {
        {R"({"chainId":56,"name":"BNB Smart Chain","symbol":"BNB","exploreruri":"https://bscscan.com/tx"})", "56", "BNB Smart Chain", "BNB",
         "https://bscscan.com/tx"},
        {R"({"chainId":"0x38","name":5,"symbol":null,"exploreruri":[]})", "0x38", "", "", ""},
        {R"({})", "", "", "", ""},
        {R"({"chainId":true})", "", "", "", ""},
        {R"({"chainId":null})", "", "", "", ""},
        {R"({"chainId":18446744073709551615})", "18446744073709551615", "", "", ""},
        {R"({"chainId":1.5})", "1.5", "", "", ""},
        {R"({"chainId":3.0})", "3", "", "", ""},
    };
    for (const auto& c : cases) {
        NetworkOnlyEngine engine(Json::parse(c.network));
        // The 18446744073709551615 row needs the integer kept whole: a double would round it up to
        // 18446744073709551616.
        EXPECT_EQ(engine.chainId(), c.chainId) << c.network;
        EXPECT_EQ(engine.networkName(), c.name) << c.network;
        EXPECT_EQ(engine.networkSymbol(), c.symbol) << c.network;
        EXPECT_EQ(engine.explorerURI(), c.explorer) << c.network;
    }
}

TEST(WalletEngines, NetworkChoice)
{
    // The order matters: "c" has no chainId, and "d" holds the text "3" ahead of "e" with the
    // number 3, so a lookup of "3" shows that the first match wins.
    JsonArray chains{Json::parse(R"({"name":"a","chainId":1})"), Json::parse(R"({"name":"b","chainId":56})"),
                     Json::parse(R"({"name":"c"})"), Json::parse(R"({"name":"d","chainId":"3"})"),
                     Json::parse(R"({"name":"e","chainId":3})")};
    struct Case {
        const char* chainId;
        std::size_t index;
    };
    // Ids are compared as exact text. " 56" is not trimmed and "0x38" is not read as 56, so both
    // fall back to index 0, as the unknown "999" does.
    const Case cases[] = {{"56", 1}, {"1", 0}, {"", 2}, {"3", 3}, {"999", 0}, {" 56", 0}, {"0x38", 0}};
    for (const auto& c : cases) EXPECT_EQ(WalletEngines::networkIndex(chains, c.chainId), c.index) << c.chainId;
    // An empty list also gives 0, which is no valid index there; a caller has to check for
    // emptiness before using the result.
    EXPECT_EQ(WalletEngines::networkIndex({}, "1"), 0u);
    // A network without "chainId" matches only "".
    JsonArray noIds{Json::parse(R"({"name":"x","chainId":7})"), Json::parse(R"({"name":"y"})")};
    EXPECT_EQ(WalletEngines::networkIndex(noIds, ""), 1u);
    // This 0 is the fallback, not a match: a missing chainId is not treated as "0".
    EXPECT_EQ(WalletEngines::networkIndex(noIds, "0"), 0u);
}

TEST(WalletEngines, UnknownTypesGiveNoEngine)
{
    // Declared before the stack, so the directory outlives the storage opened in it.
    kovra::test::TempDir dir;
    auto stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    // Type names match exactly: a change of case or a trailing space gives a null engine, which
    // callers must expect.
    for (const char* type : {"evm", "Solana", "", "EVM ", "ulvar", "non-evm"})
        EXPECT_EQ(WalletEngines::make(type, stack.storage, "0xabc", "", nullptr, PriceCache::shared()), nullptr) << type;
}

// Amounts travel as the text the user reviewed and become base units exactly: 2^53 + 1 wei and
// 0.1 of an 18-decimal token have no double of their own.
TEST(WalletEngine, TransferAmountsAreExact)
{
    struct Case {
        const char* text;
        int decimals;
        const char* baseUnits;
    };
    const Case cases[] = {
        {"0.009007199254740993", 18, "9007199254740993"},
        {"0.1", 18, "100000000000000000"},
        {"123456789.123456789123456789", 18, "123456789123456789123456789"},
        {"1.5", 9, "1500000000"},
        {"1", 0, "1"},
        {"  2.50 ", 6, "2500000"},
        {".5", 1, "5"},
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935", 0,
         "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
    };
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    for (const auto& c : cases) EXPECT_EQ((TransferAmount{c.text, c.decimals}.baseUnits().description()), c.baseUnits) << c.text;

    // Zero is refused here, though convertToDecimals accepts it: a transfer must move something.
    // "1.0000001" has seven fraction digits for six decimals and is refused rather than rounded.
    for (auto [text, decimals] : std::initializer_list<std::pair<const char*, int>>{
             {"0", 18}, {"0.000", 18}, {"1.0000001", 6}, {"-1", 18}, {"1e18", 0}, {"0x10", 0}, {"1,5", 18}, {"", 18}, {"abc", 18}, {"1.", -1}})
        EXPECT_EQ(errorOf([&] { (void)TransferAmount{text, decimals}.baseUnits(); }), "Invalid amount.") << text;
}

// Once a transfer is on chain its hash is the result, whatever happens to the history record.
TEST(WalletEngine, RecordSentNeverTurnsABroadcastIntoAFailure)
{
    kovra::test::TempDir dir;
    auto stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    TransactionStore history(stack.storage);

    auto sent = WalletEngine::recordSent("0xaaa", history, Json::parse(R"({"id":"0xaaa","hash":"0xaaa","txStatus":"confirmed"})"),
                                         "https://rpc");
    EXPECT_EQ(sent.hash, "0xaaa");
    EXPECT_EQ(sent.historyError, std::nullopt);
    // ASSERT, because the next line indexes the first record.
    ASSERT_EQ(history.all().size(), 1u);
    // The JSON passed in had no "rpc"; recordSent adds it from its last argument.
    EXPECT_EQ(*history.all()[0].find("rpc"), Json("https://rpc"));

    // Unreadable history: the hash still comes back, with the reason beside it, and the stored text
    // is kept.
    stack.storage->setJSON(TransactionStore::key, asBytes(std::string_view("{broken")));
    // The same history object is used after its stored text was replaced, so it must notice the
    // damage instead of relying on the list from the first save.
    sent = WalletEngine::recordSent("0xbbb", history, Json::parse(R"({"id":"0xbbb","hash":"0xbbb"})"), "https://rpc");
    EXPECT_EQ(sent.hash, "0xbbb");
    EXPECT_EQ(sent.historyError, "The transfer 0xbbb was sent but could not be saved in the history: The stored transaction history "
                                 "cannot be read, so this transaction was not added to it.");
    EXPECT_EQ(kovra::test::text(stack.storage->json(TransactionStore::key)), "{broken");

    // A record the history refuses: the same.
    sent = WalletEngine::recordSent("", history, Json::parse(R"({"hash":""})"), "r");
    // The two spaces after "transfer" are where the empty hash stands.
    EXPECT_EQ(sent.historyError, "The transfer  was sent but could not be saved in the history: Invalid transaction hash.");
}

TEST(WalletEngine, FeeRequests)
{
    auto transfer = FeeRequest::transfer("0xto", "21000000000000");
    EXPECT_EQ(transfer.kind, FeeRequest::Kind::transfer);
    EXPECT_EQ(transfer.address, "");
    auto token = FeeRequest::token("0xtoken", "0xto", "1000000");
    // The three texts differ, so swapped arguments would show up.
    EXPECT_EQ(token, (FeeRequest{FeeRequest::Kind::token, "0xtoken", "0xto", "1000000"}));
}

// Whole units and base units convert exactly, for every engine alike: the texts never pass
// through a double, so 2^256 − 1 base units and 0.1 of an 18-decimal token stay what they are.
TEST(WalletEngine, ExactDecimalConversions)
{
    const std::string max256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
    struct Case {
        std::string whole;   // whole units as the user wrote them
        int decimals;
        std::string base;    // base units; empty: refused with "invalid decimal value"
    };
    // Blanks around the number, leading zeros and a bare "1." are accepted, but "." alone has no
    // digit and is refused. Excess fraction digits are refused, never rounded. Decimals of -1 and
    // 256 fail even for a plain "1".
    const Case toBase[] = {
        {"1.5", 6, "1500000"},
        {"0.1", 18, "100000000000000000"},
        {"2", 0, "2"},
        {".5", 1, "5"},
        {"1.", 2, "100"},
        {" 1.5\t", 6, "1500000"},
        {"0", 18, "0"},
        {"000123.4500", 4, "1234500"},
        {"9007199254740993", 0, "9007199254740993"}, // above 2^53: a double would give ...992
        {max256.substr(0, 60) + "." + max256.substr(60), 18, max256},
        {"1.2345678", 6, ""}, // more fraction digits than the token has
        {"1e3", 6, ""},
        {"-1", 6, ""},
        {"0x10", 0, ""},
        {"1,5", 6, ""},
        {"1.2.3", 6, ""},
        {"", 6, ""},
        {".", 6, ""},
        {"NaN", 6, ""},
        {"1", -1, ""},
        {"1", 256, ""},
    };
    for (const auto& c : toBase) {
        SCOPED_TRACE("\"" + c.whole + "\" with " + std::to_string(c.decimals));
        if (c.base.empty()) {
            EXPECT_EQ(errorOf([&] { WalletEngine::convertToDecimals(c.whole, c.decimals); }), "invalid decimal value");
            // Skips the plain call below, where the expected exception would escape and fail the
            // test.
            continue;
        }
        EXPECT_EQ(WalletEngine::convertToDecimals(c.whole, c.decimals), c.base);
    }

    struct Back {
        std::string base;
        int decimals;
        std::string whole; // or the error
    };
    // The result keeps at least one fraction digit ("2.0") and drops further trailing zeros; 5
    // with 6 decimals is padded to "0.000005". Hex is read too: "0x10" is 16, so one decimal gives
    // "1.6". Unlike the other direction, negative decimals count as 0 here, while 256 is refused
    // in both.
    const Back toWhole[] = {
        {"1500000", 6, "1.5"},
        {"2000000", 6, "2.0"},
        {"1500000000000000000", 18, "1.5"},
        {"0", 18, "0.0"},
        {"5", 6, "0.000005"},
        {"5", 0, "5.0"},
        {"123", -3, "123.0"},
        {"0x10", 1, "1.6"},
        {max256, 18, max256.substr(0, 60) + "." + max256.substr(60)},
        {"9007199254740993", 0, "9007199254740993.0"},
        {"1500000.5", 6, "Cannot convert 1500000.5 to a BigInt"},
        {"1e+21", 6, "Cannot convert 1e+21 to a BigInt"},
        {"-5", 6, "Cannot convert -5 to a BigInt"},
        {"", 6, "Cannot convert  to a BigInt"},
        {"5", 256, "invalid decimal value"},
    };
    for (const auto& c : toWhole) {
        SCOPED_TRACE(c.base + " with " + std::to_string(c.decimals));
        std::string got;
        try {
            // Text or error message lands in got, so one comparison serves both kinds of row; an
            // exception of another type is not caught here and fails the test.
            got = WalletEngine::formatDecimals(c.base, c.decimals);
        } catch (const WalletError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.whole);
    }

    // Every engine offers them as its own.
    EXPECT_EQ(EVMWalletEngine::convertToDecimals("1.5", 6), "1500000");
    // One billionth at nine decimals is exactly one base unit, the smallest amount that converts.
    EXPECT_EQ(SolanaWallet::convertToDecimals("0.000000001", 9), "1");
    EXPECT_EQ(UlvarWallet::formatDecimals("2000000", 6), "2.0");
}
