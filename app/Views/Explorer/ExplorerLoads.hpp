#pragma once
// What the explorer's tab loaders share: the portal client they ask, the page size and history
// window, paired requests, and how a failure or an answer of the wrong shape reads on the page.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

class VantriClient;

namespace ExplorerLoads {

inline constexpr int perPage = 50;
inline constexpr int historyDays = 30;

// The portal client for the signed-in wallet's requests; nullptr when there is none.
using ClientSource = std::function<std::shared_ptr<VantriClient>()>;

// Whether the client the page gives now is for the wallet `asked` was made for: an answer to a
// request of a wallet the portal session no longer chooses is dropped.
bool stillFor(const ClientSource& source, const std::shared_ptr<VantriClient>& asked);
// `apply` wrapped to run only while stillFor(source, asked) holds.
template <typename Apply>
auto whileFor(ClientSource source, std::shared_ptr<VantriClient> asked, Apply apply)
{
    return [source = std::move(source), asked = std::move(asked), apply = std::move(apply)](auto&&... answer) {
        if (stillFor(source, asked)) apply(std::forward<decltype(answer)>(answer)...);
    };
}

// A loader's failure as the page shows it: the portal's message as it stands (also when empty),
// else the loader's own sentence.
QString failure(const std::exception_ptr& failed, const char* fallback);

// Two requests side by side, applied in order: the first one's failure cancels the second and is
// thrown; the second one's failure is kept beside the first one's answer. Runs on a worker.
struct Pair {
    Json first;
    Json second;
    std::exception_ptr secondFailed;
};
Pair paired(const std::function<Json()>& first, const std::function<Json()>& second);

// A pager's request held within the page count of the transactions payload it pages.
int64_t pageWithin(int64_t page, const std::optional<Json>& transactions);

std::optional<Json> objectOrNone(Json data);
Json listOrEmpty(Json data);

} // namespace ExplorerLoads
} // namespace kovra
