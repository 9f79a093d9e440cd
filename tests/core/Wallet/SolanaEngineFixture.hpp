#pragma once
// One Solana engine over a scripted node, a private settings file and price table, and a manual
// clock; the account and its counterparties come from the web3.js fixture.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "FakeSolanaNode.hpp"
#include "Fixtures.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/URLSession.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"

namespace kovra::test {

struct SolanaEngineFixture {
    static constexpr int64_t startMilliseconds = 1'700'000'000'123;

    TempDir dir;
    Stack stack = openStack(dir.path(), std::make_shared<MemorySecretStore>());
    FakeSolanaNode node;
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(startMilliseconds))};
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
    nlohmann::json vectors = fixture("wallet/solana-engine.json");
    std::string owner = vectors["owner"]["publicKey"];
    std::string privateKey = vectors["owner"]["privateKey"];
    std::string recipient = vectors["recipient"];
    std::string mint = vectors["mint"]["address"];
    std::string ownerTokenAccount = vectors["associatedTokenAccounts"]["owner"];
    std::string recipientTokenAccount = vectors["associatedTokenAccounts"]["recipient"];

    std::shared_ptr<SolanaWallet> engine(const std::string& publicKey = "")
    {
        return std::make_shared<SolanaWallet>(stack.storage, publicKey.empty() ? owner : publicKey, "3",
                                              std::make_shared<URLSession>(), prices, clock, node.url());
    }
    JsonArray history() const { return TransactionStore(stack.storage).all(); }
};

// The "value" of getAccountInfo (base64) for an SPL mint: 82 bytes with the supply at 36 and the
// decimals at 44, owned by the token program unless told otherwise.
inline std::string mintAccount(uint64_t supply, uint8_t decimals,
                               const std::string& owner = std::string(SolanaWallet::tokenProgramAddress),
                               std::size_t size = 82)
{
    Bytes data(size, 0);
    for (std::size_t i = 0; i < 8 && 36 + i < size; ++i) data[36 + i] = static_cast<uint8_t>(supply >> (8 * i));
    if (size > 44) data[44] = decimals;
    return R"({"data":[")" + solanaBase64(data) + R"(","base64"],"executable":false,"lamports":1461600,"owner":")" + owner +
           R"(","rentEpoch":18446744073709551615,"space":)" + std::to_string(size) + "}";
}

// The "value" of getAccountInfo (jsonParsed) for a token account holding `uiAmount` whole tokens.
inline std::string tokenAccount(const std::string& uiAmount)
{
    return R"({"data":{"parsed":{"info":{"tokenAmount":{"amount":"1","decimals":6,"uiAmount":)" + uiAmount +
           R"(,"uiAmountString":"1"}},"type":"account"},"program":"spl-token","space":165},"owner":")" +
           std::string(SolanaWallet::tokenProgramAddress) + R"("})";
}

inline std::string rpcResult(const std::string& value)
{
    return R"("result":{"context":{"slot":1},"value":)" + value + "}";
}

} // namespace kovra::test
