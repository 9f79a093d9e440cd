#pragma once
// The process-wide USD rates by token symbol. The portfolio client replaces the whole table after
// each token list it fetches; the engines read it when they build token rows and transfer records.
// Keys are upper case and every rate is above 0. Safe from any thread: one mutex guards the table,
// and a replacement is built before the lock is taken, so readers see the old or the new table,
// never a mixture.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kovra {

class PriceCache {
public:
    struct Quote {
        std::string symbol;
        std::optional<double> usdRate;
    };

    // The instance the application hands to the portfolio client and to every engine.
    static const std::shared_ptr<PriceCache>& shared();

    PriceCache() = default;
    PriceCache(const PriceCache&) = delete;
    PriceCache& operator=(const PriceCache&) = delete;

    // Replaces the table with the quotes whose rate is above 0 (a later symbol wins). Every symbol
    // not listed is gone afterwards, the Ulvar rates included.
    void set(const std::vector<Quote>& quotes);
    // The rate of a symbol in any case; 0 when unknown.
    double rate(std::string_view symbol) const;
    // Sets "ULVAR" and "WULVAR" (the coin and its wrapped token) when the rate is above 0.
    void setUlvar(double rate);
    // The known ones of the symbols, under their upper-case names.
    std::map<std::string, double> rates(const std::vector<std::string>& symbols) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, double> map_;
};

} // namespace kovra
