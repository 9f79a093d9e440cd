#pragma once
// The user's locale for one kind of text, as the POSIX environment names it: LC_ALL, then the
// category's own variable (LC_NUMERIC, LC_TIME …), then LANG; as an ICU locale id ("de_DE" from
// "de_DE.UTF-8@euro"), and "en_US_POSIX" for the C locale or when nothing is set.
#include <mutex>
#include <string>
#include <string_view>

namespace kovra::UserLocale {

std::string fromEnvironment(std::string_view category);

// One process-wide locale choice of a kind of text: the environment's at first use, then what
// set() gives (tests, a settings page). Safe from any thread.
class Setting {
public:
    explicit Setting(std::string_view category) : id_(fromEnvironment(category)) {}
    std::string get() const
    {
        std::lock_guard lock(mutex_);
        return id_;
    }
    void set(std::string id)
    {
        std::lock_guard lock(mutex_);
        id_ = std::move(id);
    }

private:
    mutable std::mutex mutex_;
    std::string id_;
};

} // namespace kovra::UserLocale
