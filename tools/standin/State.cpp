#include "State.hpp"

#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"

namespace kovra::standin {
namespace {

// Two hex digits stand for each byte, so 16 bytes give a 32-character token.
std::string randomToken(std::size_t bytes)
{
    return hex(Primitives::randomBytes(bytes));
}

} // namespace

std::string State::isoTime(Clock::WallTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // gmtime_r fills this caller-owned struct, where gmtime would share a static one between
    // threads. The text has whole seconds and 20 characters, so 32 bytes leave room for the
    // terminator.
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// seed_ is declared before book_ and desk_, whose initialisers read it, so the move has finished
// by the time they are built.
State::State(Seed seed, const Clock& clock) : seed_(std::move(seed)), clock_(clock)
{
    applySeed();
}

// Takes no lock: reset() calls it with the mutex held. Keys are copied as the seed spells them
// while lookups are lower-cased, so a seeded address must be lower-case to be found.
void State::applySeed()
{
    allowed_ = std::set<std::string>(seed_.portal.allowList.begin(), seed_.portal.allowList.end());
    profiles_ = std::map<std::string, Json>(seed_.portal.profiles.begin(), seed_.portal.profiles.end());
}

Clock::WallTime State::now() const
{
    std::lock_guard lock(mutex_);
    return clock_.now() + offset_;
}

void State::advance(std::chrono::seconds step)
{
    std::lock_guard lock(mutex_);
    offset_ += step;
}

// The message shows the wallet as the caller spelled it; only the stored wallet is lower-cased.
State::Nonce State::issueNonce(const std::string& wallet, const std::string& host)
{
    Nonce issued;
    issued.nonce = randomToken(16);
    issued.wallet = TextCase::lower(wallet);
    // Read before the lock below, since now() takes the same mutex. One reading serves the expiry,
    // the message and the purge.
    const auto now = this->now();
    issued.expires = now + nonceLifetime;
    issued.message = host + " wants you to sign in to Vantri with your wallet:\n" + wallet + "\n\nNonce: " + issued.nonce +
                     "\nIssued At: " + isoTime(now);
    std::lock_guard lock(mutex_);
    // Nonces nobody came back for are dropped here, so the map does not grow with abandoned
    // sign-ins.
    std::erase_if(nonces_, [&](const auto& entry) { return entry.second.expires <= now; });
    nonces_[issued.nonce] = issued;
    return issued;
}

std::optional<State::Nonce> State::takeNonce(const std::string& nonce)
{
    std::lock_guard lock(mutex_);
    auto found = nonces_.find(nonce);
    if (found == nonces_.end()) return std::nullopt;
    Nonce issued = std::move(found->second);
    // Erased before the expiry check, so a nonce is spent by its first attempt whether or not that
    // attempt was in time.
    nonces_.erase(found);
    // The end is exclusive: a nonce issued at 09:00:00 is already refused at 09:05:00.
    if (clock_.now() + offset_ >= issued.expires) return std::nullopt;
    return issued;
}

std::string State::openSession(const std::string& wallet)
{
    std::string token = randomToken(32);
    std::lock_guard lock(mutex_);
    sessions_[token] = {TextCase::lower(wallet), clock_.now() + offset_ + sessionLifetime};
    return token;
}

// An expired session is refused but stays in the map until it is closed, ended by expireSessions
// or reset.
std::optional<std::string> State::sessionWallet(const std::string& token) const
{
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(token);
    if (found == sessions_.end() || clock_.now() + offset_ >= found->second.expires) return std::nullopt;
    return found->second.wallet;
}

void State::closeSession(const std::string& token)
{
    std::lock_guard lock(mutex_);
    sessions_.erase(token);
}

// The count includes sessions that had run out but were still stored.
int State::expireSessions(const std::optional<std::string>& wallet)
{
    const std::string lower = wallet ? TextCase::lower(*wallet) : std::string();
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::erase_if(sessions_, [&](const auto& entry) { return !wallet || entry.second.wallet == lower; }));
}

bool State::isAllowed(const std::string& wallet) const
{
    std::lock_guard lock(mutex_);
    return allowed_.count(TextCase::lower(wallet)) > 0;
}

void State::setAllowed(const std::string& wallet, bool allowed)
{
    std::lock_guard lock(mutex_);
    if (allowed) allowed_.insert(TextCase::lower(wallet));
    else allowed_.erase(TextCase::lower(wallet));
}

Json State::profile(const std::string& wallet) const
{
    const std::string lower = TextCase::lower(wallet);
    std::lock_guard lock(mutex_);
    if (auto found = profiles_.find(lower); found != profiles_.end()) return found->second;
    // Built for the answer only; a wallet gets a stored profile through updateProfile, not by
    // being read.
    Json fresh = Json::emptyObject();
    fresh.set("wallet_address", lower);
    fresh.set("agent_name", Json());
    fresh.set("settings_json", Json::emptyObject());
    return fresh;
}

// Other members, and a "settings" that is not an object, are skipped without an error;
// "agent_name" takes any JSON value, null included.
Json State::updateProfile(const std::string& wallet, const JsonObject& changes)
{
    Json updated = profile(wallet);
    for (const auto& member : changes) {
        // The portal keeps the settings object it is sent, whole.
        if (member.key == "settings" && member.value.isObject()) {
            updated.set("settings_json", member.value);
        } else if (member.key == "agent_name") {
            updated.set("agent_name", member.value);
        }
    }
    std::lock_guard lock(mutex_);
    profiles_[TextCase::lower(wallet)] = updated;
    return updated;
}

void State::recordTouch(Json report)
{
    std::lock_guard lock(mutex_);
    touches_.push_back(std::move(report));
}

JsonArray State::touches() const
{
    std::lock_guard lock(mutex_);
    return touches_;
}

void State::recordDepositRequest(Json request)
{
    std::lock_guard lock(mutex_);
    depositRequests_.push_back(std::move(request));
}

JsonArray State::depositRequests() const
{
    std::lock_guard lock(mutex_);
    return depositRequests_;
}

void State::record(const std::string& book, Json entry)
{
    std::lock_guard lock(mutex_);
    records_[book].push_back(std::move(entry));
}

JsonArray State::records(const std::string& book) const
{
    std::lock_guard lock(mutex_);
    auto found = records_.find(book);
    return found == records_.end() ? JsonArray{} : found->second;
}

void State::addChain(LocalChain chain)
{
    std::lock_guard lock(mutex_);
    // Read out before the chain is moved from. A chain with an id already present replaces the
    // earlier one.
    const uint64_t id = chain.chainId;
    chains_[id] = std::move(chain);
}

std::optional<LocalChain> State::chain(uint64_t chainId) const
{
    std::lock_guard lock(mutex_);
    auto found = chains_.find(chainId);
    if (found == chains_.end()) return std::nullopt;
    return found->second;
}

std::vector<LocalChain> State::chains() const
{
    std::lock_guard lock(mutex_);
    std::vector<LocalChain> out;
    for (const auto& [id, chain] : chains_) out.push_back(chain);
    return out;
}

void State::setSolana(LocalSolanaChain chain)
{
    std::lock_guard lock(mutex_);
    solana_ = std::move(chain);
}

std::optional<LocalSolanaChain> State::solana() const
{
    std::lock_guard lock(mutex_);
    return solana_;
}

void State::setUlvarChainId(uint64_t chainId)
{
    std::lock_guard lock(mutex_);
    ulvarChainId_ = chainId;
}

uint64_t State::ulvarChainId() const
{
    std::lock_guard lock(mutex_);
    return ulvarChainId_;
}

// Needs no lock because seed_ is const. The symbol is upper-cased, so "eth" finds a price seeded
// as "ETH".
std::optional<double> State::price(std::string_view symbol) const
{
    auto found = seed_.prices.find(TextCase::upper(symbol));
    if (found == seed_.prices.end()) return std::nullopt;
    return found->second;
}

void State::setOrigin(const std::string& service, std::string origin)
{
    std::lock_guard lock(mutex_);
    origins_[service] = std::move(origin);
}

std::string State::origin(const std::string& service) const
{
    std::lock_guard lock(mutex_);
    auto found = origins_.find(service);
    return found == origins_.end() ? std::string() : found->second;
}

void State::addFault(Fault fault)
{
    // takeFault answers before it looks at the count, so an entry stored with 0 would still fire
    // once.
    if (fault.remaining <= 0) return;
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

// Faults are tried in the order they were added, and method and path must match exactly.
std::optional<State::Fault> State::takeFault(const std::string& service, const std::string& method,
                                             const std::string& path)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((!it->service.empty() && it->service != service) || it->method != method || it->path != path) continue;
        // Copied before the countdown: with remaining at 2 the caller sees 2 and the list keeps 1.
        // The loop ends here, as erase invalidates the iterator.
        Fault taken = *it;
        if (--it->remaining <= 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

// The time offset, chains, Ulvar chain id and origins are left as they are, so time moved by
// advance() stays moved.
void State::reset()
{
    std::lock_guard lock(mutex_);
    nonces_.clear();
    sessions_.clear();
    touches_.clear();
    depositRequests_.clear();
    records_.clear();
    faults_.clear();
    applySeed();
    book_.reset();
    desk_.reset();
}

} // namespace kovra::standin
