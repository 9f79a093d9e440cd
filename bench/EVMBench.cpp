// The EVM client against a real node (an anvil this program starts on a free port and stops):
// one native transfer end to end (fee data, nonce and estimate, signing, broadcast, receipt) and
// 100 balance reads, beside the same work by ethers v6 in node against the same anvil.
#include <benchmark/benchmark.h>

#include "AnvilProcess.hpp"


#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Encoding/Hex.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/EVMClient.hpp"

using namespace kovra;
using kovra::bench::Anvil;
using kovra::bench::anvilPath;

namespace {

// anvil's first two development accounts: ours sends from the first, ethers from the second.
const std::string ourKey = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
const std::string ethersKey = "59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d";
const std::string recipient = "0x3535353535353535353535353535353535353535";

Anvil& anvil()
{
    static Anvil instance;
    return instance;
}

bool ready(benchmark::State& state)
{
    if (!anvil().url().empty()) return true;
    static const std::string message = "anvil is missing (run scripts/setup): " + anvilPath;
    state.SkipWithError(message.c_str());
    return false;
}

void transferOurs(benchmark::State& state)
{
    if (!ready(state)) return;
    EVMClient client(anvil().url(), 31337, std::make_shared<URLSession>());
    Bytes key = *fromHex(ourKey);
    for (auto _ : state) {
        std::string hash = client.sendNative(key, recipient, UIntBytes(1000));
        auto receipt = client.waitForReceipt(hash, 30, 0.001);
        if (!receipt.succeeded) state.SkipWithError("transfer failed");
    }
}

void balancesOurs(benchmark::State& state)
{
    if (!ready(state)) return;
    EVMClient client(anvil().url(), 31337, std::make_shared<URLSession>());
    std::string owner = Accounts::address(Secp256k1::publicKey(*fromHex(ourKey), false));
    client.balance(owner);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(client.balance(owner));
}

// bench/evm-ethers.mjs prints the milliseconds per operation of `runs` runs.
void ethers(benchmark::State& state, const char* mode, int runs)
{
    if (!ready(state)) return;
    std::string command = "node " KOVRA_BENCH_DIR "/evm-ethers.mjs " + anvil().url() + " " + mode + " 0x" + ethersKey +
                          " " + std::to_string(runs) + " 2>/dev/null";
    for (auto _ : state) {
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
        char line[64] = {};
        double milliseconds = 0;
        if (!pipe || !fgets(line, sizeof line, pipe.get()) || std::sscanf(line, "%lf", &milliseconds) != 1) {
            state.SkipWithError("node or ethers is not available");
            return;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
}

void transferEthers(benchmark::State& state) { ethers(state, "transfer", 20); }
void balancesEthers(benchmark::State& state) { ethers(state, "balances", 5); }

} // namespace

BENCHMARK(transferOurs)->Name("transfer to receipt/kovra")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(transferEthers)->Name("transfer to receipt/direct")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(balancesOurs)->Name("100 balance reads/kovra")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(balancesEthers)->Name("100 balance reads/direct")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
