#pragma once
// Chromium's layout of web local storage in LevelDB: a key is "_" + origin + 0x00 + the encoded
// entry name; names and values are encoded as one format byte (0x01 Latin-1, 0x00 UTF-16LE)
// followed by the text.
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::ChromeLocalStorage {

// The key of an entry whose name is stored in the Latin-1 form.
Bytes key(std::string_view origin, std::string_view name);

// The text of an encoded value as UTF-8; none for an empty value, another format byte, an odd
// UTF-16 length or an unpaired surrogate.
std::optional<std::string> decode(BytesView value);

} // namespace kovra::ChromeLocalStorage
