#pragma once
// The one-time import of the earlier Electron application's web local storage: its pending
// peer-to-peer payments go into the payment store; the ids of announcements already shown and
// the times of the last platform-touch reports are handed to the caller, which merges them into
// its own settings. A marker file in the data folder records that the import was done.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/LegacyStorage.hpp"
#include "Storage/P2PPaymentStore.hpp"

namespace kovra::ElectronLocalStorage {

inline constexpr std::string_view origin = "app://app";
inline constexpr std::string_view markerName = LegacyStorage::localStorageImportedFileName;
inline constexpr std::string_view pendingPaymentsEntry = "p2p.pendingPayments";
inline constexpr std::string_view seenAnnouncementsEntry = "vantri_announcement_seen_ids";
inline constexpr std::string_view touchPrefix = "platformTouch:lastSent:";

struct Imported {
    int64_t payments = 0;
    std::vector<std::string> seenAnnouncementIds; // stored order, duplicates kept
    std::map<std::string, double> touchTimes;     // full entry name → milliseconds
    bool operator==(const Imported&) const = default;
};

// <data folder>/Local Storage/leveldb
std::filesystem::path folder(const std::filesystem::path& dataFolder);
bool alreadyImported(const std::filesystem::path& dataFolder);
// Writes the empty marker file; errors are ignored (the next start then imports again, harmlessly).
void markImported(const std::filesystem::path& dataFolder);

// What a folder that is there but cannot be read says, before the reader's own reason.
inline constexpr std::string_view unreadableMessage =
    "Kovra could not read the data its earlier version left in \"Local Storage\". Nothing was imported or "
    "changed; Kovra tries again at its next start.";

// The origin's entries whose names are stored in the Latin-1 form, name → value. A missing or empty
// folder gives an empty map (the earlier application never ran here). A folder that is there but
// cannot be read throws Error with unreadableMessage and the reason: it is never taken for "nothing
// to import", which would mark the import done and leave its payments behind for good.
std::map<std::string, std::string> values(const std::filesystem::path& folder);

// Puts every new, well-formed pending payment into the store (an existing uuid is never
// overwritten) and reads the seen ids and touch times. Never fails.
Imported importValues(const std::map<std::string, std::string>& values, P2PPayment::Store& store);

// The whole import: none when the marker exists; otherwise reads the folder, imports into the
// store and writes the marker. A folder that cannot be read throws values()' error, with no marker.
std::optional<Imported> importOnce(const std::filesystem::path& dataFolder, P2PPayment::Store& store);

} // namespace kovra::ElectronLocalStorage
