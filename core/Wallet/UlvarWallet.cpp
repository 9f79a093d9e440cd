/*
 * Runs one account of the Ulvar chain against an EVM node: it lists balances, imports and sends
 * tokens, and answers for receipts, nonces and gas limits. Requests go through a client made by
 * connect(), which takes the active network's RPC address and refuses a node of another chain;
 * startLookups() alone uses unchecked(). Token rows come from the tables in storage and are joined
 * with balances read in parallel. The active network and the pause function are shared between
 * threads and guarded by mutex_; methods copy them out and work on the copy. Listings and token
 * details turn node failures into missing or empty values, while sending, receipts and nonces
 * throw.
 */
#include "Wallet/UlvarWallet.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Accounts/AccountStore.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/TaskKit.hpp"
#include "Network/TransportError.hpp"
#include "Network/URLSession.hpp"
#include "Session/SessionError.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/NetworkSwitch.hpp"
#include "Wallet/NodeErrorText.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// Waiting for a token transfer to be mined, and the pauses after it that let the node's balances
// catch up before the screen reads them again.
constexpr double receiptTimeout = 120;
constexpr double receiptInterval = 2;
constexpr double settlePause = 5;
// An image lookup answer is a few hundred bytes; anything much larger is not one.
constexpr std::size_t maximumImageReply = 256 * 1024;
constexpr std::chrono::milliseconds imageTimeout{15'000};

bool containsAny(std::string_view haystack, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return haystack.find(n) != std::string_view::npos; });
}

// A missing key and a value that is not text both come out empty, so callers test for emptiness
// only.
std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// Blanks around the address dropped, "0x" put in front unless it is there.
std::string contractAddress(std::string_view address)
{
    std::string out(Blanks::trim(address));
    // Searching from position 0 can only match at the front, so this is a prefix test. An empty
    // address comes out as "0x".
    if (out.rfind("0x", 0) != 0) out.insert(0, "0x");
    return out;
}

bool isWebAddress(std::string_view url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A path segment with every byte outside the unreserved set escaped, so an address the user typed
// cannot add path, query or fragment parts to the request.
std::string pathSegment(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a char of 0x80 or more could be negative and would index outside
    // the digits. As an example, "/" is 0x2F, so 2 and 15 pick "%2F".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

constexpr uint8_t decimalsSelector[] = {0x31, 0x3c, 0xe5, 0x67};

// Base units as whole tokens; 0 when the formatted text does not read as a number.
double wholeTokens(const UIntBytes& raw, int64_t decimals)
{
    // For showing only, since a double cannot hold every base unit amount; transferToken()
    // compares the raw integers instead. 1500000 with 6 decimals gives 1.5. The clamp comes before
    // the cast, so a stored count of 300 is taken as 255 and a negative one as 0.
    return Units::readDouble(Units::format(raw.description(), static_cast<int>(std::clamp<int64_t>(decimals, 0, 255))))
        .value_or(0);
}

JsonArray ulvarChains(const UlvarWallet::Environment& environment)
{
    return environment.chains ? *environment.chains : ChainCatalog::chains("Ulvar");
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// chains_ has to come before environment_, because it reads the argument that environment_ moves
// away, and clock_ after environment_, because it reads the member.
UlvarWallet::UlvarWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, const std::string& chainId,
                         std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices, Environment environment)
    : storage_(std::move(storage)), publicKey_(std::move(publicKey)), chains_(ulvarChains(environment)),
      session_(session ? std::move(session) : URLSession::shared()), prices_(std::move(prices)),
      environment_(std::move(environment)), clock_(environment_.clock ? environment_.clock : &Clock::system())
{
    if (chains_.empty()) throw WalletError(std::string(noNetwork));
    // The first chain is the default, so an id that matches none of them still leaves the engine
    // on a valid network. With several chains of the same id the first one wins.
    activeNetwork_ = chains_.front();
    for (const Json& network : chains_)
        if (chainIdText(network.find("chainId")) == chainId) {
            activeNetwork_ = network;
            break;
        }
    // Captures the clock pointer and not this, so a copy of the function can run without the
    // engine's lock.
    delay_ = [clock = clock_](double seconds) {
        // The pause only lets the node catch up: a cancelled pause is simply a shorter one.
        try {
            // The clamp makes a negative pause no pause and keeps the nanosecond count far inside
            // 64 bits: 5 seconds is 5,000,000,000, and the longest pause, one hour, is 3.6 million
            // million.
            clock->sleepFor(std::chrono::nanoseconds(static_cast<int64_t>(std::clamp(seconds, 0.0, 3600.0) * 1e9)));
        } catch (const CancelledError&) {
        }
    };
}

// Gives a copy, so a switch on another thread cannot change it under the caller. Two calls may see
// two different networks; a method that needs several fields of the same one takes a single copy.
Json UlvarWallet::activeNetwork() const
{
    std::lock_guard lock(mutex_);
    return activeNetwork_;
}

std::string UlvarWallet::rpc() const { return textOf(activeNetwork(), "rpc"); }
std::string UlvarWallet::symbol() const { return textOf(activeNetwork(), "symbol"); }
std::string UlvarWallet::explorer() const { return textOf(activeNetwork(), "exploreruri"); }

Json UlvarWallet::nativeToken() const
{
    // The copy must outlive the pointer that find() gives into it, so it is held in a local.
    Json network = activeNetwork();
    const Json* token = network.find("nativeToken");
    return token && token->isObject() ? *token : Json::emptyObject();
}

void UlvarWallet::setDelay(Delay delay)
{
    std::lock_guard lock(mutex_);
    delay_ = std::move(delay);
}

// Finds the active account among the Ulvar accounts with letter case ignored, but returns the
// spelling stored in that list, because the table key is built from it. Without readable wallets,
// an active account or a match, the owner is the text "undefined".
std::string UlvarWallet::ownerForTables() const
{
    auto wallets = AccountStore(storage_).wallets();
    if (!wallets || !wallets->ACTIVE) return "undefined";
    const std::string active = TextCase::lower(wallets->ACTIVE->publicKey);
    for (const WalletAccount& account : wallets->Ulvar)
        if (TextCase::lower(account.publicKey) == active) return account.publicKey;
    return "undefined";
}

std::string UlvarWallet::activeTableName() const
{
    // Symbol and RPC address come from one copy of the network, so a switch in between cannot mix
    // two networks into one key.
    Json network = activeNetwork();
    return TokenTables::key(ownerForTables(), textOf(network, "symbol"), textOf(network, "rpc"));
}

// Keyed by this engine's own address, whereas activeTableName() goes by the active account in
// storage; the two names differ when another account is active.
std::string UlvarWallet::tokenTableName() const
{
    Json network = activeNetwork();
    return TokenTables::key(publicKey_, textOf(network, "symbol"), textOf(network, "rpc"));
}

void UlvarWallet::changeActiveNetwork(const Json& network)
{
    const Json* target = NetworkSwitch::find(chains_, network);
    if (!target) return;
    // Storage is written before the lock is taken, so readers of the active network never wait for
    // it, and if the write throws the engine stays on its old network.
    Json active = NetworkSwitch::apply(*storage_, *target);
    std::lock_guard lock(mutex_);
    activeNetwork_ = std::move(active);
}

std::shared_ptr<WalletEngine> UlvarWallet::clone() const
{
    // The constructor looks the chain up again from its id. A pause function given through
    // setDelay() is not carried over to the copy.
    return std::make_shared<UlvarWallet>(storage_, publicKey_, chainId(), session_, prices_, environment_);
}

std::shared_ptr<WalletEngine> UlvarWallet::cloneOn(const Json& network) const
{
    auto copy = std::make_shared<UlvarWallet>(storage_, publicKey_, chainId(), session_, prices_, environment_);
    // Only the copy moves to the other network; this engine's active one stays as it is. A network
    // not among the chains leaves the copy where the constructor put it.
    if (const Json* target = NetworkSwitch::find(chains_, network)) {
        Json active = NetworkSwitch::select(*storage_, *target);
        std::lock_guard lock(copy->mutex_);
        copy->activeNetwork_ = std::move(active);
    }
    return copy;
}

JsonArray UlvarWallet::listToken()
{
    if (!AccountStore(storage_).wallets()) return {};
    const JsonArray rows = TokenTables::read(*storage_, activeTableName());
    return EVMWallet::withBalances(rows, balances(rows), prices_.get()).rows;
}

// Gives balances in whole tokens by row key. A key that is absent means the balance is unknown,
// which is not the same as 0. Each read catches its own errors, so one failing contract does not
// cost the other rows their balances.
EVMWallet::BalanceMap UlvarWallet::balances(const JsonArray& rows) const
{
    std::shared_ptr<EVMClient> client;
    try {
        client = connect();
    } catch (const std::exception&) {
        // No node of the Ulvar chain answers: no balance is known, and every row says so.
        return {};
    }
    using Reading = std::pair<std::string, std::optional<double>>;
    std::vector<std::function<Reading()>> reads;
    for (const Json& row : rows) {
        std::string key = EVMWallet::balanceKey(row);
        // Without a key the result could not be matched to its row again, so the node is not
        // asked.
        if (key.empty()) continue;
        // client and row are captured by reference: both must stay alive until runParallel() has
        // given its results, which it does within this method.
        reads.push_back([this, &client, &row, key = std::move(key)]() -> Reading {
            try {
                if (TokenTables::isNative(row)) return {key, wholeTokens(client->balance(publicKey_), EVMWallet::decimals(&row))};
                const std::string contract = contractAddress(textOf(row, "tokenAddress"));
                const UIntBytes raw = client->tokenBalance(contract, publicKey_);
                // An imported row carries no symbol and a guessed 18 decimals: the contract's count.
                if (!textOf(row, "symbol").empty()) return {key, wholeTokens(raw, EVMWallet::decimals(&row))};
                const UIntBytes places = ABI::uint(client->call(contract, BytesView(decimalsSelector, sizeof decimalsSelector)));
                // A count that needs more than one byte is above 255 and is not usable, so the
                // balance stays unknown. No bytes at all stand for 0 decimals.
                if (places.bytes().size() > 1) return {key, std::nullopt};
                return {key, wholeTokens(raw, places.bytes().empty() ? 0 : places.bytes()[0])};
            } catch (const std::exception&) {
                return {key, std::nullopt};
            }
        });
    }
    EVMWallet::BalanceMap balances;
    for (auto& [key, balance] : TaskKit::runParallel(reads))
        if (balance) balances[key] = *balance;
    return balances;
}

void UlvarWallet::importToken(const std::string& address)
{
    if (!AccountStore(storage_).wallets()) return;
    const std::string key = activeTableName();
    // Compares the text exactly, so the same contract in another letter case, or without "0x",
    // counts as a different token.
    auto holds = [&](const JsonArray& rows) {
        for (const Json& row : rows)
            if (const Json* stored = row.find("tokenAddress"); stored && stored->string() && *stored->string() == address)
                return true;
        return false;
    };
    // Spares the image request for a token that is already listed. This read stands outside the
    // try below, so its errors reach the caller unchanged instead of as importFailed.
    if (holds(TokenTables::readToChange(*storage_, key))) return;

    std::string icon;
    if (auto image = coinImage(address)) icon = *image;
    else icon = textOf(activeNetwork(), "icon");
    TokenTables::Row row;
    // A placeholder until the contract is asked. The row gets no symbol, and that is how
    // balances() knows to read the real count from the contract.
    row.decimals = 18;
    row.tokenAddress = address;
    row.icon = std::move(icon);
    try {
        TokenTables::update(*storage_, key, [&](JsonArray& rows) {
            // Checked again on the rows about to be changed: the image request takes time, and
            // another import may have added the same address meanwhile.
            if (holds(rows)) return false;
            // The new row goes second, behind the first one: A, B becomes A, X, B. An empty table
            // has no second place, and begin() + 1 would be out of range there.
            rows.insert(rows.empty() ? rows.end() : rows.begin() + 1, TokenTables::row(row));
            return true;
        });
    } catch (const std::exception&) {
        throw WalletError(std::string(importFailed));
    }
}

// An icon is optional, so every failure of the request or its parsing gives none instead of an
// error. If the origin is missing or is no web address, nothing is requested.
std::optional<std::string> UlvarWallet::coinImage(std::string_view address) const
{
    std::string origin = environment_.apiOrigin ? *environment_.apiOrigin
                                                : BundleSettings::string(apiOriginSetting).value_or(std::string());
    if (!isWebAddress(origin)) return std::nullopt;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    std::string contract(address);
    if (contract.rfind("0x", 0) != 0) contract.insert(0, "0x");

    HTTPRequest request;
    request.url = origin + std::string(coinImagePath) + pathSegment(contract);
    request.timeout = imageTimeout;
    request.maximumResponseBytes = maximumImageReply;
    try {
        HTTPResponse response = session_->perform(request);
        const Json body = Json::parse(std::string_view(reinterpret_cast<const char*>(response.body.data()),
                                                       response.body.size()));
        const Json* data = body.find("data");
        const Json* image = data ? data->find("image") : nullptr;
        // Only a text at "data", "image" counts; an answer of another shape falls through to none.
        if (image && image->string()) return *image->string();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Stands for a token that could not be read. It has the same keys as the record readToken() fills
// in, and callers recognise it by the empty "symbol".
Json UlvarWallet::emptyToken()
{
    JsonObject token;
    token.set("name", "");
    token.set("symbol", "");
    token.set("decimals", Json(0));
    token.set("total_supply", Json(0));
    token.set("balance", Json(0));
    token.set("tokenAddress", "");
    token.set("icon", "");
    token.set("isNative", false);
    token.set("usdRate", Json(0));
    return token;
}

std::string UlvarWallet::wrongChain(uint64_t reported, uint64_t expected)
{
    return "The node at this RPC address is on chain " + std::to_string(reported) + ", not on the Ulvar network (chain " +
           std::to_string(expected) + "). Nothing was sent; check the RPC address in Settings > Networks.";
}

// Builds a client without asking the node anything. The chain id comes from the environment or the
// bundled settings, not from the active network's entry, so it stays independent of what the RPC
// address claims.
std::shared_ptr<EVMClient> UlvarWallet::unchecked() const
{
    const std::string url = rpc();
    if (!isWebAddress(url)) throw WalletError(std::string(rpcConnectionFailed));
    std::optional<uint64_t> expected = environment_.chainId;
    if (!expected) {
        // Fails closed: without the configured id any node would do, whatever chain it serves.
        const Json* setting = BundleSettings::all().find(chainIdSetting);
        // A setting that is not an exact unsigned number is treated like a missing one, and so is
        // 0.
        expected = setting ? setting->exactUInt64() : std::nullopt;
        if (!expected || *expected == 0) throw WalletError(std::string(noChainId));
    }
    return std::make_shared<EVMClient>(url, *expected, session_, *clock_);
}

// Every call builds a new client and asks the node for its chain id again, so a method that makes
// several requests takes one client and keeps it.
std::shared_ptr<EVMClient> UlvarWallet::connect() const
{
    auto client = unchecked();
    // Signing takes the configured chain id: a node of another chain would get a transfer that is
    // valid there, so it gets none.
    const uint64_t reported = client->nodeChainId();
    if (reported != client->chainId()) throw WalletError(wrongChain(reported, client->chainId()));
    return client;
}

// If the contract's details cannot be read or it has no symbol, the empty record comes back with 0
// decimals and no balance. If only the balance fails, the record shows 0 while read.balance stays
// unset, so transferToken() can tell an unknown balance from a real zero.
UlvarWallet::Read UlvarWallet::readToken(EVMClient& client, const std::string& address) const
{
    Read read{emptyToken(), 0, std::nullopt};
    const std::string contract = contractAddress(address);
    EVMClient::TokenInfo info;
    try {
        info = client.tokenInfo(contract);
    } catch (const std::exception&) {
        return read;
    }
    if (info.symbol.empty()) return read;

    double balance = 0;
    try {
        read.balance = client.tokenBalance(contract, publicKey_);
        balance = wholeTokens(*read.balance, info.decimals);
    } catch (const std::exception&) {
    }
    std::string icon = coinImage(contract).value_or(std::string());
    // An image answer that is an empty text is treated like no answer.
    if (icon.empty()) icon = ChainCatalog::accountIcon("Ulvar");

    JsonObject token;
    token.set("name", info.name);
    token.set("symbol", info.symbol);
    token.set("decimals", Json(info.decimals));
    token.set("total_supply", Json(0));
    token.set("balance", Json(balance));
    // Keeps the address as the caller gave it; the trimmed form with "0x" is used for the node and
    // the image only.
    token.set("tokenAddress", address);
    token.set("icon", std::move(icon));
    token.set("isNative", false);
    token.set("usdRate", Json(0));
    read.record = std::move(token);
    read.decimals = info.decimals;
    return read;
}

Json UlvarWallet::tokenDetails(const std::string& address)
{
    try {
        // Any failure, a node on the wrong chain included, ends as the empty record, so the caller
        // sees no reason for it.
        return readToken(*connect(), address).record;
    } catch (const std::exception&) {
        return emptyToken();
    }
}

Json UlvarWallet::nativeTokenDetails() const
{
    // Read as the listing reads the coin's row, so a failed read is marked the same way.
    Json coin = nativeToken();
    coin.set("isNative", Json(true));
    const JsonArray rows{std::move(coin)};
    return EVMWallet::withBalances(rows, balances(rows), prices_.get()).rows.front();
}

// Works in two stages. Until the client gives a hash, every failure is thrown. Once there is a
// hash, the result carries it, and its last value is true when the transfer was not seen mined.
SentTransfer UlvarWallet::transferToken(std::string_view contract, std::string_view to, const TransferAmount& amount,
                                       const AccountSigner& signer)
{
    Delay delay;
    {
        // The function is copied out so that the long waits below run without the lock, and a
        // setDelay() on another thread cannot replace it while it runs.
        std::lock_guard lock(mutex_);
        delay = delay_;
    }
    std::shared_ptr<EVMClient> client;
    std::string hash;
    try {
        client = connect();
        Read token = readToken(*client, std::string(contract));
        if (textOf(token.record, "symbol").empty()) throw WalletError(std::string(invalidToken));
        // The text the user reviewed is in whole tokens: the contract's own decimals say what that is.
        const UIntBytes value = TransferAmount{amount.text, token.decimals}.baseUnits();
        // Compares whole base units, so nothing is lost to rounding: "1.5" at 6 decimals is
        // 1500000, which a balance of 1500000 covers and 1499999 does not. A balance that could
        // not be read refuses the transfer too.
        if (!token.balance || BigUInt(value) > BigUInt(*token.balance)) throw WalletError(std::string(insufficientBalance));

        const std::string recipient = contractAddress(to);
        if (!Accounts::isEVMAddress(recipient)) throw WalletError(std::string(invalidRecipient));
        // Comes after all the checks, so the signer is asked for the key only for a transfer that
        // passed them. The key is used inside the callback alone; only the hash leaves it.
        hash = signer.withEVMKey(publicKey_, [&](BytesView key) {
            return client->sendToken(key, contractAddress(contract), recipient, value).hash;
        });
    } catch (const WalletError&) {
        // These errors already carry their final text. In the general handler below,
        // parseRpcError() would replace an invalid token or recipient message with the transfer's
        // fallback.
        throw;
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& e) {
        // A transport error is recognised by its type, so it is reported as a connection failure
        // whatever its text says.
        throw WalletError(parseRpcError(std::string_view(e.what()), dynamic_cast<const TransportError*>(&e) != nullptr,
                                        transferFailed));
    }

    // The node took the transaction: from here only a revert is a failure.
    try {
        client->waitForReceipt(hash, receiptTimeout, receiptInterval);
    } catch (const EthersErrors::Reverted& e) {
        // A revert is final, so it is thrown instead of returned as a pending hash. The flag is
        // false because the chain gave this answer, not a broken connection.
        throw WalletError(parseRpcError(std::string_view(e.what()), false, transferFailed));
    } catch (const std::exception&) {
        // Not seen mined in time, the node unreachable, or the wait cancelled: the transaction is
        // out there and may still be mined.
        return {hash, std::nullopt, true};
    }
    // Two pauses of 5 seconds, 10 in all, and only after a receipt was seen; a transfer still
    // pending returns without them.
    delay(settlePause);
    delay(settlePause);
    return {hash, std::nullopt, false};
}

SentTransfer UlvarWallet::sendNative(const std::string&, const TransferAmount&, const AccountSigner&)
{
    // Refuses before any node or key is touched, whatever the arguments.
    throw WalletError(std::string(nativeSendUnavailable));
}

SentTransfer UlvarWallet::sendToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                                    const AccountSigner& signer)
{
    return transferToken(tokenAddress, to, amount, signer);
}

std::optional<Json> UlvarWallet::receipt(const std::string& hash) const
{
    // Unlike the listing, this lets the errors of connect() and of the lookup reach the caller.
    return EVMWallet::flatReceipt(*connect(), hash, textOf(nativeToken(), "symbol"), TokenTables::read(*storage_, activeTableName()));
}

// The records passed in are not used here. Making the client sends no request, but it still throws
// when the RPC address or the configured chain id is unusable.
TransferLookups UlvarWallet::startLookups(const JsonArray&)
{
    // The round asks the node's chain id itself, once.
    const Json native = nativeToken();
    return EVMWallet::startLookups(unchecked(), textOf(native, "symbol"), EVMWallet::decimals(&native));
}

std::string UlvarWallet::currentNonce() const
{
    try {
        // "pending" also counts transactions the node holds but has not seen mined: with nonces 0
        // to 6 mined and 7 waiting, the answer is 8, the next free one.
        return std::to_string(connect()->nonce(publicKey_, "pending"));
    } catch (const WalletError&) {
        throw;
    } catch (const std::exception& e) {
        throw WalletError(parseRpcError(std::string_view(e.what()), dynamic_cast<const TransportError*>(&e) != nullptr,
                                        nonceFailed));
    }
}

// The answer is a gas limit as text, not an amount of coin. With no request, or no usable node, a
// fixed fallback is given instead of an error.
std::string UlvarWallet::estimateFee(const std::optional<FeeRequest>& request) const
{
    if (!request) return std::string(EVMWallet::nativeFallbackGas);
    std::shared_ptr<EVMClient> client;
    try {
        client = connect();
    } catch (const std::exception&) {
        // Any failure to connect lands here, a wrong chain or a missing chain id included; the
        // fallback follows the kind of transfer asked about.
        return std::string(request->kind == FeeRequest::Kind::token ? EVMWallet::tokenFallbackGas : EVMWallet::nativeFallbackGas);
    }
    return EVMWallet::estimateGasLimit(*client, publicKey_, *request);
}

// The order of the tests decides: the network flag outranks any text, and a balance problem
// outranks connection words, so "Insufficient funds, request timeout" is reported as insufficient
// balance. A missing, empty or unrecognised message gives the caller's fallback.
std::string UlvarWallet::parseRpcError(std::optional<std::string_view> message, bool isNetwork, std::string_view fallback)
{
    if (isNetwork) return std::string(rpcConnectionFailed);
    if (!message || message->empty()) return std::string(fallback);
    // The message is lowered once, so the fragments searched for below have to be written in lower
    // case to match.
    const std::string m = TextCase::lower(*message);
    if (containsAny(m, {"insufficient", "exceeds balance"})) return std::string(insufficientBalance);
    if (NodeErrorText::isConnectionFailure(m, {"failed to fetch", "network error", "econnrefused", "timeout", "enotfound"}))
        return std::string(rpcConnectionFailed);
    if (m.find("account not found") != std::string::npos) return std::string(accountNotFound);
    return std::string(fallback);
}

} // namespace kovra
