#pragma once
// The portal's memory of each wallet's holdings: the seeded summary, positions, deposits and
// withdrawal availability, and what the wallet asked for since (deposits recorded, exits and
// withdrawals requested). A wallet without a seeded portfolio starts empty. Safe from any thread:
// every change runs under the book's lock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Seed.hpp"

namespace kovra::standin {

class PortalBook {
public:
    // One wallet's book: {"summary", "positions" (ledger records included), "deposits",
    // "availability", "pendingPositions", "detailPools" (position id text → rows),
    // "withdrawRequests", "onchainRequests" (each with its "cooldown_ends_at"), "reposition" and
    // "brisel" (null without one), "withdrawals", "intents"}; the last two hold the seeded
    // intents and what was requested here.
    using Edit = std::function<void(Json& book, uint64_t& nextId)>;
    using Now = std::function<Clock::WallTime()>;

    // `now` gives the stand-in's time when a wallet's book is first opened.
    PortalBook(const std::map<std::string, SeedPortfolio>& seed, Now now);

    // Runs the edit on the wallet's book under the lock; nextId gives fresh identifiers.
    void edit(const std::string& wallet, const Edit& edit);
    // A copy of the wallet's book.
    Json read(const std::string& wallet);
    // Back to the seed.
    void reset();

private:
    Json& bookOf(const std::string& wallet, Clock::WallTime now);

    const std::map<std::string, SeedPortfolio>& seed_;
    const Now now_;
    std::mutex mutex_;
    std::map<std::string, Json> books_;
    uint64_t nextId_ = 1;
};

} // namespace kovra::standin
