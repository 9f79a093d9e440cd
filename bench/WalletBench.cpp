// The wallet's shared pieces at the sizes the screens meet: one transfer recorded in a history
// that already holds 20,000 records (read, prepend, write, fsync, rename: the price of the
// whole-list format for a very busy wallet); one locale-aware number text against ICU's own
// formatter built once and reused; the wallet home's merge of 40 engine tokens with 200 portfolio
// tokens.

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <unicode/numberformatter.h>

#include "BenchRow.hpp"

#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// Record i of the history. Its hash is 0x, 58 letters a and the six digits of 100000 + i, 64 hex
// digits in all: i = 20,000 ends in 120000. The length holds up to i = 899,999, and as the id is
// the hash, no two records share one.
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

// A data folder whose history holds 20,000 transfers; removed at the end of the run.
struct History {
    std::filesystem::path folder;
    std::unique_ptr<TransactionStore> store;
    // The first index not yet used by the filling below, so an added transfer brings an id that
    // the list does not hold.
    std::size_t next = historyRecords;

    History()
    {
        // mkdtemp writes the folder's final name over the six X, so it needs a string of its own
        // that it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        auto keychain = std::make_shared<MemorySecretStore>();
        auto app = std::shared_ptr<AppStore>(AppStore::open(folder, *keychain));
        auto storage = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
        store = std::make_unique<TransactionStore>(storage);
        // Filled in a single update: 20,000 separate adds would each write the whole list again.
        store->update([](JsonArray& list) {
            for (std::size_t i = 0; i < historyRecords; ++i) list.push_back(transfer(i));
        });
    }
    ~History()
    {
        // Members are destroyed only after this body, so the store is let go here, before its
        // folder is deleted.
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

void historyAdd()
{
    // Built on the first call and kept until the program exits; later calls pay only for their
    // add.
    static History history;
    history.store->add(transfer(history.next++), "https://eth.llamarpc.com");
}

void grouped()
{
    // The comma expression sets the locale once, on the first call, and leaves true as the value
    // to keep.
    static bool localeSet = (WalletTokens::setLocale("de_DE"), true);
    static double x = 1234.5678;
    benchmark::DoNotOptimize(localeSet);
    benchmark::DoNotOptimize(WalletTokens::grouped(x, 0, 2));
    // Each call formats another number, so a text kept from the call before would not help.
    x += 1;
}

void groupedDirect()
{
    // The same format as grouped asks for: at most two decimals, none forced, so 1234.5678 becomes
    // 1.234,57.
    static const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("de_DE"))
                                      .precision(icu::number::Precision::minMaxFraction(0, 2))
                                      .roundingMode(UNUM_ROUND_HALFUP);
    static double x = 1234.5678;
    // ICU calls do nothing when handed a failed status, so it starts afresh in each call.
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    formatter.formatDouble(x, status).toString(status).toUTF8String(out);
    benchmark::DoNotOptimize(out);
    x += 1;
}

// Additional addresses differ from primary ones only in letter case, and odd ones are on eth. So
// 20 of the 200, the odd i below 40, name a primary token: 0xa3 on eth is 0xA3 on ETH, with rate
// 4.5 against 0.
struct MergeInput {
    JsonArray primary, additional;
    MergeInput()
    {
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
    }
};

void merge()
{
    // Built once and const, so every call merges the same two lists.
    static const MergeInput input;
    benchmark::DoNotOptimize(WalletTokens::merge(input.primary, input.additional));
}

const Rows rows{
    {.name = "record a transfer in 20,000", .ours = repeat(historyAdd)},
    {.name = "grouped number text",
     .ours = repeat(grouped),
     .reference = "ICU formatter, reused",
     .theirs = repeat(groupedDirect),
     .target = Target::atMost(1.5)},
    {.name = "merge 40 + 200 tokens", .ours = repeat(merge)},
};

} // namespace
