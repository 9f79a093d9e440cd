#pragma once
// The local chains beside the stand-in: one anvil per seeded chain, each with its chain id on a
// free loopback port, prepared from the committed bytecode (tests/fixtures/evm): the
// Multicall3-compatible contract at the canonical address, the seed's tokens (MockToken) deployed
// or placed at their seeded addresses, set up and minted, the seed's coin balances set, the deposit
// mocks placed (the intake router at each intake chain's seeded router, the Brisel swap and bridge
// mocks on every chain), the DLN source stub at deBridge's address on every EVM chain, and a snapshot to go back to. On the Ulvar chain the Pyrin test contracts
// and a pool of the seed's WUlvar and TOLK at their seeded prices.
//
// The nodes belong to this process (ChildProcess). They are started from the thread that created
// this object, which must live as long as they do.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Encoding/Json.hpp"
#include "Seed.hpp"

namespace kovra::standin {

class State;

// The committed contracts the chains are prepared with.
struct ChainContracts {
    std::string multicall;     // deployed code of the Multicall3-compatible contract
    std::string tokenCreation; // creation code of MockToken (no constructor arguments)
    std::string tokenCode;     // its deployed code, for a token placed at a fixed address
    std::string vault;         // deployed code of the mock vault that prepared actions pay
    std::string swap;          // deployed code of the deposit mocks (deposit-mocks.json)
    std::string bridge;
    std::string router;
    std::string dlnStub;       // deployed code of the DLN source stub (dln-stub.json)
    std::string pyrinFactory;  // creation code of the Pyrin test factory (it creates the pools)
    std::string pyrinFeeManager; // creation code of the Pyrin test fee manager
    std::string pyrinRouter;     // creation code of the Pyrin test router (the factory's address follows)

    // From the folder of the committed EVM fixtures (contracts.json, multicall-contract.json,
    // mock-vault.json, deposit-mocks.json, pyrin.json, dln-stub.json).
    static ChainContracts load(const std::filesystem::path& folder);
};

class LocalChains {
public:
    struct Node {
        uint64_t chainId = 0;
        std::string url;
        pid_t pid = -1;
    };

    // The development account that deploys and hands out the tokens (the last of anvil's ten).
    static constexpr std::string_view deployer = "0xa0Ee7A142d267C1f36714E4a8F75612F20a79720";

    // Starts every node at once and waits until each answers. Throws Error naming the chain that
    // did not come up (never the node's output, which lists the test phrase).
    LocalChains(const std::filesystem::path& anvil, const std::vector<uint64_t>& chainIds);
    ~LocalChains();
    LocalChains(const LocalChains&) = delete;
    LocalChains& operator=(const LocalChains&) = delete;

    std::vector<Node> nodes() const;
    // Kills every node by pid and reaps it. Safe from any thread, and more than once.
    void stop() noexcept;

    // Prepares every seeded chain (in parallel) and records it in the state.
    void prepare(const Seed& seed, const ChainContracts& contracts, State& state) const;

    // Places the mock vault's code at the seeded vault address of the node.
    static void placeVault(const std::string& url, const SeedVault& vault, const ChainContracts& contracts);

    // Puts each chain of the state back to its snapshot and takes a new one.
    static void revert(State& state);

    // The receipt of a transaction the node took, once its block is sealed: anvil answers a send
    // before it mines it, so whoever reports the send waits for this first. Null when none came
    // within 2 s. A session of its own per call: safe from a request handler.
    static Json sealedReceipt(const std::string& url, const Json& hash);

private:
    Node spawn(const std::filesystem::path& anvil, uint64_t chainId);

    mutable std::mutex mutex_;
    std::vector<Node> nodes_;
};

} // namespace kovra::standin
