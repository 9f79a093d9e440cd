// The stores at the sizes a long-used wallet reaches. Creating an account beside 99 others (each
// with its native-coin token tables, which start in the settings file as the earlier application
// kept them and move into their own file at the first use, in the warm-up), against the key
// derivations it cannot avoid: the two envelope keys of the stored record and phrase, and the BIP-32 path. Recording a
// transfer in a history of 30,000 and of 100,000 records; the longest wait of a settings read
// while transfers are recorded; the wallet home's Activity tab (its first page, read and grouped,
// in time and in memory) and the pending-transfer watch's read at 100,000 records, each beside
// what it replaced or a smaller history; and the memory a read holds per stored record. Recording
// and settling a swap, and the swap history's local page, at 100,000 records, beside the whole
// history read or written again as they were before; and the longest a transfer waits while swaps
// are recorded and settled beside it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <malloc.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "BenchRow.hpp"

#include "Accounts/AccountStore.hpp"
#include "Keys/Accounts.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "Network/URLSession.hpp"
#include "Swap/SwapService.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletDates.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr const char* phrase = "test test test test test test test test test test test junk";
constexpr int accountsBefore = 99;

// A data folder of its own, removed at the end of the run.
struct Folder {
    std::filesystem::path path;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<WalletStorage> storage;

    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        open();
    }
    ~Folder()
    {
        storage.reset();
        std::filesystem::remove_all(path);
    }
    void open()
    {
        storage.reset();
        auto app = std::shared_ptr<AppStore>(AppStore::open(path, *keychain));
        storage = std::make_shared<WalletStorage>(app, std::make_shared<SecureStore>(keychain, "kovra-desktop"));
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// 99 phrase-derived EVM accounts, each with the token tables an account creation writes.
Folder& accounts()
{
    static Folder folder = [] {
        Folder made;
        made.storage->setObject("mnemonic", Json(phrase));
        const AccountStore store(made.storage);
        store.createAccount("EVM", "Account 1");
        // The first account's tables, copied for the others straight into the file: creating 99
        // accounts one by one would take minutes before anything is measured.
        const std::string first = store.wallets()->EVM[0].publicKey;
        Wallets record = *store.wallets();
        std::vector<std::pair<std::string, std::string>> tables;
        for (const auto& key : made.storage->app().keys())
            if (key.find(first) != std::string::npos) {
                auto text = made.storage->app().json(key);
                tables.emplace_back(key, std::string(text->begin(), text->end()));
            }
        for (int i = 1; i < accountsBefore; ++i) {
            WalletAccount account = record.EVM[0];
            auto derived = Accounts::evm(phrase, i);
            account.publicKey = derived.address;
            account.privateKey = std::move(derived.privateKey);
            account.accountName = "Account " + std::to_string(i + 1);
            record.EVM.push_back(std::move(account));
        }
        made.storage->set("wallets", record);
        auto password = made.keychain->read(LegacyStorage::safeStorageService, std::nullopt);
        require(password.has_value(), "no safe-storage password");
        const SafeStorage cipher(*password);
        made.storage.reset();
        ElectronStoreFile file(made.path / LegacyStorage::settingsFileName);
        for (int i = 1; i < accountsBefore; ++i)
            for (const auto& [key, text] : tables)
                file.set(replaced(key, first, record.EVM[static_cast<std::size_t>(i)].publicKey), cipher.encodeValue(asBytes(text)));
        file.save();
        made.open();
        return made;
    }();
    return folder;
}

double createAccount(std::size_t count)
{
    static int created = accountsBefore;
    const AccountStore store(accounts().storage);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) store.createAccount("EVM", "Account " + std::to_string(++created));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What creating an account cannot do without: the keys of the two envelopes it opens (the
// stored record and the phrase), and the account's key from the phrase.
void accountKeyDerivations()
{
    static int index = accountsBefore;
    unsigned char key[32];
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string secret(64, 'a');
    for (int i = 0; i < 2; ++i)
        PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt, sizeof salt, 100000, EVP_sha512(), sizeof key, key);
    benchmark::DoNotOptimize(Accounts::evm(phrase, ++index).address);
}

constexpr const char* sender = "0x1111111111111111111111111111111111111111";
// Four of the newest thousand transfers are still pending: what the watch looks up.
bool pendingAt(std::size_t i)
{
    return i < 1000 && i % 250 == 7;
}

Json transfer(std::size_t i)
{
    TransferRecord r;
    r.type = i % 3 ? "transfer-token" : "transfer-native-token";
    r.hash = "0x" + std::string(52, 'b') + std::to_string(1000000000000 + i);
    r.timestamp = 1'797'117'402'123LL - static_cast<long long>(i) * 60000;
    r.networkType = "EVM";
    r.from = sender;
    r.to = "0x2222222222222222222222222222222222222222";
    r.amount = "1500000000000000000";
    if (i % 3) r.tokenAddress = "0xdAC17F958D2ee523a2206206994597C13D831ec7";
    r.symbol = i % 3 ? "USDT" : "ETH";
    r.decimals = i % 3 ? 6 : 18;
    r.chainId = "1";
    r.rpc = "https://ethereum-rpc.publicnode.com";
    r.usdValue = 1.5;
    r.nonce = i;
    if (pendingAt(i)) r.txStatus = "pending";
    return r.json();
}

// A data folder whose history holds `records` transfers. Built once per size; a history that
// cannot be stored makes the rows over it say why.
struct History {
    Folder folder;
    std::string failure;
    std::size_t next;

    explicit History(std::size_t records) : next(records)
    {
        folder.storage->setObject("activeNetwork", Json("ethereum"));
        try {
            TransactionStore(folder.storage).update([&](JsonArray& list) {
                for (std::size_t i = 0; i < records; ++i) list.push_back(transfer(i));
            });
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
};

History& history(std::size_t records)
{
    static std::map<std::size_t, std::unique_ptr<History>> made;
    auto& slot = made[records];
    if (!slot) slot = std::make_unique<History>(records);
    require(slot->failure.empty(), "a history of " + std::to_string(records) + " records cannot be stored: " + slot->failure);
    return *slot;
}

Side recordTransfer(std::size_t records)
{
    return [records](std::size_t count) {
        History& h = history(records);
        const TransactionStore store(h.folder.storage);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) store.add(transfer(h.next++), "https://ethereum-rpc.publicnode.com");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

// Milliseconds: the longest one-key settings read while three transfers are recorded beside it.
double readWhileRecording(std::size_t)
{
    History& h = history(30000);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        const TransactionStore store(h.folder.storage);
        for (int i = 0; i < 3; ++i) store.add(transfer(h.next++), "https://ethereum-rpc.publicnode.com");
        done = true;
    });
    double longest = 0;
    while (!done) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(h.folder.storage->app().object("activeNetwork"));
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    writer.join();
    return longest;
}

// The wallet home's Activity tab as it opens after a start: the data folder opened afresh (not
// timed), then the tab's first page read and grouped by day; or, for the reference, the whole
// history read, sorted and grouped, as the tab did before it read a page at a time.
Side activityTab(std::size_t records, bool whole)
{
    return [records, whole](std::size_t count) {
        History& h = history(records);
        const auto today = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'117'402'123LL));
        std::chrono::duration<double> spent{0};
        for (std::size_t i = 0; i < count; ++i) {
            h.folder.open();
            const TransactionStore store(h.folder.storage);
            const auto start = std::chrono::steady_clock::now();
            JsonArray shown = whole ? WalletActivity::read(store, sender, "1", false)
                                    : WalletActivity::page(store, sender, "1", false, 0, 100).records;
            benchmark::DoNotOptimize(WalletDates::grouped(shown, today));
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count();
    };
}

// What one round of the pending-transfer watch reads: the account's pending transfers.
Side pendingRead(std::size_t records)
{
    return [records](std::size_t count) {
        History& h = history(records);
        const TransactionStore store(h.folder.storage);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(PendingTransfers::list(store, sender, "EVM"));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

// A history of 100,000 transfers and the 40 swaps kept, still pending, and the
// swap engine over it (no network: the history's local part only).
struct SwapHistoryBench {
    History history{100000};
    std::unique_ptr<SwapService> swap;
    std::size_t next = 0;

    SwapHistoryBench()
    {
        require(history.failure.empty(), "a history of 100,000 records cannot be stored: " + history.failure);
        open();
        for (std::size_t i = 0; i < SwapHistory::swapRecordLimit; ++i) require(save(), "a swap cannot be recorded");
    }
    void open()
    {
        swap.reset();
        history.folder.open();
        swap = std::make_unique<SwapService>(SwapEndpoints{"http://127.0.0.1:9", {}}, history.folder.storage,
                                             std::make_shared<URLSession>(), Clock::system());
    }
    // A cross-chain swap: recorded pending.
    bool save()
    {
        const std::string hash = "0x" + std::string(56, 'c') + std::to_string(1000000000 + next);
        return swap->history().saveSwapTransaction({hash, SwapType::debridgeCrossChain,
                                                    "ETH", "0.5", 1, "USDT", "1540.2", 56, sender, "order-" + std::to_string(next++)});
    }
    // Confirms the swap recorded last, by its order id.
    bool settleLast() { return swap->history().confirmSwapTransaction("order-" + std::to_string(next - 1)); }
};

SwapHistoryBench& swapHistory()
{
    static SwapHistoryBench made;
    return made;
}

Side recordSwap(bool whole)
{
    return [whole](std::size_t count) {
        SwapHistoryBench& h = swapHistory();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            if (!whole) {
                require(h.save(), "a swap cannot be recorded");
                continue;
            }
            // As it was: the whole history read and written again with the new swap first.
            TransactionStore(h.history.folder.storage).update([&](JsonArray& list) { list.insert(list.begin(), transfer(h.history.next++)); });
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

// Each time a swap recorded (not timed), then settled as the status lookup or the screen settles
// it; or, for the reference, the whole history written again with a status changed.
Side settleSwap(bool whole)
{
    return [whole](std::size_t count) {
        SwapHistoryBench& h = swapHistory();
        std::chrono::duration<double> spent{0};
        for (std::size_t i = 0; i < count; ++i) {
            require(h.save(), "a swap cannot be recorded");
            const auto start = std::chrono::steady_clock::now();
            if (whole) TransactionStore(h.history.folder.storage).update([](JsonArray& list) { list.front().set("txStatus", "confirmed"); });
            else require(h.settleLast(), "a swap cannot be settled");
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count();
    };
}

// The swap history screen's local records after a start: the data folder opened afresh (not
// timed), then the account's swaps read; or, for the reference, the whole history read and its
// swaps picked, as the page did before.
Side swapPage(bool whole)
{
    return [whole](std::size_t count) {
        SwapHistoryBench& h = swapHistory();
        std::chrono::duration<double> spent{0};
        for (std::size_t i = 0; i < count; ++i) {
            h.open();
            const auto start = std::chrono::steady_clock::now();
            if (whole) {
                JsonArray swaps;
                for (Json& record : TransactionStore(h.history.folder.storage).all()) {
                    const Json* type = record.find("type");
                    if (type && *type == Json("swap")) swaps.push_back(std::move(record));
                }
                benchmark::DoNotOptimize(swaps);
            } else {
                const JsonArray items = h.swap->history().localHistory(sender);
                require(items.size() == SwapHistory::swapRecordLimit, "the swap history shows " + std::to_string(items.size()) + " swaps");
                benchmark::DoNotOptimize(items);
            }
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count();
    };
}

// Milliseconds: the longest a transfer takes to record while swaps are recorded and settled
// beside it (three of each); or, for the reference, the longest of as many records with nothing
// beside them.
Side transferBesideSwaps(bool swapsBeside)
{
    return [swapsBeside](std::size_t) {
        SwapHistoryBench& h = swapHistory();
        std::atomic<bool> done = !swapsBeside;
        std::thread swaps([&] {
            for (int i = 0; swapsBeside && i < 3; ++i) {
                h.save();
                h.settleLast();
            }
            done = true;
        });
        const TransactionStore store(h.history.folder.storage);
        double longest = 0;
        for (int recorded = 0; !done || (!swapsBeside && recorded < 6); ++recorded) {
            const auto start = std::chrono::steady_clock::now();
            store.add(transfer(h.history.next++), "https://ethereum-rpc.publicnode.com");
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        swaps.join();
        return longest;
    };
}

// A line of /proc/self/status in KiB.
double statusKiB(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    throw Unavailable("no " + name + " in /proc/self/status");
}

// The peak resident memory, in KiB, of opening the data folder and reading what the wallet home's
// Activity tab and a round of the pending watch read: the tab's first page, grouped, and the
// pending transfers.
double readPeakKiB(std::size_t records)
{
    History& h = history(records);
    h.folder.storage.reset();
    ::malloc_trim(0); // what earlier rows freed is given back, so the peak counts fresh pages only
    const double before = statusKiB("VmRSS");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak starts again from here
    }
    h.folder.open();
    const TransactionStore store(h.folder.storage);
    const auto today = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'117'402'123LL));
    benchmark::DoNotOptimize(WalletDates::grouped(WalletActivity::page(store, sender, "1", false, 0, 100).records, today));
    benchmark::DoNotOptimize(PendingTransfers::list(store, sender, "EVM"));
    return statusKiB("VmHWM") - before;
}

// MiB: what the Activity tab's first read holds at 100,000 records.
double activityMemory(std::size_t)
{
    return readPeakKiB(100000) / 1024;
}

// KB per stored record: what a read holds (readPeakKiB) over the history's size.
double memoryPerRecord(std::size_t)
{
    constexpr std::size_t records = 100000;
    return readPeakKiB(records) * 1.024 / static_cast<double>(records);
}

const Rows rows{
    {.name = "create the 100th account",
     .ours = createAccount,
     .reference = "its key derivations",
     .theirs = repeat(accountKeyDerivations),
     .target = Target::atMost(1.1)},
    {.name = "record a transfer at 30,000 records", .ours = recordTransfer(30000)},
    {.name = "record a transfer at 100,000 records",
     .ours = recordTransfer(100000),
     .target = Target::oursAtMost(0.020, "≤ 20 ms")},
    {.name = "settings read while recording",
     .ours = readWhileRecording,
     .target = Target::oursAtMost(5, "≤ 5 ms"),
     .unit = "ms"},
    {.name = "activity tab: first page at 100,000 records",
     .ours = activityTab(100000, false),
     .reference = "the whole history read, sorted, grouped",
     .theirs = activityTab(100000, true),
     .target = Target::oursAtMost(0.050, "≤ 50 ms")},
    {.name = "activity tab: memory of the first page at 100,000 records",
     .ours = activityMemory,
     .target = Target::oursAtMost(20, "≤ 20 MiB"),
     .unit = "MiB"},
    {.name = "pending-watch read at 100,000 records",
     .ours = pendingRead(100000),
     .reference = "the same at 1,000 records",
     .theirs = pendingRead(1000),
     .target = Target::atMost(1.5)},
    {.name = "record a swap at 100,000 records",
     .ours = recordSwap(false),
     .reference = "the whole history written again",
     .theirs = recordSwap(true),
     .target = Target::oursAtMost(0.020, "≤ 20 ms")},
    {.name = "settle a swap at 100,000 records",
     .ours = settleSwap(false),
     .reference = "the whole history written again",
     .theirs = settleSwap(true),
     .target = Target::oursAtMost(0.020, "≤ 20 ms")},
    {.name = "swap-history page at 100,000 records",
     .ours = swapPage(false),
     .reference = "the whole history read",
     .theirs = swapPage(true),
     .target = Target::oursAtMost(0.050, "≤ 50 ms")},
    {.name = "longest transfer record while swaps are recorded and settled at 100,000 records",
     .ours = transferBesideSwaps(true),
     .reference = "as many with nothing beside",
     .theirs = transferBesideSwaps(false),
     .target = Target::oursAtMost(20, "≤ 20 ms"),
     .unit = "ms"},
    {.name = "memory per history record",
     .ours = memoryPerRecord,
     .target = Target::oursAtMost(0.25, "≤ 0.25 KB"),
     .unit = "KB"},
};

} // namespace
