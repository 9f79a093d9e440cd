#pragma once
// The local Solana chain beside the stand-in: the tests' Solana node (tests/peers/solana-node.mjs,
// a litesvm runtime under node) on a free loopback port, given the seed's SOL balances and its SPL
// Token mints at their fixed addresses with their holders, and a snapshot to go back to. The node
// belongs to this process (ChildProcess); it is started from the thread that created this object,
// which must live as long as it does.
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "Seed.hpp"

namespace kovra::standin {

class State;

class LocalSolana {
public:
    // Starts `node script` and waits for its ready line. Throws Error (never the node's output).
    explicit LocalSolana(const std::filesystem::path& script);
    ~LocalSolana();
    LocalSolana(const LocalSolana&) = delete;
    LocalSolana& operator=(const LocalSolana&) = delete;

    const std::string& url() const noexcept { return url_; }
    pid_t pid() const;
    // Kills the node by pid and reaps it. Safe from any thread, and more than once.
    void stop() noexcept;

    // Seeds the chain, takes its snapshot and records it in the state.
    void prepare(const SeedSolana& seed, State& state) const;
    // Puts the state's Solana chain back to its snapshot and takes a new one.
    static void revert(State& state);

private:
    mutable std::mutex mutex_;
    pid_t pid_ = -1;
    std::string url_;
};

} // namespace kovra::standin
