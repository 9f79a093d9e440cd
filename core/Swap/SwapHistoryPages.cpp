#include "Swap/SwapHistoryPages.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Swap/SwapHistory.hpp"
#include "Swap/SwapJson.hpp"

namespace kovra {
namespace {

// Local records come after every remote item in the merged order, however many pages are read.
constexpr uint64_t localOrder = uint64_t{1} << 62;

// The items of one remote page, and what the backend says it holds in all (when it says).
struct RemoteList {
    JsonArray items;
    std::optional<int64_t> total;
};

std::optional<RemoteList> remoteList(const Json& reply)
{
    const Json* data = reply.find("data");
    if (!data) return std::nullopt;
    RemoteList page;
    const Json* list = data;
    if (data->isObject()) {
        // Paged answers wrap the items with their count.
        list = data->find("items");
        if (const Json* total = data->find("total"); total && total->exactInt64() && *total->exactInt64() >= 0)
            page.total = total->exactInt64();
    }
    if (!list || !list->isArray()) return std::nullopt;
    for (const Json& item : *list->array())
        if (!item.isObject()) return std::nullopt;
    page.items = *list->array();
    return page;
}

// The ids two copies of one swap share: its order id and its hash (a local record without an order
// id gives its hash in both places). Items with neither are distinct swaps as far as anyone can tell.
std::vector<std::string> identities(const Json& item)
{
    std::vector<std::string> ids;
    for (std::string_view key : {"OrderId", "TxHash"})
        if (const std::string* id = SwapJson::textAt(item, key); id && !id->empty()) ids.push_back(*id);
    return ids;
}

} // namespace

SwapHistoryPages::SwapHistoryPages(RemotePage remote, JsonArray local, int64_t limit)
    : remote_(std::move(remote)), local_(std::move(local)), limit_(limit)
{
}

SwapHistoryPages::Page SwapHistoryPages::next()
{
    std::lock_guard lock(mutex_);
    Page result;
    if (limit_ < 1) return result;
    if (!remoteEnded_) readRemotePage();
    if (!local_.empty()) {
        for (Json& item : local_) admitLocal(std::move(item));
        local_.clear();
    }

    // Newest first; items whose date cannot be read after the dated ones; equal dates in merged order.
    std::sort(waiting_.begin(), waiting_.end(), [](const Entry& a, const Entry& b) {
        const bool aUndated = std::isnan(a.when), bUndated = std::isnan(b.when);
        if (aUndated != bUndated) return bUndated;
        if (!aUndated && a.when != b.when) return a.when > b.when;
        return a.order < b.order;
    });
    // While the backend has more, the step has read one remote page of `limit` items, none of them
    // older than the pages after it: the newest `limit` waiting records are the history's next.
    const auto count = static_cast<std::size_t>(std::min<int64_t>(limit_, static_cast<int64_t>(waiting_.size())));
    result.data.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = waiting_[i];
        // A local record once shown stays: a remote copy read later is dropped.
        if (entry.local)
            for (const std::string& id : identities(entry.item)) ids_[id] = Holder{true, entry.order};
        result.data.push_back(std::move(entry.item));
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    handedOut_ += static_cast<int64_t>(count);
    result.total = handedOut_ + static_cast<int64_t>(waiting_.size()) + (remoteEnded_ ? 0 : remoteBeyond_);
    return result;
}

void SwapHistoryPages::readRemotePage()
{
    std::optional<RemoteList> list;
    try {
        list = remoteList(remote_(pagesRead_ + 1));
    } catch (const std::exception&) {
    }
    if (!list) {
        remoteEnded_ = true;
        return;
    }
    ++pagesRead_;
    remoteRead_ += static_cast<int64_t>(list->items.size());
    const bool full = static_cast<int64_t>(list->items.size()) >= limit_;
    for (Json& item : list->items) admitRemote(std::move(item));
    remoteBeyond_ = list->total ? std::max<int64_t>(0, *list->total - remoteRead_) : (full ? 1 : 0);
    remoteEnded_ = !full || remoteBeyond_ == 0;
}

void SwapHistoryPages::admitRemote(Json item)
{
    const std::vector<std::string> ids = identities(item);
    // The first remote copy of a swap stays, and so does a local one already shown.
    for (const std::string& id : ids)
        if (auto held = ids_.find(id); held != ids_.end() && held->second.final) return;
    // A local copy still waiting gives way to the backend's.
    for (const std::string& id : ids)
        if (auto held = ids_.find(id); held != ids_.end()) dropWaiting(held->second.order);
    const uint64_t order = nextOrder_++;
    for (const std::string& id : ids) ids_[id] = Holder{true, order};
    const double when = SwapHistory::date(item.find("CreatedAt"));
    waiting_.push_back(Entry{when, order, std::move(item), false});
}

void SwapHistoryPages::admitLocal(Json item)
{
    const std::vector<std::string> ids = identities(item);
    for (const std::string& id : ids)
        if (ids_.count(id)) return;
    const uint64_t order = localOrder + nextOrder_++;
    for (const std::string& id : ids) ids_[id] = Holder{false, order};
    const double when = SwapHistory::date(item.find("CreatedAt"));
    waiting_.push_back(Entry{when, order, std::move(item), true});
}

void SwapHistoryPages::dropWaiting(uint64_t order)
{
    auto found = std::find_if(waiting_.begin(), waiting_.end(), [order](const Entry& entry) { return entry.order == order; });
    if (found == waiting_.end()) return;
    // Its other id no longer stands for anything waiting.
    for (const std::string& id : identities(found->item))
        if (auto held = ids_.find(id); held != ids_.end() && !held->second.final && held->second.order == order)
            ids_.erase(held);
    waiting_.erase(found);
}

} // namespace kovra
