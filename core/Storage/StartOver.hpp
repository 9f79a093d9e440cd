#pragma once
// Starting over beside a wallet whose keys the keyring no longer holds (see StorageKeys): the
// files made with those keys are moved, never deleted and never over anything, into a new dated
// folder inside the data folder. The stores then open empty, and the old files can be put back by
// hand once the keyring that opens them is restored.
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Base/Clock.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/StoredWalletMark.hpp"

namespace kovra::StartOver {

// What is moved: the settings file, the transaction history and its index, the token tables, the
// keychain fallback file and the stored-wallet mark, with every copy of them that a killed save left
// (LeftoverCopies). The earlier application's data and its import marker, the window state and the
// login item stay.
inline constexpr std::array<std::string_view, 6> storedFileNames = {
    LegacyStorage::settingsFileName,         LegacyStorage::historyFileName, LegacyStorage::historyIndexFileName,
    LegacyStorage::tokenTablesFileName,      LegacyStorage::keychainFallbackFileName, StoredWalletMark::fileName};

// Moves those of the files that exist into a new folder "moved-aside-<UTC date>T<time>Z" of the
// data folder ("-2", "-3", … after the name when one exists already), made private. Gives that
// folder; none when there was nothing to move. When a file cannot be moved, those already moved
// go back, and FileError is thrown.
std::optional<std::filesystem::path> moveStoredFilesAside(const std::filesystem::path& folder, Clock::WallTime now);

} // namespace kovra::StartOver
