// The wallet's shared pieces at the sizes the screens meet. historyAdd20000: one transfer recorded
// in a history that already holds 20,000 records (read, prepend, write, fsync, rename): the price
// of the whole-list format for a very busy wallet. grouped: one locale-aware number text; the direct variant
// reuses one ICU formatter, ours builds one per call so that no formatter is shared between
// threads. merge: the wallet home's token merge of 40 engine tokens with 200 portfolio tokens.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include <unicode/numberformatter.h>

#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;

namespace {

Json transfer(std::size_t i)
{
    Json r = Json::emptyObject();
    const std::string hash = "0x" + std::string(58, 'a') + std::to_string(100000 + i);
    r.set("id", hash);
    r.set("timestamp", 1765700000000LL + static_cast<long long>(i));
    r.set("source", "extension");
    r.set("type", "transfer-token");
    r.set("hash", hash);
    r.set("networkType", "EVM");
    r.set("from", "0x1111111111111111111111111111111111111111");
    r.set("to", "0x2222222222222222222222222222222222222222");
    r.set("amount", "1500000000000000000");
    r.set("tokenAddress", "0xdac17f958d2ee523a2206206994597c13d831ec7");
    r.set("symbol", "USDT");
    r.set("decimals", 6);
    r.set("chainId", "1");
    r.set("txStatus", "confirmed");
    r.set("usdValue", 1.5);
    return r;
}

constexpr std::size_t historyRecords = 20000;

void historyAdd(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
    std::filesystem::path folder = ::mkdtemp(pattern.data());
    {
        auto keychain = std::make_shared<MemorySecretStore>();
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        auto storage = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
        TransactionStore history(storage);
        history.update([](JsonArray& list) {
            for (std::size_t i = 0; i < historyRecords; ++i) list.push_back(transfer(i));
        });
        std::size_t i = historyRecords;
        for (auto _ : state) history.add(transfer(i++), "https://eth.llamarpc.com");
    }
    std::filesystem::remove_all(folder);
}

void groupedOurs(benchmark::State& state)
{
    WalletTokens::setLocale("de_DE");
    double x = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WalletTokens::grouped(x, 0, 2));
        x += 1;
    }
}

void groupedDirect(benchmark::State& state)
{
    auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("de_DE"))
                         .precision(icu::number::Precision::minMaxFraction(0, 2))
                         .roundingMode(UNUM_ROUND_HALFUP);
    double x = 1234.5678;
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        std::string out;
        formatter.formatDouble(x, status).toString(status).toUTF8String(out);
        benchmark::DoNotOptimize(out);
        x += 1;
    }
}

void merge(benchmark::State& state)
{
    JsonArray primary, additional;
    for (int i = 0; i < 40; ++i) {
        Json t = Json::emptyObject();
        t.set("tokenAddress", "0xA" + std::to_string(i));
        t.set("networkSymbol", "ETH");
        t.set("balance", i);
        t.set("usdRate", 0);
        primary.push_back(std::move(t));
    }
    for (int i = 0; i < 200; ++i) {
        Json t = Json::emptyObject();
        t.set("tokenAddress", "0xa" + std::to_string(i));
        t.set("networkSymbol", i % 2 ? "eth" : "bnb");
        t.set("balance", std::to_string(i % 7));
        t.set("usdRate", 1.5 * i);
        additional.push_back(std::move(t));
    }
    for (auto _ : state) benchmark::DoNotOptimize(WalletTokens::merge(primary, additional));
}

} // namespace

BENCHMARK(historyAdd)->Name("historyAdd20000")->Unit(benchmark::kMillisecond);
BENCHMARK(groupedOurs)->Name("grouped/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(groupedDirect)->Name("grouped/direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(merge)->Name("tokenMerge")->Unit(benchmark::kMicrosecond);
