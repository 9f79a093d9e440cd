#pragma once
// JSON values by key in a file of their own, kept as a RecordLog: each change appends one record
// holding the values it sets (null for a key it removes), and the last value of a key wins. So a
// change costs the same however many keys the file holds. When the records that no longer count
// outnumber the keys, the file is rewritten as one record, atomically. A file that cannot be read
// is never written: every change then fails with the reason, and reads give none.
//
// Safe to use from several threads; the values are kept in memory once read.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Encoding/Json.hpp"
#include "Storage/RecordLog.hpp"

namespace kovra {

class KeyedLog {
public:
    // The cipher must outlive the log.
    KeyedLog(std::filesystem::path file, const SafeStorage& cipher);

    const std::filesystem::path& file() const noexcept { return log_.file(); }

    // Every key and its value; none when the file cannot be read.
    std::optional<std::map<std::string, Json, std::less<>>> values() const;
    // The value under the key: none when absent, or when the file cannot be read (readable() tells).
    std::optional<Json> value(std::string_view key) const;
    bool readable() const;

    // Sets the values (a null one removes its key) in one append. Throws FileError when the file
    // cannot be read or written; nothing then changes.
    void set(const std::vector<std::pair<std::string, Json>>& values);
    // Removes the file; a missing one is no error.
    void remove();

    // Whether the values kept elsewhere before this file existed were taken in: said once by the
    // owner, for the life of this object.
    bool adopted() const noexcept { return adopted_; }
    void markAdopted() noexcept { adopted_ = true; }

private:
    struct Loaded {
        std::map<std::string, Json, std::less<>> values;
        std::size_t records = 0;
    };
    // The caller holds the lock. None when the file cannot be read (read again next time).
    const Loaded* loadLocked() const;

    RecordLog log_;
    mutable std::mutex mutex_;
    mutable std::optional<Loaded> loaded_;
    std::atomic<bool> adopted_ = false;
};

} // namespace kovra
