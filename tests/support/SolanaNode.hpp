#pragma once
// The local Solana node (tests/peers/solana-node.mjs, a litesvm runtime) that the `solana` CTest
// fixture started for the tests that name it among their PEERS, and its control methods: SOL and
// SPL tokens for the tests' accounts, blocks moved on, sends dropped. Every test makes fresh
// accounts, so the tests of one run never see each other's balances.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Anvil.hpp"
#include "Base/Clock.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Json.hpp"
#include "Keys/Accounts.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"

namespace kovra::test {

inline std::string solanaNodeURL()
{
    return peerURL("KOVRA_SOLANA_STATE");
}

// A new key pair: its Base58 secret key text and its address.
inline Accounts::SolanaAccount freshSolanaAccount()
{
    return Accounts::solana(Primitives::randomBytes(32));
}

class SolanaNode {
public:
    explicit SolanaNode(std::string url = solanaNodeURL()) : url_(std::move(url)) {}
    ~SolanaNode()
    {
        // A test that stopped half-way must not leave the node dropping every later test's sends.
        try {
            if (dropping_) dropSends(false);
        } catch (...) {
        }
    }
    SolanaNode(const SolanaNode&) = delete;
    SolanaNode& operator=(const SolanaNode&) = delete;

    const std::string& url() const { return url_; }

    // Gives the address's new balance.
    uint64_t airdrop(const std::string& address, uint64_t lamports)
    {
        return *call("svm_airdrop", JsonArray{Json(address), Json(std::to_string(lamports))}).exactUInt64();
    }
    // A mint of the SPL Token program with no supply yet; a fresh address unless given.
    std::string createMint(int decimals, std::optional<std::string> address = std::nullopt)
    {
        Json options = Json::emptyObject();
        options.set("decimals", decimals);
        if (address) options.set("address", *address);
        return *call("svm_createMint", JsonArray{options}).string();
    }
    // Adds base units to the owner's associated token account (made when missing); gives its address.
    std::string mintTo(const std::string& mint, const std::string& owner, uint64_t amount)
    {
        return *call("svm_mintTo", JsonArray{Json(mint), Json(owner), Json(std::to_string(amount))}).string();
    }
    // Gives the new block height.
    uint64_t advanceSlots(uint64_t count) { return *call("svm_advanceSlots", JsonArray{Json(count)}).exactUInt64(); }
    // While on, sends pass every check and get their signature but never land.
    void dropSends(bool drop)
    {
        call("svm_dropSends", JsonArray{Json(drop)});
        dropping_ = drop;
    }

    uint64_t balance(const std::string& address)
    {
        return *call("getBalance", JsonArray{Json(address)}).find("value")->exactUInt64();
    }
    // The base units of a token account; none when it does not exist.
    std::optional<uint64_t> tokenUnits(const std::string& tokenAccount)
    {
        Json options = Json::emptyObject();
        options.set("encoding", "jsonParsed");
        Json info = call("getAccountInfo", JsonArray{Json(tokenAccount), options});
        const Json* value = info.find("value");
        if (!value || value->isNull()) return std::nullopt;
        const Json* amount = value->find("data")->find("parsed")->find("info")->find("tokenAmount")->find("amount");
        uint64_t units = 0;
        const std::string& text = *amount->string();
        std::from_chars(text.data(), text.data() + text.size(), units);
        return units;
    }
    uint64_t blockHeight() { return *call("getBlockHeight", JsonArray{}).exactUInt64(); }

    Json call(std::string_view method, JsonArray params)
    {
        JSONRPCClient client(url_, std::make_shared<URLSession>());
        return client.call(method, Json(std::move(params)));
    }

private:
    std::string url_;
    bool dropping_ = false;
};

// A test clock on which the chain moves on while a poll waits: each sleep adds blocks to the
// node (a block every 400 ms, as on the real networks, at least one per sleep).
class ChainClock final : public Clock {
public:
    explicit ChainClock(SolanaNode& node) : node_(node) {}
    WallTime now() const override { return clock_.now(); }
    MonotonicTime monotonic() const override { return clock_.monotonic(); }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        clock_.sleepFor(duration);
        node_.advanceSlots(std::max<uint64_t>(1, static_cast<uint64_t>(duration / std::chrono::milliseconds(400))));
    }
    int sleeps() const { return clock_.sleeps(); }

private:
    SolanaNode& node_;
    ManualClock clock_;
};

} // namespace kovra::test
