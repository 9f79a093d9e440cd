#pragma once
// The new-position page's tests over the portfolio tests' application rig: a live intake
// configuration (two stables, the Tolk entry, one collateral asset) with balances, served in place
// of the stand-in's, and a page model on manual timers whose questions the test answers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "PortfolioApp.hpp"
#include "StandinServer.hpp"
#include "Views/Positions/NewPositionModel.hpp"

namespace kovra::test {

namespace NP = kovra::VantriNewPosition;



inline const std::string p = portalPath;
inline const std::string bscUsdt = "0x55d398326f99059fF775485246999027B3197955";
inline const std::string arbUsdc = "0xaf88d065e77c8cC2239327C5EDb3A432268e5831";

// A configuration with two stables, the Tolk entry and one collateral asset; the three bound
// keys as given (empty: left out).
inline std::string config(const std::string& bounds = R"("minimum_deposit_usd":25,"maximum_deposit_usd":500)")
{
    return R"({"ok":true,"data":{"chains":[
      {"chain":"bsc","chain_id":56,"rpc_url":"http://127.0.0.1:9","supported_tokens":[
        {"address":")" + bscUsdt + R"(","symbol":"USDT","is_stable":true,"decimals":18}]},
      {"chain":"arbitrum","chain_id":42161,"supported_tokens":[
        {"address":")" + arbUsdc + R"(","symbol":"USDC","is_stable":true,"decimals":6}]}],
      "brisel_ulvar_tolk":{"enabled":true,"token":"0x77"},
      "collateral_assets":[{"enabled":true,"token":"0xAA","custody_address":"0xC0","chain":"eth","symbol":"wstETH",
                            "chain_id":1,"decimals":18,"venue":"hyper"}])" +
           (bounds.empty() ? "" : "," + bounds) + "}}";
}

inline const char* balances = R"({"ok":true,"data":[
  {"chain":"bsc","tokens":[{"contract":"0x55d398326f99059fF775485246999027B3197955","amount":2000,"usd_value":2000}]},
  {"chain":"arbitrum","tokens":[{"contract":"0xaf88d065e77c8cC2239327C5EDb3A432268e5831","amount":40,"usd_value":40}]},
  {"chain":"eth","tokens":[{"contract":"0xAA","amount":2,"usd_value":6000}]}]})";

class NewPositionApp : public PortfolioApp {
protected:
    NewPositionModel& open(NewPositionModel::Ports ports = {})
    {
        ports.timers = &timers;
        if (!ports.confirm)
            ports.confirm = [this](const QString& text, std::function<void(bool)> answer) {
                questions.push_back(text);
                answers.push_back(std::move(answer));
            };
        if (!ports.review)
            ports.review = [this](const NP::DepositReview& review, std::function<void(bool)> answer) {
                reviews.push_back(review);
                answers.push_back(std::move(answer));
            };
        page = std::make_unique<NewPositionModel>(*portalHost, std::move(ports));
        page->start();
        return *page;
    }
    NewPositionModel& loaded()
    {
        signIn(key0);
        auto& m = open();
        EXPECT_TRUE(until([&] { return !m.loading(); }));
        return m;
    }
    void serveLive(const std::string& bounds = R"("minimum_deposit_usd":25,"maximum_deposit_usd":500)")
    {
        portal().portal.reply("GET", p + "wallet/intake-config", 200, config(bounds));
        portal().portal.reply("GET", p + "wallet/multi-chain-balances", 200, balances);
    }
    int posts(const std::string& path) const { return portal().count("POST", p + path); }
    int gets(const std::string& path) const { return portal().count("GET", p + path); }
    std::optional<NP::Asset> find(const std::string& tokenId, const std::string& networkId)
    {
        return NP::resolveAsset(page->assets(), tokenId, networkId);
    }
    void TearDown() override
    {
        page.reset();
        answers.clear();
        PortfolioApp::TearDown();
    }

    std::unique_ptr<NewPositionModel> page;
    QStringList questions;
    std::vector<NP::DepositReview> reviews; // the reviews of what is signed, as the screen gets them
    std::vector<std::function<void(bool)>> answers; // of questions and reviews, in the order asked
};


} // namespace kovra::test
