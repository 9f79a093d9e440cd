// A WUlvar swap through the bridge from the screens, end to end over the stand-in's maker and
// deBridge and its local BNB Chain and Ulvar chain (anvil): the form quotes BNB into WULVAR with the
// real engine, the confirmation's real widgets show the engine's review and run it on Confirm, and
// the broadcast is recorded pending. A quote that lost the amount to pay or the native coin beside
// it is refused by the confirmation before anything is signed.
#include <fstream>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "Accounts/AccountStore.hpp"
#include "DeBridgeRoutes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "EngineHost.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Button.hpp"
#include "LocalChains.hpp"
#include "LocalSettings.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "Settings/BundleFile.hpp"
#include "StandinServer.hpp"
#include "StorageSupport.hpp"
#include "SwapRig.hpp"
#include "Views/Swap/SwapConfirmView.hpp"
#include "Views/Swap/SwapViewModel.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

constexpr int64_t kBsc = 56;
constexpr int64_t kUlvar = 4242424242;

class WUlvarFromTheScreens : public SwapRig {
protected:
    void SetUp() override
    {
        SwapRig::SetUp();
        state.setUlvarChainId(static_cast<uint64_t>(kUlvar));
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil",
            std::vector<uint64_t>{kBsc, static_cast<uint64_t>(kUlvar)});
        chains->prepare(state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), state);
        bscNode = state.chain(kBsc)->rpc;
        const auto ulvar = state.chain(static_cast<uint64_t>(kUlvar));
        ulvarNode = ulvar->rpc;
        for (const auto& token : ulvar->tokens)
            if (token.seed.symbol == "WUlvar") wulvar = token.address;

        // The bundle as shipped, with what the maker supplies for this swap: its deposit addresses,
        // the Ulvar coin's token on Ethereum, WUlvar's address, and the DLN stub on BNB Chain.
        std::ifstream in(KOVRA_BUNDLE_FILE);
        Json bundle = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        standin::LocalSettings::Targets targets;
        standin::LocalSettings::addSeedSettings(state.seed(), targets);
        for (const auto& [setting, value] : targets.settings) bundle.set(setting, value);
        JsonArray deposits;
        for (const std::string& address : targets.wulvarDeposits) deposits.emplace_back(address);
        bundle.set("wulvarDepositAddresses", Json(std::move(deposits)));
        bundle.set("wulvarAddress", wulvar);
        bundle.set("debridgeContracts",
                   Json::objectOf({{"56", Json(JsonArray{Json(std::string(standin::DeBridgeRoutes::dlnStub))})}}));
        std::ofstream(settings.path() / "bundle.json") << bundle.dump();
        BundleSettings::useFile(settings.path() / "bundle.json");

        AccountStore(store.stack.storage).importPrivateKey("EVM", wallet.privateKey, "Main", false);
        host.evmWallet = wallet.address;
        host.ulvarWallet = wallet.address;
        SwapEndpoints endpoints{maker.url(), {{kBsc, bscNode}, {kUlvar, ulvarNode}}, debridge.url()};
        endpoints.coingecko = prices.url();
        swap = std::make_shared<SwapService>(endpoints, store.stack.storage, std::make_shared<URLSession>(), clock);
        swap->execution().setUlvarGasHooks({}, {});
        engine = std::make_unique<EngineHost>(host, swap, signer);
    }
    void TearDown() override
    {
        SwapRig::TearDown();
        engine.reset();
        swap.reset();
        chains->stop();
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }

    void drain()
    {
        for (int i = 0; i < 6; ++i) settle();
    }
    uint64_t sent() const
    {
        return Quantity::decodeUInt64(JSONRPCClient(bscNode, std::make_shared<URLSession>())
                                          .call("eth_getTransactionCount", Json(JsonArray{Json(wallet.address), Json("latest")})));
    }
    std::vector<QString> texts(const QWidget& root) const
    {
        std::vector<QString> out;
        for (const QLabel* label : root.findChildren<QLabel*>()) out.push_back(label->text());
        return out;
    }
    bool shows(const QWidget& root, const QString& text) const
    {
        const auto all = texts(root);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // The form's swap of 0.01 BNB on BNB Chain into WULVAR on the Ulvar chain, quoted by the
    // engine, as its review hands it to the confirmation.
    SwapHandoff quoted()
    {
        SwapViewModel form(*engine);
        drain();
        const SwapNetwork bsc{kBsc, "", std::nullopt, "BNB Chain", bscNode, "BNB"};
        const SwapNetwork ulvar{kUlvar, "", std::nullopt, "Ulvar", ulvarNode, "ULVAR"};
        form.choose(SwapViewModel::PickerSide::source, bsc, SwapToken{18, true, std::nullopt, "BNB", "BNB", ""});
        form.choose(SwapViewModel::PickerSide::dest, ulvar, SwapToken{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", wulvar});
        drain();
        form.setAmount(QStringLiteral("0.01"));
        advance(SwapViewModel::quotePause);
        drain();
        EXPECT_EQ(form.quote().error, "");
        EXPECT_TRUE(form.canSwap());
        form.review();
        EXPECT_FALSE(host.visited.empty());
        EXPECT_EQ(host.visited.empty() ? QString() : host.visited.back(), "/swap/confirm");
        return host.lastState.value(SwapHost::executionKey()).value<SwapHandoff>();
    }

    TempDir settings;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    StandinServer prices{state, "prices"};
    std::unique_ptr<standin::LocalChains> chains;
    std::string bscNode, ulvarNode, wulvar;
    MemoryStack store;
    Accounts::EVMAccount wallet = Accounts::evm(standin::publicTestPhrase, 0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(signerOf(wallet.privateKey.reveal()));
    std::shared_ptr<SwapService> swap;
    std::unique_ptr<EngineHost> engine;
};

} // namespace

TEST_F(WUlvarFromTheScreens, TheBridgeRouteRunsFromItsQuoteThroughTheConfirmationAndIsRecordedPending)
{
    const SwapHandoff e = quoted();
    ASSERT_EQ(e.swapType, SwapType::wulvarSwap);
    ASSERT_TRUE(e.quote.wulvar && e.quote.wulvar->useDeBridge.value_or(false));
    ASSERT_FALSE(e.quote.payAmountWei.empty());
    ASSERT_FALSE(e.quote.nativeValueWei.empty());

    host.currentState = host.lastState;
    SwapConfirmView view(new SwapConfirmModel(*engine));
    view.resize(900, 1200);
    view.show();
    drain();
    ASSERT_TRUE(view.model().error().isEmpty()) << view.model().error().toStdString();
    ASSERT_TRUE(view.confirmButton());
    ASSERT_EQ(view.confirmButton()->text(), "Confirm Swap");
    ASSERT_TRUE(view.confirmButton()->isEnabled());
    // What is signed is on screen first: the amount with the order's expense and fee, in BNB.
    const BigUInt value = *BigUInt::fromText(e.quote.payAmountWei) + *BigUInt::fromText(e.quote.nativeValueWei);
    EXPECT_TRUE(shows(view, QString::fromStdString(Units::format(value.description(), 18) + " BNB")));
    const uint64_t before = sent();

    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    drain();
    ASSERT_EQ(host.replaced, (std::vector<QString>{"/swap/processing"})) << view.model().error().toStdString();
    const SwapSubmitted submitted = host.lastState.value(SwapHost::submittedKey()).value<SwapSubmitted>();
    EXPECT_EQ(submitted.swapType, SwapType::wulvarSwap);
    ASSERT_TRUE(submitted.orderId);
    EXPECT_EQ(sent(), before + 1);
    const Json tx = JSONRPCClient(bscNode, std::make_shared<URLSession>())
                        .call("eth_getTransactionByHash", Json(JsonArray{Json(submitted.hash)}));
    ASSERT_TRUE(tx.isObject());
    EXPECT_EQ(*BigUInt::jsInteger(JS::string(tx.find("value"))), value);

    // Recorded pending: it settles once the maker reports the payout.
    int recorded = 0;
    for (const Json& row : TransactionStore(store.stack.storage).all()) {
        if (JS::string(row.find("hash")) != submitted.hash) continue;
        ++recorded;
        EXPECT_EQ(JS::string(row.find("txStatus")), "pending");
        EXPECT_EQ(JS::string(row.find("orderId")), *submitted.orderId);
    }
    EXPECT_EQ(recorded, 1);
}

TEST_F(WUlvarFromTheScreens, AQuoteWithoutTheAmountToPayOrTheCoinBesideItSignsNothing)
{
    const SwapHandoff reviewed = quoted();
    struct Row {
        const char* name;
        void (*drop)(SwapQuote&);
        std::string_view error;
    } rows[] = {
        {"no amount to pay", [](SwapQuote& q) { q.payAmountWei.clear(); }, SwapExecution::quoteAmountsMissing},
        // The order asks more coin than the quote allows: the bridge's fee is not in the bound.
        {"no coin beside it", [](SwapQuote& q) { q.nativeValueWei.clear(); }, SwapConstants::quoteExpired},
    };
    int run = 0;
    for (const Row& row : rows) {
        SwapHandoff e = reviewed;
        row.drop(e.quote);
        e.executionId = "0e0d0c0b-0000-4000-8000-" + std::to_string(200000000000 + ++run);
        host.currentState = {{SwapHost::executionKey(), QVariant::fromValue(e)}};
        const uint64_t before = sent();
        SwapConfirmView view(new SwapConfirmModel(*engine));
        drain();
        EXPECT_EQ(view.model().error().toStdString(), std::string(row.error)) << row.name;
        EXPECT_TRUE(shows(view, QString::fromStdString(std::string(row.error)))) << row.name;
        ASSERT_TRUE(view.confirmButton()) << row.name;
        EXPECT_NE(view.confirmButton()->text(), "Confirm Swap") << row.name;
        QTest::mouseClick(view.confirmButton(), Qt::LeftButton); // asks the review again, signs nothing
        drain();
        EXPECT_EQ(sent(), before) << row.name;
        EXPECT_TRUE(host.replaced.empty()) << row.name;
    }
    EXPECT_TRUE(TransactionStore(store.stack.storage).all().empty());
}
