/*
 * Turns the earlier application's LevelDB folder into payments in the store plus seen ids and
 * touch times for the caller. importOnce() drives it: the marker is checked, values() decodes the
 * folder into a name → text map, importValues() picks from that map, and the marker is written
 * last. An exception from values() therefore leaves no marker behind, and the next start tries
 * again. Inside a readable folder, a malformed entry is skipped on its own without stopping the
 * rest.
 */
#include "WalletImport/ElectronLocalStorage.hpp"

#include <cmath>
#include <fstream>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UTF8.hpp"
#include "WalletImport/ChromeLocalStorage.hpp"
#include "WalletImport/LevelDB.hpp"

namespace kovra::ElectronLocalStorage {

namespace {

// A missing entry and text that is not JSON both give nullopt, so to the callers each means
// nothing to import.
std::optional<Json> parsed(const std::map<std::string, std::string>& values, std::string_view name)
{
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    try {
        return Json::parse(found->second);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

int64_t importPayments(const std::map<std::string, std::string>& values, P2PPayment::Store& store)
{
    auto json = parsed(values, pendingPaymentsEntry);
    const JsonObject* object = json ? json->object() : nullptr;
    if (!object) return 0;
    int64_t count = 0;
    for (const auto& [uuid, raw] : *object) {
        // Keeping what is stored makes a second run harmless when the marker could not be written.
        if (store.get(uuid)) continue;
        if (!raw.isObject()) continue;
        P2PPayment::Pending pending;
        try {
            pending = P2PPayment::Pending::fromJson(raw);
        } catch (const JsonError&) {
            continue;
        }
        // The check above used the entry's name, while put() is given the payment itself; if their
        // uuids differed, a stored payment could be overwritten unnoticed.
        if (pending.paymentUuid != uuid) continue;
        store.put(pending);
        ++count;
    }
    return count;
}

} // namespace

std::filesystem::path folder(const std::filesystem::path& dataFolder)
{
    return dataFolder / "Local Storage" / "leveldb";
}

bool alreadyImported(const std::filesystem::path& dataFolder)
{
    std::error_code error;
    return std::filesystem::symlink_status(dataFolder / markerName, error).type() !=
           std::filesystem::file_type::not_found && !error;
}

void markImported(const std::filesystem::path& dataFolder)
{
    std::ofstream marker(dataFolder / markerName, std::ios::binary | std::ios::trunc);
}

std::map<std::string, std::string> values(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> result;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    // Tested before the error code, because a missing path may be reported through that as well.
    if (status.type() == std::filesystem::file_type::not_found) return result;
    // If listing fails, the folder is not taken for empty: control falls through to the LevelDB
    // reader, whose failure becomes Error.
    if (!error && std::filesystem::is_directory(status) && std::filesystem::is_empty(folder, error) && !error)
        return result;
    try {
        LevelDB database(folder);
        const Bytes prefix = ChromeLocalStorage::key(origin, "");
        for (const auto& [key, value] : database.entries()) {
            if (key.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), key.begin())) continue;
            BytesView name = BytesView(key).subspan(prefix.size());
            if (!UTF8::isValid(name)) continue;
            auto text = ChromeLocalStorage::decode(value);
            if (!text) continue;
            result.insert_or_assign(std::string(name.begin(), name.end()), std::move(*text));
        }
    } catch (const std::exception& failure) {
        throw Error(std::string(unreadableMessage) + " (" + failure.what() + ")");
    }
    return result;
}

Imported importValues(const std::map<std::string, std::string>& values, P2PPayment::Store& store)
{
    Imported imported;
    imported.payments = importPayments(values, store);

    if (auto json = parsed(values, seenAnnouncementsEntry); json && json->isArray())
        for (const Json& element : *json->array())
            if (const std::string* id = element.string()) imported.seenAnnouncementIds.push_back(*id);

    // The map is sorted, so names with this prefix form one run that starts at lower_bound.
    for (auto it = values.lower_bound(std::string(touchPrefix)); it != values.end() && it->first.starts_with(touchPrefix);
         ++it) {
        double time = JS::parseNumber(it->second);
        // NaN, infinities, zero and negative times are dropped.
        if (std::isfinite(time) && time > 0) imported.touchTimes[it->first] = time;
    }
    return imported;
}

std::optional<Imported> importOnce(const std::filesystem::path& dataFolder, P2PPayment::Store& store)
{
    if (alreadyImported(dataFolder)) return std::nullopt;
    Imported imported = importValues(values(folder(dataFolder)), store);
    markImported(dataFolder);
    return imported;
}

} // namespace kovra::ElectronLocalStorage
