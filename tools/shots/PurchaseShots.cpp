#include "PurchaseShots.hpp"

#include <chrono>
#include <cstdio>

#include "App/AppModel.hpp"
#include "P2P/P2PService.hpp"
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

// Describes a replaced answer for the control service. The route is appended to `market`, so
// callers pass just its last part; count is how many matching requests get this answer.
Json fault(const std::string& method, const std::string& route, int status, const std::string& body, int delayMs = 0, int count = 1)
{
    return Json::objectOf({{"service", "market"}, {"method", method}, {"path", market + route}, {"status", status},
                           {"body", body}, {"delay_ms", delayMs}, {"count", count}});
}

// Splices data in as it stands, so it must already be JSON text: {"canBuy":false} becomes
// {"status":"success","data":{"canBuy":false}}.
std::string success(const std::string& data) { return R"({"status":"success","data":)" + data + "}"; }

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

bool renderPurchase(AppModel& model, const QString& folder, const LocalTools& tools)
{
    // The models below are built on this host, so it is declared ahead of their windows and
    // outlives them.
    AppMarketHost host(model.parts());
    // Both flags are static and so reach beyond this function. They are set back at the end, which
    // an early return would skip.
    Motion::setAnimated(false);
    Snapshot::setSnapshot(true);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        // The flag keeps an earlier failure while the remaining pictures are still drawn.
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    auto settled = [&](const std::function<bool()>& done) { return tools.waitFor(done, 20'000); };
    // Adding the view to the layout makes the window its parent, so the returned window owns the
    // page and the raw view pointer lasts no longer than that window.
    auto buy = [&](int height) {
        auto window = windowOf(1280, height);
        auto* view = new P2PBuyView(new P2PBuyModel(host));
        window->layout()->addWidget(view);
        window->show();
        return std::pair{std::move(window), view};
    };
    // Tops the selection up to two offers in the order of the book. Existing picks count, so once
    // two are chosen nothing changes, and with fewer pickable offers it stops short of two.
    auto pickBoth = [](P2PBuyModel& m) {
        for (const auto& offer : m.offers())
            if (offer.pickable && !m.isPicked(offer.key) && m.pickCount() < 2) m.toggle(offer.ask);
    };

    {
        // The answer is held back for 1500 ms while the picture is taken after 250, so the page is
        // caught before its configuration arrives.
        tools.control("faults", fault("GET", "ulvar_p2pConfig", 200, success(open), 1500));
        auto [window, view] = buy(520);
        save(*window, "p2p-buy-loading");
        settled([&] { return !view->model().loading(); });
    }
    {
        tools.control("faults", fault("GET", "ulvar_p2pConfig", 200, success(R"({"enabled":true,"buyingEnabled":false})")));
        auto [window, view] = buy(420);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-buy-opens-soon");
    }
    {
        tools.control("faults", fault("GET", "ulvar_p2pPosition", 200, success(R"({"canBuy":false,"minAmountUlvar":"1"})")));
        auto [window, view] = buy(420);
        settled([&] { return !view->model().loading(); });
        save(*window, "p2p-buy-first-group");
    }
    {
        // The seeded book: both seller categories, a too-small offer, the wallet's own and a queue.
        auto [window, view] = buy(1000);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        m.setAmount("8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", QStringLiteral("100"));
        save(*window, "p2p-buy-select");
        // The text starts with digits but is not a number as a whole.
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
        auto [window, view] = buy(860);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        // The reservation echoes the picks made on the page, so its legs match what was chosen. A
        // field the ask lacks is sent as null.
        const auto picks = m.pickList();
        JsonArray legs;
        for (const auto& pick : picks)
            legs.push_back(Json::objectOf({{"orderUuid", pick.ask.find("orderUuid") ? *pick.ask.find("orderUuid") : Json()},
                                           {"amountUlvar", pick.amount.toStdString()},
                                           {"priceUsd", pick.ask.find("priceUsd") ? *pick.ask.find("priceUsd") : Json()}}));
        // In units of 18 decimals the gross is 60.443955 and the commission 0.598455, which is 1
        // percent of the remaining 59.8455. The expiry is computed after the page has loaded, so
        // loading does not use up the countdown.
        const Json payment = Json::objectOf({{"paymentUuid", "5e1d9c3a-0b7f-4e21-9a55-c3d2e1f0a9b8"}, {"grossWei", "60443955000000000000"},
                                             {"payTo", "0x23618e81e3f5cdf7f54c3d65f7fbc0abf5b21e8f"}, {"commissionWei", "598455000000000000"},
                                             {"expiresAt", Json(nowSeconds() + left)},
                                             {"resultingPosition", Json::objectOf({{"boughtUlvar", "1450.5"}})}, {"legs", Json(legs)}});
        tools.control("faults", fault("POST", "ulvar_p2pCreatePayment", 200, success(payment.dump())));
        m.reserve();
        settled([&] { return !m.busy(); });
        save(*window, name);
    }
    {
        // A real reservation and payment on the local Ulvar chain, whose registration fails.
        auto [window, view] = buy(900);
        P2PBuyModel& m = view->model();
        settled([&] { return !m.loading() && m.balances().has_value(); });
        pickBoth(m);
        m.setAmount("8a9b0c1d-2e3f-4a5b-8c6d-7e8f9a0b1c2d", QStringLiteral("100"));
        m.reserve();
        settled([&] { return !m.busy(); });
        save(*window, "p2p-buy-pay");
        // Placed after the reservation has been answered and before pay(), so the transfer goes
        // out and just its registration is refused, with a body that is not JSON.
        tools.control("faults", fault("POST", "ulvar_p2pSubmitPayment", 503, "<html>down</html>"));
        m.pay();
        settled([&] { return !m.busy(); });
        save(*window, "p2p-buy-sent-pending");
    }
    // The seeded payments in each status, then two answers the market may give instead.
    const std::pair<const char*, std::string> statuses[] = {
        {"p2p-payment-pending", "7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a51"},
        {"p2p-payment-verified", "7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a52"},
        {"p2p-payment-settled", "7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a53"},
        {"p2p-payment-failed-refund", "7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a54"},
        {"p2p-payment-expired", "7c1e0a52-3b4d-4e6f-8a9b-0c1d2e3f4a55"},
        {"p2p-payment-error", R"({"status":"failure","message":"The payment service is not available right now.","data":{"code":"UNAVAILABLE"}})"},
        {"p2p-payment-not-found", R"({"status":"failure","message":"Signed out","data":{"code":"P2P_AUTH_INVALID"}})"},
    };
    for (const auto& [name, given] : statuses) {
        // The second value is either the id of a seeded payment or the JSON answer to give; a
        // leading brace tells them apart.
        const bool failure = given.starts_with("{");
        std::string uuid = given;
        if (failure) {
            // The prefix "p2p-payment-" is 12 characters long, so "p2p-payment-error" gives the id
            // "shot-error".
            uuid = "shot-" + std::string(name).substr(12);
            const int status = uuid.ends_with("not-found") ? 401 : 503;
            // Four answers cover repeated requests by the same page. The id is part of the path,
            // so leftover ones cannot reach another payment.
            tools.control("faults", fault("GET", "ulvar_p2pPayment/" + uuid, status, given, 0, 4));
        }
        auto window = windowOf(1280, 900);
        auto* view = new P2PPaymentStatusView(new P2PPaymentStatusModel(host, QString::fromStdString(uuid)));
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
