/*
 * Keeps one JSON book per wallet, built the first time the wallet is read or edited and changed in
 * place after that. Both paths take the time, then the lock, then go through bookOf, which finds
 * the book or builds it from the seed. Fresh identifiers come from one counter shared by the
 * wallets, and reset restarts it when it drops the books.
 */
#include "PortalBook.hpp"

#include "Encoding/TextCase.hpp"
#include "State.hpp"

namespace kovra::standin {

// The seed is held by reference, so the caller's map must outlive this object.
PortalBook::PortalBook(const std::map<std::string, SeedPortfolio>& seed, Now now) : seed_(seed), now_(std::move(now)) {}

// Call it only with mutex_ held, and drop the reference before unlocking: it points into books_,
// which reset clears. The time matters only when the book is first built.
Json& PortalBook::bookOf(const std::string& wallet, Clock::WallTime now)
{
    // Any spelling of an address reaches one book, "0xAB" and "0xab" alike; a seeded portfolio is
    // found only if its key is lower case.
    const std::string key = TextCase::lower(wallet);
    auto found = books_.find(key);
    if (found != books_.end()) return found->second;
    Json book = Json::emptyObject();
    if (auto seeded = seed_.find(key); seeded != seed_.end()) {
        const SeedPortfolio& portfolio = seeded->second;
        book.set("summary", portfolio.summary);
        JsonArray positions = portfolio.positions;
        positions.insert(positions.end(), portfolio.ledgerPositions.begin(), portfolio.ledgerPositions.end());
        book.set("positions", Json(std::move(positions)));
        book.set("deposits", Json(portfolio.deposits));
        book.set("availability", portfolio.withdrawals);
        book.set("pendingPositions", Json(portfolio.pendingPositions));
        Json detailPools = Json::emptyObject();
        for (const auto& [id, rows] : portfolio.detailPools) detailPools.set(std::to_string(id), Json(rows));
        book.set("detailPools", std::move(detailPools));
        book.set("withdrawRequests", Json(portfolio.withdrawRequests));
        JsonArray onchain;
        for (Json request : portfolio.onchainRequests) {
            // Each seeded request must carry a whole cooldown_seconds. The cooldown runs from the
            // first opening of the book: 3600 seconds opened at 12:00 ends at 13:00, and later
            // reads keep that end.
            const auto cooldown = std::chrono::seconds(*request.find("cooldown_seconds")->exactInt64());
            request.set("status", "pending");
            request.set("cooldown_ends_at", State::isoTime(now + cooldown));
            onchain.push_back(std::move(request));
        }
        book.set("onchainRequests", Json(std::move(onchain)));
        JsonArray intents;
        for (Json intent : portfolio.withdrawalIntents) {
            intent.set("intent_id", *intent.find("id"));
            intents.push_back(std::move(intent));
        }
        book.set("intents", Json(std::move(intents)));
        book.set("reposition", portfolio.reposition);
        book.set("brisel", portfolio.briselHoldings);
        book.set("positionsPerPage", portfolio.positionsPerPage);
    } else {
        // A wallet without a seed gets the same members at zero, empty or null, so readers need no
        // special case; only positionsPerPage is left out.
        Json summary = Json::emptyObject();
        for (const char* figure : {"total_invested_usdt", "total_withdrawn_usdt", "total_current_value_usdt",
                                   "total_lp_current_value_usdt", "total_deployed_usdt", "fees_earned_usdt", "avg_apr"})
            summary.set(figure, 0);
        book.set("summary", std::move(summary));
        book.set("positions", Json::emptyArray());
        book.set("deposits", Json::emptyArray());
        Json availability = Json::emptyObject();
        availability.set("available_usdt", 0);
        availability.set("fast_available_usdt", 0);
        availability.set("min_withdrawal_usdt", 10);
        availability.set("cooloff_hours", 24);
        book.set("availability", std::move(availability));
        book.set("pendingPositions", Json::emptyArray());
        book.set("detailPools", Json::emptyObject());
        book.set("withdrawRequests", Json::emptyArray());
        book.set("onchainRequests", Json::emptyArray());
        book.set("intents", Json::emptyArray());
        book.set("reposition", Json());
        book.set("brisel", Json());
    }
    book.set("withdrawals", Json::emptyArray());
    return books_.emplace(key, std::move(book)).first->second;
}

// The time is read before the lock: the state's clock has a lock of its own.
void PortalBook::edit(const std::string& wallet, const Edit& edit)
{
    const auto now = now_();
    std::lock_guard lock(mutex_);
    // The mutex is not recursive, so an edit that calls edit, read or reset on this object would
    // deadlock.
    edit(bookOf(wallet, now), nextId_);
}

Json PortalBook::read(const std::string& wallet)
{
    const auto now = now_();
    std::lock_guard lock(mutex_);
    return bookOf(wallet, now);
}

void PortalBook::reset()
{
    std::lock_guard lock(mutex_);
    // Nothing is rebuilt here; the next access to a wallet seeds it again, with cooldowns counted
    // from that moment.
    books_.clear();
    nextId_ = 1;
}

} // namespace kovra::standin
