#include "Vantri/VantriSessionStore.hpp"

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Storage/AppStore.hpp"

namespace kovra {

AppStoreVantriSessions::AppStoreVantriSessions(std::shared_ptr<AppStore> store) : store_(std::move(store)) {}

JsonObject AppStoreVantriSessions::read() const
{
    if (!store_->contains(key)) return {};
    auto value = store_->object(key);
    if (!value) throw VantriSessionError();
    if (value->isNull()) return {};
    const JsonObject* sessions = value->object();
    if (!sessions) throw VantriSessionError();
    for (const auto& member : *sessions)
        if (!member.value.isObject()) throw VantriSessionError();
    return *sessions;
}

void AppStoreVantriSessions::write(const JsonObject& sessions)
{
    auto text = Json(sessions).dump();
    store_->setJSON(key, asBytes(text));
}

std::optional<std::string> AppStoreVantriSessions::token(std::string_view wallet) const
{
    std::lock_guard lock(mutex_);
    auto sessions = read();
    const Json* entry = sessions.find(wallet);
    if (!entry) entry = sessions.find(TextCase::lower(wallet));
    if (!entry) return std::nullopt;
    const Json* token = entry->find("token");
    const std::string* text = token ? token->string() : nullptr;
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

void AppStoreVantriSessions::setToken(std::string_view token, std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    auto sessions = read();
    Json entry = Json::emptyObject();
    if (const Json* existing = sessions.find(wallet)) entry = *existing;
    entry.set("token", Json(std::string(token)));
    sessions.set(std::string(wallet), std::move(entry));
    write(sessions);
}

void AppStoreVantriSessions::clear(std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    auto sessions = read();
    bool removed = sessions.erase(wallet);
    removed |= sessions.erase(TextCase::lower(wallet));
    if (removed) write(sessions);
}

std::optional<std::string> AppStoreVantriSessions::agentName(std::string_view wallet) const
{
    std::lock_guard lock(mutex_);
    auto sessions = read();
    const Json* entry = sessions.find(wallet);
    const Json* name = entry ? entry->find("agent_name") : nullptr;
    if (!name || name->isNull()) return std::nullopt;
    return JS::string(*name);
}

void AppStoreVantriSessions::setAgentName(std::string_view name, std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    auto sessions = read();
    if (Json* entry = sessions.find(wallet)) {
        entry->set("agent_name", Json(std::string(name)));
    } else {
        Json added = Json::emptyObject();
        added.set("agent_name", Json(std::string(name)));
        added.set("token", Json(std::string()));
        sessions.set(std::string(wallet), std::move(added));
    }
    write(sessions);
}

std::optional<std::string> MemoryVantriSessions::token(std::string_view wallet) const
{
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(wallet);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

void MemoryVantriSessions::setToken(std::string_view token, std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    tokens_[std::string(wallet)] = std::string(token);
}

void MemoryVantriSessions::clear(std::string_view wallet)
{
    std::lock_guard lock(mutex_);
    if (auto found = tokens_.find(wallet); found != tokens_.end()) tokens_.erase(found);
}

} // namespace kovra
