/*
 * Answers three kinds of portal read from per-wallet tables. Each public read builds a text key
 * and a fetch callback, and the shared template returns a fresh entry, joins a request under way,
 * or runs the callback itself. A request takes the mutex twice: to register itself before the
 * call, and to store its answer after it. In between, the tables may have been emptied or a newer
 * request may have started, so it carries a generation and a request number that decide what it
 * may still change.
 */
#include "Vantri/VantriService.hpp"

#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TransportError.hpp"

namespace kovra {
namespace {

// Rethrows the stored exception to learn its type, because an exception_ptr cannot be inspected
// directly; it must not be null. Anything but the two cancellation forms counts as a real failure,
// which waiting callers receive unchanged.
bool isCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        return error.kind() == TransportError::Kind::cancelled;
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

VantriService::VantriService(std::shared_ptr<VantriClient> client, const Clock& clock)
    : client_(std::move(client)), clock_(clock)
{
}

// The prefix keeps a source that is itself named "default" apart from the entry used when no
// source is given.
std::string VantriService::summaryKey(const std::optional<std::string>& liveFeeSource)
{
    return liveFeeSource ? "live_fee_source:" + *liveFeeSource : "default";
}

// For example, status "open", page 2 and no page size give "open:2:default".
std::string VantriService::positionsKey(const std::optional<std::string>& status, int64_t page,
                                        std::optional<int64_t> perPage)
{
    return status.value_or("all") + ":" + std::to_string(page) + ":" +
           (perPage ? std::to_string(*perPage) : std::string("default"));
}

// For example, id "7" with activity and source "x" gives "7:activity:x"; without either it gives
// "7:base".
std::string VantriService::detailKey(const std::string& id, bool includeActivity,
                                     const std::optional<std::string>& liveFeeSource)
{
    return id + ":" + (includeActivity ? "activity" : "base") + (liveFeeSource ? ":" + *liveFeeSource : std::string());
}

void VantriService::clear()
{
    std::lock_guard lock(mutex_);
    clearLocked();
}

// The caller must hold mutex_. Dropping the in-flight entries does not disturb waiters, which hold
// their own copy of the shared future.
void VantriService::clearLocked()
{
    summary_ = {};
    positions_ = {};
    detail_ = {};
    ++generation_;
}

void VantriService::syncScope(const std::string& wallet)
{
    std::string current = TextCase::lower(wallet);
    // An unset scope_ equals no string, so the first read also passes through the clearing below.
    if (current == scope_) return;
    scope_ = std::move(current);
    clearLocked();
}

template <typename T, typename Fetch>
T VantriService::read(const std::string& wallet, Table<T>& table, const std::string& key, bool forceRefresh,
                      const std::optional<std::string>& alsoServes, const std::optional<std::string>& alsoFills,
                      Fetch fetch)
{
    for (;;) {
        std::promise<T> promise;
        uint64_t request = 0;
        uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            syncScope(wallet);
            const auto now = clock_.now();
            if (!forceRefresh) {
                if (auto found = table.cache.find(key); found != table.cache.end() && found->second.expires > now)
                    return found->second.value;
                if (alsoServes) {
                    if (auto found = table.cache.find(*alsoServes); found != table.cache.end() && found->second.expires > now)
                        return found->second.value;
                }
                if (auto found = table.inflight.find(key); found != table.inflight.end()) {
                    // The future is copied and the lock released before waiting: the entry may be
                    // erased meanwhile, and the request's owner needs the mutex to finish, so
                    // waiting under it would deadlock.
                    auto answer = found->second.answer;
                    ++sharedReads_;
                    lock.unlock();
                    try {
                        return answer.get();
                    } catch (...) {
                        // The request this caller joined was cancelled by its own caller, not by
                        // this one: ask again.
                        if (!isCancellation(std::current_exception()) || CancelToken::current().isCancelled()) throw;
                        continue;
                    }
                }
            }
            request = ++requests_;
            generation = generation_;
            // A forced read gets here even while a request for the key is running and takes over
            // its entry, so later callers join the newer request.
            table.inflight[key] = {request, promise.get_future().share()};
        }

        auto finish = [&](const T* value) {
            std::lock_guard lock(mutex_);
            // After a change of wallet the tables belong to another wallet: nothing of this
            // answer is kept, and the entry under the key is someone else's.
            if (generation != generation_) return;
            // The number check stops an overtaken request from removing the entry of the one that
            // replaced it.
            if (auto found = table.inflight.find(key); found != table.inflight.end() && found->second.request == request)
                table.inflight.erase(found);
            if (!value) return;
            const auto expires = clock_.now() + lifetime;
            for (const std::optional<std::string>& target : {std::optional<std::string>(key), alsoFills}) {
                if (!target) continue;
                auto& slot = table.cache[*target];
                // If request 5 is overtaken by forced request 6 and ends last, it finds 6 in the
                // slot and leaves it alone. A new slot holds 0, below any issued number, so it is
                // filled.
                if (slot.request > request) continue;
                slot = {*value, expires, request};
            }
        };
        try {
            T value = fetch(*client_->forWallet(wallet));
            finish(&value);
            promise.set_value(value);
            return value;
        } catch (...) {
            // The entry must go before the promise is failed. A waiter that retries after a
            // cancellation would otherwise find the same finished future and loop on it.
            finish(nullptr);
            promise.set_exception(std::current_exception());
            throw;
        }
    }
}

Json VantriService::portfolioSummary(const std::string& wallet, bool forceRefresh,
                                     const std::optional<std::string>& liveFeeSource)
{
    return read(wallet, summary_, summaryKey(liveFeeSource), forceRefresh, std::nullopt, std::nullopt,
                [&](VantriClient& client) { return client.portfolioSummary(liveFeeSource); });
}

VantriClient::PositionsPage VantriService::positions(const std::string& wallet, const std::optional<std::string>& status,
                                                     int64_t page, std::optional<int64_t> perPage, bool forceRefresh)
{
    return read(wallet, positions_, positionsKey(status, page, perPage), forceRefresh, std::nullopt, std::nullopt,
                [&](VantriClient& client) { return client.positionsPage(status, page, perPage, true); });
}

Json VantriService::positionDetail(const std::string& wallet, const std::string& id, bool includeActivity,
                                   bool forceRefresh, const std::optional<std::string>& liveFeeSource)
{
    const std::string withActivity = detailKey(id, true, liveFeeSource);
    const std::string base = detailKey(id, false, liveFeeSource);
    // A plain read may be answered by a cached activity answer, and an activity read also fills
    // the plain entry. The reverse is not offered, since a plain answer was fetched without
    // activity.
    return read(wallet, detail_, includeActivity ? withActivity : base, forceRefresh,
                includeActivity ? std::nullopt : std::optional(withActivity),
                includeActivity ? std::optional(base) : std::nullopt,
                [&](VantriClient& client) { return client.positionDetail(id, includeActivity, liveFeeSource); });
}

} // namespace kovra
