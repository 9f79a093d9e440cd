/*
 * Turns stored secret bytes into JSON values and back, reading absent and malformed text alike as
 * none.
 */
#include "Storage/StoredJson.hpp"

namespace kovra::StoredJson {

std::optional<Json> parse(const std::optional<SecretBytes>& text)
{
    if (!text) return std::nullopt;
    try {
        JsonParseOptions options;
        options.allowFragments = true;
        return Json::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), options);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

SecretString text(const Json& value)
{
    std::string compact = value.dump();
    SecretString secret(compact);
    // The plain text was copied into the secret above, so this wipes the whole buffer, spare
    // capacity included.
    OPENSSL_cleanse(compact.data(), compact.capacity());
    return secret;
}

} // namespace kovra::StoredJson
