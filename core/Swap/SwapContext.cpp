/*
 * Holds what the swap engine's parts share: the endpoints, the session, the clock, the storage and
 * the HTTP clients built on them. Calls through debridge() come back as an object or, when the
 * HTTP request fails, as a SwapError with a readable text, while code using the deBridge client
 * directly handles failures itself. RPC addresses are looked up in the endpoint table, and clients
 * for the Ulvar chain are made on request. Waiting goes through delay(), which uses the clock
 * unless a replacement is set; a lock guards that replacement.
 */
#include "Swap/SwapContext.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Backend/BackendHTTP.hpp"
#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Base/CancelToken.hpp"
#include "Encoding/UTF8.hpp"
#include "Network/EVMClient.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapRecords.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

// The standard reason phrases, for a failed deBridge answer without a body.
constexpr std::array<std::pair<int, std::string_view>, 40> reasonPhrases{{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

std::string_view reasonPhrase(int status)
{
    for (const auto& [code, phrase] : reasonPhrases)
        if (code == status) return phrase;
    // Codes outside the table get a general phrase by class: 599 gives "Server Error" and 499
    // "Client Error".
    return status >= 500 ? "Server Error" : "Client Error";
}

} // namespace

// The session is copied into each client, not moved, because later initialisers still need it.
// They read the parameters and not the members, so the order in which the members are declared
// does not matter.
SwapContext::SwapContext(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                         std::shared_ptr<URLSession> session, const Clock& clock)
    : endpoints_(endpoints), session_(session), clock_(clock), storage_(std::move(storage)),
      backend_(std::make_shared<SwapBackendClient>(endpoints.makerOrigin, session)),
      auth_(std::make_shared<UlvarBackendAuth>(endpoints.makerOrigin, session, clock)),
      // Bounded like every client of the maker's neighbours; deBridge is a public API, so its
      // redirects may leave the origin.
      debridgeHTTP_(BackendHTTP::make(endpoints.debridge, session, {{"Accept", "application/json"}}, false)),
      ulvarHTTP_(BackendHTTP::make(endpoints.makerOrigin, session))
{
}

SwapContext::~SwapContext() = default;

// Only HTTPError is translated; exceptions of other types reach the caller unchanged.
Json SwapContext::debridge(std::string_view path, const HTTPQuery& query)
{
    Json reply;
    try {
        reply = debridgeHTTP_.json(HTTPClient::Method::get, path, query);
    } catch (const HTTPError& error) {
        std::string detail;
        // A status means the server answered, so its body explains the failure; an empty body
        // falls back to the phrase, as in "HTTP 404: Not Found". Without a status the error's own
        // text is used.
        if (auto status = error.statusCode()) {
            std::string body = UTF8::repaired(error.body());
            detail = "HTTP " + std::to_string(*status) + ": " + (body.empty() ? std::string(reasonPhrase(*status)) : body);
        } else {
            detail = error.what();
        }
        throw SwapError("deBridge API request failed: Error invoking remote method 'system:fetchJson': Error: " + detail);
    }
    // An array or plain value becomes an empty object, so callers can look up keys without
    // checking the type first.
    return reply.isObject() ? reply : Json::emptyObject();
}

// An empty string means the table has no address for the chain.
std::string SwapContext::tableRpc(int64_t chainId) const
{
    auto found = endpoints_.rpcs.find(chainId);
    return found != endpoints_.rpcs.end() ? found->second : std::string();
}

// The address is checked before a client is built, so a bad one fails here and not at the first
// call. Each call makes a new client, which shares the context's session.
std::shared_ptr<EVMClient> SwapContext::ulvarClient(const std::string& rpc) const
{
    if (!WalletTokens::isWebLink(rpc)) throw SwapError("invalid RPC URL");
    return std::make_shared<EVMClient>(rpc, static_cast<uint64_t>(SwapConstants::ulvarChainId()), session_, clock_);
}

void SwapContext::delay(double seconds) const
{
    Delay replaced;
    {
        std::lock_guard lock(delayLock_);
        // Copied so that the wait runs outside the lock; otherwise setDelay would block until it
        // ended. A replacement receives the seconds as passed, before the zero test and the cap.
        replaced = delay_;
    }
    if (replaced) return replaced(seconds);
    // Also true for NaN, which must not reach the cast below.
    if (!(seconds > 0)) return;
    // Callers pass small constants; anything near the nanosecond count's range is as good as forever.
    const double capped = std::min(seconds, 9e9);
    // The cap of 9e9 seconds makes 9e18 nanoseconds, just inside int64's 9.22e18; 0.25 seconds
    // makes 250,000,000. A cancelled sleep returns like a finished one, so the caller is not told
    // that the wait was cut short.
    try {
        clock_.sleepFor(std::chrono::nanoseconds(static_cast<int64_t>(capped * 1e9)));
    } catch (const CancelledError&) {
    }
}

// Setting an empty Delay brings back the clock's sleep. A wait already under way keeps the copy it
// took.
void SwapContext::setDelay(Delay delay)
{
    std::lock_guard lock(delayLock_);
    delay_ = std::move(delay);
}

} // namespace kovra
