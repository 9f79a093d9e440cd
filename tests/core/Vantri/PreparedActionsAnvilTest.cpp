// Prepared actions on a real node: the stand-in's refund route prepares a transaction to the mock
// vault (placed on the `anvil` fixture's node behind a logging proxy, the wallet's own node for the
// chain), the wallet confirms, signs and sends it, and the stand-in checks the receipt on chain.
// What is confirmed is what the node holds; a refusal signs nothing; a sent transaction is reported
// and never paid twice; the node the portal names is never asked.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilAutomine.hpp"
#include "Base/CancelToken.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "Network/ABI.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/EVMClient.hpp"
#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "RPCProxy.hpp"
#include "SendAnswers.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPreparedActions.hpp"
#include "Encoding/Units.hpp"

using namespace kovra;

namespace {

using Status = PreparedActionResult::Status;

// The transaction as the node holds it matches the review field by field.
void expectSignedAsReviewed(const PreparedTransaction& review, const Json& held)
{
    auto quantity = [&](const char* key) { return Quantity::decode(*held.find(key)); };
    EXPECT_EQ(Quantity::decodeUInt64(*held.find("chainId")), review.chainId);
    EXPECT_EQ(Quantity::decodeUInt64(*held.find("nonce")), review.nonce);
    EXPECT_EQ(*held.find("from"), Json(TextCase::lower(review.from)));
    EXPECT_EQ(*held.find("to"), Json(TextCase::lower(review.to)));
    EXPECT_EQ(quantity("value"), review.value);
    EXPECT_EQ(*held.find("input"), Json("0x" + hex(review.data)));
    EXPECT_EQ(quantity("gas"), review.gasLimit);
    EXPECT_EQ(*held.find("type"), Json("0x2"));
    EXPECT_EQ(quantity("maxFeePerGas"), review.feeCap);
    EXPECT_EQ(quantity("maxPriorityFeePerGas"), *review.priorityFee);
}

class PreparedOnAnvil : public ::testing::Test {
protected:
    // The vault at an address of its own per test, so no other test's contract sits there.
    static standin::Seed seedWithFreshVault()
    {
        standin::Seed seed = test::standinSeed();
        seed.portalServices.vault.address = Accounts::checksum("0x" + hex(Primitives::randomBytes(20)));
        return seed;
    }

    void SetUp() override
    {
        ASSERT_FALSE(anvil.empty()) << "no anvil: run the tests through ctest";
        proxy.mineAfterSend = false;
        standin::LocalChains::placeVault(anvil, vault(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"));
        standin::LocalChain chain;
        chain.chainId = vault().chainId;
        chain.rpc = proxy.url();
        chain.native = {"BNB", "BNB", {}};
        rig.state.addChain(chain);
        client->signAndConnect(key.address, "bsc", key.signer().sign);
        depositId = newDeposit(key.address);
    }

    const standin::SeedVault& vault() const { return rig.state.seed().portalServices.vault; }
    // The allow-list of the vault on a chain, through a node, with a bound on the network fee.
    PreparedActionLimits vaultOn(uint64_t chainId, const std::string& rpc,
                                 UIntBytes maxFee = *UIntBytes::fromText("10000000000000000")) const
    {
        PreparedActionLimits allowed;
        allowed.chains[chainId] = {{TextCase::lower(vault().address)}, std::move(maxFee), rpc};
        allowed.gasCap = 2000000;
        return allowed;
    }
    // A deposit the portal has not seen arrive: one it refunds. The portal now records a deposit
    // only once its chain has it, so this one is written into the wallet's book directly.
    std::string newDeposit(const std::string& wallet)
    {
        int64_t id = 0;
        rig.state.book().edit(TextCase::lower(wallet), [&](Json& book, uint64_t& nextId) {
            id = static_cast<int64_t>(10000 + nextId++);
            book.find("deposits")->array()->push_back(Json::objectOf(
                {{"id", id}, {"tx_hash", "0x" + hex(Primitives::randomBytes(32))}, {"amount_usdt", 250},
                 {"source_chain", "bsc"}, {"strategy_name", "stable_yield"}, {"status", "pending"},
                 {"created_at", standin::State::isoTime(rig.state.now())}}));
        });
        return std::to_string(id);
    }
    Json rpc(const std::string& method, JsonArray params = {}) { return node->rpc().call(method, Json(std::move(params))); }
    uint64_t nonce() { return node->nonce(key.address, "pending"); }
    UIntBytes vaultBalance() { return node->balance(vault().address); }
    std::string depositStatus(const std::string& id)
    {
        const Json deposits = client->deposits();
        for (const Json& deposit : *deposits.array())
            if (deposit.find("id")->exactInt64() == std::stoll(id)) return *deposit.find("status")->string();
        return "none";
    }
    // A new deposit to refund, with the logs of earlier ones cleared: the refund's action key.
    std::string freshRefund()
    {
        depositId = newDeposit(key.address);
        proxy.clear();
        reviews.clear();
        return VantriPreparedActions::actionKey(key.address, "deposits/" + depositId + "/refund", {});
    }
    int sends() { return static_cast<int>(proxy.calls("eth_sendRawTransaction").size()); }
    int refundPosts() { return rig.count("POST", "/api/v2/portal/deposits/" + depositId + "/refund"); }
    PreparedActionResult refund(const VantriPreparedActions::Confirm& confirm)
    {
        return actions.refundDepositWithWallet(depositId, secret, confirm);
    }

    std::string anvil = test::anvilURL();
    test::PortalRig rig{seedWithFreshVault()};
    test::RPCProxy proxy{anvil};
    std::shared_ptr<VantriClient> shared = rig.makeClient();
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<VantriClient> client = shared->forWallet(key.address); // the key's requests
    Bytes secret = *fromHex(std::string_view(key.privateKey).substr(2));
    std::shared_ptr<MemoryPreparedBroadcasts> broadcasts = std::make_shared<MemoryPreparedBroadcasts>();
    ManualClock chainClock; // receipt waits poll without sleeping
    PreparedActionLimits limits = vaultOn(31337, proxy.url());
    VantriPreparedActions actions{client, broadcasts, limits, std::make_shared<URLSession>(), chainClock};
    std::unique_ptr<EVMClient> node = std::make_unique<EVMClient>(anvil, 31337, std::make_shared<URLSession>());
    std::string depositId;
    std::vector<PreparedTransaction> reviews;
    VantriPreparedActions::Confirm accept = [this](const PreparedTransaction& review) {
        reviews.push_back(review);
        return true;
    };
};

} // namespace

TEST_F(PreparedOnAnvil, TheRefundIsConfirmedAsSignedMinedAndReported)
{
    const uint64_t before = nonce();
    PreparedActionResult result = refund(accept);
    ASSERT_EQ(result.status, Status::completed) << result.note;
    ASSERT_TRUE(result.hash);
    ASSERT_EQ(reviews.size(), 1u);
    const PreparedTransaction& review = reviews[0];

    // The review names the vault, the refund call and its fee exactly as the portal prepared them.
    EXPECT_EQ(review.to, vault().address);
    EXPECT_EQ(review.from, key.address);
    EXPECT_EQ(review.chainId, 31337u);
    EXPECT_EQ(review.callText, "Call 0x278ecde1 on " + vault().address);
    EXPECT_EQ(review.valueText, "0.0005");
    EXPECT_EQ(review.value, vault().refundFeeWei);
    EXPECT_EQ(review.selector, "0x278ecde1");
    EXPECT_EQ(review.gasLimit, UIntBytes(150000));
    EXPECT_EQ(review.nonce, before);
    EXPECT_EQ(review.maximumFee, (BigUInt(review.gasLimit) * BigUInt(review.feeCap)).uintBytes());
    // … and it is what the node holds.
    expectSignedAsReviewed(review, rpc("eth_getTransactionByHash", {Json(*result.hash)}));

    EXPECT_EQ(*result.data.find("status"), Json("refunded"));
    EXPECT_EQ(*result.data.find("tx_hash"), Json(*result.hash));
    EXPECT_EQ(depositStatus(depositId), "refunded");
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_EQ(vaultBalance(), vault().refundFeeWei);
    EXPECT_EQ(sends(), 1);
    EXPECT_FALSE(broadcasts->find(VantriPreparedActions::actionKey(key.address, "deposits/" + depositId + "/refund", {})));
    // The vault took the refund of this deposit.
    Bytes call = test::unhex("dd533388");
    Bytes word = *UIntBytes(std::stoull(depositId)).word();
    call.insert(call.end(), word.begin(), word.end());
    EXPECT_EQ(ABI::uint(node->call(vault().address, call)), UIntBytes(1));
}

TEST_F(PreparedOnAnvil, ARefusalSignsAndSendsNothing)
{
    const uint64_t before = nonce();
    int asked = 0;
    PreparedActionResult result = refund([&](const PreparedTransaction&) {
        ++asked;
        return false;
    });
    EXPECT_EQ(result.status, Status::declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(nonce(), before);
    EXPECT_EQ(depositStatus(depositId), "pending");
    EXPECT_EQ(refundPosts(), 1); // the portal was asked to prepare it, never told of a transaction
    // Nothing is left half-done: a later run asks again and goes through.
    EXPECT_EQ(refund(accept).status, Status::completed);
}

TEST_F(PreparedOnAnvil, AReportThatFailsAfterTheBroadcastIsPendingAndNeverPaidTwice)
{
    const std::string path = "/api/v2/portal/deposits/" + depositId + "/refund";
    int posts = 0;
    rig.portal.on("POST", path, [&](const httplib::Request& request, httplib::Response& response) {
        if (++posts == 2) { // the report of the first run
            response.status = 503;
            response.set_content(R"({"ok":false,"error":{"message":"Portal busy"}})", "application/json");
            return;
        }
        standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
    });
    const uint64_t before = nonce();
    PreparedActionResult first = refund(accept);
    ASSERT_EQ(first.status, Status::pending);
    ASSERT_TRUE(first.hash);
    EXPECT_EQ(first.note, "Vantri has not taken the transaction yet: Portal busy");
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_EQ(depositStatus(depositId), "pending");

    // The next run reports that transaction: no new signature, no new send, no new payment.
    PreparedActionResult second = refund(accept);
    ASSERT_EQ(second.status, Status::completed) << second.note;
    EXPECT_EQ(second.hash, first.hash);
    EXPECT_EQ(reviews.size(), 1u);
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_EQ(vaultBalance(), vault().refundFeeWei);
    EXPECT_EQ(posts, 3); // prepare, the failed report, the report
    EXPECT_EQ(depositStatus(depositId), "refunded");
    // Once reported, the action is the portal's again: it refuses a second refund.
    EXPECT_EQ(test::errorOf([&] { refund(accept); }), "Deposit already refunded");
    EXPECT_EQ(sends(), 1);
}

TEST_F(PreparedOnAnvil, AReceiptWaitThatRunsOutGivesTheHashAsPending)
{
    const uint64_t before = nonce();
    PreparedActionResult first;
    {
        test::NoAutomine off(node->rpc());
        first = refund(accept);
    }
    ASSERT_EQ(first.status, Status::pending);
    EXPECT_EQ(first.note, "Unexpected response: transaction " + *first.hash + " not mined after 120s");
    EXPECT_EQ(depositStatus(depositId), "pending");

    PreparedActionResult second = refund(accept);
    ASSERT_EQ(second.status, Status::completed) << second.note;
    EXPECT_EQ(second.hash, first.hash);
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_EQ(vaultBalance(), vault().refundFeeWei);
}

TEST_F(PreparedOnAnvil, ALostSendGoesAgainAsTheSameBytes)
{
    const uint64_t before = nonce();
    proxy.dropSends = 1;
    PreparedActionResult first = refund(accept);
    ASSERT_EQ(first.status, Status::pending);
    EXPECT_EQ(first.note.rfind("HTTP 502", 0), 0u) << first.note;
    EXPECT_TRUE(rpc("eth_getTransactionByHash", {Json(*first.hash)}).isNull());
    EXPECT_EQ(nonce(), before);

    PreparedActionResult second = refund(accept);
    ASSERT_EQ(second.status, Status::completed) << second.note;
    EXPECT_EQ(second.hash, first.hash);
    auto sent = proxy.calls("eth_sendRawTransaction");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["params"], sent[1]["params"]);
    EXPECT_EQ(reviews.size(), 1u);
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_EQ(vaultBalance(), vault().refundFeeWei);
}

// The send's request fails on the way. Once the node may have the transaction (its answer was
// lost), the run is pending under the signed hash and the next run reports it without sending it
// again; a request that surely never left (the run was cancelled as it was about to send) fails,
// and its kept record makes the next run send those very bytes, once.
TEST_F(PreparedOnAnvil, AFailedSendIsPendingOnlyOnceTheNodeMayHaveTheTransaction)
{
    struct Case {
        const char* name;
        bool answerLost; // else cancelled as it was about to send
    } cases[] = {{"answer lost", true}, {"cancelled before the send", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string action = freshRefund();
        const uint64_t before = nonce();
        if (c.answerLost) {
            proxy.loseSendAnswers = 1;
            PreparedActionResult first = refund(accept);
            ASSERT_EQ(first.status, Status::pending);
            EXPECT_EQ(first.note, "The network connection was lost.");
            ASSERT_TRUE(broadcasts->find(action));
            EXPECT_EQ(first.hash, broadcasts->find(action)->hash);
            EXPECT_EQ(sends(), 1);
            EXPECT_EQ(nonce(), before + 1);
        } else {
            CancelToken token;
            try {
                CancelScope scope(token);
                refund([&](const PreparedTransaction& review) {
                    reviews.push_back(review);
                    token.cancel();
                    return true;
                });
                ADD_FAILURE() << "no failure";
            } catch (const TransportError& error) {
                EXPECT_EQ(error.kind(), TransportError::Kind::cancelled);
                EXPECT_FALSE(error.mayHaveReachedPeer());
            }
            EXPECT_EQ(sends(), 0);
            EXPECT_EQ(nonce(), before);
        }
        const auto kept = broadcasts->find(action);
        ASSERT_TRUE(kept);

        PreparedActionResult second = refund(accept);
        ASSERT_EQ(second.status, Status::completed) << second.note;
        EXPECT_EQ(second.hash, kept->hash);
        EXPECT_EQ(reviews.size(), 1u); // no second signature
        EXPECT_EQ(sends(), 1);
        EXPECT_EQ(nonce(), before + 1);
        EXPECT_EQ(depositStatus(depositId), "refunded");
        EXPECT_FALSE(broadcasts->find(action));
    }
}

// The portal's send follows the wallet's rule: every answer but the node's refusal leaves the run
// pending under the signed hash (or done, when the answer still reads), and the next run reports it,
// sending those very bytes again only when the node does not have them. The refusal ends the run
// with nothing kept.
TEST_F(PreparedOnAnvil, EveryAnswerButARefusalKeepsTheSignedTransaction)
{
    for (const auto& c : test::sendAnswerCases(R"({"code":-32000,"message":"nonce too low"})", "0x" + std::string(64, 'e'))) {
        SCOPED_TRACE(c.name);
        const std::string action = freshRefund();
        const uint64_t before = nonce();
        if (c.answer) proxy.answerNextSend(*c.answer);

        if (c.refused) {
            try {
                refund(accept);
                ADD_FAILURE() << "no failure";
            } catch (const RPCError& error) {
                EXPECT_EQ(std::string(error.what()), "RPC error -32000: nonce too low");
            }
            EXPECT_FALSE(broadcasts->find(action));
            EXPECT_EQ(sends(), 1);
            EXPECT_EQ(nonce(), before);
            EXPECT_EQ(depositStatus(depositId), "pending");
            continue;
        }
        PreparedActionResult first = refund(accept);
        const bool readable = !c.answer || c.answer->body.find("result") != std::string::npos;
        if (readable) {
            ASSERT_EQ(first.status, Status::completed) << first.note;
        } else {
            ASSERT_EQ(first.status, Status::pending);
            ASSERT_TRUE(broadcasts->find(action));
            EXPECT_EQ(first.hash, broadcasts->find(action)->hash);
            EXPECT_EQ(nonce(), c.landed() ? before + 1 : before);
            PreparedActionResult second = refund(accept);
            ASSERT_EQ(second.status, Status::completed) << second.note;
            EXPECT_EQ(second.hash, first.hash);
        }
        const auto sent = proxy.calls("eth_sendRawTransaction");
        ASSERT_EQ(sent.size(), c.landed() ? 1u : 2u);
        EXPECT_EQ(sent.front()["params"], sent.back()["params"]);
        EXPECT_EQ(reviews.size(), 1u); // signed once
        EXPECT_EQ(nonce(), before + 1);
        EXPECT_EQ(depositStatus(depositId), "refunded");
        EXPECT_FALSE(broadcasts->find(action));
    }
}

TEST_F(PreparedOnAnvil, UnfitTransactionsAreRefusedBeforeAnySignature)
{
    const std::string path = "/api/v2/portal/deposits/" + depositId + "/refund";
    struct Case {
        std::string name;
        std::function<PreparedActionResult()> run;
        std::string error;
    };
    auto runWith = [&](PreparedActionLimits other) {
        return [this, other] {
            VantriPreparedActions runner(client, broadcasts, other, std::make_shared<URLSession>(), chainClock);
            return runner.refundDepositWithWallet(depositId, secret, accept);
        };
    };
    PreparedActionLimits withoutTheVault = limits;
    withoutTheVault.chains[31337].vaults.clear();
    const Bytes otherKey = *fromHex(std::string_view(test::devAccount(1).privateKey).substr(2));
    const std::vector<Case> cases = {
        {"the vault off the allow-list", runWith(withoutTheVault),
         "Vantri asked Kovra to call " + vault().address +
             ", which is not one of the portal's vault contracts, so Kovra signs nothing."},
        {"the wallet's node for the chain answering for another", runWith(vaultOn(56, proxy.url())),
         "Kovra's node for chain 56 answers for chain 31337, so Kovra signs nothing."},
        {"a node in the clear on a public host", runWith(vaultOn(31337, "http://bsc-rpc.example.org")),
         "Kovra has no secure node of its own for chain 31337, so it signs nothing."},
        {"a key of another wallet", [&] { return actions.refundDepositWithWallet(depositId, otherKey, accept); },
         "The key does not belong to the selected wallet."},
        {"a gas of 2^64",
         [&] {
             rig.portal.reply("POST", path, 200,
                              R"({"ok":true,"data":{"tx_request":{"to":")" + TextCase::lower(vault().address) +
                                  R"(","data":"0x","gas":"18446744073709551616"}}})");
             return refund(accept);
         },
         "Vantri asked for a gas limit of 18446744073709551616; Kovra signs at most 2000000."},
    };
    const uint64_t before = nonce();
    for (const Case& c : cases) {
        EXPECT_EQ(test::errorOf([&] { c.run(); }), c.error) << c.name;
        rig.restore("POST", path);
    }
    EXPECT_TRUE(reviews.empty());
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(nonce(), before);
    EXPECT_EQ(depositStatus(depositId), "pending");
}

// The most a transaction's network fee can be (its gas limit times its fee cap, as the wallet's
// node quotes them) stays within the chain's bound, or nothing is shown or signed.
TEST_F(PreparedOnAnvil, AFeeAboveTheChainsBoundIsRefusedBeforeTheConfirmation)
{
    // No block is mined between these reads and the runs, so the node quotes this very fee cap.
    const EVMClient::FeeData fees = node->feeData();
    ASSERT_TRUE(fees.maxFeePerGas);
    const UIntBytes most = (BigUInt(150000) * BigUInt(*fees.maxFeePerGas)).uintBytes();
    const UIntBytes below = (BigUInt(most) - BigUInt(1)).uintBytes();
    auto boundedBy = [&](const UIntBytes& bound) {
        return VantriPreparedActions(client, broadcasts, vaultOn(31337, proxy.url(), bound), std::make_shared<URLSession>(),
                                     chainClock);
    };
    auto coins = [](const UIntBytes& wei) { return Units::format(wei.description(), 18) + " of the chain's coin"; };

    const uint64_t before = nonce();
    auto refused = boundedBy(below);
    EXPECT_EQ(test::errorOf([&] { refused.refundDepositWithWallet(depositId, secret, accept); }),
              "The network fee could reach " + coins(most) + "; Kovra pays at most " + coins(below) +
                  " for a portal transaction, so it signs nothing.");
    EXPECT_TRUE(reviews.empty());

    // At the bound it is shown, naming that fee as its most.
    auto atTheBound = boundedBy(most);
    EXPECT_EQ(atTheBound.refundDepositWithWallet(depositId, secret, [&](const PreparedTransaction& review) {
                  reviews.push_back(review);
                  return false;
              }).status,
              Status::declined);
    ASSERT_EQ(reviews.size(), 1u);
    EXPECT_EQ(reviews[0].maximumFee, most);
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(nonce(), before);
}

// The portal's vault configuration names a node: the wallet never asks it anything, nonce, fees,
// send and receipt all go to its own node for the chain.
TEST_F(PreparedOnAnvil, TheNodeThePortalNamesIsNeverAsked)
{
    test::FakeServer named;
    named.reply("POST", "/", 200, R"({"jsonrpc":"2.0","id":1,"result":"0x38"})");
    rig.portal.reply("GET", "/api/v2/portal/wallet/vault-config", 200,
                     R"({"ok":true,"data":{"chain_id":56,"rpc_url":")" + named.url("/") + R"("}})");
    PreparedActionResult result = refund(accept);
    ASSERT_EQ(result.status, Status::completed) << result.note;
    EXPECT_TRUE(named.requests().empty());
    EXPECT_EQ(sends(), 1);
    EXPECT_FALSE(proxy.calls("eth_getTransactionReceipt").empty());
    EXPECT_EQ(depositStatus(depositId), "refunded");
}

TEST_F(PreparedOnAnvil, ANodesRefusalAndARevertEndTheRunAndLeaveNothingPending)
{
    const std::string path = "/api/v2/portal/deposits/" + depositId + "/refund";
    const std::string refundCall = "0x278ecde1" + hex(*UIntBytes(std::stoull(depositId)).word());
    auto prepare = [&](const std::string& value) {
        rig.portal.reply("POST", path, 200,
                         R"({"ok":true,"data":{"tx_request":{"to":")" + TextCase::lower(vault().address) + R"(","data":")" +
                             refundCall + R"(","value":")" + value + R"(","gas":"150000"}}})");
    };
    const std::string action = VantriPreparedActions::actionKey(key.address, "deposits/" + depositId + "/refund", {});

    // More than the wallet holds: the node refuses the send, so nothing is pending.
    prepare("1000000000000000000000000000000");
    const uint64_t before = nonce();
    const std::string refused = test::errorOf([&] { refund(accept); });
    EXPECT_NE(refused.find("RPC error"), std::string::npos) << refused;
    EXPECT_EQ(nonce(), before);
    EXPECT_FALSE(broadcasts->find(action));

    // No fee: the vault reverts the mined transaction.
    prepare("0");
    try {
        refund(accept);
        ADD_FAILURE() << "no revert";
    } catch (const EthersErrors::Reverted& error) {
        EXPECT_EQ(error.message().rfind("transaction execution reverted (", 0), 0u) << error.message();
    }
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_FALSE(broadcasts->find(action));
    EXPECT_EQ(vaultBalance(), UIntBytes());

    // Then the portal's own request goes through.
    rig.restore("POST", path);
    const PreparedActionResult last = refund(accept);
    EXPECT_EQ(last.status, Status::completed) << last.note;
}

TEST_F(PreparedOnAnvil, AWalletThatCannotPayIsAskedToFundFirst)
{
    const auto poor = test::devAccount(1);
    const std::string balance = *rpc("eth_getBalance", {Json(poor.address), Json("latest")}).string();
    rpc("anvil_setBalance", {Json(poor.address), Json("0x0")});
    client->signAndConnect(poor.address, "bsc", poor.signer().sign);
    VantriPreparedActions poorActions{shared->forWallet(poor.address), broadcasts, limits, std::make_shared<URLSession>(),
                                      chainClock};
    const std::string id = newDeposit(poor.address);
    const Bytes poorKey = *fromHex(std::string_view(poor.privateKey).substr(2));
    try {
        poorActions.refundDepositWithWallet(id, poorKey, accept);
        ADD_FAILURE() << "no refusal";
    } catch (const VantriError& error) {
        EXPECT_EQ(error.code(), std::optional<std::string>("requires_funding"));
        EXPECT_EQ(error.message().rfind("Add at least 0.0", 0), 0u) << error.message();
        EXPECT_NE(error.message().find(" BNB to this wallet for the refund's fee and gas."), std::string::npos);
    }
    rpc("anvil_setBalance", {Json(poor.address), Json(balance)});
    EXPECT_TRUE(reviews.empty());
    EXPECT_EQ(sends(), 0);
}
