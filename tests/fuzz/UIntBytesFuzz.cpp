// Number texts come from users (amounts) and from RPC answers (quantities). The readers must
// never crash, must agree with the plain digit-at-a-time conversion, and must never read a typed
// amount as hexadecimal. The first input byte picks the decimals of decimalAmount.
#include <cstdlib>
#include <string>
#include <string_view>

#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"

namespace {

// Decimal digits to minimal big-endian bytes, one digit at a time.
kovra::Bytes referenceDecimal(std::string_view digits)
{
    kovra::Bytes bytes;
    for (char c : digits) {
        unsigned carry = static_cast<unsigned>(c - '0');
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            unsigned x = *it * 10u + carry;
            *it = static_cast<uint8_t>(x);
            carry = x >> 8;
        }
        if (carry) bytes.insert(bytes.begin(), static_cast<uint8_t>(carry));
    }
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
    return kovra::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(zeros), bytes.end());
}

bool allDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

void checkMinimal(const kovra::UIntBytes& value)
{
    if (!value.bytes().empty() && value.bytes()[0] == 0) std::abort();
    // Long hex texts have longer decimal texts than the reader takes; those cannot come back.
    std::string description = value.description();
    auto again = kovra::UIntBytes::fromText(description);
    if (description.size() <= kovra::UIntBytes::maxTextLength && (!again || *again != value)) std::abort();
    if (kovra::BigUInt(value).uintBytes() != value) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto value = kovra::UIntBytes::fromText(text);
    if (value) checkMinimal(*value);

    auto big = kovra::BigUInt::fromText(text);
    if (big.has_value() != (allDigits(text) && size <= kovra::BigUInt::maxDecimalDigits)) std::abort();
    if (big) {
        if (!value || big->uintBytes() != *value) std::abort();
        if (value->bytes() != referenceDecimal(text)) std::abort();
        if (kovra::BigUInt::fromText(big->description()) != big) std::abort();
    }

    if (size > 0) {
        int decimals = data[0] % 40;
        std::string_view amount = text.substr(1);
        auto parsed = kovra::UIntBytes::decimalAmount(amount, decimals);
        if (parsed) {
            checkMinimal(*parsed);
            if (amount.find_first_of("xX") != std::string_view::npos) std::abort();
            // Without a point, the amount is the integer times 10^decimals.
            if (amount.find('.') == std::string_view::npos) {
                auto integer = kovra::UIntBytes::fromText(amount);
                if (!integer || kovra::BigUInt(*integer) * kovra::BigUInt::pow10(decimals) != kovra::BigUInt(*parsed))
                    std::abort();
            }
        }
    }
    return 0;
}
