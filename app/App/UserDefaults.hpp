#pragma once
// The application's per-user defaults: small markers that belong to the user rather than to a
// data folder (seen announcement ids, the last platform-touch report per wallet). Kept in one
// settings file, $XDG_CONFIG_HOME/com.vantri.kovra-desktop.conf, each value stored as its JSON
// text so that numbers and lists read back with their kind. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QSettings;

namespace kovra {

class UserDefaults {
public:
    // The file the application uses: under $XDG_CONFIG_HOME (default ~/.config), read anew on
    // every call.
    static QString standardFile();
    // The defaults over standardFile(), opened on first use.
    static UserDefaults& standard();

    explicit UserDefaults(const QString& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // None when absent or not a list of texts.
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    void setStringList(std::string_view key, const std::vector<std::string>& values);
    // None when absent or not a number.
    std::optional<double> number(std::string_view key) const;
    void setNumber(std::string_view key, double value);
    void remove(std::string_view key);
    // Writes pending changes to the file.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace kovra
