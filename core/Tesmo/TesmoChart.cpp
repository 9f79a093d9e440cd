// The chart series and exchange tables of TesmoData.
#include <algorithm>

#include "Encoding/TextCase.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra::TesmoData {
namespace {

// The key must be upper case, because exchange() upper-cases the key it looks for before
// comparing.
struct Exchange {
    std::string_view key;
    std::string_view label;
    uint32_t color;
};

constexpr std::array<Exchange, 6> exchanges{{
    {"PANCAKESWAP", "PancakeSwap", 0x3FB8C0},
    {"RAYDIUM", "Raydium", 0x7B7FE0},
    {"UNISWAP", "Uniswap", 0xE06AA0},
    {"BITMART", "Bitmart", 0x98A0B0},
    {"LBANK", "LBank", 0xE0BC5A},
    {"SWAPFEE", "Swap Fee", 0x55B082},
}};

// Finds an exchange in any letter case, so "Raydium" matches RAYDIUM. The pointer leads into the
// constant table and stays valid; an unknown key gives null.
const Exchange* exchange(std::string_view key)
{
    const std::string upper = TextCase::upper(key);
    auto found = std::find_if(exchanges.begin(), exchanges.end(), [&](const Exchange& e) { return e.key == upper; });
    return found == exchanges.end() ? nullptr : &*found;
}

// "ALL" must match exactly and skips the matcher. Otherwise the kept series stay in their given
// order.
template <typename Matches>
std::vector<Series> select(const std::vector<Series>& all, std::string_view tab, Matches matches)
{
    if (tab == "ALL") return all;
    std::vector<Series> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept), [&](const Series& s) { return matches(s.dex); });
    return kept;
}

} // namespace

// Lines follow keyOrder, not the object's order. The "date" member is skipped because dates()
// reads it as the axis. A key missing from the data gives no line, while a member that is not an
// array gives a line without values.
std::vector<Series> series(const Json* data, const std::vector<std::string>& keyOrder)
{
    std::vector<Series> result;
    if (!data || !data->isObject()) return result;
    for (const auto& key : keyOrder) {
        const Json* member = key == "date" ? nullptr : data->find(key);
        if (!member) continue;
        Series line{key, {}};
        if (const JsonArray* values = member->array())
            for (const Json& value : *values) line.values.push_back(num(value));
        result.push_back(std::move(line));
    }
    return result;
}

std::vector<std::string> dates(const Json* data)
{
    std::vector<std::string> result;
    const Json* list = data && data->isObject() ? data->find("date") : nullptr;
    if (const JsonArray* days = list ? list->array() : nullptr)
        for (const Json& day : *days) result.push_back(JS::string(day));
    return result;
}

// Only the series key is upper-cased: "Raydium" matches the tab "RAYDIUM", but a lower-case tab
// matches nothing.
std::vector<Series> visible(const std::vector<Series>& all, std::string_view tab)
{
    return select(all, tab, [&](const std::string& key) { return TextCase::upper(key) == tab; });
}

// Compares letter for letter, so unlike visible() it does not match "Raydium" to "RAYDIUM".
std::vector<Series> filter(const std::vector<Series>& all, std::string_view tab)
{
    return select(all, tab, [&](const std::string& key) { return key == tab; });
}

std::string dexLabel(std::string_view key)
{
    const Exchange* known = exchange(key);
    return std::string(known ? known->label : key);
}

// The index matters only for unknown exchanges, and wraps round when it passes the end of the
// fallback colours.
uint32_t dexColor(std::string_view key, std::size_t index)
{
    const Exchange* known = exchange(key);
    return known ? known->color : fallbackColors[index % fallbackColors.size()];
}

std::map<std::string, double> soldByDex(const Json* value)
{
    std::map<std::string, double> sold;
    const Json* rewards = value && value->isObject() ? value->find("rewards") : nullptr;
    const JsonArray* rows = rewards ? rewards->array() : nullptr;
    if (!rows) return sold;
    for (const Json& row : *rows) {
        if (!row.isObject()) continue;
        const Json* name = row.find("DexName");
        // Names differing only in case add up under one key: 2 for "Raydium" and 3 for "RAYDIUM"
        // give 5. Rows without a name gather under the empty key.
        sold[TextCase::upper(JS::isNullish(name) ? std::string() : JS::string(name))] += num(row.find("Value"));
    }
    return sold;
}

} // namespace kovra::TesmoData
