/*
 * Reads Solana state over JSON-RPC, and builds, signs, broadcasts and follows transfers of SOL and
 * tokens. A read method makes one RPC call and picks its value out of the answer, in most cases
 * throwing RPCError when the shape is wrong. Both kinds of transfer end in sendInstructions, which
 * fetches a blockhash, compiles and signs the message with it, sends it, and polls in confirm.
 * Errors up to and including the broadcast reach the caller; after it a failed transaction still
 * throws, while other standard exceptions only leave the transfer pending.
 */
#include "Network/SolanaClient.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <exception>

#include "Base/CancelToken.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Encoding/Base58.hpp"
#include "Keys/Accounts.hpp"
#include "Network/Broadcast.hpp"
#include "Network/TaskKit.hpp"

namespace kovra {

namespace {

// Spaces and tabs only: a line break around an address is a paste error worth reporting.
std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Checks the decoded size and not the text length, because 32 bytes do not always take the same
// number of Base58 characters. Gives none for bad Base58 as well as for a wrong size.
std::optional<Bytes> publicKey(std::string_view text)
{
    auto bytes = Base58::decode(trimSpacesAndTabs(text));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return bytes;
}

// Steps into the "value" member in which the node wraps many of its results. The pointer leads
// into result, so callers keep that Json in a local variable for as long as they read through it.
const Json* value(const Json& result)
{
    return result.isObject() ? result.find("value") : nullptr;
}

// Takes a null pointer so that callers can pass on a failed lookup untested. The range is checked
// before the narrowing cast: 2147483648 gives none instead of a wrapped negative number.
std::optional<int> integer(const Json* json)
{
    if (!json) return std::nullopt;
    auto number = json->exactInt64();
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<int>(*number);
}

// What `read` answers, or none when the node's answer could not be read: in the confirmation
// poll such an answer says nothing of the transaction, and the next poll asks again.
template <typename Read>
auto unlessUnreadable(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const RPCError& error) {
        // Only an unreadable answer is turned into none. HTTP failures and the node's own errors
        // go on to the caller, as do exceptions of other types, which this handler does not catch.
        if (error.kind() != RPCError::Kind::badResponse) throw;
        return std::nullopt;
    }
}

} // namespace

std::string solanaBase64(BytesView bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes take (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Joins three bytes into 24 bits and cuts them into four 6-bit digits. Bytes 4d 61 6e give
        // 19, 22, 5 and 46, which is "TWFu".
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    // One byte left over gives two digits and "==", two bytes give three digits and "=". The
    // missing low bits are zero: byte 4d alone becomes "TQ==".
    if (std::size_t rest = bytes.size() - i) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (rest == 2) n |= uint32_t(bytes[i + 1]) << 8;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += rest == 2 ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> solanaBase64Decode(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    // Stops before the final padding, so an "=" anywhere else reaches the digit test and is
    // refused.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        char c = text[i];
        int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+'             ? 62
                    : c == '/'             ? 63
                                           : -1;
        if (digit < 0) return std::nullopt;
        // bits collects digits until a whole byte is ready, with count telling how many bits wait.
        // For "TWFu", 19 and 22 make 12 bits with the value 1238; the upper 8 are 77, or 4d, and
        // the lower 4 wait for the next digit.
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
            // Drops the bits just written. At most 6 remain, so the next shift cannot overflow.
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

SolanaClient::SolanaClient(std::string rpcURL, std::string commitment, std::shared_ptr<URLSession> session,
                           const Clock& clock)
    : rpc_(std::move(rpcURL), std::move(session))
    , commitment_(std::move(commitment))
    , clock_(clock)
{
}

Json SolanaClient::withCommitment() const
{
    JsonObject options;
    options.set("commitment", commitment_);
    return Json(std::move(options));
}

uint64_t SolanaClient::balance(std::string_view address)
{
    Json result = rpc_.call("getBalance", JsonArray{Json(address), withCommitment()});
    const Json* lamports = value(result);
    auto number = lamports ? lamports->exactUInt64() : std::nullopt;
    if (!number) throw RPCError::badResponse("getBalance");
    return *number;
}

SolanaClient::Blockhash SolanaClient::latestBlockhash()
{
    Json result = rpc_.call("getLatestBlockhash", JsonArray{withCommitment()});
    const Json* answer = value(result);
    const Json* hash = answer ? answer->find("blockhash") : nullptr;
    const Json* height = answer ? answer->find("lastValidBlockHeight") : nullptr;
    auto lastValid = height ? height->exactUInt64() : std::nullopt;
    // Both parts are required: the hash goes into the signed message, and the height lets confirm
    // tell an expired transaction from a slow one.
    if (!hash || !hash->string() || !lastValid) throw RPCError::badResponse("getLatestBlockhash");
    return {*hash->string(), *lastValid};
}

bool SolanaClient::accountExists(std::string_view address)
{
    JsonObject options;
    options.set("encoding", "base64");
    options.set("commitment", commitment_);
    Json result = rpc_.call("getAccountInfo", JsonArray{Json(address), Json(std::move(options))});
    const Json* account = value(result);
    // A null value is the node's answer for an account that does not exist, which sendToken takes
    // as the cue to create one.
    return account && !account->isNull();
}

SolanaClient::TokenAmount SolanaClient::tokenAccountBalance(std::string_view tokenAccount)
{
    Json result = rpc_.call("getTokenAccountBalance", JsonArray{Json(tokenAccount), withCommitment()});
    const Json* answer = value(result);
    const Json* amount = answer ? answer->find("amount") : nullptr;
    auto decimals = integer(answer ? answer->find("decimals") : nullptr);
    if (!amount || !amount->string() || !decimals) throw RPCError::badResponse("getTokenAccountBalance");
    // answer cannot be null here, since amount was found in it.
    const Json* ui = answer->find("uiAmountString");
    return {*amount->string(), *decimals, ui && ui->string() ? *ui->string() : *amount->string()};
}

int SolanaClient::mintDecimals(std::string_view mint)
{
    JsonObject options;
    options.set("encoding", "jsonParsed");
    options.set("commitment", commitment_);
    Json result = rpc_.call("getAccountInfo", JsonArray{Json(mint), Json(std::move(options))});
    const Json* step = value(result);
    // Walks down value, data, parsed, info. When a step is missing or is no object, as when data
    // arrives as an array of encoded text, step stays on something the check below refuses, so
    // decimals is never taken from a higher level.
    for (std::string_view key : {"data", "parsed", "info"}) {
        if (!step || !step->isObject()) break;
        step = step->find(key);
    }
    auto decimals = step && step->isObject() ? integer(step->find("decimals")) : std::nullopt;
    if (!decimals) throw RPCError::badResponse("not a token mint: " + std::string(mint));
    return *decimals;
}

std::optional<uint64_t> SolanaClient::feeForMessage(BytesView message)
{
    Json result = rpc_.call("getFeeForMessage", JsonArray{Json(solanaBase64(message)), withCommitment()});
    const Json* fee = value(result);
    // A missing fee is not an error here: the node answers null for a message whose blockhash it
    // no longer accepts.
    return fee ? fee->exactUInt64() : std::nullopt;
}

uint64_t SolanaClient::minimumBalanceForRentExemption(std::size_t dataSize)
{
    Json result = rpc_.call("getMinimumBalanceForRentExemption",
                            JsonArray{Json(static_cast<uint64_t>(dataSize)), withCommitment()});
    // This result is the bare number, without the "value" wrapper of the other reads that take a
    // commitment object.
    if (auto lamports = result.exactUInt64()) return *lamports;
    throw RPCError::badResponse("getMinimumBalanceForRentExemption");
}

std::string SolanaClient::send(const Solana::SignedTransaction& transaction)
{
    JsonObject options;
    options.set("encoding", "base64");
    // The same level at which latestBlockhash asks. A preflight at a stricter level could meet a
    // blockhash it does not know yet.
    options.set("preflightCommitment", commitment_);
    const Broadcast::Outcome sent = Broadcast::send([&] {
        return rpc_.call("sendTransaction", JsonArray{Json(solanaBase64(transaction.serialized())), Json(std::move(options))});
    });
    // A transaction's signature is its first signature, ours. A node naming another one is broken
    // or hostile: the transfer is followed under ours, and the other signature only logged.
    const std::string own = transaction.id();
    if (const std::string* named = sent.answer.string(); named && *named != own) {
        // Only text that decodes to 64 bytes, the size of a signature, is logged, so a node cannot
        // write arbitrary text into the log.
        const auto bytes = Base58::decode(*named);
        if (bytes && bytes->size() == 64)
            DiagnosticLog::info("sendTransaction answered " + *named + " for transaction " + own + "; kept " + own);
    }
    return own;
}

std::optional<Json> SolanaClient::signatureStatus(std::string_view signature, bool searchHistory)
{
    // front() is valid because signatureStatuses either returns one entry per signature or throws.
    return signatureStatuses({std::string(signature)}, searchHistory).front();
}

std::vector<std::optional<Json>> SolanaClient::signatureStatuses(const std::vector<std::string>& signatures, bool searchHistory)
{
    // Nothing to ask, so no request is made.
    if (signatures.empty()) return {};
    if (signatures.size() > maxStatusesPerRequest) throw RPCError::badResponse("getSignatureStatuses: too many signatures");
    JsonArray list;
    list.reserve(signatures.size());
    for (const std::string& signature : signatures) list.emplace_back(signature);
    JsonArray params{Json(std::move(list))};
    if (searchHistory) params.push_back(Json::objectOf({{"searchTransactionHistory", Json(true)}}));
    Json result = rpc_.call("getSignatureStatuses", Json(std::move(params)));
    const Json* statuses = value(result);
    const JsonArray* entries = statuses ? statuses->array() : nullptr;
    // A shorter or longer list cannot be matched to the signatures: none of it is read.
    if (!entries || entries->size() != signatures.size()) throw RPCError::badResponse("getSignatureStatuses");
    std::vector<std::optional<Json>> out;
    out.reserve(entries->size());
    for (const Json& status : *entries) {
        // An unknown signature keeps its place as an empty entry, so out[i] belongs to
        // signatures[i].
        if (status.isNull()) out.emplace_back(std::nullopt);
        else if (status.isObject()) out.emplace_back(status);
        else throw RPCError::badResponse("getSignatureStatuses");
    }
    return out;
}

std::string SolanaClient::genesisHash()
{
    Json result = rpc_.call("getGenesisHash", JsonArray{});
    const std::string* text = result.string();
    // 32 bytes take at most 44 Base58 characters, so the limit of 64 refuses no valid hash and
    // spares the decoder very long text.
    const auto bytes = text && text->size() <= 64 ? Base58::decode(*text) : std::nullopt;
    if (!bytes || bytes->size() != 32) throw RPCError::badResponse("getGenesisHash");
    return *text;
}

uint64_t SolanaClient::blockHeight(std::string_view commitment)
{
    JsonObject options;
    options.set("commitment", std::string(commitment));
    auto height = rpc_.call("getBlockHeight", JsonArray{Json(std::move(options))}).exactUInt64();
    if (!height) throw RPCError::badResponse("getBlockHeight");
    return *height;
}

// Each round asks for the status, then the block height, then looks at the clock, and sleeps last,
// so even a limit of 0 gets one full round. A normal return means the commitment was reached;
// every other end is an exception.
void SolanaClient::confirm(std::string_view signature, uint64_t lastValidBlockHeight, double interval, double limit)
{
    // A negative or non-finite interval polls without pause rather than waiting forever.
    auto pause = std::chrono::nanoseconds(
        std::isfinite(interval) && interval > 0 ? static_cast<int64_t>(std::min(interval, 1e9) * 1e9) : 0);
    // A negative limit becomes 0 and a non-finite one the maximum. The cap of 1e9 seconds is 1e18
    // nanoseconds, which still fits int64_t (about 9.2e18); the interval above is capped for the
    // same reason.
    const double seconds = std::isfinite(limit) ? std::clamp(limit, 0.0, 1e9) : 1e9;
    const auto deadline = clock_.monotonic() + std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
    for (;;) {
        // A send's own signature is among the node's recent ones.
        if (const auto status = unlessUnreadable([&] { return signatureStatus(signature, false); })) {
            // Looked at before the level, because a transaction that ran and failed also reaches a
            // confirmation status and would otherwise pass as a success.
            const Json* err = status->find("err");
            // sendInstructions recognises a failed transaction by the prefix "transaction failed:
            // ", so both places must change together.
            if (err && !err->isNull()) throw RPCError::badResponse("transaction failed: " + err->dump());
            const Json* level = status->find("confirmationStatus");
            // "finalized" is the highest level and satisfies a lower commitment too. With
            // commitment "confirmed", a status of "processed" keeps the loop going.
            if (level && level->string() && (*level->string() == commitment_ || *level->string() == "finalized"))
                return;
        }
        // The blockhash is still accepted at lastValidBlockHeight itself, so only a greater height
        // means expiry: with 1000 as the last valid height, 1000 goes on waiting and 1001 throws.
        if (const auto height = unlessUnreadable([&] { return std::optional(blockHeight(commitment_)); });
            height && *height > lastValidBlockHeight)
            throw RPCError::badResponse("transaction " + std::string(signature) + " expired before confirmation");
        // Tested after the requests, so a status that arrives as the time runs out still counts.
        if (clock_.monotonic() >= deadline)
            throw RPCError::badResponse("transaction " + std::string(signature) + " not confirmed within " +
                                        std::to_string(static_cast<int64_t>(seconds)) + " s");
        TaskKit::sleepFor(clock_, pause);
    }
}

SolanaClient::Sent SolanaClient::sendSOL(std::string_view privateKey, std::string_view to, uint64_t lamports)
{
    auto sender = Accounts::solana(privateKey);
    // The dereference relies on Accounts::solana giving its public key as valid Base58.
    Bytes from = *Base58::decode(sender.publicKey);
    auto recipient = publicKey(to);
    if (!recipient) throw Solana::SolanaError(Solana::SolanaError::Kind::invalidPublicKey, std::string(to));
    return sendInstructions({Solana::transfer(from, *recipient, lamports)}, from, privateKey);
}

SolanaClient::Sent SolanaClient::sendToken(std::string_view privateKey, std::string_view mint, std::string_view to,
                                           uint64_t amount)
{
    auto sender = Accounts::solana(privateKey);
    Bytes owner = *Base58::decode(sender.publicKey);
    auto recipient = publicKey(to);
    auto mintKey = recipient ? publicKey(mint) : std::nullopt;
    if (!recipient || !mintKey)
        throw Solana::SolanaError(Solana::SolanaError::Kind::invalidPublicKey, std::string(to));
    // Token balances are held in accounts derived from a mint and a wallet, so the transfer runs
    // between two derived addresses and not between the wallets themselves.
    Bytes source = Solana::associatedTokenAddress(*mintKey, owner);
    Bytes destination = Solana::associatedTokenAddress(*mintKey, *recipient);

    std::vector<Solana::Instruction> instructions;
    // The creation has to stand before the transfer, which needs the account to exist. A Solana
    // transaction takes effect as a whole or not at all, so a failed transfer leaves no new
    // account behind.
    if (!accountExists(Base58::encode(destination)))
        instructions.push_back(Solana::createAssociatedTokenAccount(owner, destination, *recipient, *mintKey));
    // amount is in base units: for a mint with 6 decimals, 1.5 tokens are 1500000.
    instructions.push_back(Solana::tokenTransfer(source, destination, owner, amount));
    return sendInstructions(instructions, owner, privateKey);
}

SolanaClient::Sent SolanaClient::sendInstructions(const std::vector<Solana::Instruction>& instructions,
                                                  BytesView payer, std::string_view privateKey)
{
    // Fetched just before signing, since the hash is part of the signed message and its lifetime
    // is already running. Its height must stay paired with it: confirm judges expiry by that
    // number.
    Blockhash recent = latestBlockhash();
    Bytes message = Solana::compileMessage(payer, recent.blockhash, instructions);
    Solana::SignedTransaction signed_ = Solana::sign(message, privateKey);
    // The broadcast stands outside the try block, so what send throws goes to the caller and is
    // not mistaken for a pending transfer. From here on the signature is known and must not get
    // lost.
    Sent sent{send(signed_), false, {}, recent.lastValidBlockHeight};
    try {
        confirm(sent.signature, recent.lastValidBlockHeight, pollInterval);
        sent.confirmed = true;
    } catch (const RPCError& error) {
        // The network ran the transaction and refused it: that is a failed transfer.
        if (error.kind() == RPCError::Kind::badResponse && error.text().starts_with("transaction failed: ")) throw;
        // Expiry, the time limit and HTTP or node errors during the poll end here. They say how
        // the wait ended, not that the network refused the transfer, so the caller gets the
        // signature together with the reason.
        sent.pendingReason = error.what();
    } catch (const std::exception& error) {
        // Takes failures that are no RPCError, such as a lost connection during the poll, and
        // treats them the same way.
        sent.pendingReason = error.what();
    }
    return sent;
}

} // namespace kovra
