#pragma once
// The first start's import of the earlier application's data, and the stores it goes into: its
// local storage (ElectronLocalStorage) read once, its pending payments put into the settings file's
// payment store, and the ids of announcements it had shown and its platform-touch times merged
// into the user defaults. Also the other rule of those user defaults: a reset wallet's addresses
// are forgotten there. Blocks on the keychain and on files: any thread but the window's.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/StorageOpening.hpp"

namespace kovra {

class SecretStore;
class UserDefaults;
class WalletStorage;

namespace EarlierAppImport {

// Where the announcement bell keeps the ids it has shown, and how many (the last ones) it keeps.
struct SeenList {
    std::string_view key;
    std::size_t limit = 0;
};

// Where the lines of a run go (the application's log).
using Log = std::function<void(std::string_view line)>;

// The import's failure when the user defaults it merges into cannot be read.
inline constexpr std::string_view defaultsUnreadableMessage =
    "Kovra cannot read its user defaults file, so the earlier application's data was not imported. "
    "It will be tried again at the next start.";

// The one-time import from the data folder into the stores and the defaults; why it failed, if it
// did (no marker then: the next start tries again). Nothing when the marker is there. Logs
// "imported from Electron localStorage: …" or "import from Electron localStorage failed: …".
std::optional<std::string> run(const std::filesystem::path& dataFolder, const std::shared_ptr<WalletStorage>& storage,
                               UserDefaults& defaults, SeenList seen, const Log& log);

// Opens the folder's stores (StorageOpening::open, a failure logged as "storage unavailable: " and
// the error), then, when they opened, runs the import into them. Never throws.
StorageOpening openStoresAndImport(const std::filesystem::path& folder, std::shared_ptr<SecretStore> keychain,
                                   UserDefaults& defaults, SeenList seen, const Log& log);

// The stored seen ids with every imported id they lack appended in imported order (repeats within
// the import kept), the last `limit` kept.
std::vector<std::string> mergeSeenIds(std::vector<std::string> stored, const std::vector<std::string>& imported,
                                      std::size_t limit);
// Each imported touch time replaces the stored one only when it is greater (absent counts as 0).
void mergeTouchTimes(UserDefaults& defaults, const std::map<std::string, double>& imported);
// Removes every user-defaults entry whose key names one of the addresses (in any letter case).
void forgetAddresses(UserDefaults& defaults, const std::vector<std::string>& addresses);

} // namespace EarlierAppImport
} // namespace kovra
