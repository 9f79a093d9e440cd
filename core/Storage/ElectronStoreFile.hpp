#pragma once
// A JSON object file in the electron-store layout, held in memory and rewritten whole on save.
// Members are addressed by dotted key paths: "p2p.pendingPayments" is the member
// "pendingPayments" of the object under "p2p". Every "." splits, and empty components are kept
// ("a..b" has three components; "" names the root member whose name is empty).
//
// Saving writes a temporary file in the same folder with mode 0600, syncs it, renames it over the
// file and syncs the folder, so a crash leaves either the old or the new content. Missing folders
// are created with mode 0700. A file that cannot be read or parsed makes the constructor throw,
// so no instance exists that could overwrite it. A save that fails puts the content back as it
// was last loaded or saved, so what is read is always what the file holds.
//
// Not locked: the stores that own an instance serialise their use of it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

// A write that would put one key's value in the place of another's: the dots of the two keys
// nest them into each other ("a.b" below a text at "a", or a text over the values under "a").
class KeyPathError : public Error {
public:
    using Error::Error;
};

class ElectronStoreFile {
public:
    // Loads the file. A missing file, or one holding only whitespace, is an empty object.
    // Throws the read error, JsonError for text that does not parse, and CryptoError
    // "<file name> is not a JSON object" for any other top level.
    explicit ElectronStoreFile(std::filesystem::path url);

    const std::filesystem::path& url() const noexcept { return url_; }
    // The whole content, an object; valid until it changes.
    const Json& content() const noexcept { return root_; }

    // The value at the key path; none when a component is missing or crosses a non-object.
    std::optional<Json> value(std::string_view keyPath) const;
    // The same without a copy; valid until the content changes.
    const Json* find(std::string_view keyPath) const;
    // Sets the value; crossed members that are missing become empty objects. Refuses, leaving the
    // content unchanged, to replace another key's value: KeyPathError when a crossed member holds
    // something that is not an object, or when the member itself is an object holding members
    // and the value is not an object. Throws JsonError, also leaving the content unchanged, for a
    // value that could not be saved or read back (NaN, an infinity, or nesting deeper than the
    // reader accepts).
    void set(std::string_view keyPath, Json value);
    // Removes the member; objects left empty stay in place.
    void remove(std::string_view keyPath);
    // Removes the member and every object on its path that it leaves empty, so no member named
    // after a part of the key path stays behind.
    void removeWithEmptyParents(std::string_view keyPath);
    void removeAll();
    // Undoes every change made since the content was last loaded or saved.
    void revert() { undo(); }

    // Every leaf under its dotted path; empty objects add nothing and arrays are not entered.
    std::map<std::string, Json> entries() const;

    // Writes the whole content atomically. On failure every change made since the content was last
    // loaded or saved is undone, and the error is passed on. Content larger than the file may be
    // to be read back is not written (FileError EFBIG): a file the next start could not open would
    // lose every setting in it.
    void save();

private:
    // A root member as it was before the first change since the last load or save; none when it
    // did not exist.
    struct Untouched {
        std::string member;
        std::optional<Json> value;
    };
    // Keeps the member as it is now, unless it was already kept since the last save.
    void keep(std::string_view member);
    bool kept(std::string_view member) const;
    void undo();
    void write() const;

    std::filesystem::path url_;
    Json root_;
    std::vector<Untouched> untouched_;
    // The whole content before a removeAll(), which makes the kept members moot.
    std::optional<Json> untouchedRoot_;
};

} // namespace kovra
