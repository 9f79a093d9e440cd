/*
 * Stores portal sessions by wallet, either in one JSON object of the settings store or in a map in
 * memory. The settings version works on the whole object: under a process-wide lock it decodes
 * everything, finds the wallet's entries, and writes everything back if it changed something.
 * Because one wallet can have several entries, their order matters: lookups take the first usable
 * value, and setters write to the first entry. The memory version turns the wallet into a
 * normalized map key instead, so it holds one token per wallet.
 */
#include "Vantri/VantriSessionStore.hpp"

#include <vector>

#include "Accounts/WalletAddress.hpp"
#include "Encoding/JS.hpp"
#include "Storage/AppStore.hpp"

namespace kovra {

AppStoreVantriSessions::AppStoreVantriSessions(std::shared_ptr<AppStore> store) : store_(std::move(store)) {}

JsonObject AppStoreVantriSessions::read() const
{
    // Absence is tested first so that a value which is present but does not decode raises an error
    // instead of looking like an empty store.
    if (!store_->contains(key)) return {};
    auto value = store_->object(key);
    if (!value) throw VantriSessionError();
    if (value->isNull()) return {};
    const JsonObject* sessions = value->object();
    if (!sessions) throw VantriSessionError();
    // One member that is not an object rejects the whole value. The other methods rely on this
    // when they search and change entries without checking their type.
    for (const auto& member : *sessions)
        if (!member.value.isObject()) throw VantriSessionError();
    return *sessions;
}

// Replaces the stored value entirely, so the sessions must come from a read() made under the same
// hold of the lock; otherwise another instance's change would be lost.
void AppStoreVantriSessions::write(const JsonObject& sessions)
{
    auto text = Json(sessions).dump();
    store_->setJSON(key, asBytes(text));
}

namespace {

// Every instance over the settings file changes it under this one lock.
std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

// The names of the wallet's entries: the exact one first, then the others of the same wallet.
std::vector<std::string> entriesOf(const JsonObject& sessions, std::string_view wallet)
{
    // Names are collected rather than pointers, so callers can erase entries while walking the
    // list. With "0xab" and "0xAB" stored, asking for "0xAB" gives "0xAB", then "0xab".
    std::vector<std::string> names;
    if (sessions.find(wallet)) names.emplace_back(wallet);
    for (const auto& member : sessions)
        if (member.key != wallet && WalletAddress::same(member.key, wallet)) names.push_back(member.key);
    return names;
}

// The wallet's first entry, made under the wallet as given when it has none.
Json& entryOf(JsonObject& sessions, std::string_view wallet, bool& created)
{
    const auto names = entriesOf(sessions, wallet);
    created = names.empty();
    // The returned reference points into the caller's sessions object, so it must be used before
    // that object is changed elsewhere or destroyed.
    if (created) return sessions.set(std::string(wallet), Json::emptyObject());
    return *sessions.find(names.front());
}

// A missing, non-text or empty token gives null. The pointer refers to text inside the entry and
// is valid only while that token stays in place.
const std::string* tokenIn(const Json& entry)
{
    const Json* token = entry.find("token");
    const std::string* text = token ? token->string() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

} // namespace

std::optional<std::string> AppStoreVantriSessions::token(std::string_view wallet) const
{
    std::lock_guard lock(fileLock());
    const auto sessions = read();
    for (const auto& name : entriesOf(sessions, wallet))
        if (const std::string* token = tokenIn(*sessions.find(name))) return *token;
    return std::nullopt;
}

void AppStoreVantriSessions::setToken(std::string_view token, std::string_view wallet)
{
    std::lock_guard lock(fileLock());
    auto sessions = read();
    bool created = false;
    entryOf(sessions, wallet, created).set("token", Json(std::string(token)));
    write(sessions);
}

void AppStoreVantriSessions::clear(std::string_view wallet)
{
    std::lock_guard lock(fileLock());
    auto sessions = read();
    const auto names = entriesOf(sessions, wallet);
    for (const auto& name : names) sessions.erase(name);
    // With no entry for the wallet the settings are left untouched.
    if (!names.empty()) write(sessions);
}

void AppStoreVantriSessions::clearToken(std::string_view wallet, std::string_view token)
{
    std::lock_guard lock(fileLock());
    auto sessions = read();
    bool changed = false;
    for (const auto& name : entriesOf(sessions, wallet)) {
        Json& entry = *sessions.find(name);
        const std::string* held = tokenIn(entry);
        // The comparison comes before the erase because held points at the text being erased.
        // Entries with another token are skipped, and the loop goes on since several entries may
        // hold the same one.
        if (!held || *held != token) continue;
        entry.object()->erase("token");
        // An entry left with no members is removed, while one that still has an agent name stays.
        if (entry.object()->empty()) sessions.erase(name);
        changed = true;
    }
    if (changed) write(sessions);
}

std::optional<std::string> AppStoreVantriSessions::agentName(std::string_view wallet) const
{
    std::lock_guard lock(fileLock());
    const auto sessions = read();
    for (const auto& name : entriesOf(sessions, wallet)) {
        const Json* agent = sessions.find(name)->find("agent_name");
        if (agent && !agent->isNull()) return JS::string(*agent);
    }
    return std::nullopt;
}

void AppStoreVantriSessions::setAgentName(std::string_view name, std::string_view wallet)
{
    std::lock_guard lock(fileLock());
    auto sessions = read();
    bool created = false;
    Json& entry = entryOf(sessions, wallet, created);
    entry.set("agent_name", Json(std::string(name)));
    if (created) entry.set("token", Json(std::string()));
    write(sessions);
}

std::optional<std::string> MemoryVantriSessions::token(std::string_view wallet) const
{
    std::lock_guard lock(mutex_);
    // Setting and clearing derive the key in the same way; a key built differently would miss the
    // stored token.
    auto found = tokens_.find(WalletAddress::comparable(wallet));
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

void MemoryVantriSessions::setToken(std::string_view token, std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    tokens_[WalletAddress::comparable(wallet)] = std::string(token);
}

void MemoryVantriSessions::clear(std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    if (auto found = tokens_.find(WalletAddress::comparable(wallet)); found != tokens_.end()) tokens_.erase(found);
}

void MemoryVantriSessions::clearToken(std::string_view wallet, std::string_view token)
{
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(WalletAddress::comparable(wallet));
    // The comparison and the erase share one hold of the lock, so a newer token cannot slip in
    // between them and be erased.
    if (found != tokens_.end() && found->second == token) tokens_.erase(found);
}

} // namespace kovra
