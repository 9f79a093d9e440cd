/*
 * Moves deposit markers between text and the settings store. Text is parsed into an object before
 * it is stored, and a stored object is written out as text again on reading, so both directions
 * refuse other JSON values. A failed write or removal is logged with its key and then passed on to
 * the caller.
 */
#include "Vantri/AppStoreDepositStore.hpp"

#include <stdexcept>

#include "Base/DiagnosticLog.hpp"

namespace kovra::VantriNewPosition {

std::optional<std::string> AppStoreDepositStore::string(std::string_view key) const
{
    // Tested first, because below this line an empty lookup result means an unreadable record.
    if (!store_->contains(key)) return std::nullopt;
    auto value = store_->object(key);
    // Something is stored that is not a marker: unreadable, never taken for nothing stored.
    if (!value || !value->isObject()) throw std::runtime_error("A saved deposit record could not be read.");
    return value->dump();
}

void AppStoreDepositStore::setString(std::string_view key, const std::string& text)
{
    std::optional<Json> value;
    try {
        value = Json::parse(text);
    } catch (const JsonError&) {
    }
    // Text that fails to parse leaves value empty, so it is refused here together with valid JSON
    // such as [1].
    if (!value || !value->isObject())
        throw std::invalid_argument("deposit store: a value for " + std::string(key) + " that is no JSON object was not stored");
    try {
        store_->setObject(key, *value);
    } catch (const std::exception& error) {
        DiagnosticLog::info("deposit store: could not save " + std::string(key) + ": " + error.what());
        throw;
    }
}

void AppStoreDepositStore::remove(std::string_view key)
{
    try {
        store_->remove(key);
    } catch (const std::exception& error) {
        DiagnosticLog::info("deposit store: could not remove " + std::string(key) + ": " + error.what());
        throw;
    }
}

} // namespace kovra::VantriNewPosition
