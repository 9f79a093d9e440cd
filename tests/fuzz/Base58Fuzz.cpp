// Base58 text arrives pasted and from RPC answers. Decoding must never crash, must agree with the
// plain digit-at-a-time algorithm, and what it accepts must encode back to the same text.
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "Encoding/Base58.hpp"

namespace {

// The textbook form: one base-58 digit at a time over a byte list.
std::optional<kovra::Bytes> referenceDecode(std::string_view text)
{
    std::vector<uint8_t> value; // least significant first
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1') ++zeros;
    for (char c : text) {
        auto digit = kovra::Base58::alphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        uint32_t carry = static_cast<uint32_t>(digit);
        for (auto& byte : value) {
            uint32_t x = byte * 58u + carry;
            byte = static_cast<uint8_t>(x);
            carry = x >> 8;
        }
        for (; carry > 0; carry >>= 8) value.push_back(static_cast<uint8_t>(carry));
    }
    kovra::Bytes bytes(zeros, 0);
    bytes.insert(bytes.end(), value.rbegin(), value.rend());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = kovra::Base58::decode(text);
    if (size <= kovra::Base58::maxTextLength) {
        if (decoded != referenceDecode(text)) std::abort();
    } else if (decoded) {
        std::abort();
    }
    if (decoded && kovra::Base58::encode(*decoded) != text) std::abort();

    kovra::BytesView bytes(data, size);
    std::string encoded = kovra::Base58::encode(bytes);
    if (encoded.size() <= kovra::Base58::maxTextLength) {
        auto back = kovra::Base58::decode(encoded);
        if (!back || *back != kovra::Bytes(bytes.begin(), bytes.end())) std::abort();
    }
    return 0;
}
