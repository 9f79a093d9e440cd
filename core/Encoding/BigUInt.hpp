#pragma once
// Arbitrary-precision unsigned integer for exact arithmetic on amounts: base 2^32 limbs, least
// significant first, never a zero top limb (zero has no limbs). Values up to 512 bits live
// inside the object, so 256-bit amounts and their products never touch the heap.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

class UIntBytes;

// Thrown only when a caller leaves an operation's domain (a larger value subtracted, a zero
// divisor, a negative or absurd power of ten): wrapping or guessing would corrupt an amount.
class ArithmeticError : public Error {
public:
    using Error::Error;
};

class BigUInt {
public:
    // Longest decimal text read, and the largest pow10 exponent: far beyond any amount, small
    // enough that hostile input cannot make the quadratic conversions expensive.
    static constexpr std::size_t maxDecimalDigits = 4096;

    BigUInt() noexcept = default;
    BigUInt(uint64_t value) noexcept; // implicit, so integer literals read as values
    explicit BigUInt(const UIntBytes& value);

    BigUInt(const BigUInt& other);
    BigUInt(BigUInt&& other) noexcept;
    BigUInt& operator=(const BigUInt& other);
    BigUInt& operator=(BigUInt&& other) noexcept;
    ~BigUInt() = default;

    // Plain ASCII decimal digits, leading zeros allowed; no trimming, sign, point or "0x".
    // Empty text and texts over maxDecimalDigits give none.
    static std::optional<BigUInt> fromText(std::string_view text);
    // An integer text from loose JSON: trimmed of white space and line breaks; blank gives 0;
    // decimal digits, or "0x"/"0X" and hex digits, give their value; anything else (a sign, a
    // point, an exponent, inner space, a lone "0x") gives none.
    static std::optional<BigUInt> jsInteger(std::string_view text);
    // Hex digits of either case, most significant first, no "0x"; none for empty text or any
    // other character.
    static std::optional<BigUInt> fromHex(std::string_view digits);

    // 10^n for 0 <= n <= maxDecimalDigits; ArithmeticError outside.
    static BigUInt pow10(int n);

    UIntBytes uintBytes() const;
    // The value itself when it fits in 64 bits, else none.
    std::optional<uint64_t> uint64() const noexcept;
    std::string description() const;
    // Lower-case hex digits without "0x" or leading zeros; "0" for zero.
    std::string hex() const;
    bool isZero() const noexcept { return size_ == 0; }
    std::span<const uint32_t> limbs() const noexcept { return {data(), size_}; }

    struct QuotientAndRemainder;
    // n = quotient × divisor + remainder, remainder < divisor. ArithmeticError for a zero divisor.
    QuotientAndRemainder quotientAndRemainder(const BigUInt& divisor) const;
    // The quotient rounded up whenever the remainder is not zero.
    BigUInt ceilDivided(const BigUInt& divisor) const;

    friend BigUInt operator+(const BigUInt& a, const BigUInt& b);
    // ArithmeticError when b > a.
    friend BigUInt operator-(const BigUInt& a, const BigUInt& b);
    friend BigUInt operator*(const BigUInt& a, const BigUInt& b);
    friend BigUInt operator/(const BigUInt& a, const BigUInt& b);
    friend BigUInt operator%(const BigUInt& a, const BigUInt& b);

    friend bool operator==(const BigUInt& a, const BigUInt& b) noexcept;
    friend std::strong_ordering operator<=>(const BigUInt& a, const BigUInt& b) noexcept;

    std::size_t hash() const noexcept;

private:
    static constexpr uint32_t inlineCapacity = 16;

    uint32_t* data() noexcept { return heap_ ? heap_.get() : inline_; }
    const uint32_t* data() const noexcept { return heap_ ? heap_.get() : inline_; }
    // Sets the size to n limbs; limbs beyond the old size are zero, older ones kept.
    void resize(uint32_t n);
    void trim() noexcept;
    // this = this × factor + addend, in place.
    void multiplyAdd(uint32_t factor, uint32_t addend);
    // this = this / divisor, in place; returns the remainder.
    uint32_t divideSmall(uint32_t divisor) noexcept;

    uint32_t size_ = 0;
    uint32_t capacity_ = inlineCapacity;
    std::unique_ptr<uint32_t[]> heap_;
    uint32_t inline_[inlineCapacity] = {};
};

struct BigUInt::QuotientAndRemainder {
    BigUInt quotient;
    BigUInt remainder;
};

} // namespace kovra

template <>
struct std::hash<kovra::BigUInt> {
    std::size_t operator()(const kovra::BigUInt& value) const noexcept { return value.hash(); }
};
