// The route flows end to end over the stand-in's portal and its local chains: balances move by the
// exact units, and the hashes the portal recorded (after it found each transfer on the chain) are
// the chain's. A record the portal refuses is kept for the next run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DepositChainsRig.hpp"
#include "Encoding/Units.hpp"
#include "PortfolioRoutes.hpp"
#include "RouterPositions.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDepositRecords.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

class DepositFlowsOnLocalChains : public test::DepositChainsRig {};

} // namespace

TEST_F(DepositFlowsOnLocalChains, CollateralGoesToCustodyAndThePortalPricesWhatArrived)
{
    const Asset wbtc = asset("eth", "WBTC");
    const std::string custody = *wbtc.custodyAddress;
    DepositInput in = input(wbtc, 1234.5, "ultra");
    in.unitPrice = 97250;
    CollateralQuote quote;
    quote.data = *Json::parse(R"({"amount":0.01269409,"amount_raw":"1269409"})").object();
    quote.forUsd = 1234.5;
    in.collateralQuote = quote;

    const BigUInt before = balance(1, wbtc.address, custody);
    // What arrived is worth $1,234.50; the venue holds a fifth of it back as buffer.
    EXPECT_EQ(Outcome::done("Received. Your position of $987.60 is open.", 3.5), deposit(in, env));
    EXPECT_EQ(before + BigUInt(1'269'409), balance(1, wbtc.address, custody));
    const auto hashes = recorded("wallet/collateral/record-deposit");
    ASSERT_EQ(1u, hashes.size());
    const Json receipt = rpc(1, "eth_getTransactionReceipt", {Json(hashes[0])});
    EXPECT_EQ(Json("0x1"), *receipt.find("status"));

    // The portal cannot take the record now: the transfer stands, and its record waits for the next run.
    test::answerWith(rig.portal, "POST", "/api/v2/portal/wallet/collateral/record-deposit", test::hostileAnswers()[7]);
    EXPECT_EQ(Outcome::done("WBTC sent. Your position appears once the transfer confirms.", 3.5), deposit(in, env));
    settled(1);
    EXPECT_EQ(before + BigUInt(2 * 1'269'409), balance(1, wbtc.address, custody));
    EXPECT_TRUE(store->values.contains(keptRecordsKey(key.address)));
    rig.restore("POST", "/api/v2/portal/wallet/collateral/record-deposit");
    postKeptRecords(*env.client, *store, key.address, 0, KeptRound::all);
    EXPECT_EQ(2u, recorded("wallet/collateral/record-deposit").size());
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));

    // A made-up hash, or the same transfer twice, is refused by the portal.
    const JsonObject twice = portalAnswer(
        *env.client,
        VantriDepositRequests::collateralRecord(Json::objectOf({{"chain", "eth"}, {"tx_hash", hashes[0]}})));
    EXPECT_FALSE(answerOk(twice));
    const JsonObject madeUp = portalAnswer(
        *env.client, VantriDepositRequests::collateralRecord(
                         Json::objectOf({{"chain", "eth"}, {"tx_hash", "0x" + std::string(64, 'a')}})));
    EXPECT_FALSE(answerOk(madeUp));
}

// The portal's own collateral quote, as the new-position page asks it for a dollar amount, carries
// the exact units to transfer: the run takes it and moves exactly those.
TEST_F(DepositFlowsOnLocalChains, ThePortalsCollateralQuoteCarriesTheUnitsTheRunTransfers)
{
    const Asset wbtc = asset("eth", "WBTC");
    DepositInput in = input(wbtc, 50, "brisel");
    const JsonObject answer = fetchCollateralQuote(*env.client, std::nullopt, 50.0, "eth", "WBTC", VantriClient::OkRule::onlyTrue);
    ASSERT_TRUE(answerOk(answer)) << Json(answer).dump();
    const JsonObject& data = *answer.find("data")->object();
    CollateralQuote quote;
    quote.data = data;
    quote.forUsd = 50;
    in.collateralQuote = quote;
    in.unitPrice = JS::number(data.find("price_usd"));
    const std::string raw = JS::string(data.find("amount_raw"));
    ASSERT_FALSE(raw.empty()) << Json(answer).dump();

    const BigUInt before = balance(1, wbtc.address, *wbtc.custodyAddress);
    EXPECT_EQ(Outcome::Kind::done, deposit(in, env).kind);
    EXPECT_EQ(before + *BigUInt::jsInteger(raw), balance(1, wbtc.address, *wbtc.custodyAddress));
}

TEST_F(DepositFlowsOnLocalChains, DirectOnUlvarTransfersTolkToTheTreasuryAsALegacyTransaction)
{
    const Asset tolk = asset("ulvar", "TOLK");
    const uint64_t chainId = static_cast<uint64_t>(*tolk.chainId);
    const std::string treasury = rig.state.seed().portal.brisel.treasury;
    const BigUInt before = balance(chainId, tolk.address, treasury);
    EXPECT_EQ(Outcome::done("Deposit received on Ulvar — your Brisel shares mint shortly.", 3.5),
              deposit(input(tolk, 60, "brisel"), env));
    EXPECT_EQ(before + BigUInt(60) * BigUInt::pow10(18), balance(chainId, tolk.address, treasury));
    const auto hashes = recorded("brisel/record-direct-deposit");
    ASSERT_EQ(1u, hashes.size());
    const Json sent = rpc(chainId, "eth_getTransactionByHash", {Json(hashes[0])});
    EXPECT_EQ(Json(TextCase::lower(key.address)), Json(TextCase::lower(JS::string(sent.find("from")))));
    // Under the repository's bundle settings (the second run of this test) the chain is the Ulvar network's.
    if (std::getenv("KOVRA_BUNDLE_SETTINGS")) {
        EXPECT_EQ(static_cast<int64_t>(chainId), ulvarChainId());
    }
    if (ulvarChainId() == static_cast<int64_t>(chainId)) {
        EXPECT_EQ(Json("0x0"), *sent.find("type"));
        EXPECT_EQ(Json("0x4c4b40"), *sent.find("gasPrice"));
    }
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
}

namespace {

const std::string hubMessage = "Deposit received on Arbitrum — your Brisel shares mint on Ulvar shortly.";
const std::string bridgeMessage =
    "Bridging to Arbitrum — your Brisel shares mint on Ulvar once the bridge confirms (usually a few minutes).";
enum Delivery { full, half, nothing, reverts };

} // namespace

TEST_F(DepositFlowsOnLocalChains, HubSwapDepositsWhatArrivedThroughTheSwapMock)
{
    const Asset usdt = onHub("USDT");
    const std::string usdc = onHub("USDC").address;
    const std::string swap = rig.state.seed().portal.brisel.swap;
    const std::string treasury = rig.state.seed().portal.brisel.treasury;
    const BigUInt sixty(60'000'000);
    auto swaps = [&] { return read(42161, swap, standin::CallData::selector("swaps()")); };

    struct Case {
        Delivery delivery;
        Outcome outcome;
        BigUInt deposited;  // the treasury's rise: what the swap delivered
        BigUInt allowanceLeft;
    };
    const Case cases[] = {
        {full, Outcome::done(hubMessage, 3.5), sixty, BigUInt()},
        {half, Outcome::done(hubMessage, 3.5), BigUInt(30'000'000), BigUInt()},
        {nothing, Outcome::failed("Swap did not deliver USDC. Please retry."), BigUInt(), BigUInt()},
        // The approval was mined before the swap reverted: the exact amount stays, never more.
        {reverts, Outcome::failed("Swap transaction failed on-chain."), BigUInt(), sixty},
    };
    BigUInt swapped;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.delivery));
        operate(42161, swap, words("setDelivery(uint8)", {BigUInt(static_cast<uint64_t>(c.delivery))}));
        const BigUInt paidBefore = balance(42161, usdt.address, key.address);
        const BigUInt treasuryBefore = balance(42161, usdc, treasury);
        const BigUInt usdcBefore = balance(42161, usdc, key.address);
        const uint64_t block = blockNumber(42161);
        const std::size_t records = recorded("brisel/record-direct-deposit").size();

        EXPECT_EQ(c.outcome, deposit(input(usdt, 60, "brisel"), env));
        EXPECT_EQ(treasuryBefore + c.deposited, balance(42161, usdc, treasury));
        // Whatever arrived went on to the treasury: nothing is left over in the wallet.
        EXPECT_EQ(usdcBefore, balance(42161, usdc, key.address));
        EXPECT_EQ(c.delivery == reverts ? paidBefore : paidBefore - sixty, balance(42161, usdt.address, key.address));
        EXPECT_EQ(c.allowanceLeft, allowance(42161, usdt.address, swap));
        if (c.delivery != reverts) swapped = swapped + BigUInt(1);
        EXPECT_EQ(swapped, swaps());

        // The approval is of the quoted amount exactly, and comes first.
        const std::vector<Json> sent = sentSince(42161, block);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(Json(approval(swap, sixty)), *sent[0].find("input"));
        EXPECT_EQ(Json(TextCase::lower(swap)), *sent[1].find("to"));
        if (c.deposited == BigUInt()) {
            EXPECT_EQ(2u, sent.size());
            EXPECT_EQ(records, recorded("brisel/record-direct-deposit").size());
            continue;
        }
        // The transfer of what arrived is the hash the portal recorded.
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(Json(encodeCall("transfer(address,uint256)", {Json(treasury), c.deposited})), *sent[2].find("input"));
        const auto hashes = recorded("brisel/record-direct-deposit");
        ASSERT_EQ(records + 1, hashes.size());
        const Json mined = rpc(42161, "eth_getTransactionByHash", {Json(hashes.back())});
        EXPECT_EQ(Json(TextCase::lower(usdc)), Json(TextCase::lower(JS::string(mined.find("to")))));
        EXPECT_EQ(*sent[2].find("input"), *mined.find("input"));
        store->values.clear();
    }
}

TEST_F(DepositFlowsOnLocalChains, BridgeApprovesExactlyAndTheOrderFollowsTheMinedApproval)
{
    const Asset usdt = asset("bsc", "USDT");
    const std::string bridge = rig.state.seed().portal.brisel.bridge;
    const BigUInt amount = *BigUInt::jsInteger("75000000000000000000");
    const BigUInt before = balance(56, usdt.address, key.address);
    const uint64_t block = blockNumber(56);

    EXPECT_EQ(Outcome::done(bridgeMessage, 3.5), deposit(input(usdt, 75, "brisel"), env));
    EXPECT_EQ(before - amount, balance(56, usdt.address, key.address));
    EXPECT_EQ(amount, balance(56, usdt.address, bridge));
    EXPECT_EQ(BigUInt(1), read(56, bridge, standin::CallData::selector("orders()")));
    EXPECT_EQ(BigUInt(), allowance(56, usdt.address, bridge));

    const std::vector<Json> sent = sentSince(56, block);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(Json(approval(bridge, amount)), *sent[0].find("input"));
    EXPECT_EQ(Json(TextCase::lower(bridge)), *sent[1].find("to"));
    EXPECT_LT(*sent[0].find("block")->number(), *sent[1].find("block")->number());

    // The portal recorded the chain's order, once.
    const auto hashes = recorded("brisel/record-bridge-order", "order_tx_hash");
    ASSERT_EQ(1u, hashes.size());
    const Json order = rpc(56, "eth_getTransactionByHash", {Json(hashes[0])});
    EXPECT_EQ(*sent[1].find("input"), *order.find("input"));
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    const Json kept = rig.state.depositRequests().back();
    JsonObject twice = portalAnswer(*env.client, VantriDepositRequests::bridgeOrderRecord(*kept.find("body")));
    EXPECT_EQ(Json(409), twice.find("status") ? *twice.find("status") : Json());
    Json madeUp = *kept.find("body");
    madeUp.set("order_tx_hash", "0x" + std::string(64, 'b'));
    EXPECT_FALSE(answerOk(portalAnswer(*env.client, VantriDepositRequests::bridgeOrderRecord(madeUp))));

    // A second order sent by the wallet itself: its record must name that order, token and amount.
    const Json order2 = payload(Json(portalAnswer(*env.client, VantriDepositRequests::bridgeOrder("5000", "bsc", usdt.address))));
    const Json approved2 = sendFrom(56, key.address, usdt.address, approval(bridge, BigUInt(5000)));
    ASSERT_EQ("0x1", JS::string(approved2.find("status")));
    const Json sentOrder = sendFrom(56, key.address, bridge, JS::string(order2.find("tx")->find("data")));
    ASSERT_EQ("0x1", JS::string(sentOrder.find("status")));
    Json body = Json::objectOf({{"amount_raw", "5000"}, {"order_id", *order2.find("order_id")},
                                {"order_tx_hash", *sentOrder.find("transactionHash")}, {"source_chain", "bsc"},
                                {"src_token", usdt.address}});
    auto refusal = [&](const std::string& field, const Json& value) {
        Json changed = body;
        changed.set(field, value);
        const JsonObject answer = portalAnswer(*env.client, VantriDepositRequests::bridgeOrderRecord(changed));
        const Json* error = answer.find("error");
        return error && error->isObject() ? JS::string(error->find("message")) : std::string("ok");
    };
    const std::string wrong = "The order on chain is not the one recorded";
    EXPECT_EQ(wrong, refusal("order_id", Json("")));
    EXPECT_EQ(wrong, refusal("order_id", Json("7")));
    EXPECT_EQ(wrong, refusal("order_id", Json("0x" + std::string(64, 'f'))));
    EXPECT_EQ(wrong, refusal("amount_raw", Json("4999")));
    EXPECT_EQ("amount_raw must be a whole number above 0", refusal("amount_raw", Json("0")));
    EXPECT_EQ("src_token is not the deposit token of the chain", refusal("src_token", Json(bridge)));
    EXPECT_EQ("The transaction did not call the bridge", refusal("order_tx_hash", *approved2.find("transactionHash")));
    EXPECT_EQ("ok", refusal("source_chain", Json("bsc")));
}

// A Brisel deposit enters the vault once the portal has had it a while (until then the page says
// it is settling): a transfer on the hub at what it moved, a bridge order at what the bridge
// delivers after its fee, a collateral transfer at its claim, as the estimate promised. Holdings
// and net deposits follow, and a transfer recorded twice counts once.
TEST_F(DepositFlowsOnLocalChains, ABriselDepositEntersTheVaultAtWhatArrivesOnceSettled)
{
    struct Case {
        const char* chain; // "hub": the Brisel hub's own token, transferred as it is
        const char* symbol;
        double amount;   // dollars; tokens for a collateral asset
        double credited; // a bridge order: less 1.5 dollars and 0.1 %; collateral: less a fifth
        std::string message;
    };
    const Case cases[] = {{"hub", "USDC", 120, 120, hubMessage},
                          {"bsc", "USDT", 60, 58.44, bridgeMessage},
                          {"eth", "WBTC", 0.001, 77.8, "Received. Your position of $77.80 is open."}};
    auto figure = [](const Json& object, const char* name) {
        const Json* value = object.isObject() ? object.find(name) : nullptr;
        return value ? value->number().value_or(0) : 0.0;
    };
    auto vault = [&] { return *standin::RouterPositions::settledBook(rig.state, key.address).find("brisel"); };
    // The collateral as the page sends it: the portal's quote for the exact tokens picked.
    auto collateral = [&](const Asset& sent, double tokens) {
        const JsonObject answer =
            fetchCollateralQuote(*env.client, tokens, std::nullopt, sent.networkId, sent.symbol, VantriClient::OkRule::onlyTrue);
        EXPECT_TRUE(answerOk(answer)) << Json(answer).dump();
        const JsonObject& data = *answer.find("data")->object();
        DepositInput in = input(sent, JS::number(data.find("amount_usd")), "brisel");
        in.exactTokens = Units::jsString(tokens);
        in.unitPrice = JS::number(data.find("price_usd"));
        in.collateralQuote = CollateralQuote{data, true, tokens, 0};
        return in;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        const Json before = standin::PortfolioRoutes::summaryOf(rig.state, key.address);
        const double deposited = figure(vault(), "total_deposited_usd");
        const Asset sent = std::string(c.chain) == "hub" ? onHub(c.symbol) : asset(c.chain, c.symbol);
        const DepositInput in = sent.isCollateral ? collateral(sent, c.amount) : input(sent, c.amount, "brisel");
        EXPECT_EQ(Outcome::done(c.message, 3.5), deposit(in, env));

        const Json settling = standin::PortfolioRoutes::summaryOf(rig.state, key.address);
        EXPECT_DOUBLE_EQ(figure(before, "total_current_value_usdt"), figure(settling, "total_current_value_usdt"));

        rig.clock.advance(std::chrono::seconds(static_cast<int>(standin::RouterPositions::settleSeconds)));
        const Json settled = standin::PortfolioRoutes::summaryOf(rig.state, key.address);
        EXPECT_NEAR(figure(before, "total_current_value_usdt") + c.credited, figure(settled, "total_current_value_usdt"), 1e-6);
        EXPECT_NEAR(figure(before, "total_deposit_input_usdt") + c.credited, figure(settled, "total_deposit_input_usdt"), 1e-6);
        EXPECT_NEAR(deposited + c.credited, figure(vault(), "total_deposited_usd"), 1e-6);
    }

    // The collateral transfer recorded once more: refused, and counted once however long it stands.
    const Json before = standin::PortfolioRoutes::summaryOf(rig.state, key.address);
    const auto hashes = recorded("wallet/collateral/record-deposit");
    ASSERT_EQ(1u, hashes.size());
    EXPECT_FALSE(answerOk(portalAnswer(
        *env.client, VantriDepositRequests::collateralRecord(Json::objectOf({{"chain", "eth"}, {"tx_hash", hashes[0]}})))));
    rig.clock.advance(std::chrono::seconds(static_cast<int>(standin::RouterPositions::settleSeconds)));
    const Json after = standin::PortfolioRoutes::summaryOf(rig.state, key.address);
    for (const char* name : {"total_current_value_usdt", "total_deposit_input_usdt"})
        EXPECT_DOUBLE_EQ(figure(before, name), figure(after, name)) << name;
}

TEST_F(DepositFlowsOnLocalChains, AUsdtLikeTokenIsSetToZeroBeforeTheExactApproval)
{
    const Asset usdt = asset("eth", "USDT");
    const std::string bridge = rig.state.seed().portal.brisel.bridge;
    const BigUInt amount(60'000'000);
    operate(1, usdt.address, words("setSwitches(bool,bool,bool)", {BigUInt(1), BigUInt(), BigUInt()}));
    // An allowance left from earlier, short of this deposit.
    ASSERT_EQ("0x1", JS::string(sendFrom(1, key.address, usdt.address, approval(bridge, BigUInt(5))).find("status")));
    const uint64_t block = blockNumber(1);

    EXPECT_EQ(Outcome::done(bridgeMessage, 3.5), deposit(input(usdt, 60, "brisel"), env));
    const std::vector<Json> sent = sentSince(1, block);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(Json(approval(bridge, BigUInt())), *sent[0].find("input"));
    EXPECT_EQ(Json(approval(bridge, amount)), *sent[1].find("input"));
    EXPECT_EQ(Json(TextCase::lower(bridge)), *sent[2].find("to"));
    EXPECT_EQ(amount, balance(1, usdt.address, bridge));
    EXPECT_EQ(BigUInt(), allowance(1, usdt.address, bridge));

    // A token that refuses every approval: the run stops before any order.
    store->values.clear();
    operate(1, usdt.address, words("setSwitches(bool,bool,bool)", {BigUInt(1), BigUInt(1), BigUInt()}));
    const uint64_t later = blockNumber(1);
    EXPECT_EQ(Outcome::failed("Approval transaction failed on-chain."), deposit(input(usdt, 60, "brisel"), env));
    const std::vector<Json> refused = sentSince(1, later);
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(Json(approval(bridge, amount)), *refused[0].find("input"));
    EXPECT_EQ(BigUInt(1), read(1, bridge, standin::CallData::selector("orders()")));
    EXPECT_EQ(amount, balance(1, usdt.address, bridge));
    EXPECT_EQ(BigUInt(), allowance(1, usdt.address, bridge));
}

TEST_F(DepositFlowsOnLocalChains, TheRouteQuoteIsARealRouterDepositThatThePortalTakesOnceMined)
{
    const Asset usdt = asset("bsc", "USDT");
    const std::string router = rig.state.seed().portal.intake.chains[1].intakeRouter;
    auto quoteFor = [&](const std::string& token, const std::string& strategy) {
        return payload(Json(portalAnswer(*env.client, VantriDepositRequests::depositRouteQuote(80, "bsc", token, strategy))));
    };
    auto said = [](const JsonObject& answer) {
        const Json* error = answer.find("error");
        return error && error->isObject() ? JS::string(error->find("message")) : std::string("ok");
    };
    auto record = [&](const std::string& hash, const Json& approvalHash) {
        return portalAnswer(*env.client, VantriDepositRequests::createDeposit(Json::objectOf(
                                             {{"approval_tx_hash", approvalHash}, {"strategy_name", "ultra_safe"},
                                              {"tx_hash", hash}, {"source_chain", "bsc"}})));
    };
    // The deposit a wallet signs from the quote's request, mined at once or left waiting (the
    // node then mines nothing until evm_mine).
    auto depositFrom = [&](const Json& quote, bool mine) {
        const Json& request = *quote.find("tx_request");
        EXPECT_EQ(Json(56), *request.find("chain_id"));
        EXPECT_EQ(Json(router), *request.find("to"));
        if (!mine) rpc(56, "evm_setAutomine", {Json(false)});
        const Json hash = rpc(56, "eth_sendTransaction",
                              {Json::objectOf({{"from", key.address}, {"to", router}, {"data", *request.find("data")},
                                               {"value", *request.find("value")}, {"gas", "0x30d40"}})});
        if (mine) minedReceipt(56, hash);
        return JS::string(&hash);
    };

    const Json quote = quoteFor(usdt.address, "ultra_safe");
    EXPECT_EQ(Json("80000000000000000000"), *quote.find("amount_raw"));
    EXPECT_EQ(Json("0x0"), *quote.find("tx_request")->find("value"));
    EXPECT_EQ(Json(false), *quote.find("route_meta")->find("brisel"));
    const BigUInt amount = *BigUInt::jsInteger("80000000000000000000");
    const Json approved = sendFrom(56, key.address, usdt.address, approval(router, amount));
    const Json approvalHash = *approved.find("transactionHash");

    // Until the chain has mined it, the portal answers that the deposit is pending confirmation.
    const std::string hash = depositFrom(quote, false);
    const JsonObject early = record(hash, approvalHash);
    EXPECT_EQ(Json(400), early.find("status") ? *early.find("status") : Json());
    EXPECT_EQ("Deposit pending confirmation", said(early));
    rpc(56, "evm_setAutomine", {Json(true)});
    rpc(56, "evm_mine", {});
    const JsonObject taken = record(hash, approvalHash);
    ASSERT_TRUE(answerOk(taken)) << said(taken);
    const Json created = payload(Json(taken));
    EXPECT_EQ(Json(80), *created.find("amount_usdt"));
    EXPECT_EQ(Json(hash), *created.find("tx_hash"));
    EXPECT_EQ(amount, balance(56, usdt.address, router));
    EXPECT_EQ(BigUInt(1), read(56, router, standin::CallData::selector("deposits()")));
    EXPECT_EQ("This deposit is already recorded", said(record(hash, approvalHash)));
    EXPECT_EQ("Deposit pending confirmation", said(record("0x" + std::string(64, 'c'), Json())));
    // Another wallet's deposit, or an approval reported as the deposit, is refused.
    EXPECT_EQ("The transaction did not call the intake router", said(record(JS::string(&approvalHash), Json())));

    // A Brisel allocation: the same router call, recorded through its own route with its id.
    const Json brisel = quoteFor(usdt.address, "brisel_seeker");
    EXPECT_EQ(Json(true), *brisel.find("route_meta")->find("brisel"));
    sendFrom(56, key.address, usdt.address, approval(router, amount));
    const std::string briselHash = depositFrom(brisel, true);
    auto briselRecord = [&](const Json& depositId) {
        return portalAnswer(*env.client, PortalRequest{HTTPClient::Method::post, "brisel/record-deposit", {},
                                                       Json::objectOf({{"amount_raw", *brisel.find("amount_raw")},
                                                                       {"deposit_id", depositId},
                                                                       {"source_chain", "bsc"},
                                                                       {"tx_hash", briselHash}})});
    };
    EXPECT_EQ("The deposit on chain is not the one recorded", said(briselRecord(*quote.find("deposit_id"))));
    EXPECT_EQ("ok", said(briselRecord(*brisel.find("deposit_id"))));
    EXPECT_EQ("This transaction was already recorded", said(briselRecord(*brisel.find("deposit_id"))));

    // The native coin: the value is the amount, and no approval comes first.
    const Json native = quoteFor("0x0000000000000000000000000000000000000000", "ultra_safe");
    const Json raw = *native.find("amount_raw");
    EXPECT_EQ(Json(toHexQuantity(&raw)), *native.find("tx_request")->find("value"));
    const JsonObject coin = record(depositFrom(native, true), Json());
    ASSERT_TRUE(answerOk(coin)) << said(coin);
    EXPECT_NEAR(80, *payload(Json(coin)).find("amount_usdt")->number(), 1e-6);

    // A deposit that reverts on chain is never taken.
    operate(56, router, words("setReverting(bool)", {BigUInt(1)}));
    sendFrom(56, key.address, usdt.address, approval(router, amount));
    const std::string reverted = depositFrom(quoteFor(usdt.address, "ultra_safe"), true);
    EXPECT_EQ("0x0", JS::string(minedReceipt(56, Json(reverted)).find("status")));
    EXPECT_EQ("The deposit failed on chain", said(record(reverted, Json())));
    EXPECT_EQ(BigUInt(3), read(56, router, standin::CallData::selector("deposits()")));
}
