// The wallet home's Activity tab over a history of 20,000 records (spread over a year, two
// accounts, two chains): the account's records read, sorted newest first and grouped by day as
// the tab does, beside the bare read of the stored history that it starts with; and the sort and
// the grouping alone.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchRow.hpp"

#include "Encoding/JS.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletDates.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr std::size_t historyRecords = 20000;
constexpr const char* owner = "0x1111111111111111111111111111111111111111";
constexpr long long now = 1'797'117'402'123LL;
const auto today = std::chrono::system_clock::time_point(std::chrono::milliseconds(now));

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

// A settings file holding the history, in a folder of its own; removed at the end of the run.
struct History {
    std::filesystem::path folder;
    std::shared_ptr<WalletStorage> storage;

    History()
    {
        JS::setTimeZone("Europe/Berlin");
        WalletDates::setLocale("en_US");
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto keychain = std::make_shared<MemorySecretStore>();
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        storage = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
        TransactionStore(storage).update([](JsonArray& list) {
            for (std::size_t i = 0; i < historyRecords; ++i) list.push_back(record(i));
        });
    }
    ~History()
    {
        storage.reset();
        std::filesystem::remove_all(folder);
    }
};

History& history()
{
    static History shared;
    return shared;
}

void activity()
{
    const TransactionStore store(history().storage);
    JsonArray records = WalletActivity::read(store, owner, "", true);
    benchmark::DoNotOptimize(WalletDates::grouped(records, today));
}

void bareRead()
{
    benchmark::DoNotOptimize(TransactionStore(history().storage).all());
}

// The records are copied outside the timed part: the sort takes them over.
double sortAndGroup(std::size_t count)
{
    static const JsonArray all = [] {
        history();
        JsonArray records;
        for (std::size_t i = 0; i < historyRecords; ++i) records.push_back(record(i));
        return records;
    }();
    std::chrono::duration<double> spent{0};
    for (std::size_t i = 0; i < count; ++i) {
        JsonArray copy = all;
        const auto start = std::chrono::steady_clock::now();
        JsonArray sorted = WalletActivity::newestFirst(std::move(copy));
        benchmark::DoNotOptimize(WalletDates::grouped(sorted, today));
        spent += std::chrono::steady_clock::now() - start;
    }
    return spent.count();
}

const Rows rows{
    {.name = "read+sort+group 20,000 records",
     .ours = repeat(activity),
     .reference = "the bare read of the stored history",
     .theirs = repeat(bareRead)},
    {.name = "sort and group 20,000 records", .ours = sortAndGroup},
};

} // namespace
