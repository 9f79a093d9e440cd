#include "StakeTransfer.hpp"

#include <charconv>
#include <mutex>
#include <stdexcept>

#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"

namespace kovra::standin::StakeTransfer {
namespace {

std::optional<Bytes> byteList(const Json* list)
{
    if (!list || !list->array()) return std::nullopt;
    Bytes bytes;
    for (const Json& byte : *list->array()) {
        auto value = byte.exactUInt64();
        if (!value || *value > 255) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*value));
    }
    return bytes;
}

// The signer's address when the signature over the unsigned text verifies against `key`: a
// compact signature verifies exactly when one of its recovery ids gives back the key.
std::optional<std::string> signer(std::string_view unsignedText, const Bytes& signature, const Bytes& key)
{
    if (signature.size() != 64 || key.size() != 33) return std::nullopt;
    const Hash256 digest = Hashes::sha256(asBytes(unsignedText));
    Secp256k1::RecoverableSignature candidate;
    std::copy(signature.begin(), signature.begin() + 32, candidate.r.begin());
    std::copy(signature.begin() + 32, signature.end(), candidate.s.begin());
    for (uint8_t id = 0; id < 4; ++id) {
        candidate.recoveryId = id;
        try {
            if (Secp256k1::recover(digest, candidate, true) != key) continue;
            return TextCase::lower(Accounts::address(Secp256k1::recover(digest, candidate, false)));
        } catch (const Error&) {
        }
    }
    return std::nullopt;
}

Json call(const LocalChain& chain, std::string_view method, JsonArray params)
{
    return JSONRPCClient(chain.rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

} // namespace

std::optional<Transfer> read(std::string_view base64)
{
    auto bytes = solanaBase64Decode(base64);
    if (!bytes) return std::nullopt;
    const std::string text(bytes->begin(), bytes->end());
    Json document;
    try {
        document = Json::parse(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    // The signature covers the text before its signature and key, closed again: what is sent is
    // read from that text only, so nothing appended after the signature can change it.
    const std::size_t cut = text.find(R"(,"signature":)");
    if (cut == std::string::npos) return std::nullopt;
    Json body;
    try {
        body = Json::parse(text.substr(0, cut) + "}");
    } catch (const JsonError&) {
        return std::nullopt;
    }
    const Json* kind = body.find("transaction_type");
    const Json* native = kind ? kind->find("NativeTokenTransfer") : nullptr;
    const Json* amount = native ? native->at(1) : nullptr;
    const Json* nonce = body.find("nonce");
    auto recipient = byteList(native ? native->at(0) : nullptr);
    auto signature = byteList(document.find("signature"));
    auto key = byteList(document.find("verifying_key"));
    if (!recipient || recipient->empty() || !amount || !amount->string() || !nonce ||
        !nonce->string() || !signature || !key)
        return std::nullopt;
    auto units = UIntBytes::decimalAmount(*amount->string(), 0);
    const std::string& digits = *nonce->string();
    uint64_t count = 0;
    auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    auto from = signer(text.substr(0, cut) + "}", *signature, *key);
    if (!units || failed != std::errc() || end != digits.data() + digits.size() || !from) return std::nullopt;
    return Transfer{"0x" + hex(*recipient), *units, count, *from};
}

std::string land(const LocalChain& chain, const Transfer& transfer)
{
    // One landing at a time, so two posts of one transfer cannot both pass the nonce check.
    static std::mutex landing;
    std::lock_guard lock(landing);
    const uint64_t sent = Quantity::decodeUInt64(call(chain, "eth_getTransactionCount", {Json(transfer.signer), Json("latest")}));
    if (transfer.nonce != sent + 1) throw std::runtime_error("The transfer's nonce is not the account's next one");
    call(chain, "anvil_impersonateAccount", {Json(transfer.signer)});
    std::string hash;
    try {
        hash = *call(chain, "eth_sendTransaction",
                     {Json::objectOf({{"from", Json(transfer.signer)}, {"to", Json(transfer.recipient)},
                                      {"value", Json(Quantity::encode(transfer.amount))}})})
                    .string();
    } catch (const Error& error) {
        call(chain, "anvil_stopImpersonatingAccount", {Json(transfer.signer)});
        throw std::runtime_error(error.what());
    }
    call(chain, "anvil_stopImpersonatingAccount", {Json(transfer.signer)});
    // Answered once sealed: the wallet reads the staked balance as soon as it has the hash.
    LocalChains::sealedReceipt(chain.rpc, Json(hash));
    return hash;
}

} // namespace kovra::standin::StakeTransfer
