// The swap form over the real engine and the stand-in's maker, deBridge and price routes: the
// price and the quote of the engine reach the form's rows and label, the backend's limit and
// refusal reach the label, and a balance that no node answers reads "unavailable".
#include <gtest/gtest.h>

#include "EngineHost.hpp"
#include "SwapRig.hpp"
#include "StandinServer.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/SwapService.hpp"
#include "Views/Swap/SwapViewModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kQuotePath = "/api/v2/wulvar-swap/ulvar_generateQuote";

class SwapOverStandin : public SwapRig {
protected:
    std::unique_ptr<SwapViewModel> form()
    {
        auto model = std::make_unique<SwapViewModel>(engine);
        EXPECT_TRUE(eventually([&] { return !model->loadingSrc() && model->srcPrice() > 0; }));
        return model;
    }
    void quote(SwapViewModel& model, const QString& amount)
    {
        model.setAmount(amount);
        advance(SwapViewModel::quotePause);
        ASSERT_TRUE(eventually([&] { return !model.quoteLoading(); }));
    }

    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    StandinServer prices{state, "prices"};
    std::shared_ptr<SwapService> swap = [this] {
        // No node answers on the chains: every balance is unread.
        SwapEndpoints endpoints{maker.url(), {{1, "http://127.0.0.1:9"}}};
        endpoints.debridge = debridge.url();
        endpoints.coingecko = prices.url();
        return std::make_shared<SwapService>(endpoints, nullptr, std::make_shared<URLSession>(), clock);
    }();
    EngineHost engine{host, swap};
};

TEST_F(SwapOverStandin, TheEnginesPriceAndQuoteReachTheForm)
{
    auto model = form();
    EXPECT_DOUBLE_EQ(model->srcPrice(), 3120.55);
    EXPECT_EQ(model->srcBalanceText(), "Balance: unavailable");
    quote(*model, QStringLiteral("0.25"));
    EXPECT_FALSE(model->quote().output.empty());
    EXPECT_TRUE(model->quote().error.empty()) << model->quote().error;
    const auto rows = model->quoteRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Output");
    EXPECT_EQ(rows[1].label, "Fee");
    // What the backend was asked for is the exact amount.
    bool asked = false;
    for (const auto& request : maker.requests())
        if (request.path == kQuotePath) asked = Json::parse(request.body).find("srcAmount")->dump() == "\"0.25\"";
    EXPECT_TRUE(asked);
    // A balance no node answered is never short, and never lets the swap start.
    EXPECT_EQ(model->buttonTitle(), "Confirm Swap");
    EXPECT_FALSE(model->canSwap());
}

TEST_F(SwapOverStandin, TheBackendsLimitAndRefusalReachTheLabel)
{
    auto model = form();
    maker.reply("POST", kQuotePath, 200,
                R"({"status":"success","message":"","data":{"quoteId":"q-1","expectedOutput":{"amount":5,"amountInUsd":5},)"
                R"("feeDetails":{"wulvarUsdRate":0.04,"totalFeeInUsd":1},"isQuoteExceeded":true}})");
    quote(*model, QStringLiteral("0.25"));
    EXPECT_TRUE(model->quote().isQuoteExceeded);
    EXPECT_EQ(model->buttonTitle(), "WUlvar swap limit exceeded");
    maker.reply("POST", kQuotePath, 400, R"({"status":"error","message":"Pair not supported","data":null})");
    quote(*model, QStringLiteral("0.5"));
    EXPECT_FALSE(model->quote().error.empty());
    EXPECT_EQ(model->buttonTitle(), QString::fromStdString(model->quote().error));
    EXPECT_FALSE(model->canSwap());
}

} // namespace
