#pragma once
// One walk through an address's swap history, as the history screen pages it: each step asks the
// maker backend for the next remote page only, keeps what came, and hands out the next records of
// the merged history (the remote items and the wallet's own records, one copy of each swap, newest
// first). Made by SwapHistory::pages. Steps block; call them on a worker, one after the other (a
// lock keeps two from mixing). A walk never ends early: it goes on while the backend has pages.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra {

class SwapHistoryPages {
public:
    // The backend's whole answer for remote page `page` (from 1); throws when it cannot be had.
    using RemotePage = std::function<Json(int64_t page)>;
    // `local`: the wallet's own swaps as history items (SwapHistory::localHistory), merged after
    // the first remote page as if they came last; `limit` records a step.
    SwapHistoryPages(RemotePage remote, JsonArray local, int64_t limit);

    struct Page {
        JsonArray data;
        // The records handed out so far and those still to come, as far as is known: above the
        // walk's records while the backend holds further pages.
        int64_t total = 0;
    };
    // The next records. The first step reads remote page 1, step N remote page N while the backend
    // has more; a remote page that fails or is not a list ends the remote side, leaving the records
    // already read (and the local ones) to be handed out. Never throws.
    Page next();

private:
    struct Entry {
        double when = 0; // seconds since 1970; NaN for an item whose date cannot be read
        uint64_t order = 0; // the merged order among equal dates: remote items as read, then local
        Json item;
        bool local = false;
    };
    // Who holds an id: a remote item or a record already handed out (final), else a local record
    // still waiting, which a remote copy replaces.
    struct Holder {
        bool final = true;
        uint64_t order = 0;
    };
    void readRemotePage();
    void admitRemote(Json item);
    void admitLocal(Json item);
    void dropWaiting(uint64_t order);

    std::mutex mutex_;
    RemotePage remote_;
    JsonArray local_;
    int64_t limit_;
    int64_t pagesRead_ = 0;
    int64_t remoteRead_ = 0;   // items of the remote pages so far, copies included
    int64_t remoteBeyond_ = 0; // items the backend holds beyond those read (1 when it only says its page was full)
    bool remoteEnded_ = false;
    uint64_t nextOrder_ = 0;
    std::vector<Entry> waiting_; // read and not handed out yet
    std::unordered_map<std::string, Holder> ids_;
    int64_t handedOut_ = 0;
};

} // namespace kovra
