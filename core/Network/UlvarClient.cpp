/*
 * Reads an account's state from the node over JSON-RPC and signs native transfers locally with the
 * nonce found there. signStakeTransfer derives the sender from the private key, asks accountState
 * for that sender and passes its nonce to the signer, so a read that throws stops it before
 * signing. A nonce that does not read counts as 0, while an answer without an account_state object
 * is an error.
 */
#include "Network/UlvarClient.hpp"

#include <charconv>

#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra {
namespace {

constexpr std::string_view kMethod = "ulvar_getAccountState";

// Decimal digits with an optional "+", the whole text, within 64 bits.
std::optional<uint64_t> readNonceText(std::string_view text)
{
    // from_chars takes no plus sign, so one is dropped; a second one, as in "++5", fails the digit
    // test below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

uint64_t readNonce(const Json* nonce)
{
    if (!nonce) return 0;
    if (const auto* text = nonce->string()) return readNonceText(*text).value_or(0);
    if (const auto* number = nonce->numberValue()) {
        if (auto exact = number->uint64()) return *exact;
        // A fraction or an out-of-range number: truncate what fits, else nothing.
        double value = number->value();
        // The bound is 2^64, left out because casting a double that large is undefined. 7.9 gives
        // 7; -1 fails the test and ends as 0.
        if (value >= 0 && value < 18446744073709551616.0) return static_cast<uint64_t>(value);
    }
    return 0;
}

} // namespace

UlvarClient::UlvarClient(std::string rpcURL, std::shared_ptr<URLSession> session)
    : rpc_(std::move(rpcURL), std::move(session))
{
}

UlvarClient::AccountState UlvarClient::accountState(std::string_view address)
{
    if (address.substr(0, 2) == "0x") address.remove_prefix(2);
    JsonObject request;
    request.set("address", Json(std::string(address)));
    JsonObject params;
    params.set("request", Json(std::move(request)));

    Json result = rpc_.call(kMethod, Json(std::move(params)));
    const Json* state = result.isObject() ? result.find("account_state") : nullptr;
    if (!state || !state->isObject()) throw RPCError::badResponse(std::string(kMethod));

    AccountState out;
    out.nonce = readNonce(state->find("nonce"));
    if (const Json* balance = state->find("balance")) {
        // A balance sent as a JSON number is kept as its JSON text, so 15 becomes "15".
        out.balance = balance->isString() ? *balance->string() : balance->dump();
    }
    if (const Json* formatted = state->find("balance_formatted"); formatted && formatted->isString()) {
        out.balanceFormatted = *formatted->string();
    }
    return out;
}

Ulvar::SignedTransfer UlvarClient::signStakeTransfer(BytesView privateKey, std::string_view recipient,
                                                     std::string_view amount)
{
    Bytes publicKey = Secp256k1::publicKey(privateKey, false);
    std::string sender = TextCase::lower(Accounts::address(publicKey));
    // A failed read passes on: signing with a guessed nonce could replay or collide with a
    // transfer the account already made.
    const uint64_t nonce = accountState(sender).nonce;
    return Ulvar::signNativeTransfer(privateKey, recipient, amount, nonce, Ulvar::stakeFeeLimit);
}

} // namespace kovra
