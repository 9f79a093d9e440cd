/*
 * Brings data from the Electron localStorage into the native stores and user defaults once per
 * data folder. openStoresAndImport() opens the stores and, if that gave a storage, calls run(),
 * which reads the old values, merges them and marks the folder as imported last. A failure it
 * reports leaves the folder unmarked, so the next start tries again. forgetAddresses() stands
 * apart from this and removes defaults by address.
 */
#include "WalletImport/EarlierAppImport.hpp"

#include <algorithm>

#include "Accounts/AddressMatcher.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/WalletStorage.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra::EarlierAppImport {

// Appends the imported ids that were not stored before, then drops from the front down to the
// limit. With limit 3, stored a, b, c and imported b, d become a, b, c, d and then b, c, d.
std::vector<std::string> mergeSeenIds(std::vector<std::string> stored, const std::vector<std::string>& imported,
                                      std::size_t limit)
{
    const std::vector<std::string> before = stored;
    for (const auto& id : imported)
        if (std::find(before.begin(), before.end(), id) == before.end()) stored.push_back(id);
    if (stored.size() > limit) stored.erase(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(limit));
    return stored;
}

void mergeTouchTimes(UserDefaults& defaults, const std::map<std::string, double>& imported)
{
    // Only a later time replaces the stored one, so merging the same values again changes nothing.
    for (const auto& [key, time] : imported)
        if (time > defaults.number(key)) defaults.setNumber(key, time);
}

void forgetAddresses(UserDefaults& defaults, const std::vector<std::string>& addresses)
{
    const AddressMatcher named(addresses);
    if (named.empty()) return;
    defaults.removeWhere([&named](std::string_view key) { return named.namedIn(key); });
}

// Returns the failure text, or nothing both after a successful import and when there was none to
// do.
std::optional<std::string> run(const std::filesystem::path& dataFolder, const std::shared_ptr<WalletStorage>& storage,
                               UserDefaults& defaults, SeenList seen, const Log& log)
{
    if (ElectronLocalStorage::alreadyImported(dataFolder)) return std::nullopt;
    // What the import merges into the user defaults would stay in memory and be lost while it
    // marked the import done: it waits for a start that can read them.
    if (!defaults.persists()) {
        const std::string failure = std::string(defaultsUnreadableMessage);
        log("import from Electron localStorage failed: " + failure);
        return failure;
    }
    ElectronLocalStorage::Imported imported;
    try {
        // The market's pending-payment store over the same settings file (the market itself is
        // built later, on the main thread); it shares the router's ownership.
        P2PPayment::Store payments(std::shared_ptr<AppStore>(storage, &storage->app()));
        imported = ElectronLocalStorage::importValues(
            ElectronLocalStorage::values(ElectronLocalStorage::folder(dataFolder)), payments);
    } catch (const std::exception& error) {
        log(std::string("import from Electron localStorage failed: ") + error.what());
        return error.what();
    }
    // With no imported ids the stored list is not written, and so not trimmed either.
    if (!imported.seenAnnouncementIds.empty()) {
        auto stored = defaults.stringList(seen.key).value_or(std::vector<std::string>{});
        defaults.setStringList(seen.key, mergeSeenIds(std::move(stored), imported.seenAnnouncementIds, seen.limit));
    }
    mergeTouchTimes(defaults, imported.touchTimes);
    // Must stay after the merges: if the app stops before this point, the next start repeats the
    // import, and ids and times already merged are not added twice.
    ElectronLocalStorage::markImported(dataFolder);
    log("imported from Electron localStorage: " + std::to_string(imported.payments) + " pending payments, " +
        std::to_string(imported.seenAnnouncementIds.size()) + " seen ids, " +
        std::to_string(imported.touchTimes.size()) + " check-ins");
    return std::nullopt;
}

StorageOpening openStoresAndImport(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                   UserDefaults& defaults, SeenList seen, const Log& log)
{
    StorageOpening opening = StorageOpening::open(folder, std::move(keychain));
    if (opening.failure) log("storage unavailable: " + *opening.failure);
    // A failed import is kept apart from an opening failure, so the opened storage is still
    // returned and usable.
    if (opening.storage) opening.importFailure = run(folder, opening.storage, defaults, seen, log);
    return opening;
}

} // namespace kovra::EarlierAppImport
