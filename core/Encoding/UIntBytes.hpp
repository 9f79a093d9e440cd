#pragma once
// The unsigned integer of the wallet code (amounts in smallest units, gas, nonces, call-data
// words), kept as minimal big-endian bytes: zero is no bytes, and equal values have equal bytes.
// It does no arithmetic; BigUInt does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra {

class UIntBytes {
public:
    // Longest number text read (after trimming): 2048 bytes in hex, about 1700 in decimal.
    static constexpr std::size_t maxTextLength = 4096;

    UIntBytes() noexcept = default;
    explicit UIntBytes(uint64_t value);

    // Big-endian bytes; leading zero bytes are dropped.
    static UIntBytes fromBigEndian(BytesView bytes);

    // Decimal digits, or "0x"/"0X" and hex digits of either case (an odd count gets a leading
    // 0). Spaces and tabs around the text are ignored, line breaks are not. Empty text, a lone
    // "0x", a sign, a point or any other character give none.
    static std::optional<UIntBytes> fromText(std::string_view text);

    // A user's decimal amount ("1.5", ".5", "1.") in units of 10^-decimals: the fraction may
    // not have more than `decimals` digits (no rounding). Decimal digits only: "0x10" is no
    // amount. Spaces and tabs around it are ignored.
    static std::optional<UIntBytes> decimalAmount(std::string_view amount, int decimals);

    const Bytes& bytes() const noexcept { return bytes_; }
    std::string description() const;
    // The 32-byte big-endian word of contract-call data; none from 2^256 up.
    std::optional<Bytes> word() const;
    bool isZero() const noexcept { return bytes_.empty(); }

    bool operator==(const UIntBytes& other) const noexcept = default;

private:
    explicit UIntBytes(Bytes minimal) noexcept : bytes_(std::move(minimal)) {}
    friend class BigUInt;

    Bytes bytes_;
};

} // namespace kovra
