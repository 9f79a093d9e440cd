// The EVM engine's token listing against a real node (an anvil this program starts on a free port
// and stops): 50 token balances in one Multicall3 eth_call (our Multicall3-compatible contract,
// placed at the public address) against the same 50 balances read with one balanceOf each.
#include "AnvilProcess.hpp"
#include "BenchRow.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Accounts/TokenTables.hpp"
#include "Network/EVMClient.hpp"
#include "Network/URLSession.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

const std::string fixturePath = KOVRA_BENCH_DIR "/../tests/fixtures/evm/multicall-contract.json";
// anvil's first development account: unlocked, it deploys the tokens and holds their supply.
const std::string owner = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
constexpr int tokenCount = 50;

// The node with the contract in place and 50 tokens deployed, and a wallet whose table lists them.
struct Setup {
    // Members are destroyed in reverse order, so the node, declared first, outlives the client and
    // the storage that refer to it.
    Anvil anvil;
    std::filesystem::path folder;
    std::shared_ptr<WalletStorage> storage;
    std::unique_ptr<EVMClient> client;
    std::vector<std::string> tokens;
    // Empty when the setup succeeded. The constructor stops early with a reason here, and `ready`
    // turns it into the text shown in the table.
    std::string error;

    Setup()
    {
        if (anvil.url().empty()) {
            error = "anvil is missing (run scripts/setup): " + anvilPath;
            return;
        }
        std::ifstream in(fixturePath);
        // With exceptions turned off, a missing or malformed file gives a discarded value, which
        // is not an object and is caught by the next test.
        const nlohmann::json fixture = nlohmann::json::parse(in, nullptr, false);
        if (!fixture.is_object()) {
            error = "cannot read " + fixturePath;
            return;
        }
        client = std::make_unique<EVMClient>(anvil.url(), 31337, std::make_shared<URLSession>());
        auto rpc = [&](const char* method, JsonArray params) { return client->rpc().call(method, Json(std::move(params))); };
        rpc("anvil_setCode", {Json(std::string(EVMWallet::multicall3)), Json(fixture["deployedBytecode"].get<std::string>())});
        const auto& specs = fixture["tokens"];
        JsonArray table;
        for (int i = 0; i < tokenCount; ++i) {
            // The fixture's specs are reused in turn: with three of them, token 4 would take
            // specs[1]. Each deployment still gets a contract address of its own, so the list has
            // 50 distinct tokens.
            const auto& spec = specs[static_cast<std::size_t>(i) % specs.size()];
            JsonObject tx;
            tx.set("from", owner);
            tx.set("data", spec["deployData"].get<std::string>());
            // 3,000,000 gas in hexadecimal.
            tx.set("gas", "0x2dc6c0");
            const Json hash = rpc("eth_sendTransaction", {Json(std::move(tx))});
            rpc("evm_mine", {}); // automining answers before the block is sealed
            const Json receipt = rpc("eth_getTransactionReceipt", {hash});
            // `address` points into `receipt`, so both must stay in the same scope until the text
            // has been copied into `tokens`.
            const Json* address = receipt.isObject() ? receipt.find("contractAddress") : nullptr;
            if (!address || !address->string()) {
                error = "a token was not deployed";
                return;
            }
            tokens.push_back(*address->string());
            table.push_back(TokenTables::row({.name = spec["name"].get<std::string>(), .symbol = spec["symbol"].get<std::string>(),
                                              .decimals = spec["decimals"].get<int64_t>(), .tokenAddress = tokens.back()}));
        }

        // mkdtemp writes the chosen name over the X's, so it needs a writable string and not the
        // path itself.
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto keychain = std::make_shared<MemorySecretStore>();
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        storage = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
        JsonArray networks{Json::parse(R"({"name": "Anvil", "symbol": "ETH", "chainId": 31337, "nativeToken": {"symbol": "ETH"}})")};
        networks[0].object()->set("rpc", Json(anvil.url()));
        storage->setObject("customNetworks", Json(networks));
        // `wallet()` passes `storage` on, so it can be called only once the storage has been made.
        // The table goes under the name that the wallet itself gives, so that the listing finds
        // it.
        TokenTables::write(*storage, wallet().tokenTableName(), table);
    }
    ~Setup()
    {
        // The folder is still empty when the constructor gave up before making it.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    EVMWallet wallet() const { return EVMWallet(storage, owner, "31337", std::make_shared<URLSession>(), std::make_shared<PriceCache>()); }
};

// Built on the first call, which comes from a side's warm-up run and not from registration. The
// node and the deployments therefore cost nothing when the row is filtered out, and they stay out
// of the timed rounds.
Setup& setup()
{
    static Setup instance;
    return instance;
}

void ready() { require(setup().error.empty(), setup().error); }

// The static wallet comes after `ready()`: when the setup failed, the throw leaves before a wallet
// is made from missing storage. Later calls reuse the wallet.
void list()
{
    ready();
    static EVMWallet wallet = setup().wallet();
    EVMWallet::clearListTokenCache(); // every round asks the node
    const JsonArray rows = wallet.listToken();
    // The count is tested first, so rows[0] exists when its balance is read. A balance above zero
    // shows that the first token was really read, as the owner holds the supply.
    require(rows.size() == tokenCount && rows[0].find("balance")->number().value_or(0) > 0, "the listing failed");
}

void listOneByOne()
{
    ready();
    static EVMClient client(setup().anvil.url(), 31337, std::make_shared<URLSession>());
    // One call after another, so this side waits for 50 answers where ours asks for the balances
    // together.
    for (const std::string& token : setup().tokens) benchmark::DoNotOptimize(client.tokenBalance(token, owner));
}

const Rows rows{
    {.name = "list 50 token balances", .ours = repeat(list), .reference = "50 balanceOf calls", .theirs = repeat(listOneByOne)},
};

} // namespace
