#pragma once
// A save killed between creating its temporary file and the rename (AtomicFile) leaves that file
// behind: a whole copy of the store file (of the keychain fallback file, secrets included) that
// nothing else removes. They are known by the temporaries' own names only (".<file>.XXXXXX" of one
// of the store's files), as regular files directly in the data folder: a link of that name is
// never followed, nor anything else touched.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/LegacyStorage.hpp"

namespace kovra::LeftoverCopies {

// The store's files that are saved through a temporary file.
inline constexpr std::array<std::string_view, 5> storeFileNames = {
    LegacyStorage::settingsFileName, LegacyStorage::keychainFallbackFileName, LegacyStorage::historyFileName,
    LegacyStorage::historyIndexFileName, LegacyStorage::tokenTablesFileName};

// The names of the leftovers in the folder, whatever their age, sorted; none when it cannot be read.
std::vector<std::string> find(const std::filesystem::path& folder);

// Removes the leftovers last modified before this process started: a newer one may be a save
// still under way, in another process or in this one. One that cannot be removed stays; that is
// no failure. Gives how many went.
std::size_t removeOld(const std::filesystem::path& folder);

} // namespace kovra::LeftoverCopies
