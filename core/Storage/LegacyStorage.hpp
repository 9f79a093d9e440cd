#pragma once
// Every name of persisted state: the data folder, its files, the keychain service and account
// names, and the environment switches. Kovra keeps these names from the earlier desktop
// application so that an existing installation is found and read as it stands.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace kovra::LegacyStorage {

inline constexpr std::string_view settingsFileName = "kovra-desktop-store.json";
inline constexpr std::string_view keychainFallbackFileName = "kovra-desktop-keychain-fallback.json";
inline constexpr std::string_view launchAtLoginFileName = "kovra-launch-at-login.json";
inline constexpr std::string_view windowStateFileName = "kovra-window-state.json";
// Kovra's own: the transaction history, which the earlier application kept in the settings file.
inline constexpr std::string_view historyFileName = "kovra-desktop-history.log";
// Kovra's own: where each record of the history is and what readers choose it by, sealed; built
// again from the history whenever it is missing or does not match it.
inline constexpr std::string_view historyIndexFileName = "kovra-desktop-history.index";
// Kovra's own: the token tables, which the earlier application kept in the settings file.
inline constexpr std::string_view tokenTablesFileName = "kovra-desktop-tokens.log";
// The one-instance lock (App/SingleInstance) and the mark of the earlier application's imported
// local storage (WalletImport/ElectronLocalStorage): neither holds anything of a wallet.
inline constexpr std::string_view instanceLockFileName = "native.lock";
inline constexpr std::string_view localStorageImportedFileName = "kovra-native-localstorage-imported";
inline constexpr std::string_view masterSecretAccount = "corqik-yaxfwmo-ykufwz";
inline constexpr std::string_view safeStorageService = "kovra-desktop Safe Storage";
inline constexpr std::string_view safeStorageAccount = "kovra-desktop Key";
inline constexpr std::string_view defaultSecureStoreService = "kovra-desktop";
// The unlock password's item: in the keychain store without being a sensitive key.
inline constexpr std::string_view appPasswordAccount = "appPassword";

// KOVRA_USER_DATA_DIR when set and not empty (taken as it stands; a relative path is resolved
// against the current folder), else $XDG_CONFIG_HOME/kovra-desktop. Read anew on every call.
std::filesystem::path dataFolder();

// KOVRA_KEYCHAIN_SERVICE without surrounding spaces and tabs, or "kovra-desktop" when that
// leaves nothing. Read anew on every call.
std::string secureStoreService();

// KOVRA_USE_KEYCHAIN_FALLBACK is exactly "1": secrets go only to the fallback file.
bool keychainFallbackOnly();

// The keys whose values live in the keychain store: "wallets", "mnemonic", "login".
const std::set<std::string, std::less<>>& sensitiveKeys();

} // namespace kovra::LegacyStorage
