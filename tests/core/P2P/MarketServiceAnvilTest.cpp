// The market service end to end over the stand-in's market and its local Ulvar chain: a purchase
// created, paid once and registered; a registration that fails after the money moved; and a
// process killed right after it saved the signed transfer, finished by the next process's resume.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "MarketChainRig.hpp"
#include "P2P/P2PService.hpp"
#include "Session/SessionError.hpp"
#include "SessionWallet.hpp"
#include "Storage/AtomicFile.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// One leg taking 0.5 Ulvar from a single offer of the seed. The amounts expected after settlement
// follow from this 0.5, so they change with it.
const std::vector<P2PClient::Leg> kLegs = {{"5f0c2a1e-7b1d-4c52-9a0e-1d2f3a4b5c6d", "0.5", "0.0425"}};

// The result holds the key. The service is handed just its `infos()`, while the locked-session
// test gives the whole of it to a SessionWallet.
Wallets walletsOf(const Trader& trader)
{
    Wallets wallets;
    WalletAccount account;
    account.publicKey = trader.address;
    account.privateKey = SecretString("0x" + hex(trader.key));
    account.type = "EVM";
    wallets.EVM.push_back(account);
    return wallets;
}

// A store kept in a plain file, each save written whole; `afterSave` runs after every save.
std::shared_ptr<P2PPayment::Store> fileStore(const std::filesystem::path& file, std::function<void()> afterSave = {})
{
    // The store works through two functions, one that loads the saved bytes and one that saves
    // them.
    return std::make_shared<P2PPayment::Store>(
        [file]() -> std::optional<Bytes> {
            std::ifstream in(file, std::ios::binary);
            // A file that can't be opened counts as nothing saved yet, which is how a first run
            // starts.
            if (!in) return std::nullopt;
            return Bytes(std::istreambuf_iterator<char>(in), {});
        },
        [file, afterSave](const Bytes& bytes) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // A failed write throws, so the payment can't go on as if its record were kept.
            // `afterSave` comes after the write has succeeded; the killed-process test relies on
            // this order to find the record on disk.
            if (!AtomicFile::write(file, text, 0600)) throw std::runtime_error("not saved");
            if (afterSave) afterSave();
        });
}

// Every test gets a chain, a market and a directory of its own. The buyer is trader 0, the account
// MarketChain gives 1000 Tolk. Services made here capture the fixture, so they must not outlive
// it.
class MarketServiceOnAnvil : public ::testing::Test {
protected:
    MarketChain chain;
    Trader buyer = trader(0);
    TempDir dir;
    std::filesystem::path file = dir.path() / "payments.json";

    // The buyer's account named without its key, signed for by `signer` (its key alone by default).
    std::unique_ptr<P2PService> service(std::shared_ptr<P2PPayment::Store> store,
                                        std::shared_ptr<const AccountSigner> signer = nullptr)
    {
        if (!signer) signer = std::make_shared<WalletsSigner>(keysOf(buyer));
        auto client = std::make_shared<P2PClient>(chain.market.market.url() + "/api/v2/tesmo-p2p",
                                                  chain.market.session, chain.market.clock);
        // The service's chain calls go through the proxy, while the fixture's own balance and
        // nonce reads go straight to the node. What the proxy records is therefore the service's
        // doing alone.
        return std::make_unique<P2PService>(client, std::move(store),
                                            std::make_shared<JSONRPCClient>(chain.proxy->url(), std::make_shared<URLSession>()),
                                            [this] { return std::optional<AccountInfos>(walletsOf(buyer).infos()); },
                                            std::move(signer), chain.market.clock);
    }
    // Looks in the market's own records and not through its API, so it shows what was really
    // registered. A null Json means that no submission for this payment arrived.
    Json paymentAtTheMarket(const std::string& uuid)
    {
        for (const Json& payment : chain.market.state.records("market.submissions"))
            if (*payment.find("paymentUuid")->string() == uuid) return payment;
        return Json();
    }
};

} // namespace

TEST_F(MarketServiceOnAnvil, CreatesPaysOnceAndRegistersAPurchase)
{
    auto market = service(P2PPayment::Store::memory());
    market->login(buyer.address);
    Json created = market->createPayment(kLegs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    const std::string uuid = *created.find("paymentUuid")->string();
    const BigUInt gross = *BigUInt::fromText(*created.find("grossWei")->string());
    // Balances are compared as differences from here, so whatever the collection wallet already
    // holds doesn't matter.
    const BigUInt before = chain.tolkOf(kCollection);

    P2PService::Payment paid = market->payCreated(created, {30, 2});
    EXPECT_TRUE(paid.registered);
    EXPECT_EQ(chain.tolkOf(kCollection), before + gross);
    // The market must hold the hash of the very transfer that was paid, or it would tie the
    // purchase to another one.
    EXPECT_EQ(*paymentAtTheMarket(uuid).find("txHash"), Json(paid.txHash));
    EXPECT_EQ(*market->client().payment(uuid).find("status"), Json("VERIFIED"));
    EXPECT_TRUE(market->store().get(uuid)->registered);
    // Once settled, the bought Ulvar is gone from the offer and lands unsold in the buyer's
    // category A position.
    chain.market.clock.advance(std::chrono::seconds(6));
    EXPECT_EQ(*market->client().payment(uuid).find("status"), Json("SETTLED"));
    const Json book = market->client().orderBook("price", 50);
    for (const Json& ask : *book.find("asks")->array()) {
        if (*ask.find("orderUuid") == Json(kLegs[0].orderUuid)) {
            // The offer had 250 left to fill before this purchase: 250 - 0.5 = 249.5.
            EXPECT_EQ(*ask.find("fillableUlvar"), Json("249.5"));
        }
    }
    const Json position = market->client().position();
    const Json& categoryA = *position.find("positions")->at(0);
    EXPECT_EQ(*categoryA.find("category"), Json(1));
    // The position held 500 unsold before: 500 + 0.5 = 500.5, of which 0.5 came through the
    // market.
    EXPECT_EQ(*categoryA.find("unsoldUlvar"), Json("500.5"));
    EXPECT_EQ(*categoryA.find("boughtP2PUlvar"), Json("0.5"));
    // A later resume registers it again at most, and pays nothing more.
    market->resume({30, 2});
    EXPECT_EQ(chain.tolkOf(kCollection), before + gross);
}

// A purchase created while the wallet was unlocked, paid after it was locked: the session lends no
// key, so no transfer is signed or sent, nothing is stored, and the payment is still there to pay.
TEST_F(MarketServiceOnAnvil, ALockedSessionPaysNoOrder)
{
    SessionWallet wallet(walletsOf(buyer));
    auto market = service(P2PPayment::Store::memory(), wallet.session());
    market->login(buyer.address);
    Json created = market->createPayment(kLegs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    const std::string uuid = *created.find("paymentUuid")->string();
    const BigUInt before = chain.tolkOf(kCollection);
    const uint64_t nonce = chain.nonceOf(buyer.address);

    wallet.lock();
    // Cleared after the purchase was created, so that a call seen from here on can only come from
    // the attempt to pay.
    chain.proxy->clear();
    // The refusal has to come before the first chain call: the proxy stays empty, and not even a
    // nonce or a balance is read.
    EXPECT_EQ(errorOf([&] { market->payCreated(created, {30, 2}); }), SessionError::locked);
    EXPECT_TRUE(chain.proxy->methods().empty());
    EXPECT_EQ(chain.nonceOf(buyer.address), nonce);
    EXPECT_EQ(chain.tolkOf(kCollection), before);
    // With no record stored, a later resume has no transfer to finish for this payment.
    EXPECT_FALSE(market->store().get(uuid));
    EXPECT_TRUE(paymentAtTheMarket(uuid).isNull());

    // Unlocked, the same payment is paid once.
    wallet.unlock();
    // The same service and the same created payment are used again, which shows that the refused
    // attempt left nothing in the way. The nonce rising by one proves a single transaction from
    // the buyer.
    const P2PService::Payment paid = market->payCreated(created, {30, 2});
    EXPECT_TRUE(paid.registered);
    EXPECT_EQ(chain.tolkOf(kCollection), before + *BigUInt::fromText(*created.find("grossWei")->string()));
    EXPECT_EQ(chain.nonceOf(buyer.address), nonce + 1);
}

TEST_F(MarketServiceOnAnvil, PaysOnlyWhatItCreatedWithinTheSignedCeiling)
{
    auto market = service(P2PPayment::Store::memory());
    market->login(buyer.address);
    Json created = market->createPayment(kLegs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    struct Row {
        std::string name;
        std::function<void(Json&)> change;
        std::string error;
    };
    // Each row changes one field of the payment the market returned and names the refusal it must
    // meet. The gross of 10^20 wei is 100 Tolk, well within the buyer's 1000, so it is the
    // approved ceiling that stops it and not the balance.
    const std::vector<Row> rows = {
        {"a payment not created here", [](Json& p) { p.set("paymentUuid", "elsewhere"); },
         "This payment was not created here, so nothing was sent. Start the purchase again."},
        {"other legs", [](Json& p) { (*p.find("legs")->array())[0].set("amountUlvar", "5"); },
         "The market's payment does not match the offers you chose, so nothing was sent."},
        {"a gross over the signed ceiling", [](Json& p) { p.set("grossWei", "100000000000000000000"); },
         "The amount to pay is more than you approved. Nothing was sent."},
        {"the market's own recipient", [](Json& p) { p.set("payTo", "0x000000000000000000000000000000000000dead"); },
         "The recipient does not match the P2P collection wallet."},
        {"another token", [](Json& p) { p.set("token", "0x000000000000000000000000000000000000beef"); },
         "This payment is not in Tolk. Nothing was sent."},
        {"another chain", [](Json& p) { p.set("chainId", 1); }, "This payment is not on the Ulvar network. Nothing was sent."},
    };
    for (const Row& row : rows) {
        // The change is made on a copy, so that each row starts from the genuine payment and has
        // one thing wrong with it.
        Json changed = created;
        row.change(changed);
        chain.proxy->clear();
        EXPECT_EQ(errorOf([&] { market->payCreated(changed, {30, 2}); }), row.error) << row.name;
        EXPECT_TRUE(chain.proxy->methods().empty()) << row.name;
        // The store is checked as a whole and not by uuid, because the first row changes the uuid
        // and a record could otherwise sit under another name.
        EXPECT_TRUE(market->store().all().empty()) << row.name;
    }
}

TEST_F(MarketServiceOnAnvil, AFailedRegistrationAfterTheTransferReturnsTheHashAndResumeFinishesIt)
{
    auto market = service(P2PPayment::Store::memory());
    market->login(buyer.address);
    Json created = market->createPayment(kLegs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    const std::string uuid = *created.find("paymentUuid")->string();
    const BigUInt before = chain.tolkOf(kCollection);

    // Only the submit route is replaced by a 503 with an HTML body. The transfer itself goes to
    // the chain and succeeds.
    chain.market.market.reply("POST", kMarketPath + "ulvar_p2pSubmitPayment", 503, "<html>down</html>", "text/html");
    // The call returns and doesn't throw: the money has moved, so the caller needs the hash along
    // with the reason the registration failed.
    P2PService::Payment paid = market->payCreated(created, {30, 2});
    EXPECT_FALSE(paid.registered);
    EXPECT_EQ(paid.registrationError, "Unexpected response (503).");
    EXPECT_FALSE(paid.txHash.empty());
    // The record stays in the store as unregistered, and that is what resume picks up below.
    EXPECT_FALSE(market->store().get(uuid)->registered);

    // Gives the submit route back to the market, so the next registration reaches it.
    chain.market.market.clearRoutes();
    EXPECT_EQ(market->resume({30, 2}), std::vector<std::string>{uuid});
    EXPECT_EQ(*paymentAtTheMarket(uuid).find("txHash"), Json(paid.txHash));
    // The collection wallet is up by one gross amount after both steps, so resume registered the
    // old transfer and didn't pay again.
    EXPECT_EQ(chain.tolkOf(kCollection), before + *BigUInt::fromText(*created.find("grossWei")->string()));
}

TEST_F(MarketServiceOnAnvil, ResumeOfANewProcessSendsTheTransferAKilledOneSaved)
{
    auto market = service(fileStore(file));
    market->login(buyer.address);
    Json created = market->createPayment(kLegs, "2026-10", 100, P2PMath::FeePayer::buyer, "1");
    const std::string uuid = *created.find("paymentUuid")->string();
    const BigUInt gross = *BigUInt::fromText(*created.find("grossWei")->string());
    const BigUInt before = chain.tolkOf(kCollection);
    // Read before the fork, so that the check at the end counts the transactions of both processes
    // together.
    const uint64_t nonce = chain.nonceOf(buyer.address);

    // The child pays over connections of its own, with a store that kills it as soon as the signed
    // transfer is on disk.
    const pid_t child = ::fork();
    // The child calls P2PPayment::pay directly, with a request filled from the created payment. A
    // fork copies just the calling thread, so the child can't count on sessions whose threads
    // stayed in the parent and opens a new one.
    if (child == 0) {
        P2PPayment::Request request;
        request.signer = std::make_shared<WalletsSigner>(keysOf(buyer));
        request.paymentUuid = uuid;
        request.buyer = buyer.address;
        request.payTo = *created.find("payTo")->string();
        request.token = *created.find("token")->string();
        request.chainId = created.find("chainId")->exactUInt64();
        request.grossWei = gross.description();
        request.maxGrossWei = *created.find("maxGrossWei")->string();
        request.collection = kCollection;
        JSONRPCClient rpc(chain.proxy->url(), std::make_shared<URLSession>());
        // SIGKILL can't be caught, so no cleanup or further step of the payment runs once the
        // first save is done.
        auto dying = fileStore(file, [] { ::kill(::getpid(), SIGKILL); });
        ManualClock clock;
        // Errors are swallowed so that the child never unwinds into the test runner. If it
        // outlives the payment, `_exit` ends it without destructors, which would otherwise stop
        // the parent's chain, and the status 3 then fails the signal check below.
        try {
            P2PPayment::pay(request, rpc, *dying, {30, 2}, clock);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The child died between saving and sending: the signed transfer is on disk, marked as not
    // broadcast, and the node has never seen it.
    EXPECT_EQ(chain.proxy->calls("eth_sendRawTransaction").size(), 0u);
    const auto saved = fileStore(file)->get(uuid);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->broadcast);

    // The next process: a new service over the same file, signed in again.
    auto next = service(fileStore(file));
    EXPECT_TRUE(next->resume({30, 2}).empty()); // signed out: nothing is touched
    next->login(buyer.address);
    // The returned list names the payments that resume finished, here the one the child left
    // behind.
    EXPECT_EQ(next->resume({30, 2}), std::vector<std::string>{uuid});
    EXPECT_EQ(chain.tolkOf(kCollection), before + gross);
    EXPECT_EQ(chain.nonceOf(buyer.address), nonce + 1);
    // The hash was saved before anything was sent. Finding the same one at the market shows that
    // resume sent the saved transfer and didn't sign a new one, which could have paid twice.
    EXPECT_EQ(*paymentAtTheMarket(uuid).find("txHash"), Json(saved->txHash));
    EXPECT_TRUE(next->store().get(uuid)->registered);
    EXPECT_TRUE(next->store().get(uuid)->broadcast);
}
