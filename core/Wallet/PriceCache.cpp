/*
 * Keeps one rate per upper-case symbol behind a mutex, for use from several threads. Symbols are
 * upper-cased before the lock is taken, so lookups match in any letter case and the lock covers
 * little more than map access. set replaces the whole table, while setUlvar writes two entries
 * into the current one.
 */
#include "Wallet/PriceCache.hpp"

#include "Encoding/TextCase.hpp"

namespace kovra {

const std::shared_ptr<PriceCache>& PriceCache::shared()
{
    static const std::shared_ptr<PriceCache> instance = std::make_shared<PriceCache>();
    return instance;
}

void PriceCache::set(const std::vector<Quote>& quotes)
{
    std::unordered_map<std::string, double> fresh;
    for (const auto& quote : quotes) {
        // `!(x > 0)` also drops NaN.
        if (!quote.usdRate || !(*quote.usdRate > 0)) continue;
        // Symbols that differ only in case share a key, and the last usable quote wins.
        fresh[TextCase::upper(quote.symbol)] = *quote.usdRate;
    }
    std::unordered_map<std::string, double> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(map_);
        // Entries absent from quotes vanish here, including those from setUlvar.
        map_.swap(fresh);
    }
    // `old` is freed here, outside the lock.
}

double PriceCache::rate(std::string_view symbol) const
{
    std::string key = TextCase::upper(symbol);
    std::lock_guard lock(mutex_);
    auto found = map_.find(key);
    return found == map_.end() ? 0 : found->second;
}

void PriceCache::setUlvar(double rate)
{
    if (!(rate > 0)) return;
    std::lock_guard lock(mutex_);
    map_["ULVAR"] = rate;
    map_["WULVAR"] = rate;
}

std::map<std::string, double> PriceCache::rates(const std::vector<std::string>& symbols) const
{
    std::vector<std::string> keys;
    keys.reserve(symbols.size());
    for (const auto& symbol : symbols) keys.push_back(TextCase::upper(symbol));
    std::map<std::string, double> out;
    std::lock_guard lock(mutex_);
    for (auto& key : keys) {
        auto found = map_.find(key);
        // Unknown symbols are left out, where rate gives 0.
        if (found != map_.end()) out[key] = found->second;
    }
    return out;
}

void PriceCache::clear()
{
    std::unordered_map<std::string, double> old;
    std::lock_guard lock(mutex_);
    old.swap(map_);
}

} // namespace kovra
