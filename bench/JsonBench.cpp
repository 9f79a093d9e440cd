// Json against nlohmann::json on a token list as the portfolio service sends it: an object of
// 20,000 token addresses, each a small object, about 5 MB; and on documents the application
// writes (history records one by one as the store appends them and as one array, texts with
// escapes, prices with full fractions). Also member lookups, which must stay flat as objects grow.
// Serialising is timed on a quiet machine and under load: threads beside it that keep taking fresh
// memory make every page fault of a growing buffer dearer.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchRow.hpp"

#include "Encoding/Json.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra::bench;

namespace {

constexpr int kTokens = 20000;

// A fixed pseudo-random sequence, so every run reads the same document.
uint64_t nextRandom(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::string address(uint64_t& state)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int i = 0; i < 40; ++i) text += digits[nextRandom(state) % 16];
    return text;
}

const std::vector<std::string>& addresses()
{
    static const std::vector<std::string> list = [] {
        uint64_t state = 0x9E3779B97F4A7C15u;
        std::vector<std::string> out;
        for (int i = 0; i < kTokens; ++i) out.push_back(address(state));
        return out;
    }();
    return list;
}

const std::string& tokenList()
{
    static const std::string text = [] {
        uint64_t state = 0xC0FFEE;
        std::string out = "{";
        for (int i = 0; i < kTokens; ++i) {
            const auto& key = addresses()[static_cast<std::size_t>(i)];
            auto price = static_cast<double>(nextRandom(state) % 10000000) / 1000.0;
            if (i) out += ",";
            out += "\n  \"" + key + "\": {\"symbol\": \"TK" + std::to_string(i) + "\", \"name\": \"Token number " +
                   std::to_string(i) + " \\u00e9dition\", \"decimals\": " + std::to_string(6 + i % 13) +
                   ", \"logo\": \"https://raw.githubusercontent.com/trustwallet/assets/master/blockchains/ethereum/assets/" +
                   key + "/logo.png\", \"price\": " + std::to_string(price).substr(0, 10) + ", \"verified\": " +
                   (i % 3 ? "true" : "false") + ", \"chainId\": " + std::to_string(1 + i % 5) + "}";
        }
        out += "\n}";
        return out;
    }();
    return text;
}

const kovra::Json& parsedList()
{
    static const kovra::Json value = kovra::Json::parse(tokenList());
    return value;
}

const nlohmann::json& parsedListDirect()
{
    static const nlohmann::json value = nlohmann::json::parse(tokenList());
    return value;
}

// Every address of the list looked up once, then its "price" read.
void lookupAll()
{
    for (const auto& key : addresses()) benchmark::DoNotOptimize(parsedList().find(key)->find("price"));
}

void lookupAllDirect()
{
    for (const auto& key : addresses()) benchmark::DoNotOptimize(parsedListDirect().find(key)->find("price"));
}

// One lookup in an object of `members` members: flat as objects grow when lookups are not linear.
Side lookupOneOf(int members)
{
    return [members](std::size_t count) {
        static std::map<int, std::pair<std::vector<std::string>, kovra::JsonObject>> objects;
        auto& [keys, object] = objects[members];
        if (keys.empty()) {
            uint64_t random = 42;
            for (int i = 0; i < members; ++i) {
                keys.push_back(address(random));
                object.set(keys.back(), i);
            }
        }
        std::size_t at = 0;
        return repeat([&] {
            benchmark::DoNotOptimize(object.find(keys[at]));
            if (++at == keys.size()) at = 0;
        })(count);
    };
}

// The side run while three threads map 16 MiB, touch every page and unmap it again.
Side underLoad(Side side)
{
    return [side](std::size_t count) {
        std::atomic<bool> stop = false;
        std::vector<std::thread> load;
        for (int i = 0; i < 3; ++i)
            load.emplace_back([&stop] {
                constexpr std::size_t size = 16 << 20;
                while (!stop) {
                    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    if (block == MAP_FAILED) return;
                    std::memset(block, 1, size);
                    ::munmap(block, size);
                }
            });
        const double seconds = side(count);
        stop = true;
        for (auto& thread : load) thread.join();
        return seconds;
    };
}

// Documents the application writes, built as it builds them (doubles where it computes one),
// and the same documents as nlohmann::json reads them back.
struct Document {
    kovra::Json ours;
    nlohmann::json theirs;
};

Document document(kovra::Json value)
{
    auto theirs = nlohmann::json::parse(value.dump());
    return {std::move(value), std::move(theirs)};
}

// A price or a value in dollars as arithmetic leaves it: all 15 to 17 digits.
double fullFraction(uint64_t& state)
{
    return static_cast<double>(nextRandom(state) % 100000000) / 3.0 / static_cast<double>(1 + nextRandom(state) % 997);
}

// 5,000 transfer records built as the engines build them (TransferRecord::json()), each with the
// "rpc" the store adds; the history file appends them one line each, one dump per record.
struct Records {
    std::vector<kovra::Json> ours;
    std::vector<nlohmann::json> theirs;
};

const Records& transferRecords()
{
    static const Records value = [] {
        uint64_t state = 0xB0B;
        Records out;
        for (int i = 0; i < 5000; ++i) {
            kovra::TransferRecord record;
            record.hash = "0x" + address(state).substr(2) + address(state).substr(2, 24);
            record.timestamp = 1700000000000 + i * 61733LL;
            record.type = i % 2 ? "transfer-token" : "transfer-native-token";
            record.networkType = "evm";
            record.from = address(state);
            record.to = address(state);
            record.amount = std::to_string(nextRandom(state) % 100000000000000000u);
            if (i % 2) record.tokenAddress = address(state);
            record.symbol = i % 2 ? "USDC" : "ETH";
            record.decimals = i % 2 ? 6 : 18;
            record.chainId = std::to_string(1 + i % 5);
            record.rpc = "https://rpc.example.org/v1/mainnet";
            record.usdValue = fullFraction(state);
            record.nonce = static_cast<uint64_t>(i);
            record.fee = std::to_string(nextRandom(state) % 1000000000000000u);
            record.feeSymbol = "ETH";
            record.feeDecimals = 18;
            out.ours.push_back(record.json());
            out.theirs.push_back(nlohmann::json::parse(out.ours.back().dump()));
        }
        return out;
    }();
    return value;
}

void dumpEach(const Records& records)
{
    for (const auto& record : records.ours) benchmark::DoNotOptimize(record.dump());
}

void dumpEachDirect(const Records& records)
{
    for (const auto& record : records.theirs) benchmark::DoNotOptimize(record.dump());
}

// The same records as one array, as the history was once kept.
const Document& historyRecords()
{
    static const Document value = [] {
        const auto& records = transferRecords().ours;
        return document(kovra::Json(kovra::JsonArray(records.begin(), records.end())));
    }();
    return value;
}

// 20,000 texts with quotes, line breaks, tabs, backslashes and control characters among plain
// and non-ASCII text: memos, error messages and pasted text as the app stores them.
const Document& escapedStrings()
{
    static const Document value = [] {
        static constexpr const char* pieces[] = {"Payment for \"lunch\"", "\n", "line\tcolumn", "C:\\wallets\\backup",
                                                 "caf\u00e9 \u00fcber", "\x01", "reverted: \"ERC20: transfer amount exceeds balance\"",
                                                 " and ", "\r\n", "plain words in between"};
        uint64_t state = 0xE5C;
        kovra::JsonArray texts;
        for (int i = 0; i < 20000; ++i) {
            std::string text;
            for (int j = 0; j < 12; ++j) text += pieces[nextRandom(state) % std::size(pieces)];
            texts.push_back(kovra::Json(std::move(text)));
        }
        return document(kovra::Json(std::move(texts)));
    }();
    return value;
}

// 200,000 doubles with full fractions (prices, rates, values in dollars).
const Document& fullFractions()
{
    static const Document value = [] {
        uint64_t state = 0xF4AC;
        kovra::JsonArray numbers;
        for (int i = 0; i < 200000; ++i) numbers.push_back(kovra::Json(fullFraction(state)));
        return document(kovra::Json(std::move(numbers)));
    }();
    return value;
}

Row serialiseRow(std::string name, const Document& (*of)())
{
    return {.name = std::move(name),
            .ours = repeat([of] { benchmark::DoNotOptimize(of().ours.dump()); }),
            .reference = "nlohmann::json",
            .theirs = repeat([of] { benchmark::DoNotOptimize(of().theirs.dump()); }),
            .target = Target::fasterBy(2)};
}

void serialiseOurs() { benchmark::DoNotOptimize(parsedList().dump()); }
void serialiseDirect() { benchmark::DoNotOptimize(parsedListDirect().dump()); }

const Rows rows{
    {.name = "parse 5 MB token list",
     .ours = repeat([] { benchmark::DoNotOptimize(kovra::Json::parse(tokenList())); }),
     .reference = "nlohmann::json",
     .theirs = repeat([] { benchmark::DoNotOptimize(nlohmann::json::parse(tokenList())); })},
    {.name = "serialise 5 MB token list",
     .ours = repeat(serialiseOurs),
     .reference = "nlohmann::json",
     .theirs = repeat(serialiseDirect),
     .target = Target::fasterBy(2)},
    {.name = "serialise 5 MB token list under load",
     .ours = underLoad(repeat(serialiseOurs)),
     .reference = "nlohmann::json",
     .theirs = underLoad(repeat(serialiseDirect)),
     .target = Target::fasterBy(2)},
    {.name = "serialise 5,000 history records one by one",
     .ours = repeat([] { dumpEach(transferRecords()); }),
     .reference = "nlohmann::json",
     .theirs = repeat([] { dumpEachDirect(transferRecords()); }),
     .target = Target::fasterBy(2)},
    serialiseRow("serialise 5,000 history records", historyRecords),
    serialiseRow("serialise 20,000 strings with escapes", escapedStrings),
    serialiseRow("serialise 200,000 numbers with full fractions", fullFractions),
    {.name = "parse + serialise",
     .ours = repeat([] { benchmark::DoNotOptimize(kovra::Json::parse(tokenList()).dump()); }),
     .reference = "nlohmann::json",
     .theirs = repeat([] { benchmark::DoNotOptimize(nlohmann::json::parse(tokenList()).dump()); })},
    {.name = "look up 20,000 members",
     .ours = repeat(lookupAll),
     .reference = "nlohmann::json",
     .theirs = repeat(lookupAllDirect)},
    {.name = "look up one of 1,000 members", .ours = lookupOneOf(1000)},
    {.name = "look up one of 200,000 members", .ours = lookupOneOf(200000)},
};

} // namespace
