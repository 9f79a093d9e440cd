// The new-position page end to end over the stand-in's portal and its local BNB Chain (anvil, the
// deposit mocks placed), named in the bundle settings as the chain's endpoint: the page's own
// deposit action runs the real engine, asks the deposit question, the review of what is signed
// with each fee, and the deposit's fee once its approval is mined; the tokens land with the
// intake router and the page returns to the portfolio.
#include <fstream>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "CallData.hpp"
#include "Encoding/JS.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "NewPositionApp.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "Settings/BundleFile.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::test {
namespace {

constexpr uint64_t bsc = 56;

class NewPositionOnChain : public NewPositionApp {
protected:
    void SetUp() override
    {
        NewPositionApp::SetUp();
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", std::vector<uint64_t>{bsc});
        chains->prepare(portal().state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), portal().state);
        // The application's own endpoint for the chain is the local node: the engine never takes a
        // portal's address for a chain it knows.
        std::ifstream in(KOVRA_BUNDLE_FILE);
        Json bundle = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        bundle.find("networks")->find("EVM")->find("56")->find("Mainnet")->set("rpc", rpcUrl());
        std::ofstream(settings.path() / "bundle.json") << bundle.dump();
        BundleSettings::useFile(settings.path() / "bundle.json");
    }
    void TearDown() override
    {
        NewPositionApp::TearDown();
        chains->stop();
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }

    std::string rpcUrl() const { return portal().state.chain(bsc)->rpc; }
    BigUInt balance(const std::string& token, const std::string& holder) const
    {
        const Json result = JSONRPCClient(rpcUrl(), std::make_shared<URLSession>())
                                .call("eth_call", Json(JsonArray{Json::objectOf({{"to", token},
                                                                                 {"data", NP::encodeCall("balanceOf(address)", {Json(holder)})}}),
                                                                 Json("latest")}));
        return NP::bigint(&result);
    }
    std::string router() const
    {
        for (const auto& chain : portal().state.seed().portal.intake.chains)
            if (chain.chainId == bsc) return chain.intakeRouter;
        throw std::runtime_error("no intake router on BNB Chain");
    }
    // Answers yes to every question as it comes, until the run has ended.
    bool answerAll(NewPositionModel& m)
    {
        QElapsedTimer timer;
        timer.start();
        std::size_t answered = 0;
        while (m.depositing() && timer.elapsed() < 60'000) {
            while (answered < answers.size()) answers[answered++](true);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !m.depositing();
    }

    TempDir settings;
    std::unique_ptr<standin::LocalChains> chains;
};

TEST_F(NewPositionOnChain, ThePagesDepositReachesTheRouterAfterEveryFeeWasShownAndReturnsToThePortfolio)
{
    app->shell().go("/vantri/new-position");
    auto& m = loaded();
    ASSERT_FALSE(m.usingPreviewData());
    const auto usdt = find("usdt", "bsc");
    ASSERT_TRUE(usdt);
    m.select(usdt);
    m.chooseStrategy("ultra");
    m.editAmount("80");
    const BigUInt held = balance(usdt->address, key0.address), routed = balance(usdt->address, router());
    const double shown = m.asset()->balance;

    m.deposit();
    ASSERT_TRUE(answerAll(m)) << questions.join("\n---\n").toStdString();
    EXPECT_TRUE(m.depError().isEmpty()) << m.depError().toStdString();
    ASSERT_TRUE(m.depDone());

    const BigUInt eighty = BigUInt(80) * BigUInt::pow10(18);
    EXPECT_EQ(held - eighty, balance(usdt->address, key0.address));
    EXPECT_EQ(routed + eighty, balance(usdt->address, router()));
    // The page reads the balance again: the 80 USDT are gone from it too.
    ASSERT_TRUE(test::until([&] { return m.asset() && m.asset()->balance == shown - 80; })) << m.asset()->balance;

    ASSERT_EQ(1, questions.size()) << questions.join("\n---\n").toStdString();
    EXPECT_TRUE(questions[0].startsWith("Deposit $80.00 USDT on BNB Chain into ")) << questions[0].toStdString();
    // The screen gets the reviews as rows: the approval and the deposit of the 80 USDT confirmed,
    // each address whole with its role.
    ASSERT_EQ(2u, reviews.size());
    const NP::DepositReview& review = reviews[0];
    EXPECT_EQ("Review 2 transactions on BNB Chain (chain 56) before signing:", review.title);
    ASSERT_EQ(2u, review.rows.size());
    const std::string routerAddress = Accounts::checksum(router()), usdtAddress = Accounts::checksum(usdt->address);
    EXPECT_EQ("Approve", review.rows[0].label);
    EXPECT_EQ("80 USDT", review.rows[0].amount);
    EXPECT_EQ((std::vector<NP::ReviewAddress>{{"spender (router)", routerAddress}, {"token", usdtAddress}}),
              review.rows[0].addresses);
    EXPECT_TRUE(review.rows[0].fee.find(" BNB (") != std::string::npos) << "the approval's fee in BNB";
    EXPECT_EQ("Deposit into Ultra Safe", review.rows[1].label);
    EXPECT_EQ("80 USDT", review.rows[1].amount);
    EXPECT_EQ((std::vector<NP::ReviewAddress>{{"router", routerAddress}}), review.rows[1].addresses);
    EXPECT_TRUE(review.rows[1].fee.starts_with("Network fee: cannot be estimated yet")) << "the deposit waits for its approval";
    for (const auto& row : review.rows) EXPECT_FALSE(row.differs) << row.label;
    EXPECT_EQ("Sign this transaction on BNB Chain (chain 56)?", reviews[1].title);
    ASSERT_EQ(1u, reviews[1].rows.size());
    EXPECT_EQ("Deposit into Ultra Safe", reviews[1].rows[0].label);
    EXPECT_TRUE(reviews[1].rows[0].fee.starts_with("Network fee: up to ")) << reviews[1].rows[0].fee;

    // The page moves on to the portfolio after the run's delay.
    timers.advance(std::chrono::seconds(5));
    EXPECT_EQ(portalHost->basePath(), QStringLiteral("/vantri"));
}

} // namespace
} // namespace kovra::test
