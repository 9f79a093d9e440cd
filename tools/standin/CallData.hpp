#pragma once
// ABI call data of the fixed-size calls the stand-in makes or reads on its local chains (the
// seed's tokens, the deposit mocks): a selector and one 32-byte word per static argument.
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Encoding/BigUInt.hpp"

namespace kovra::standin::CallData {

// The word of an address (0x and 40 hex digits, checked by the caller) or of an unsigned integer.
// Throws Error for an amount above 2^256 - 1.
Bytes address(std::string_view address);
Bytes uint(const BigUInt& value);

// "0x", the selector of `signature` ("swap(address,uint256)") and the words, in lower-case hex.
std::string encode(std::string_view signature, const Bytes& words);

// The selector of a signature as "0x" and 8 hex digits.
std::string selector(std::string_view signature);

// The i-th argument word of lower-case call data ("0x", selector, words), as an integer or as an
// address ("0x" and 40 hex digits); none when the data is too short or, for an address, the word
// has bits above 160.
std::optional<BigUInt> uintArgument(std::string_view data, std::size_t index);
std::optional<std::string> addressArgument(std::string_view data, std::size_t index);

} // namespace kovra::standin::CallData
