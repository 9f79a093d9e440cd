#include "Keys/KeyText.hpp"

#include "Encoding/Hex.hpp"

namespace kovra::KeyText {

std::optional<SecretBytes> privateKey(std::string_view text)
{
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.size() != 2 * keyBytes) return std::nullopt;
    SecretBytes key(keyBytes);
    // A refused text leaves the buffer wiped by fromHex, and freed through the wiping allocator.
    if (!fromHex(text, key)) return std::nullopt;
    return key;
}

} // namespace kovra::KeyText
