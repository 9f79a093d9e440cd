#pragma once
// A JSON object file in the electron-store layout, held in memory and rewritten whole on save.
// Members are addressed by dotted key paths: "p2p.pendingPayments" is the member
// "pendingPayments" of the object under "p2p". Every "." splits, and empty components are kept
// ("a..b" has three components; "" names the root member whose name is empty).
//
// Saving writes a temporary file in the same folder with mode 0600, syncs it, renames it over the
// file and syncs the folder, so a crash leaves either the old or the new content. Missing folders
// are created with mode 0700. A file that cannot be read or parsed makes the constructor throw,
// so no instance exists that could overwrite it.
//
// Not locked: the stores that own an instance serialise their use of it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class ElectronStoreFile {
public:
    // Loads the file. A missing file, or one holding only whitespace, is an empty object.
    // Throws the read error, JsonError for text that does not parse, and CryptoError
    // "<file name> is not a JSON object" for any other top level.
    explicit ElectronStoreFile(std::filesystem::path url);

    const std::filesystem::path& url() const noexcept { return url_; }

    // The value at the key path; none when a component is missing or crosses a non-object.
    std::optional<Json> value(std::string_view keyPath) const;
    // Sets the value, turning every crossed member that is not an object into an empty object.
    // Throws JsonError, leaving the content unchanged, for a value that could not be saved or
    // read back (NaN, an infinity, or nesting deeper than the reader accepts).
    void set(std::string_view keyPath, Json value);
    // Removes the member; objects left empty stay in place.
    void remove(std::string_view keyPath);
    void removeAll();

    // Every leaf under its dotted path; empty objects add nothing and arrays are not entered.
    std::map<std::string, Json> entries() const;

    // Writes the whole content atomically. On failure the in-memory content keeps its changes.
    void save();

private:
    std::filesystem::path url_;
    Json root_;
};

} // namespace kovra
