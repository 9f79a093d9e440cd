/*
 * Turns a password into a self-describing text and checks a password against one. Both directions
 * go through derive(), so they share the same rounds and key length; changing either makes texts
 * stored earlier stop matching.
 */
#include "Crypto/PasswordHash.hpp"

#include <vector>

#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"

namespace kovra::PasswordHash {

namespace {

SecretBytes derive(const SecretString& password, BytesView salt)
{
    return Primitives::pbkdf2(password.bytes(), salt, rounds, keyLength, Primitives::prfHmacSHA256);
}

std::vector<std::string_view> splitAtDollar(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('$', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

} // namespace

std::string hash(const SecretString& password)
{
    return hash(password, Primitives::randomBytes(saltLength));
}

std::string hash(const SecretString& password, BytesView salt)
{
    return "$pbkdf2$" + hex(salt) + "$" + hex(derive(password, salt));
}

bool verify(const SecretString& password, std::string_view stored)
{
    auto parts = splitAtDollar(stored);
    // The leading dollar sign yields an empty first part: "$pbkdf2$ab$cd" splits into "",
    // "pbkdf2", "ab" and "cd", so the tag sits at index 1 and the key at 3.
    if (parts.size() < 4 || parts[1] != "pbkdf2") return false;
    auto salt = fromHex(parts[2]);
    if (!salt) return false;
    try {
        std::string derived = hex(derive(password, *salt));
        bool matches = Primitives::equal(asBytes(derived), asBytes(parts[3]));
        // Wiped by hand because std::string does not clear its memory when freed.
        OPENSSL_cleanse(derived.data(), derived.size());
        return matches;
    } catch (const CryptoError&) {
        return false;
    }
}

} // namespace kovra::PasswordHash
