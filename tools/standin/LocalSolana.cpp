/*
 * Runs the local Solana node as a child process and drives it over JSON-RPC. The constructor
 * spawns it and takes its url from the one line it prints; prepare then seeds the chain and stores
 * the url and a snapshot id in State. revert works from State alone, so it needs no LocalSolana
 * object. The mutex guards pid_, which stop resets and other threads may read.
 */
#include "LocalSolana.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "ChildProcess.hpp"
#include "Loopback.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "State.hpp"

namespace kovra::standin {
namespace {

// The constructor's error message names this limit as 15 s, so change both together.
constexpr auto startLimit = std::chrono::seconds(15);

Json rpc(const std::string& url, std::string_view method, JsonArray params = {})
{
    JSONRPCClient client(url, URLSession::shared());
    return client.call(method, Json(std::move(params)));
}

// The node's one line on standard output, within the limit; empty when it ended first.
std::string readyLine(int output)
{
    std::string text;
    // One deadline for the whole line: each round polls only for the time left, so output arriving
    // in pieces cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{output, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[512];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        // A read of 0 means the node closed its output. The cap is tested before appending, so the
        // text stays within 4096 + 512 bytes even without a newline.
        if (got <= 0 || text.size() > 4096) return {};
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

} // namespace

LocalSolana::LocalSolana(const std::filesystem::path& script)
{
    // The Node that scripts/setup chose for the peers and saw run litesvm (the system's may be too old).
    const std::filesystem::path modules = script.parent_path() / "node_modules";
    const std::filesystem::path node = modules / ".kovra" / "bin" / "node";
    if (::access(script.c_str(), R_OK) != 0 || !std::filesystem::exists(modules / "litesvm") || ::access(node.c_str(), X_OK) != 0)
        throw Error("the Solana node is missing at " + script.string() + ": run scripts/setup");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw Error("cannot start the Solana node");
    try {
        pid_ = ChildProcess::spawn({node.string(), script.string()}, ends[1]);
    } catch (...) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw;
    }
    ::close(ends[1]);
    // The parent's write end had to be closed first: while it is open, the read sees no end of
    // file when the node dies, and only the deadline would end the wait.
    const std::string line = readyLine(ends[0]);
    ::close(ends[0]);
    Json ready;
    try {
        ready = Json::parse(line);
    } catch (const JsonError&) {
    }
    const Json* url = ready.isObject() ? ready.find("url") : nullptr;
    if (!url || !url->string() || !Loopback::isLoopback(*url->string())) {
        // A constructor that throws runs no destructor, so the node has to be stopped here.
        stop();
        throw Error("the Solana node did not start within 15 s");
    }
    url_ = *url->string();
}

LocalSolana::~LocalSolana()
{
    stop();
}

pid_t LocalSolana::pid() const
{
    std::lock_guard lock(mutex_);
    return pid_;
}

void LocalSolana::stop() noexcept
{
    // Held through both the kill and the reset, so a second caller finds -1 and not a pid that was
    // already reaped.
    std::lock_guard lock(mutex_);
    ChildProcess::stop(pid_);
    pid_ = -1;
}

void LocalSolana::prepare(const SeedSolana& seed, State& state) const
{
    for (const auto& balance : seed.balances)
        rpc(url_, "svm_airdrop", {Json(balance.address), Json(balance.units.description())});
    for (const auto& token : seed.tokens) {
        Json options = Json::emptyObject();
        options.set("decimals", token.decimals);
        options.set("address", token.mint);
        // The mint has to exist before the holders' svm_mintTo calls name it.
        rpc(url_, "svm_createMint", {options});
        for (const auto& holder : token.holders)
            rpc(url_, "svm_mintTo", {Json(token.mint), Json(holder.address), Json(holder.units.description())});
    }
    // Taken last, so that going back to it keeps all the seeding.
    state.setSolana({url_, *rpc(url_, "svm_snapshot").string()});
}

void LocalSolana::revert(State& state)
{
    auto chain = state.solana();
    if (!chain || chain->snapshot.empty()) return;
    rpc(chain->rpc, "svm_revert", {Json(chain->snapshot)});
    // The state has to hold this new id for the next revert, in place of the one just used.
    chain->snapshot = *rpc(chain->rpc, "svm_snapshot").string();
    state.setSolana(std::move(*chain));
}

} // namespace kovra::standin
