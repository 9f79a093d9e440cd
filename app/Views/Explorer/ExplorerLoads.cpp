/*
 * Supports the explorer's loads from request to answer: it runs two requests together, checks that
 * the wallet they were asked for is still bound, and turns errors and unexpected JSON into values
 * a view can use.
 */
#include "Views/Explorer/ExplorerLoads.hpp"

#include <utility>

#include "Network/TaskKit.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Views/Explorer/ExplorerTexts.hpp"

namespace kovra::ExplorerLoads {

bool stillFor(const ClientSource& source, const std::shared_ptr<VantriClient>& asked)
{
    const std::shared_ptr<VantriClient> now = source();
    // Compares the wallets and not the client pointers, so an answer survives a new client for the
    // same wallet.
    return now && asked && now->boundWallet() == asked->boundWallet();
}

QString failure(const std::exception_ptr& failed, const char* fallback)
{
    try {
        // Needs a non-null exception. Only a VantriError's own message is passed on.
        std::rethrow_exception(failed);
    } catch (const VantriError& error) {
        return QString::fromStdString(error.message());
    } catch (...) {
    }
    return QString::fromLatin1(fallback);
}

Pair paired(const std::function<Json()>& first, const std::function<Json()>& second)
{
    struct Answer {
        Json data;
        std::exception_ptr failed;
    };
    auto answers = TaskKit::runParallel<Answer>({
        [&] { return Answer{first(), nullptr}; },
        [&] {
            // Caught here, the second request's failure travels beside the first one's data; the
            // first has no such catch.
            try {
                return Answer{second(), nullptr};
            } catch (...) {
                return Answer{Json(), std::current_exception()};
            }
        },
    });
    return {std::move(answers[0].data), std::move(answers[1].data), answers[1].failed};
}

int64_t pageWithin(int64_t page, const std::optional<Json>& transactions)
{
    return ExplorerTexts::clampedPage(page, ExplorerFormat::totalPages(transactions ? &*transactions : nullptr));
}

std::optional<Json> objectOrNone(Json data)
{
    if (!data.isObject()) return std::nullopt;
    return data;
}

Json listOrEmpty(Json data)
{
    return data.array() ? std::move(data) : Json(JsonArray());
}

} // namespace kovra::ExplorerLoads
