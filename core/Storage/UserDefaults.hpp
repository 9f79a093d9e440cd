#pragma once
// The application's per-user defaults: a flat JSON object of small values, shared by every data
// folder (it does not follow KOVRA_USER_DATA_DIR). Held in memory, rewritten whole and atomically
// on every change. A file that cannot be read is never overwritten: changes then stay in memory.
// Safe to use from several threads.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra {

class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);

    // $XDG_CONFIG_HOME/com.vantri.kovra-desktop/user-defaults.json, opened on first use.
    static UserDefaults& standard();
    // The same defaults, for a holder that may outlive the caller (a worker still running at exit).
    static std::shared_ptr<UserDefaults> sharedStandard();

    std::optional<Json> value(std::string_view key) const;
    // The number under the key; 0 when there is none or it is not a number.
    double number(std::string_view key) const;
    // Sets the value and saves; a save failure is swallowed (the value stays in memory).
    void set(std::string_view key, Json value);
    void setNumber(std::string_view key, double value) { set(key, Json(value)); }
    // None when absent or not a list of texts.
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    void setStringList(std::string_view key, const std::vector<std::string>& values);
    void remove(std::string_view key);
    // Removes every entry whose key matches and saves once; the number removed.
    std::size_t removeWhere(const std::function<bool(std::string_view key)>& matches);

    const std::filesystem::path& file() const noexcept { return file_; }
    // False when the file was there but could not be read: changes then stay in memory and are
    // lost at the end of the run.
    bool persists() const;

private:
    void save();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json root_;
    bool writable_ = true; // decided by the constructor, never changed after
};

} // namespace kovra
