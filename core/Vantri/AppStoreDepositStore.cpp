#include "Vantri/AppStoreDepositStore.hpp"

#include "Base/DiagnosticLog.hpp"

namespace kovra::VantriNewPosition {

std::optional<std::string> AppStoreDepositStore::string(std::string_view key) const
{
    auto value = store_->object(key);
    if (!value || !value->isObject()) return std::nullopt;
    return value->dump();
}

void AppStoreDepositStore::setString(std::string_view key, const std::string& text)
{
    std::optional<Json> value;
    try {
        value = Json::parse(text);
    } catch (const JsonError&) {
    }
    if (!value || !value->isObject()) {
        DiagnosticLog::info("deposit store: refused a value for " + std::string(key) + " that is no JSON object");
        return;
    }
    try {
        store_->setObject(key, *value);
    } catch (const std::exception& error) {
        DiagnosticLog::info("deposit store: could not save " + std::string(key) + ": " + error.what());
    }
}

void AppStoreDepositStore::remove(std::string_view key)
{
    try {
        store_->remove(key);
    } catch (const std::exception& error) {
        DiagnosticLog::info("deposit store: could not remove " + std::string(key) + ": " + error.what());
    }
}

} // namespace kovra::VantriNewPosition
