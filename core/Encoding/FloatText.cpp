#include "Encoding/FloatText.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kovra::FloatText {

namespace {

bool isDigit(char c, bool hex)
{
    if (c >= '0' && c <= '9') return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Only called for texts that from_chars found out of range, so the sign of the position of the
// leading digit decides between overflow and underflow.
bool overflows(std::string_view text, bool hex)
{
    std::size_t i = 0;
    long long position = 0;
    bool seenNonZero = false;
    bool inFraction = false;
    char exponentMark = hex ? 'p' : 'e';
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!isDigit(c, hex)) break;
        if (!seenNonZero && c != '0') seenNonZero = true;
        if (!inFraction && seenNonZero) ++position;
        if (inFraction && !seenNonZero) --position;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] | 0x20) == exponentMark) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    return hex ? position * 4 + exponent > 0 : position + exponent > 0;
}

std::optional<double> read(std::string_view text, bool hex)
{
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    double value = 0;
    auto format = hex ? std::chars_format::hex : std::chars_format::general;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return overflows(text, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    if (error != std::errc()) return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readDecimal(std::string_view text) { return read(text, false); }
std::optional<double> readHex(std::string_view text) { return read(text, true); }

Digits decimalDigits(double value, std::optional<int> precision)
{
    char buffer[64];
    auto result = precision
                      ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, *precision)
                      : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    Digits out;
    for (char c : text.substr(0, e))
        if (c != '.') out.digits += c;
    auto exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
    return out;
}

namespace {

__extension__ typedef unsigned __int128 uint128;

// floor(log10(2^e)), floor(log10(3/4 · 2^e)) and floor(log2(10^e)) by fixed-point products, exact
// for every exponent a double has.
constexpr int floorLog10Pow2(int e) { return static_cast<int>((int64_t{e} * 661'971'961'083) >> 41); }
constexpr int floorLog10ThreeQuartersPow2(int e)
{
    return static_cast<int>((int64_t{e} * 661'971'961'083 - 274'743'187'321) >> 41);
}
constexpr int floorLog2Pow10(int e) { return static_cast<int>((int64_t{e} * 913'124'641'741) >> 38); }

// The binary exponents of doubles (value = c · 2^q) and the decimal exponents k they need.
constexpr int minQ = -1074;
constexpr int maxQ = 971;
constexpr int minK = floorLog10Pow2(minQ);
constexpr int maxK = floorLog10Pow2(maxQ);

// 10^-k = β · 2^r with 2^125 ≤ β < 2^126, kept as g = floor(β) + 1 in two halves: g = g1 · 2^63 + g0.
struct Power {
    uint64_t g1;
    uint64_t g0;
};

// Worked out by the compiler with exact big integers: 10^e for e ≥ 0, floor(2^1120 / 10^-e) below.
constexpr std::array<Power, maxK - minK + 1> makePowers()
{
    constexpr int words = 36; // 1,152 bits, little end first
    using Big = std::array<uint32_t, words>;
    // floor(x / 2^shift) + 1 (a negative shift multiplies), which is below 2^126.
    const auto take = [](const Big& x, int shift) {
        uint64_t low = 0, high = 0;
        for (int b = 0; b < 128; ++b) {
            const int bit = shift + b;
            if (bit < 0 || bit >= words * 32 || !((x[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1)) continue;
            (b < 64 ? low : high) |= uint64_t{1} << (b % 64);
        }
        if (++low == 0) ++high;
        return Power{(high << 1) | (low >> 63), low & ~(uint64_t{1} << 63)};
    };
    std::array<Power, maxK - minK + 1> powers{};
    Big power{}; // 10^e
    power[0] = 1;
    for (int e = 0; e <= -minK; ++e) {
        powers[static_cast<std::size_t>(-e - minK)] = take(power, floorLog2Pow10(e) - 125);
        uint64_t carry = 0;
        for (auto& word : power) {
            const uint64_t product = uint64_t{word} * 10 + carry;
            word = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
    }
    constexpr int m = 1120;
    Big fraction{}; // floor(2^m / 10^-e)
    fraction[m / 32] = uint32_t{1} << (m % 32);
    for (int e = -1; e >= -maxK; --e) {
        uint64_t rest = 0;
        for (std::size_t i = words; i-- > 0;) {
            const uint64_t part = (rest << 32) | fraction[i];
            fraction[i] = static_cast<uint32_t>(part / 10);
            rest = part % 10;
        }
        powers[static_cast<std::size_t>(-e - minK)] = take(fraction, m - 125 + floorLog2Pow10(e));
    }
    return powers;
}

constexpr auto powers = makePowers();

// g · cp / 2^127 rounded to odd: the integer part, with its lowest bit set when anything was cut.
uint64_t roundToOdd(const Power& g, uint64_t cp)
{
    const auto x1 = static_cast<uint64_t>((uint128{g.g0} * cp) >> 64);
    const uint128 y = uint128{g.g1} * cp;
    const uint64_t z = (static_cast<uint64_t>(y) >> 1) + x1;
    const uint64_t vbp = static_cast<uint64_t>(y >> 64) + (z >> 63);
    constexpr uint64_t mask63 = ~(uint64_t{1} << 63);
    return vbp | (((z & mask63) + mask63) >> 63);
}

// The decimal for a normal double c · 2^q, as f · 10^e with trailing zeros possibly left in f. The candidates are the multiples of 10^k (or 10^(k+1)) inside the
// interval of reals that read back to the double; the nearest wins.
Shortest toDecimal(int q, uint64_t c)
{
    const uint64_t out = c & 1;
    const uint64_t cb = c << 2;
    const uint64_t cbr = cb + 2;
    uint64_t cbl;
    int k;
    // The neighbours are equally far, but for a power of two whose lower neighbour is half as far
    // (not the least normal one: its lower neighbour is the largest subnormal).
    if (c != (uint64_t{1} << 52) || q == minQ) {
        cbl = cb - 2;
        k = floorLog10Pow2(q);
    } else {
        cbl = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    const int h = q + floorLog2Pow10(-k) + 2;
    const Power& g = powers[static_cast<std::size_t>(k - minK)];
    const uint64_t vb = roundToOdd(g, cb << h);
    const uint64_t vbl = roundToOdd(g, cbl << h);
    const uint64_t vbr = roundToOdd(g, cbr << h);

    const uint64_t s = vb >> 2;
    if (s >= 100) { // one digit fewer, if exactly one of its two candidates reads back
        const uint64_t sp10 = s / 10 * 10;
        const uint64_t tp10 = sp10 + 10;
        const bool upin = vbl + out <= sp10 << 2;
        const bool wpin = (tp10 << 2) + out <= vbr;
        if (upin != wpin) return {(upin ? sp10 : tp10) / 10, k + 1};
    }
    const uint64_t t = s + 1;
    const bool uin = vbl + out <= s << 2;
    const bool win = (t << 2) + out <= vbr;
    if (uin != win) return {uin ? s : t, k};
    const auto cmp = static_cast<int64_t>(vb - ((s + t) << 1));
    return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

// As many as 16 trailing zeros, cut in halving steps; each divisor a constant, so that no step
// takes a hardware division.
void cutTrailingZeros(Shortest& out)
{
    for (; out.significand % 100'000'000 == 0; out.exponent += 8) out.significand /= 100'000'000;
    if (out.significand % 10'000 == 0) {
        out.significand /= 10'000;
        out.exponent += 4;
    }
    if (out.significand % 100 == 0) {
        out.significand /= 100;
        out.exponent += 2;
    }
    if (out.significand % 10 == 0) {
        out.significand /= 10;
        out.exponent += 1;
    }
}

} // namespace

Shortest shortest(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    Shortest out;
    if (value == 0 || biased == 0x7ff) return out;
    if (biased != 0) {
        const int mq = -minQ + 1 - biased; // -q
        const uint64_t c = (uint64_t{1} << 52) | fraction;
        if (0 < mq && mq < 53 && ((c >> mq) << mq) == c) { // an integer below 2^53: its own digits
            out = {c >> mq, 0};
        } else {
            out = toDecimal(-mq, c);
        }
    } else { // subnormal: as few as one digit may do, which the search above does not try
        const Digits digits = decimalDigits(value);
        for (char digit : digits.digits) out.significand = out.significand * 10 + static_cast<uint64_t>(digit - '0');
        out.exponent = digits.exponent - static_cast<int>(digits.digits.size() - 1);
    }
    if (out.significand % 10 == 0) cutTrailingZeros(out);
    return out;
}

namespace {

// The eight digits of `value` (below 10^8) as the eight bytes of their text, the first digit in
// the lowest byte: split in halves, quarters and single digits, each step on every lane at once.
[[gnu::always_inline]] inline uint64_t eightDigits(uint32_t value)
{
    const uint64_t halves = value / 10'000 | uint64_t{value % 10'000} << 32;
    const uint64_t hundreds = ((halves * 10'486) >> 20) & 0x0000'007F'0000'007Fu; // ÷100 per half
    const uint64_t quarters = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = ((quarters * 103) >> 10) & 0x000F'000F'000F'000Fu; // ÷10 per quarter
    return (tens | (quarters - tens * 10) << 8) + 0x3030'3030'3030'3030u;
}

// A significand (below 10^17) as 17 digits, the significant ones first and zeros after them, and
// 24 more zeros: four words of eight digit bytes kept in registers, so that the text is stored
// eight bytes at a time from wherever it starts, without being read back from memory.
struct DigitWords {
    uint64_t words[4];
    int count; // significant digits

    explicit DigitWords(uint64_t significand)
    {
        static constexpr uint64_t powers10[] = {1u, 10u, 100u, 1'000u, 10'000u, 100'000u, 1'000'000u, 10'000'000u,
                                                100'000'000u, 1'000'000'000u, 10'000'000'000u, 100'000'000'000u,
                                                1'000'000'000'000u, 10'000'000'000'000u, 100'000'000'000'000u,
                                                1'000'000'000'000'000u, 10'000'000'000'000'000u,
                                                100'000'000'000'000'000u};
        const int rough = (std::bit_width(significand) * 1233) >> 12; // floor(log10) or one more
        count = rough + 1 - (significand < powers10[rough]);
        const uint64_t digits17 = significand * powers10[17 - count];
        words[0] = eightDigits(static_cast<uint32_t>(digits17 / 1'000'000'000));
        words[1] = eightDigits(static_cast<uint32_t>(digits17 / 10 % 100'000'000));
        words[2] = 0x3030'3030'3030'3030u + digits17 % 10;
        words[3] = 0x3030'3030'3030'3030u;
    }

    // The eight digit bytes from digit `at` (0 to 24) on.
    uint64_t from(int at) const
    {
        const auto word = static_cast<std::size_t>(at / 8);
        const int shift = at % 8 * 8;
        if (shift == 0 || word == 3) return words[word] >> shift;
        return words[word] >> shift | words[word + 1] << (64 - shift);
    }
    char first() const { return static_cast<char>(words[0]); }
};

void store(char* out, uint64_t bytes) { std::memcpy(out, &bytes, sizeof bytes); }

} // namespace

std::size_t ecmaScriptBound(double value)
{
    // |value| < 2^(e + 1): plain below 10^21 with at most floor(log10(2^(e + 1))) + 1 digits before
    // the point and 17 in all, so the digits, zeros and point take at most max(that, 17) + 1.
    // Smaller than 1: "0.", five zeros and 17 digits; or an exponent: 17 digits, ".e-308".
    const int e = static_cast<int>((std::bit_cast<uint64_t>(value) >> 52) & 0x7ff) - 1023;
    constexpr std::size_t sign = 1;
    if (e < 0 || e >= 70) return sign + 24;
    return sign + static_cast<std::size_t>(std::max(floorLog10Pow2(e + 1) + 1, 17)) + 1;
}

char* writeECMAScript(char* out, double value)
{
    static_assert(std::endian::native == std::endian::little, "digit words hold their first digit in the lowest byte");
    if (value == 0) { // -0 prints as 0
        *out++ = '0';
        return out;
    }
    if (value < 0) *out++ = '-';
    const auto [significand, exponent] = shortest(value);
    const DigitWords digits(significand);
    const int k = digits.count;
    const int n = exponent + k; // value = 0.d1…dk × 10^n
    // Stores of eight bytes; what lands past the end is scratch.
    if (k <= n && n <= 21) { // an integer: the digits, then the zeros after them
        store(out, digits.words[0]);
        store(out + 8, digits.words[1]);
        store(out + 16, digits.words[2]);
        return out + n;
    }
    if (0 < n && n <= 21) { // a point after n digits (n < k ≤ 17)
        store(out, digits.words[0]);
        store(out + 8, digits.words[1]);
        out[n] = '.';
        store(out + n + 1, digits.from(n));
        store(out + n + 9, digits.from(n + 8));
        return out + k + 1;
    }
    if (-6 < n && n <= 0) { // "0.", -n zeros, the digits
        std::memcpy(out, "0.000000", 8);
        store(out + 2 - n, digits.words[0]);
        store(out + 10 - n, digits.words[1]);
        store(out + 18 - n, digits.words[2]);
        return out + 2 - n + k;
    }
    out[0] = digits.first();
    out[1] = '.';
    store(out + 2, digits.from(1));
    store(out + 10, digits.from(9));
    out += k == 1 ? 1 : k + 1; // "d" or "d.ddd"
    *out++ = 'e';
    *out++ = n - 1 < 0 ? '-' : '+';
    return std::to_chars(out, out + 4, n - 1 < 0 ? 1 - n : n - 1).ptr;
}

} // namespace kovra::FloatText
