// The wallet home's Activity tab over a history of 20,000 records (spread over a year, two
// accounts, two chains): activity20000/kovra reads the account's records, sorts them newest first
// and groups them by day as the tab does; activity20000/direct is the bare read of the stored
// history that it starts with. sortGroup20000 is the sort and the grouping alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Encoding/JS.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletDates.hpp"

using namespace kovra;

namespace {

constexpr std::size_t historyRecords = 20000;
constexpr const char* owner = "0x1111111111111111111111111111111111111111";
constexpr long long now = 1'797'117'402'123LL;

Json record(std::size_t i)
{
    Json r = Json::emptyObject();
    const std::string hash = "0x" + std::string(58, 'a') + std::to_string(100000 + i);
    r.set("id", hash);
    // About 55 a day over a year, not in order (the store keeps the order they were added in).
    r.set("timestamp", now - static_cast<long long>((i * 7919) % historyRecords) * 1'577'000LL);
    r.set("type", i % 3 ? "transfer-token" : "transfer-native-token");
    r.set("hash", hash);
    r.set("from", i % 4 ? owner : "0x3333333333333333333333333333333333333333");
    r.set("to", "0x2222222222222222222222222222222222222222");
    r.set("amount", "1500000000000000000");
    r.set("chainId", i % 2 ? "1" : "56");
    r.set("txStatus", "confirmed");
    return r;
}

// A settings file holding the history, in a folder of its own.
class History {
public:
    History()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        auto keychain = std::make_shared<MemorySecretStore>();
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder_, *keychain));
        storage_ = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
        TransactionStore(storage_).update([](JsonArray& list) {
            for (std::size_t i = 0; i < historyRecords; ++i) list.push_back(record(i));
        });
    }
    ~History()
    {
        storage_.reset();
        std::filesystem::remove_all(folder_);
    }
    TransactionStore store() const { return TransactionStore(storage_); }

private:
    std::filesystem::path folder_;
    std::shared_ptr<WalletStorage> storage_;
};

const auto today = std::chrono::system_clock::time_point(std::chrono::milliseconds(now));

void activityOurs(benchmark::State& state)
{
    JS::setTimeZone("Europe/Berlin");
    WalletDates::setLocale("en_US");
    History history;
    const TransactionStore store = history.store();
    std::size_t shown = 0;
    for (auto _ : state) {
        JsonArray records = WalletActivity::read(store, owner, "", true);
        auto groups = WalletDates::grouped(records, today);
        shown = records.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["records"] = static_cast<double>(shown);
}

void activityDirect(benchmark::State& state)
{
    History history;
    const TransactionStore store = history.store();
    for (auto _ : state) benchmark::DoNotOptimize(store.all());
}

void sortGroup(benchmark::State& state)
{
    JS::setTimeZone("Europe/Berlin");
    WalletDates::setLocale("en_US");
    JsonArray all;
    for (std::size_t i = 0; i < historyRecords; ++i) all.push_back(record(i));
    for (auto _ : state) {
        state.PauseTiming();
        JsonArray copy = all;
        state.ResumeTiming();
        JsonArray sorted = WalletActivity::newestFirst(std::move(copy));
        auto groups = WalletDates::grouped(sorted, today);
        benchmark::DoNotOptimize(groups);
    }
}

} // namespace

BENCHMARK(activityOurs)->Name("activity20000/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(activityDirect)->Name("activity20000/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(sortGroup)->Name("sortGroup20000")->Unit(benchmark::kMillisecond);
