// Json against nlohmann::json on a token list as the portfolio service sends it: an object of
// 20,000 token addresses, each a small object, about 5 MB. Also member lookups, which must stay
// flat as objects grow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Encoding/Json.hpp"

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

void parseKovra(benchmark::State& state)
{
    const auto& text = tokenList();
    for (auto _ : state) benchmark::DoNotOptimize(kovra::Json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseDirect(benchmark::State& state)
{
    const auto& text = tokenList();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void serialiseKovra(benchmark::State& state)
{
    auto value = kovra::Json::parse(tokenList());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
}

void serialiseDirect(benchmark::State& state)
{
    auto value = nlohmann::json::parse(tokenList());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
}

void roundTripKovra(benchmark::State& state)
{
    const auto& text = tokenList();
    for (auto _ : state) benchmark::DoNotOptimize(kovra::Json::parse(text).dump());
}

void roundTripDirect(benchmark::State& state)
{
    const auto& text = tokenList();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text).dump());
}

// Every address of the list looked up once, then its "price" read.
void lookupKovra(benchmark::State& state)
{
    auto value = kovra::Json::parse(tokenList());
    for (auto _ : state)
        for (const auto& key : addresses()) benchmark::DoNotOptimize(value.find(key)->find("price"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTokens));
}

void lookupDirect(benchmark::State& state)
{
    auto value = nlohmann::json::parse(tokenList());
    for (auto _ : state)
        for (const auto& key : addresses()) benchmark::DoNotOptimize(value.find(key)->find("price"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTokens));
}

// Time per lookup in objects of 1,000 to 200,000 members: flat when lookups are not linear.
void lookupScaling(benchmark::State& state)
{
    const auto members = static_cast<int>(state.range(0));
    uint64_t random = 42;
    std::vector<std::string> keys;
    kovra::JsonObject object;
    for (int i = 0; i < members; ++i) {
        keys.push_back(address(random));
        object.set(keys.back(), i);
    }
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.find(keys[at]));
        if (++at == keys.size()) at = 0;
    }
}

} // namespace

BENCHMARK(parseKovra)->Name("parse/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(parseDirect)->Name("parse/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseKovra)->Name("serialise/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseDirect)->Name("serialise/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(roundTripKovra)->Name("parse+serialise/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(roundTripDirect)->Name("parse+serialise/direct")->Unit(benchmark::kMillisecond);
BENCHMARK(lookupKovra)->Name("lookup20000/kovra")->Unit(benchmark::kMicrosecond);
BENCHMARK(lookupDirect)->Name("lookup20000/direct")->Unit(benchmark::kMicrosecond);
BENCHMARK(lookupScaling)->Name("lookup_one_member_of")->Arg(1000)->Arg(20000)->Arg(200000);
