// The send flow over the real engines and the local chains of a kovra-standin: what the review
// shows is what arrives, to the base unit; the transaction on the node is the one reviewed (type,
// chain id, sender, consecutive nonces); the history and the result page hold its hash; a token of
// another network goes through that network's engine while the active one stays; a SOL transfer
// whose answer was lost is pending on the result page, one answered by a gateway's error page is
// not failed, each sent and recorded once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Backend/PortfolioClient.hpp"
#include "App/RouteState.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/KeyText.hpp"
#include "Network/EVMClient.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "RPCProxy.hpp"
#include "ChainSupport.hpp"
#include "QtTestApp.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "Session/SessionError.hpp"
#include "StandinServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletEngines.hpp"

using namespace kovra;

namespace {

using test::LocalStandin;
using test::text;
[[maybe_unused]] ::testing::Environment* const localStandin = ::testing::AddGlobalTestEnvironment(new LocalStandin);

bool until(const std::function<bool()>& condition) { return test::untilOnChain(condition); }

BigUInt big(const UIntBytes& value) { return *BigUInt::fromText(value.description()); }

class SendTokenChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
        model = std::make_unique<AppModel>(stack.storage, environment());
        host = std::make_unique<AppWalletHost>(model->parts());
        account = test::signUpSeedWallet(*model, "1");
        ASSERT_EQ(model->activeAccount().engine()->chainId(), "1");
        pool.setMaxThreadCount(4);
    }
    void TearDown() override
    {
        pool.waitForDone();
        QApplication::processEvents();
    }

    virtual AppModel::Environment environment() { return {}; }

    EVMClient node(uint64_t chainId) { return EVMClient(LocalStandin::chainURL(chainId), chainId, std::make_shared<URLSession>()); }

    // Goes through the form, the review and the send; the hand-off's hash.
    std::string send(const Json& token, const std::string& to, const QString& amount)
    {
        model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(token)}});
        SendTokenModel form(*host, &pool);
        form.setRecipient(QString::fromStdString(to));
        form.setAmount(amount);
        form.reviewStep();
        EXPECT_EQ(form.error(), "");
        if (!until([&] { return form.step() == SendTokenModel::Step::review; })) return {};
        form.send();
        if (!until([&] { return model->shell().path() == "/wallet/transfer-complete" || model->shell().alert().has_value(); })) return {};
        EXPECT_FALSE(model->shell().alert()) << (model->shell().alert() ? model->shell().alert()->message.toStdString() : "");
        TransferCompleteModel result(*host);
        EXPECT_TRUE(result.isComplete());
        EXPECT_FALSE(result.isPending());
        model->shell().go("/wallet");
        return result.hash().toStdString();
    }

    // The form filled and checked, at its review; none when the review is not reached.
    std::unique_ptr<SendTokenModel> reviewed(const Json& token, const std::string& to, const QString& amount)
    {
        model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(token)}});
        auto form = std::make_unique<SendTokenModel>(*host, &pool);
        form->setRecipient(QString::fromStdString(to));
        form->setAmount(amount);
        form->reviewStep();
        EXPECT_EQ(form->error(), "");
        if (!until([&] { return form->step() == SendTokenModel::Step::review; })) return nullptr;
        return form;
    }

    // The transaction as the node holds it, checked against what was reviewed.
    Json transaction(EVMClient& chain, const std::string& hash, uint64_t chainId)
    {
        const Json tx = chain.rpc().call("eth_getTransactionByHash", Json(JsonArray{Json(hash)}));
        EXPECT_EQ(text(tx, "type"), "0x2");
        EXPECT_EQ(Quantity::decodeUInt64(*tx.find("chainId")), chainId);
        EXPECT_EQ(TextCase::lower(text(tx, "from")), TextCase::lower(account.publicKey));
        const Json receipt = chain.rpc().call("eth_getTransactionReceipt", Json(JsonArray{Json(hash)}));
        EXPECT_EQ(text(receipt, "status"), "0x1");
        EXPECT_EQ(text(receipt, "transactionHash"), hash);
        return tx;
    }

    bool inHistory(const std::string& hash)
    {
        for (const Json& record : TransactionStore(stack.storage).all())
            if (text(record, "hash") == hash) return true;
        return false;
    }

    test::TempDir dir;
    test::Stack stack;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppWalletHost> host;
    WalletAccount account;
    QThreadPool pool;
};

std::string solanaURL() { return *LocalStandin::ready.find("solana")->find("rpc")->string(); }

// The Solana engines reach the stand-in's Solana node through a proxy that can lose answers.
class SendTokenChainThroughProxy : public SendTokenChain {
protected:
    AppModel::Environment environment() override
    {
        AppModel::Environment environment;
        environment.makeEngine = [url = proxy.url()](std::string_view type, std::shared_ptr<WalletStorage> storage,
                                                     std::string publicKey, std::string chainId,
                                                     std::shared_ptr<URLSession> session,
                                                     std::shared_ptr<PriceCache> prices) -> std::shared_ptr<WalletEngine> {
            if (type == AccountTypes::nonEVM)
                return std::make_shared<SolanaWallet>(storage, publicKey, chainId, session, prices, Clock::system(), url);
            return WalletEngines::make(type, storage, publicKey, chainId, session, prices);
        };
        return environment;
    }

    test::RPCProxy proxy{solanaURL(), test::RPCProxy::Chain::solana};
};

} // namespace

TEST_F(SendTokenChain, ACoinArrivesToTheWei)
{
    EVMClient ethereum = node(1);
    const std::string to = "0x1111111111111111111111111111111111111111";
    const BigUInt before = big(ethereum.balance(to));
    Json coin = Json::parse(R"({"name":"Ether","symbol":"ETH","isNative":true,"decimals":18,"networkSymbol":"ETH","tokenAddress":""})");
    coin.set("balance", Units::toDouble(Units::format(ethereum.balance(account.publicKey).description(), 18)));
    coin.set("usdRate", 3000.0);

    const std::string hash = send(coin, to, "0.123456789012345678");
    ASSERT_EQ(hash.size(), 66u);
    EXPECT_EQ(big(ethereum.balance(to)) - before, BigUInt(123456789012345678ull));
    transaction(ethereum, hash, 1);
    EXPECT_TRUE(inHistory(hash));
}

TEST_F(SendTokenChain, TokenSendsMoveBalanceOfExactlyWithConsecutiveNonces)
{
    EVMClient ethereum = node(1);
    std::optional<Json> token;
    // The portfolio's row, as the wallet home and the picker list it.
    for (const Json& row : WarmTokens::portfolioRows(model->hub().portfolio().get(), account.publicKey, true))
        if (text(row, "symbol") == "USDC" && text(row, "networkSymbol") == "ETH") token = row;
    ASSERT_TRUE(token);
    const std::string address = text(*token, "tokenAddress");
    const std::string to = "0x2222222222222222222222222222222222222222";
    const BigUInt before = big(ethereum.tokenBalance(address, to));

    const std::string first = send(*token, to, "1.5");
    const std::string second = send(*token, to, "0.000001");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(big(ethereum.tokenBalance(address, to)) - before, BigUInt(1'500'001));
    const Json a = transaction(ethereum, first, 1);
    const Json b = transaction(ethereum, second, 1);
    EXPECT_EQ(Quantity::decodeUInt64(*b.find("nonce")), Quantity::decodeUInt64(*a.find("nonce")) + 1);
    EXPECT_EQ(TextCase::lower(text(a, "to")), TextCase::lower(address));
    EXPECT_TRUE(inHistory(first));
    EXPECT_TRUE(inHistory(second));
}

TEST_F(SendTokenChain, AnotherNetworksCoinGoesThroughItsOwnEngine)
{
    // The seed's other chains beside Ethereum: BNB Smart Chain, by its network symbol.
    std::string symbol;
    for (const Json& network : model->activeAccount().engine()->chains())
        if (WalletEngine::chainIdText(network.find("chainId")) == "56") symbol = text(network, "symbol");
    ASSERT_FALSE(symbol.empty());
    EVMClient bnb = node(56);
    const std::string to = "0x3333333333333333333333333333333333333333";
    const BigUInt before = big(bnb.balance(to));
    Json coin = Json::parse(R"({"name":"BNB","symbol":"BNB","isNative":true,"decimals":18,"tokenAddress":"","usdRate":600})");
    coin.set("networkSymbol", symbol);
    coin.set("balance", Units::toDouble(Units::format(bnb.balance(account.publicKey).description(), 18)));

    const std::string hash = send(coin, to, "0.25");
    ASSERT_FALSE(hash.empty());
    EXPECT_EQ(big(bnb.balance(to)) - before, BigUInt(250'000'000'000'000'000ull));
    transaction(bnb, hash, 56);
    EXPECT_EQ(model->activeAccount().engine()->chainId(), "1"); // the user's network stays
}

TEST_F(SendTokenChain, MoreThanTheChainHoldsIsRefusedAndRecordsNothing)
{
    std::optional<Json> token;
    for (const Json& row : WarmTokens::portfolioRows(model->hub().portfolio().get(), account.publicKey, true))
        if (text(row, "symbol") == "USDC" && text(row, "networkSymbol") == "ETH") token = row;
    ASSERT_TRUE(token);
    token->set("balance", 1e12); // a stale list: the chain holds far less
    const std::size_t recorded = TransactionStore(stack.storage).all().size();
    model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(*token)}});
    SendTokenModel form(*host, &pool);
    form.setRecipient("0x4444444444444444444444444444444444444444");
    form.setAmount("999999999");
    form.reviewStep();
    ASSERT_TRUE(until([&] { return form.step() == SendTokenModel::Step::review; }));
    form.send();
    ASSERT_TRUE(until([&] { return model->shell().alert().has_value(); }));
    EXPECT_EQ(model->shell().alert()->title, "Transfer Failed");
    EXPECT_EQ(model->shell().alert()->message, "Insufficient balance.");
    EXPECT_EQ(form.step(), SendTokenModel::Step::review);
    EXPECT_EQ(model->shell().path(), "/wallet/send");
    EXPECT_EQ(TransactionStore(stack.storage).all().size(), recorded);
}

// A coin sent whole leaves nothing for its fee: the review says so before Send, names what can be
// sent at most, and sends nothing.
TEST_F(SendTokenChain, TheReviewRefusesAmountAndFeeAboveTheCoin)
{
    EVMClient ethereum = node(1);
    const std::string held = ethereum.balance(account.publicKey).description();
    Json coin = Json::parse(R"({"name":"Ether","symbol":"ETH","isNative":true,"decimals":18,"networkSymbol":"ETH","tokenAddress":""})");
    coin.set("balance", 1e9); // a stale list: the chain's figure decides
    coin.set("usdRate", 3000.0);
    auto reviewedForm = reviewed(coin, "0x6666666666666666666666666666666666666666", QString::fromStdString(Units::format(held, 18)));
    ASSERT_TRUE(reviewedForm);
    SendTokenModel& form = *reviewedForm;
    const QString prefix = QStringLiteral("Your balance of ") + QString::fromStdString(WalletEngine::formatDecimals(held, 18)) +
                           " ETH does not cover the amount and the network fee. You can send at most ";
    EXPECT_TRUE(form.sendHint().startsWith(prefix)) << form.sendHint().toStdString();
    EXPECT_FALSE(form.canSend());
    const uint64_t nonce = ethereum.nonce(account.publicKey, "pending");
    form.send();
    QApplication::processEvents();
    pool.waitForDone();
    EXPECT_EQ(form.step(), SendTokenModel::Step::review);
    EXPECT_FALSE(model->shell().alert());
    EXPECT_EQ(ethereum.nonce(account.publicKey, "pending"), nonce);
}

// Two accounts in storage, the first the stored active one: the page's engine is the second's, so
// the second signs and pays, and the first's balance stays. Once the session is locked, a reviewed
// transfer is refused before anything is signed: the node sees no transaction.
TEST_F(SendTokenChain, TheEnginesAccountSignsAndPaysAndALockedSessionSendsNothing)
{
    EVMClient ethereum = node(1);
    model->hub().session()->accounts().createAccount("EVM", "Second");
    const Wallets stored = *model->hub().session()->accounts().wallets();
    ASSERT_EQ(stored.EVM.size(), 2u);
    const WalletAccount second = stored.EVM.at(1);
    model->hub().session()->accounts().activate(stored.EVM.front().info());
    {
        // Funds for the second account, from the first.
        const auto firstKey = KeyText::privateKey(stored.EVM.front().privateKey.reveal());
        ASSERT_TRUE(firstKey);
        const auto funding = ethereum.sendNative(*firstKey, second.publicKey, UIntBytes(uint64_t{1'000'000'000'000'000'000}));
        ethereum.waitForReceipt(funding.hash, 30, 0.05);
    }
    model->activeAccount().activateAccount(second.info(), "1");
    ASSERT_EQ(model->activeAccount().engine()->publicKey(), second.publicKey);
    ASSERT_EQ(model->hub().session()->accounts().wallets()->ACTIVE->publicKey, account.publicKey);

    const std::string to = "0x5555555555555555555555555555555555555555";
    const BigUInt firstBefore = big(ethereum.balance(account.publicKey));
    const BigUInt secondBefore = big(ethereum.balance(second.publicKey));
    const BigUInt toBefore = big(ethereum.balance(to));
    Json coin = Json::parse(R"({"name":"Ether","symbol":"ETH","isNative":true,"decimals":18,"networkSymbol":"ETH","tokenAddress":""})");
    coin.set("balance", 1.0);
    coin.set("usdRate", 3000.0);

    const std::string hash = send(coin, to, "0.25");
    ASSERT_EQ(hash.size(), 66u);
    const Json tx = ethereum.rpc().call("eth_getTransactionByHash", Json(JsonArray{Json(hash)}));
    EXPECT_EQ(TextCase::lower(text(tx, "from")), TextCase::lower(second.publicKey));
    const BigUInt sent(uint64_t{250'000'000'000'000'000});
    EXPECT_EQ(big(ethereum.balance(to)) - toBefore, sent);
    EXPECT_EQ(big(ethereum.balance(account.publicKey)), firstBefore);
    EXPECT_TRUE(big(ethereum.balance(second.publicKey)) < secondBefore - sent); // the amount and the fee

    model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(coin)}});
    SendTokenModel form(*host, &pool);
    form.setRecipient(QString::fromStdString(to));
    form.setAmount("0.25");
    form.reviewStep();
    ASSERT_TRUE(until([&] { return form.step() == SendTokenModel::Step::review; }));
    const uint64_t nonce = ethereum.nonce(second.publicKey, "pending");
    model->hub().session()->lock();
    form.send();
    ASSERT_TRUE(until([&] { return model->shell().alert().has_value(); }));
    EXPECT_EQ(model->shell().alert()->title, "Transfer Failed");
    EXPECT_EQ(model->shell().alert()->message.toStdString(), SessionError::locked);
    EXPECT_EQ(ethereum.nonce(second.publicKey, "pending"), nonce);
    EXPECT_EQ(big(ethereum.balance(to)) - toBefore, sent);
}

// A token sent to an owner without a token account creates it at the sender's charge: the review
// shows that rent as the node states it and the total in SOL, the result page says it again, and
// the lamports the sender lost are exactly that total.
TEST_F(SendTokenChainThroughProxy, ASolanaTokenToANewAccountShowsWhatItsCreationCosts)
{
    model->hub().session()->accounts().createAccount(AccountTypes::nonEVM, "Solana account");
    const auto wallets = model->hub().session()->accounts().wallets();
    ASSERT_TRUE(wallets && !wallets->nonEVM.empty());
    model->activeAccount().activateAccount(wallets->nonEVM.front().info(), "3");
    SolanaClient chain(solanaURL(), "confirmed", std::make_shared<URLSession>());
    const std::string publicKey = wallets->nonEVM.front().publicKey;
    const std::string to = Accounts::solana(Primitives::randomBytes(32)).publicKey;
    Json bonk = Json::parse(R"({"name":"Bonk","symbol":"BONK","isNative":false,"decimals":5,"networkSymbol":"SOL",
        "tokenAddress":"bonkLoca1MintKovra1Standin1Seed1Token111111","balance":2450000,"usdRate":0.0000231})");
    const uint64_t before = chain.balance(publicKey);
    const uint64_t rent = chain.minimumBalanceForRentExemption(SolanaWallet::tokenAccountSize);

    auto reviewedForm = reviewed(bonk, to, "1000");
    ASSERT_TRUE(reviewedForm && reviewedForm->review());
    SendTokenModel& form = *reviewedForm;
    EXPECT_EQ(form.feeText(), "~0.000005 SOL");
    EXPECT_EQ(form.review()->accountCreation, QString::fromStdString(WalletEngine::formatDecimals(std::to_string(rent), 9)) + " SOL");
    const QString total = form.review()->totalCost;
    EXPECT_EQ(total, "0.00204428 SOL");
    EXPECT_TRUE(form.canSend());
    EXPECT_EQ(proxy.calls("getMinimumBalanceForRentExemption").size(), 1u);

    form.send();
    ASSERT_TRUE(until([&] { return model->shell().path() == "/wallet/transfer-complete" || model->shell().alert().has_value(); }));
    ASSERT_FALSE(model->shell().alert()) << model->shell().alert()->message.toStdString();
    TransferCompleteModel result(*host);
    EXPECT_EQ(result.accountCreation(), form.review()->accountCreation);
    EXPECT_EQ(result.totalCost(), total);
    const uint64_t charged = before - chain.balance(publicKey);
    EXPECT_EQ(QString::fromStdString(WalletEngine::formatDecimals(std::to_string(charged), 9)) + " SOL", total);
}

// The node takes the transfer and its answer never reads: lost with the network, the result page
// says pending with the transaction's signature; a gateway's 502 page instead, the confirmation
// poll finds it landed. Either way a second press sends nothing, and the transfer is on the chain
// under that signature, recorded once.
TEST_F(SendTokenChainThroughProxy, ASolTransferWhoseAnswerWasLostIsPendingAndSentOnce)
{
    // The seed's Solana account, as the seed's wallet makes it; it holds SOL on the node.
    model->hub().session()->accounts().createAccount(AccountTypes::nonEVM, "Solana account");
    const auto wallets = model->hub().session()->accounts().wallets();
    ASSERT_TRUE(wallets && !wallets->nonEVM.empty());
    model->activeAccount().activateAccount(wallets->nonEVM.front().info(), "3");
    ASSERT_TRUE(model->activeAccount().engine());
    ASSERT_EQ(model->activeAccount().engine()->networkType(), AccountTypes::nonEVM);
    SolanaClient chain(solanaURL(), "confirmed", std::make_shared<URLSession>());
    const std::string publicKey = wallets->nonEVM.front().publicKey;

    struct Case {
        const char* name;
        bool lost; // else a gateway's error page
        bool pending;
    } cases[] = {{"a gateway's 502 page", false, false}, {"the answer lost with the network", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.clear();
        const std::string to = Accounts::solana(Primitives::randomBytes(32)).publicKey;
        Json sol = Json::parse(R"({"name":"Solana","symbol":"SOL","isNative":true,"decimals":9,"tokenAddress":"","networkSymbol":"SOL","usdRate":182.4})");
        sol.set("balance", static_cast<double>(chain.balance(publicKey)) / 1e9);
        const std::size_t recorded = TransactionStore(stack.storage).all().size();

        auto reviewedForm = reviewed(sol, to, "0.25");
        ASSERT_TRUE(reviewedForm);
        SendTokenModel& form = *reviewedForm;
        if (c.lost) {
            proxy.loseSendAnswers = 1;
            proxy.offlineAfterLostSend = true;
        } else {
            proxy.answerNextSend({true, 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"});
        }
        form.send();
        ASSERT_TRUE(until([&] { return model->shell().path() == "/wallet/transfer-complete" || model->shell().alert().has_value(); }));
        ASSERT_FALSE(model->shell().alert()) << model->shell().alert()->message.toStdString();
        TransferCompleteModel result(*host);
        EXPECT_EQ(result.isPending(), c.pending);
        EXPECT_EQ(result.title(), c.pending ? "Transfer Pending" : "Transfer Complete");
        EXPECT_EQ(result.note().isEmpty(), !c.pending);
        const std::string signature = result.hash().toStdString();
        ASSERT_EQ(Base58::decode(signature).value_or(Bytes()).size(), 64u);
        form.send();
        QApplication::processEvents();
        pool.waitForDone();
        EXPECT_EQ(proxy.calls("sendTransaction").size(), 1u);

        EXPECT_EQ(chain.balance(to), 250'000'000u);
        const Json status = chain.rpc().call("getSignatureStatuses", Json(JsonArray{Json(JsonArray{Json(signature)})}));
        const Json* landed = status.find("value")->at(0);
        ASSERT_TRUE(landed && landed->isObject());
        EXPECT_EQ(*landed->find("err"), Json());
        const JsonArray history = TransactionStore(stack.storage).all();
        EXPECT_EQ(history.size(), recorded + 1);
        int records = 0;
        for (const Json& record : history) {
            if (text(record, "hash") != signature) continue;
            ++records;
            EXPECT_EQ(text(record, "txStatus"), c.pending ? "pending" : "confirmed");
            EXPECT_EQ(text(record, "to"), to);
        }
        EXPECT_EQ(records, 1);
    }
}
