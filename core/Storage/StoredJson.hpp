#pragma once
// The JSON texts the stores keep: parsed with bare strings, numbers, Booleans and null allowed at
// the top level, and written compact. Texts may hold secrets, so copies are wiped.
#include <optional>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"

namespace kovra::StoredJson {

// None when there is no text or it does not parse.
std::optional<Json> parse(const std::optional<SecretBytes>& text);
// Throws JsonError for a value JSON cannot hold (NaN, an infinity).
SecretString text(const Json& value);

} // namespace kovra::StoredJson
