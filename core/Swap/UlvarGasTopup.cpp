/*
 * Reads a wallet's native balance and, when it is unreadable or not above the threshold, sends an
 * authenticated request to the backend for coin. The variant run before a swap then polls the
 * balance until it rises or time runs out; the other returns once the request is answered. Both go
 * through callTopup, which keeps running requests in a map under lock_, so callers for one wallet
 * at the same moment share a single answer. Failed reads and requests turn into NaN or an empty
 * answer.
 */
#include "Swap/UlvarGasTopup.hpp"

#include <charconv>
#include <cmath>

#include "Base/CancelToken.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/EVMClient.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapJson.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {
namespace {

// The whole text must be a number: "1.5" gives 1.5, while "1.5x" or empty text gives NaN, which
// needsUlvarGasTopup treats as a balance in need.
double decimalNumber(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nan("");
    return value;
}

} // namespace

UlvarGasTopup::UlvarGasTopup(SwapContext& context) : context_(context) {}

double UlvarGasTopup::readUlvarNativeBalance(std::string_view address) const
{
    try {
        auto client = context_.ulvarClient(context_.tableRpc(SwapConstants::ulvarChainId()));
        return decimalNumber(Units::format(client->balance(address).description(), 18));
    } catch (const std::exception&) {
        return std::nan("");
    }
}

bool UlvarGasTopup::needsUlvarGasTopup(double balance)
{
    // NaN compares false with everything, so without the finite check an unreadable balance would
    // count as enough gas.
    return !std::isfinite(balance) || balance <= SwapConstants::ulvarGasTopupThreshold;
}

std::optional<Json> UlvarGasTopup::callTopup(std::string_view wallet, const AccountSigner& signer)
{
    const std::string id = TextCase::lower(wallet);
    std::promise<std::optional<Json>> reply;
    std::shared_future<std::optional<Json>> running;
    bool mine = false;
    {
        std::lock_guard lock(lock_);
        // Lookup and insert happen under one lock, so two callers cannot both find the map empty
        // and both send a request.
        if (auto found = inFlight_.find(id); found != inFlight_.end()) {
            running = found->second;
            ++sharedTopups_;
        } else {
            running = reply.get_future().share();
            inFlight_.emplace(id, running);
            mine = true;
        }
    }
    // Another caller's request answers for this one.
    if (!mine) return running.get();

    std::optional<Json> body;
    try {
        const std::optional<SecretString> token = context_.auth()->token(wallet, signer);
        if (token && !token->empty()) {
            const HTTPHeaderMap headers = {{"Accept", "application/json"},
                                           {"Content-Type", "application/json;charset=UTF-8"},
                                           {"Authorization", "Bearer " + std::string(token->reveal())}};
            // The backend knows the wallet by its token; the status is not looked at.
            const auto answer = context_.ulvarHTTP().exchangeResponse(HTTPClient::Method::get, topupPath, {}, std::nullopt, headers);
            try {
                const Bytes& raw = answer.body;
                Json parsed = Json::parse(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()),
                                          JsonParseOptions{.allowFragments = true});
                if (!parsed.isNull()) body = std::move(parsed);
            } catch (const std::exception&) {
                // An unreadable body is no answer.
            }
        }
    } catch (const std::exception&) {
        // A failed request is no answer.
    }
    {
        // Waiters hold their own copy of the shared future, so erasing the entry does not cut them
        // off. A caller arriving from here on starts a new request.
        std::lock_guard lock(lock_);
        inFlight_.erase(id);
    }
    // Waiters block until this is set, so every path above must reach it, with or without a body.
    reply.set_value(body);
    return body;
}

void UlvarGasTopup::ensureUlvarGasBeforeSwap(std::string_view wallet, const AccountSigner& signer, double wait, double poll)
{
    if (wallet.empty()) return;
    try {
        const double start = readUlvarNativeBalance(wallet);
        if (!needsUlvarGasTopup(start)) return;
        const auto answer = callTopup(wallet, signer);
        if (!answer || !answer->isObject()) return;
        const std::string* status = SwapJson::textAt(*answer, "status");
        if (!status || *status != "success") return;
        const std::string* message = SwapJson::textAt(*answer, "message");
        if (message && TextCase::lower(*message).find("no transfer required") != std::string::npos) return;

        // A negative, NaN or infinite wait becomes 0, and the cap of an hour keeps the conversion
        // to clock ticks in range.
        const double bounded = std::isfinite(wait) && wait > 0 ? std::min(wait, 3600.0) : 0;
        const auto until = context_.clock().now() + std::chrono::duration_cast<Clock::WallTime::duration>(
                                              std::chrono::duration<double>(bounded));
        // A pause of nothing would ask the node without rest until the time is up.
        const double pause = std::isfinite(poll) && poll > 0 ? poll : topupPoll;
        const std::string address = TextCase::lower(wallet);
        for (;;) {
            const double balance = readUlvarNativeBalance(address);
            // Any rise counts once the first balance was read; else only enough to pay gas.
            if (std::isfinite(balance) &&
                (balance > SwapConstants::ulvarGasTopupThreshold || (std::isfinite(start) && balance > start)))
                return;
            // Checked after the read, so even a wait of 0 looks at the balance once. With a wait
            // of 20 and a poll of 2, instant reads would happen at 0, 2 and so on up to 20, eleven
            // in all.
            if (context_.clock().now() >= until || CancelToken::current().isCancelled()) return;
            context_.delay(pause);
        }
    } catch (const std::exception&) {
        // The swap goes on whether or not the coin arrived.
    }
}

void UlvarGasTopup::requestUlvarGasTopupIfNeeded(std::string_view wallet, const AccountSigner& signer)
{
    if (wallet.empty()) return;
    if (needsUlvarGasTopup(readUlvarNativeBalance(wallet))) callTopup(wallet, signer);
}

} // namespace kovra
