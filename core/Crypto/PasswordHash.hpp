#pragma once
// The stored form of the wallet password: "$pbkdf2$" + salt hex + "$" + key hex, where the
// key is PBKDF2-HMAC-SHA256 (100000 rounds, 32 bytes) of the UTF-8 password.
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::PasswordHash {

inline constexpr int rounds = 100000;
inline constexpr std::size_t keyLength = 32;
inline constexpr std::size_t saltLength = 16;

// With 16 fresh random salt bytes; the text is 105 characters long.
std::string hash(const SecretString& password);

// Deterministic form for a given salt (of any length). Throws the key-derivation error.
std::string hash(const SecretString& password, BytesView salt);

// Whether the password matches a stored text. Never throws: a malformed text is simply no match.
// The hash part is compared as text, in constant time, and must be the lowercase digits hash() writes.
bool verify(const SecretString& password, std::string_view stored);

} // namespace kovra::PasswordHash
