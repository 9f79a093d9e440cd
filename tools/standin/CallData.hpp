#pragma once
// ABI call data of the calls the stand-in makes, reads or answers with on its local chains (the
// seed's tokens, the deposit mocks, deBridge's call shapes): a selector and one 32-byte word per
// static argument, or the full head and tail encoding where dynamic values are taken.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/BigUInt.hpp"

namespace kovra::standin::CallData {

// The word of an address (0x and 40 hex digits, checked by the caller) or of an unsigned integer.
// Throws Error for an amount above 2^256 - 1.
Bytes address(std::string_view address);
Bytes uint(const BigUInt& value);

// "0x", the selector of `signature` ("swap(address,uint256)") and the words, in lower-case hex.
std::string encode(std::string_view signature, const Bytes& words);

// One ABI value of a call with dynamic arguments: a static word, `bytes`, or a tuple (dynamic when
// any of its members is).
struct Value {
    bool dynamic = false;
    Bytes encoded;
};
Value word(Bytes word);
Value bytes(BytesView value);
Value tuple(const std::vector<Value>& members);
// "0x", the selector and the arguments encoded as the tuple of them, in lower-case hex.
std::string encodeCall(std::string_view signature, const std::vector<Value>& arguments);

// The selector of a signature as "0x" and 8 hex digits.
std::string selector(std::string_view signature);

// The i-th argument word of lower-case call data ("0x", selector, words), as an integer or as an
// address ("0x" and 40 hex digits); none when the data is too short or, for an address, the word
// has bits above 160.
std::optional<BigUInt> uintArgument(std::string_view data, std::size_t index);
std::optional<std::string> addressArgument(std::string_view data, std::size_t index);

} // namespace kovra::standin::CallData
