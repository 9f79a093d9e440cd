#include "PurchaseShots.hpp"

#include <chrono>
#include <cstdio>

#include "App/AppModel.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "P2P/P2PService.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Settings/MarketSettings.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Snapshot.hpp"
#include "Views/Market/AppMarketHost.hpp"
#include "Views/Market/P2PBuyModel.hpp"
#include "Views/Market/P2PBuyView.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"
#include "Views/Market/P2PPaymentStatusView.hpp"

#include "ShotSteps.hpp"

namespace kovra::shots {
namespace {

const std::string market = "/api/v2/tesmo-p2p/";
const std::string open =
    R"({"enabled":true,"buyingEnabled":true,"commissionBps":100,"feePayer":"BUYER","tolkUsdRate":"1","termsVersion":"2026-10","minAmountUlvar":"1","maxLegsPerPayment":5})";

Json fault(const std::string& method, const std::string& route, int status, const std::string& body, int delayMs = 0, int count = 1)
{
    return Json::objectOf({{"service", "market"}, {"method", method}, {"path", market + route}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", count}});
}

std::string success(const std::string& data) { return R"({"status":"success","data":)" + data + "}"; }

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A payment as the market reports it, in one of its states.
std::string paymentOf(const std::string& uuid, const std::string& fields)
{
    return success(R"({"paymentUuid":")" + uuid + R"(","grossWei":"1313000000000000001","payTo":"0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f",)" +
                   R"("legs":[{"grossWei":"303000000000000000","requestedUlvar":"100","filledUlvar":"100","unitsMoved":12.5,"status":"SETTLED"},)"
                   R"({"grossWei":"1010000000000000000","requestedUlvar":"250","filledUlvar":"230","unitsMoved":28.75,"status":"CAPPED"}],)" +
                   fields + "}");
}

// The seed's Tolk has 6 decimals where the market counts Tolk in 18: the stand-in's deployer mints
// 1,000 Tolk in the market's units to the signed-in buyer, so that the pictures can pay.
void fundBuyer(MarketHost& host)
{
    auto session = host.p2p()->client().session();
    const auto rpcs = BundleSettings::evmRpcs();
    const auto node = rpcs.find(static_cast<int64_t>(BundleSettings::ulvarChainId()));
    if (!session || node == rpcs.end()) return;
    JSONRPCClient rpc(node->second, std::make_shared<URLSession>());
    const std::string amount = hex(BigUInt::pow10(21).uintBytes().word().value());
    const std::string data = "0x40c10f19" + std::string(24, '0') + TextCase::lower(session->address).substr(2) + amount;
    rpc.call("eth_sendTransaction", Json(JsonArray{Json::objectOf({{"from", std::string(standin::LocalChains::deployer)},
                                                                    {"to", BundleSettings::tolkAddress()}, {"data", data}})}));
}

} // namespace

bool renderPurchase(AppModel& model, const QString& folder, const LocalTools& tools)
{
    AppMarketHost host(model.parts());
    try {
        fundBuyer(host);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "purchase pictures: the buyer was not funded: %s\n", error.what());
    }
    Motion::setAnimated(false);
    Snapshot::setSnapshot(true);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    auto settled = [&](const std::function<bool()>& done) { return tools.waitFor(done, 20'000); };
    auto buy = [&](int height) {
        auto window = windowOf(1280, height);
        auto* view = new P2PBuyView(new P2PBuyModel(host));
        window->layout()->addWidget(view);
        window->show();
        return std::pair{std::move(window), view};
    };
    auto openConfig = [&] { tools.control("faults", fault("GET", "ulvar_p2pConfig", 200, success(open))); };
    auto pickBoth = [](P2PBuyModel& m) {
        for (const auto& offer : m.offers())
            if (offer.pickable && !m.isPicked(offer.key) && m.pickCount() < 2) m.toggle(offer.ask);
    };

    {
        tools.control("faults", fault("GET", "ulvar_p2pConfig", 200, success(open), 1500));
        auto [window, view] = buy(520);
        save(*window, "p2p-buy-loading");
        settled([&] { return !view->model().loading(); });
    }
    {
        auto [window, view] = buy(420);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-buy-opens-soon");
    }
    {
        openConfig();
        tools.control("faults", fault("GET", "ulvar_p2pPosition", 200, success(R"({"canBuy":false,"minAmountUlvar":"1"})")));
        auto [window, view] = buy(420);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-buy-first-group");
    }
    {
        openConfig();
        tools.control("faults", fault("GET", "ulvar_p2pOrderBook", 200,
                                      success(R"({"asks":[)"
                                              R"({"orderUuid":"8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d","priceUsd":"0.000003","fillableUlvar":"1200.5","seller":"0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC","sellerCategory":2},)"
                                              R"({"orderUuid":"5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d","priceUsd":"0.000004","fillableUlvar":"250","seller":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","sellerCategory":1},)"
                                              R"({"orderUuid":"0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e","priceUsd":"0.000005","fillableUlvar":"0.5","seller":"0x90F79bf6EB2c4f870365E785982E1f101E93b906","sellerCategory":1,"tooSmall":true},)"
                                              R"({"orderUuid":"own","priceUsd":"0.000006","fillableUlvar":"40","seller":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","sellerCategory":1}],)"
                                              R"("bookLimit":{"queuedOrders":3,"queuedUlvar":"1480.25"}})")));
        auto [window, view] = buy(1000);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        m.setAmount("8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", QStringLiteral("100"));
        save(*window, "p2p-buy-select");
        m.setAmount("8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", QStringLiteral("12abc"));
        save(*window, "p2p-buy-select-invalid");
    }
    {
        // At a far lower Tolk rate the same picks cost more Tolk than the account holds.
        tools.control("faults", fault("GET", "ulvar_p2pConfig", 200, success(R"({"buyingEnabled":true,"tolkUsdRate":"0.00000001"})")));
        auto [window, view] = buy(860);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        save(*window, "p2p-buy-balance-warn");
    }
    // The pay card in its countdown states, from reservations the market answers as given.
    const std::pair<const char*, int64_t> cards[] = {{"p2p-buy-pay-nearly-expired", 45}, {"p2p-buy-pay-expired", -5}};
    for (const auto& [name, left] : cards) {
        openConfig();
        auto [window, view] = buy(860);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        const auto picks = m.pickList();
        JsonArray legs;
        for (const auto& pick : picks)
            legs.push_back(Json::objectOf({{"orderUuid", pick.ask.find("orderUuid") ? *pick.ask.find("orderUuid") : Json()},
                                           {"amountUlvar", pick.amount.toStdString()},
                                           {"priceUsd", pick.ask.find("priceUsd") ? *pick.ask.find("priceUsd") : Json()}}));
        const Json payment = Json::objectOf({{"paymentUuid", "5e1d9c3a-0b7f-4e21-9a55-c3d2e1f0a9b8"}, {"grossWei", "1313000000000000001"},
                                             {"payTo", "0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f"}, {"commissionWei", "13000000000000000"},
                                             {"expiresAt", Json(nowSeconds() + left)},
                                             {"resultingPosition", Json::objectOf({{"boughtUlvar", "1450.5"}})}, {"legs", Json(legs)}});
        tools.control("faults", fault("POST", "ulvar_p2pCreatePayment", 200, success(payment.dump())));
        m.reserve();
        settled([&] { return !m.busy(); });
        save(*window, name);
    }
    {
        // A real reservation and payment on the local Ulvar chain, whose registration fails.
        openConfig();
        openConfig(); // the reload after paying leaves the page as it was
        auto [window, view] = buy(900);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        m.setAmount("8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", QStringLiteral("100"));
        m.reserve();
        settled([&] { return !m.busy(); });
        save(*window, "p2p-buy-pay");
        tools.control("faults", fault("POST", "ulvar_p2pSubmitPayment", 503, "<html>down</html>"));
        m.pay();
        settled([&] { return !m.busy(); });
        save(*window, "p2p-buy-sent-pending");
    }
    const int64_t now = nowSeconds();
    const std::string hash = "0x9f2c4b1d8e7a6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a3928170f6e5d4c";
    const std::pair<const char*, std::string> statuses[] = {
        {"p2p-payment-pending", paymentOf("shot-pending", R"("status":"PENDING","expiresAt":)" + std::to_string(now + 125))},
        {"p2p-payment-verified", paymentOf("shot-verified", R"("status":"VERIFIED","txHash":")" + hash + "\"")},
        {"p2p-payment-settled", paymentOf("shot-settled", R"("status":"SETTLED","refundStatus":"NONE","txHash":")" + hash + "\"")},
        {"p2p-payment-failed-refund",
         paymentOf("shot-failed-refund", R"("status":"FAILED","failureReason":"UNDERPAID","refundStatus":"PENDING","txHash":")" + hash +
                                             R"(","refunds":[{"amountWei":"1313000000000000001","waitingForApproval":true,"status":"AWAITING_APPROVAL"}])")},
        {"p2p-payment-expired", paymentOf("shot-expired", R"("status":"EXPIRED","refundStatus":"NONE")")},
        {"p2p-payment-error", R"({"status":"failure","message":"The payment service is not available right now.","data":{"code":"UNAVAILABLE"}})"},
        {"p2p-payment-not-found", R"({"status":"failure","message":"Signed out","data":{"code":"P2P_AUTH_INVALID"}})"},
    };
    for (const auto& [name, body] : statuses) {
        const std::string uuid = std::string(name).substr(12);
        const bool failure = body.find("\"failure\"") != std::string::npos;
        tools.control("faults", fault("GET", "ulvar_p2pPayment/shot-" + uuid, failure ? (uuid == "not-found" ? 401 : 503) : 200, body, 0, 4));
        auto window = windowOf(1280, 900);
        auto* view = new P2PPaymentStatusView(new P2PPaymentStatusModel(host, QString::fromStdString("shot-" + uuid)));
        window->layout()->addWidget(view);
        window->show();
        settled([&] { return !view->model().loading() && !view->model().reloading(); });
        save(*window, name);
    }
    Snapshot::setSnapshot(false);
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
