/*
 * Does arithmetic on unsigned integers of any size, stored as 32-bit limbs with the least
 * significant first. Small values sit in an inline array and larger ones on the heap; resize moves
 * between them, so a pointer from data() must be taken again after it. Results are trimmed so that
 * the top limb is not zero and zero has no limbs, and comparison, division and uint64 rely on
 * this. Text is read and written in chunks of nine decimal digits, while hex text passes through
 * big-endian bytes.
 */
#include "Encoding/BigUInt.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra {

namespace {

constexpr uint64_t limbBase = uint64_t{1} << 32;
constexpr uint32_t billion = 1'000'000'000;
// Indexed by the exponent, 0 to 8; a full chunk of nine digits uses billion instead.
constexpr uint32_t smallPowersOf10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

uint32_t low(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t high(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

// The marker keeps pedantic builds from warning about a type outside the standard.
__extension__ typedef unsigned __int128 uint128;

// Little-endian 32-bit limbs as 64-bit words; an odd top limb gets a zero partner.
void packWords(std::span<const uint32_t> limbs, uint64_t* words, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        // The count must be half the limbs, rounded up, so that the lower limb of each pair
        // exists. Three limbs make two words, the second with a zero upper half.
        uint64_t upper = 2 * k + 1 < limbs.size() ? limbs[2 * k + 1] : 0;
        words[k] = upper << 32 | limbs[2 * k];
    }
}

int compareLimbs(std::span<const uint32_t> a, std::span<const uint32_t> b)
{
    // More limbs means a larger value only because both sides are trimmed; a zero limb on top
    // would make equal values differ.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

BigUInt::BigUInt(uint64_t value) noexcept
{
    inline_[0] = low(value);
    inline_[1] = high(value);
    // Both halves are stored and trim then finds the real size: 5 keeps one limb, 0 keeps none.
    size_ = 2;
    trim();
}

BigUInt::BigUInt(const UIntBytes& value)
{
    const Bytes& bytes = value.bytes();
    // Rounds up to whole limbs: five bytes 01 02 03 04 05 become the limbs 0x02030405 and 0x01.
    // The OR below needs the zeros that resize puts in new limbs.
    resize(static_cast<uint32_t>((bytes.size() + 3) / 4));
    uint32_t* limbs = data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t fromEnd = bytes.size() - 1 - i;
        limbs[fromEnd / 4] |= uint32_t{bytes[i]} << (8 * (fromEnd % 4));
    }
    // Leading zero bytes in the input can leave zero limbs on top.
    trim();
}

BigUInt::BigUInt(const BigUInt& other)
{
    resize(other.size_);
    std::copy_n(other.data(), other.size_, data());
}

BigUInt::BigUInt(BigUInt&& other) noexcept
{
    *this = std::move(other);
}

BigUInt& BigUInt::operator=(const BigUInt& other)
{
    if (this != &other) {
        // Dropping the old size first keeps resize from copying limbs that are about to be
        // overwritten. It would also empty the source in a self-assignment, hence the test above.
        size_ = 0;
        resize(other.size_);
        std::copy_n(other.data(), other.size_, data());
    }
    return *this;
}

BigUInt& BigUInt::operator=(BigUInt&& other) noexcept
{
    if (this == &other) return *this;
    // A heap block changes owner without copying. Inline limbs cannot be handed over, so they are
    // copied and any heap block held here is released.
    if (other.heap_) {
        heap_ = std::move(other.heap_);
        capacity_ = other.capacity_;
    } else {
        heap_.reset();
        capacity_ = inlineCapacity;
        std::copy_n(other.inline_, other.size_, inline_);
    }
    size_ = other.size_;
    // The source becomes a valid zero. Its capacity must go back to the inline size, because its
    // heap block is gone.
    other.size_ = 0;
    other.capacity_ = inlineCapacity;
    return *this;
}

void BigUInt::resize(uint32_t n)
{
    if (n > capacity_) {
        // At least doubling the capacity keeps repeated growth by one limb, as in multiplyAdd,
        // from copying each time.
        uint32_t capacity = std::max(n, capacity_ * 2);
        auto grown = std::make_unique<uint32_t[]>(capacity); // zero-filled
        // The old limbs must be copied before heap_ is replaced, since data() may point into the
        // block that this frees.
        std::copy_n(data(), size_, grown.get());
        heap_ = std::move(grown);
        capacity_ = capacity;
    } else if (n > size_) {
        // A value that shrank earlier can have old limbs beyond its size, so they are cleared. New
        // limbs are therefore zero in both branches, which callers depend on.
        std::fill(data() + size_, data() + n, 0u);
    }
    size_ = n;
}

void BigUInt::trim() noexcept
{
    const uint32_t* limbs = data();
    while (size_ > 0 && limbs[size_ - 1] == 0) --size_;
}

void BigUInt::multiplyAdd(uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    uint32_t* limbs = data();
    for (uint32_t i = 0; i < size_; ++i) {
        // The largest product plus the largest carry is still below 2^64, so nothing is lost.
        uint64_t t = uint64_t{limbs[i]} * factor + carry;
        limbs[i] = low(t);
        carry = high(t);
    }
    // A value of zero has no limbs, so the loop is skipped and the addend becomes the first limb.
    // Adding 0 to zero leaves it empty.
    if (carry != 0) {
        resize(size_ + 1);
        // data() is asked again because resize may have moved the limbs.
        data()[size_ - 1] = static_cast<uint32_t>(carry);
    }
}

// Divides in place from the top limb and returns the remainder. The divisor must not be zero.
uint32_t BigUInt::divideSmall(uint32_t divisor) noexcept
{
    uint64_t remainder = 0;
    uint32_t* limbs = data();
    for (uint32_t i = size_; i-- > 0;) {
        // The remainder is below the divisor, so each quotient digit fits a limb. For 2^32 divided
        // by 10, the top limb gives 0 remainder 1, and the next 429496729 remainder 6.
        uint64_t running = remainder << 32 | limbs[i];
        limbs[i] = static_cast<uint32_t>(running / divisor);
        remainder = running % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
}

std::optional<BigUInt> BigUInt::fromText(std::string_view text)
{
    // The length limit bounds the work, which grows with the square of the digit count.
    if (text.empty() || text.size() > maxDecimalDigits) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    BigUInt value;
    // Nine digits at a time: one multiply-add pass per chunk instead of per digit.
    std::size_t chunk = text.size() % 9 == 0 ? 9 : text.size() % 9;
    // The short chunk comes first so that the rest are whole: 13 digits go as 4 and 9, and
    // 1234567890123 is built as 1234 × 10^9 + 567890123.
    for (std::size_t at = 0; at < text.size(); at += chunk, chunk = 9) {
        uint32_t part = 0;
        for (char c : text.substr(at, chunk)) part = part * 10 + static_cast<uint32_t>(c - '0');
        value.multiplyAdd(chunk == 9 ? billion : smallPowersOf10[chunk], part);
    }
    value.trim();
    return value;
}

BigUInt BigUInt::pow10(int n)
{
    if (n < 0) throw ArithmeticError("arithmetic: negative power of ten");
    if (static_cast<std::size_t>(n) > maxDecimalDigits) throw ArithmeticError("arithmetic: power of ten too large");
    BigUInt value(1);
    // For n = 20 this multiplies by 10^9 twice, and the line after the loop by 100.
    for (; n >= 9; n -= 9) value.multiplyAdd(billion, 0);
    value.multiplyAdd(smallPowersOf10[n], 0);
    return value;
}

std::optional<BigUInt> BigUInt::jsInteger(std::string_view text)
{
    text = Graphemes::trimWhitespace(text);
    // Blank text counts as zero, as JavaScript's BigInt does; fromText and fromHex refuse empty
    // text instead.
    if (text.empty()) return BigUInt();
    auto bytes = UIntBytes::fromText(text);
    if (!bytes) return std::nullopt;
    return BigUInt(*bytes);
}

std::optional<BigUInt> BigUInt::fromHex(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    // Checking the digits here keeps a sign or a second prefix in the input from reaching the
    // parser behind the added "0x".
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    auto bytes = UIntBytes::fromText("0x" + std::string(digits));
    if (!bytes) return std::nullopt;
    return BigUInt(*bytes);
}

std::string BigUInt::hex() const
{
    std::string digits = kovra::hex(uintBytes().bytes());
    // Leading zero digits are cut, so 15 is "f" and not "0f". With no other digit to find, the
    // value is zero.
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

UIntBytes BigUInt::uintBytes() const
{
    // Writes whole limbs in big-endian order and then drops the leading zeros: 256 is first 00 00
    // 01 00 and then 01 00. Zero gives empty bytes.
    Bytes bytes(std::size_t{size_} * 4);
    const uint32_t* limbs = data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t fromEnd = bytes.size() - 1 - i;
        bytes[i] = static_cast<uint8_t>(limbs[fromEnd / 4] >> (8 * (fromEnd % 4)));
    }
    auto firstNonZero = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
    bytes.erase(bytes.begin(), firstNonZero);
    return UIntBytes(std::move(bytes));
}

std::optional<uint64_t> BigUInt::uint64() const noexcept
{
    // Being trimmed, a value of more than two limbs is at least 2^64. Missing limbs count as zero
    // below.
    if (size_ > 2) return std::nullopt;
    const uint32_t* limbs = data();
    const uint64_t lower = size_ > 0 ? limbs[0] : 0;
    const uint64_t upper = size_ > 1 ? limbs[1] : 0;
    return upper << 32 | lower;
}

std::string BigUInt::description() const
{
    if (isZero()) return "0";
    // Repeated division by 10^9, the divisor a constant so the compiler multiplies instead of
    // dividing. A 32-bit limb holds fewer than 10 decimal digits; digits are written from the end.
    uint32_t stack[inlineCapacity];
    std::vector<uint32_t> heap;
    uint32_t* rest = stack;
    if (size_ > inlineCapacity) {
        heap.resize(size_);
        rest = heap.data();
    }
    // The division overwrites its digits, so it works on a copy and the value stays unchanged.
    std::copy_n(data(), size_, rest);
    uint32_t restSize = size_;
    std::string text(std::size_t{size_} * 10, '0');
    std::size_t at = text.size();
    while (restSize > 0) {
        // One pass divides the whole copy by 10^9, and its remainder is the next nine digits from
        // the right.
        uint64_t remainder = 0;
        for (uint32_t i = restSize; i-- > 0;) {
            uint64_t running = remainder << 32 | rest[i];
            rest[i] = static_cast<uint32_t>(running / billion);
            remainder = running % billion;
        }
        while (restSize > 0 && rest[restSize - 1] == 0) --restSize;
        auto chunk = static_cast<uint32_t>(remainder);
        // Inner chunks need their zeros: 1000000005 gives remainder 5, written as 000000005, and
        // then 1, written alone because nothing is left.
        std::size_t stop = restSize == 0 ? 0 : 9; // only the leading chunk goes unpadded
        for (std::size_t written = 0; written < 9 && (chunk != 0 || written < stop); ++written) {
            text[--at] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    return text.substr(at);
}

BigUInt operator+(const BigUInt& a, const BigUInt& b)
{
    const BigUInt& longer = a.size_ >= b.size_ ? a : b;
    const BigUInt& shorter = a.size_ >= b.size_ ? b : a;
    BigUInt sum;
    // One extra limb takes the last carry; trim drops it when it stays zero.
    sum.resize(longer.size_ + 1);
    uint32_t* out = sum.data();
    const uint32_t* x = longer.data();
    const uint32_t* y = shorter.data();
    uint64_t carry = 0;
    for (uint32_t i = 0; i < longer.size_; ++i) {
        uint64_t t = uint64_t{x[i]} + (i < shorter.size_ ? y[i] : 0) + carry;
        out[i] = low(t);
        carry = high(t);
    }
    out[longer.size_] = static_cast<uint32_t>(carry);
    sum.trim();
    return sum;
}

BigUInt operator-(const BigUInt& a, const BigUInt& b)
{
    // The type has no negative values. This check also guarantees that no borrow is left after the
    // top limb.
    if (a < b) throw ArithmeticError("arithmetic: subtraction below zero");
    BigUInt difference;
    difference.resize(a.size_);
    uint32_t* out = difference.data();
    const uint32_t* x = a.data();
    const uint32_t* y = b.data();
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < a.size_; ++i) {
        // Needs 64 bits: a limb of 0xFFFFFFFF plus a borrow is 2^32, which would wrap to 0 in 32
        // bits and lose the borrow.
        uint64_t subtrahend = uint64_t{i < b.size_ ? y[i] : 0} + borrow;
        // For 2^32 − 1 the low limb is 0 − 1, which keeps 0xFFFFFFFF and borrows; the top limb
        // then becomes 0 and is trimmed.
        out[i] = static_cast<uint32_t>(uint64_t{x[i]} - subtrahend);
        borrow = x[i] < subtrahend ? 1 : 0;
    }
    difference.trim();
    return difference;
}

BigUInt operator*(const BigUInt& a, const BigUInt& b)
{
    if (a.isZero() || b.isZero()) return {};
    // Schoolbook on 64-bit words: a quarter of the limb products, and the carry chain that
    // bounds the speed is a quarter as long. Values up to 512 bits stay on the stack.
    const std::size_t nx = (a.size_ + 1) / 2;
    const std::size_t ny = (b.size_ + 1) / 2;
    uint64_t stack[2 * BigUInt::inlineCapacity];
    std::vector<uint64_t> heap;
    uint64_t* words = stack;
    // One buffer holds both factors and the product, which is as long as the two together, hence
    // twice nx + ny.
    if (2 * (nx + ny) > std::size(stack)) {
        heap.resize(2 * (nx + ny));
        words = heap.data();
    }
    uint64_t* x = words;
    uint64_t* y = x + nx;
    uint64_t* out = y + ny;
    packWords(a.limbs(), x, nx);
    packWords(b.limbs(), y, ny);
    // The rows add to what is there, and the stack array starts uninitialised.
    std::fill(out, out + nx + ny, uint64_t{0});
    for (std::size_t i = 0; i < nx; ++i) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < ny; ++j) {
            // The largest product plus two largest words is exactly 2^128 − 1, so this sum cannot
            // overflow.
            uint128 t = uint128{x[i]} * y[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        // Plain assignment is enough, as no earlier row has reached this word.
        out[i + ny] = carry;
    }
    BigUInt product;
    product.resize(static_cast<uint32_t>(2 * (nx + ny)));
    uint32_t* limbs = product.data();
    for (std::size_t k = 0; k < nx + ny; ++k) {
        limbs[2 * k] = low(out[k]);
        limbs[2 * k + 1] = high(out[k]);
    }
    product.trim();
    return product;
}

BigUInt::QuotientAndRemainder BigUInt::quotientAndRemainder(const BigUInt& divisor) const
{
    if (divisor.isZero()) throw ArithmeticError("arithmetic: division by zero");
    // From here on the value has at least as many limbs as the divisor, so m - n below cannot
    // wrap.
    if (*this < divisor) return {BigUInt(), *this};
    // A single limb needs its own path, because the estimate below reads the divisor's second limb
    // from the top.
    if (divisor.size_ == 1) {
        BigUInt quotient(*this);
        uint32_t remainder = quotient.divideSmall(divisor.data()[0]);
        return {std::move(quotient), BigUInt(remainder)};
    }

    // Knuth's algorithm D (TAOCP 4.3.1) on 32-bit digits: normalise so the divisor's top bit is
    // set, then each quotient digit is estimated from the top two digits and corrected at most twice.
    const uint32_t m = size_;
    const uint32_t n = divisor.size_;
    const uint32_t* u = data();
    const uint32_t* v = divisor.data();
    // The top limb is not zero, so the shift is 0 to 31. A top limb of 5 has 29 leading zero bits
    // and becomes 0xA0000000.
    const int shift = std::countl_zero(v[n - 1]);
    // Widening to 64 bits matters when the shift is 0: moving a 32-bit value right by 32 would be
    // undefined, while here it gives 0.
    auto shiftedDigit = [shift](const uint32_t* digits, uint32_t i) {
        uint64_t upper = uint64_t{digits[i]} << shift;
        uint64_t lower = i > 0 ? uint64_t{digits[i - 1]} >> (32 - shift) : 0;
        return static_cast<uint32_t>(upper | lower);
    };

    BigUInt normalisedDivisor;
    normalisedDivisor.resize(n);
    uint32_t* vn = normalisedDivisor.data();
    for (uint32_t i = 0; i < n; ++i) vn[i] = shiftedDigit(v, i);

    BigUInt remainder;
    // The extra limb takes the bits that the shift pushes out of the top. This buffer starts as
    // the dividend and ends as the remainder.
    remainder.resize(m + 1);
    uint32_t* un = remainder.data();
    for (uint32_t i = 0; i < m; ++i) un[i] = shiftedDigit(u, i);
    un[m] = static_cast<uint32_t>(uint64_t{u[m - 1]} >> (32 - shift));

    BigUInt quotient;
    quotient.resize(m - n + 1);
    uint32_t* q = quotient.data();

    // Quotient digits come from the top down, each one reducing the dividend before the next is
    // estimated.
    for (uint32_t j = m - n + 1; j-- > 0;) {
        uint64_t numerator = uint64_t{un[j + n]} << 32 | un[j + n - 1];
        uint64_t qhat = numerator / vn[n - 1];
        uint64_t rhat = numerator % vn[n - 1];
        while (qhat >= limbBase || qhat * vn[n - 2] > (rhat << 32 | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            // Once rhat reaches 2^32 the test can no longer hold, and shifting it left by 32 would
            // overflow.
            if (rhat >= limbBase) break;
        }
        // un[j .. j+n] -= qhat × vn
        int64_t borrow = 0;
        int64_t t = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t p = qhat * vn[i];
            t = int64_t{un[i + j]} - borrow - static_cast<int64_t>(p & 0xFFFFFFFFu);
            un[i + j] = static_cast<uint32_t>(t);
            // The borrow joins the product's high half with the underflow; t >> 32 is negative
            // after an underflow, so subtracting it increases the borrow.
            borrow = static_cast<int64_t>(p >> 32) - (t >> 32);
        }
        t = int64_t{un[j + n]} - borrow;
        un[j + n] = static_cast<uint32_t>(t);
        q[j] = static_cast<uint32_t>(qhat);
        if (t < 0) { // the estimate was one too large: add the divisor back
            --q[j];
            uint64_t carry = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t sum = uint64_t{un[i + j]} + vn[i] + carry;
                un[i + j] = low(sum);
                carry = high(sum);
            }
            // The carry out of this limb is dropped on purpose: it cancels the borrow that made t
            // negative.
            un[j + n] = static_cast<uint32_t>(uint64_t{un[j + n]} + carry);
        }
    }

    // Shifts the remainder back by the amount used to normalise. Reading un[i + 1] stays in bounds
    // because the buffer has m + 1 limbs.
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t lower = uint64_t{un[i]} >> shift;
        uint64_t upper = (uint64_t{un[i + 1]} << (32 - shift)) & 0xFFFFFFFFu;
        un[i] = static_cast<uint32_t>(lower | upper);
    }
    // A remainder is smaller than the divisor, so n limbs hold it.
    remainder.size_ = n;
    remainder.trim();
    quotient.trim();
    return {std::move(quotient), std::move(remainder)};
}

BigUInt BigUInt::ceilDivided(const BigUInt& divisor) const
{
    auto [quotient, remainder] = quotientAndRemainder(divisor);
    if (remainder.isZero()) return quotient;
    // A remainder means the exact result lies above the quotient: 10 by 4 gives 2 remainder 2 and
    // so 3, while 8 by 4 stays 2.
    return quotient + BigUInt(1);
}

// Either operator runs the whole division, so code that needs both results should call
// quotientAndRemainder once.
BigUInt operator/(const BigUInt& a, const BigUInt& b) { return a.quotientAndRemainder(b).quotient; }
BigUInt operator%(const BigUInt& a, const BigUInt& b) { return a.quotientAndRemainder(b).remainder; }

bool operator==(const BigUInt& a, const BigUInt& b) noexcept
{
    return compareLimbs(a.limbs(), b.limbs()) == 0;
}

std::strong_ordering operator<=>(const BigUInt& a, const BigUInt& b) noexcept
{
    // Comparing the int with 0 turns −1, 0 and 1 into less, equal and greater.
    return compareLimbs(a.limbs(), b.limbs()) <=> 0;
}

std::size_t BigUInt::hash() const noexcept
{
    // Equal values have the same trimmed limbs and therefore the same hash.
    std::size_t h = size_;
    for (uint32_t limb : limbs()) h ^= limb + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace kovra
