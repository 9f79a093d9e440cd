// The shortest digits of a double, found by our own search, against std::to_chars over every binary
// exponent, every power of two, the subnormals and random bit patterns; and the ECMAScript layout
// written from them against the same layout made from to_chars's digits.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Encoding/FloatText.hpp"

using namespace kovra;

namespace {

// |value| = digits × 10^exponent as std::to_chars prints it shortest (decimalDigits reads them from
// its text), trailing zeros cut.
FloatText::Shortest byToChars(double value)
{
    const FloatText::Digits digits = FloatText::decimalDigits(value);
    FloatText::Shortest out{std::stoull(digits.digits), digits.exponent - static_cast<int>(digits.digits.size() - 1)};
    for (; out.significand % 10 == 0; ++out.exponent) out.significand /= 10;
    return out;
}

// Number::prototype.toString's layout, made the slow way from to_chars's digits.
std::string ecmaScriptByToChars(double value)
{
    if (value == 0) return "0";
    const auto [significand, exponent] = byToChars(value);
    const std::string digits = std::to_string(significand);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + k;
    const auto size = [](int count) { return static_cast<std::size_t>(count); };
    std::string text = value < 0 ? "-" : "";
    if (k <= n && n <= 21) return text + digits + std::string(size(n - k), '0');
    if (0 < n && n <= 21) return text + digits.substr(0, size(n)) + "." + digits.substr(size(n));
    if (-6 < n && n <= 0) return text + "0." + std::string(size(-n), '0') + digits;
    text += digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (n - 1 < 0 ? "-" : "+");
    return text + std::to_string(std::abs(n - 1));
}

double read(const std::string& text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Doubles that reach every branch of the search: the extremes, powers of ten, integers, texts of
// 17 digits; each binary exponent with its smallest, largest and some random significands (the
// power of two at each has its lower neighbour closer), the first subnormals one by one, random
// bit patterns, and short decimals (prices, ids) as read.
std::vector<double> samples()
{
    std::mt19937_64 random(20261218);
    using Limits = std::numeric_limits<double>;
    std::vector<double> values = {Limits::min(), Limits::max(), Limits::denorm_min(), Limits::epsilon(),
                                  std::bit_cast<double>(uint64_t{0x000F'FFFF'FFFF'FFFF}), // the largest subnormal
                                  std::nextafter(Limits::min(), 1.0), std::nextafter(Limits::max(), 0.0),
                                  0.1 + 0.2, 1.0 / 3, 2.0 / 3, 123456789.12345679, 8.98846567431158e307,
                                  9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 0x1p63, 0x1p64};
    for (int power = -323; power <= 308; ++power) values.push_back(read("1e" + std::to_string(power)));
    for (int integer = 1; integer <= 100'000; ++integer) values.push_back(integer);
    for (int bits = 1; bits < 64; ++bits)
        for (double offset : {-1.0, 0.0, 1.0}) values.push_back(std::ldexp(1.0, bits) + offset);
    for (int i = 0; i < 20'000; ++i) { // 17 digits, most of which need all of them
        std::string digits = std::to_string(10'000'000'000'000'000u + random() % 90'000'000'000'000'000u);
        values.push_back(read(digits.insert(1 + random() % 16, ".") + "e" + std::to_string(static_cast<int>(random() % 600) - 300)));
    }
    const uint64_t fractionBits = (uint64_t{1} << 52) - 1;
    for (uint64_t exponent = 0; exponent < 0x7ff; ++exponent) {
        for (uint64_t fraction : {uint64_t{0}, uint64_t{1}, uint64_t{2}, fractionBits, fractionBits - 1, uint64_t{1} << 51})
            if (exponent != 0 || fraction != 0) values.push_back(std::bit_cast<double>(exponent << 52 | fraction));
        for (int i = 0; i < 40; ++i) values.push_back(std::bit_cast<double>(exponent << 52 | ((random() & fractionBits) | 1)));
    }
    for (uint64_t bits = 1; bits < 5000; ++bits) values.push_back(std::bit_cast<double>(bits));
    while (values.size() < 3'000'000) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
    }
    for (int i = 0; i < 200'000; ++i) {
        const double value = read(std::to_string(random() % 100'000'000'000'000'000u).substr(0, 1 + random() % 17) + "e" +
                                  std::to_string(static_cast<int>(random() % 660) - 340));
        values.push_back(value);
    }
    std::erase_if(values, [](double value) { return value == 0 || !std::isfinite(value); });
    return values;
}

} // namespace

TEST(FloatText, ShortestDigitsAreThoseOfToChars)
{
    int failures = 0;
    for (double value : samples()) {
        const auto ours = FloatText::shortest(value);
        const auto expected = byToChars(value);
        if (ours.significand == expected.significand && ours.exponent == expected.exponent) continue;
        ADD_FAILURE() << std::hexfloat << value << ": " << ours.significand << "e" << ours.exponent << " instead of "
                      << expected.significand << "e" << expected.exponent;
        if (++failures == 10) return;
    }
}

TEST(FloatText, ShortestOfZeroAndNonFiniteIsZero)
{
    for (double value : {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(FloatText::shortest(value).significand, 0u) << value;
        EXPECT_EQ(FloatText::shortest(value).exponent, 0) << value;
    }
}

// Every layout (integer, point inside, leading zeros, exponent) from every digit count, with a
// sign or without, written into a buffer of exactly the room the writer asks for, never longer
// than the bound a document's buffer is sized by, and read back as the very same double.
TEST(FloatText, ECMAScriptTextIsLaidOutFromThoseDigits)
{
    int failures = 0;
    std::vector<double> values = samples();
    values.resize(300'000);
    values.push_back(0.0); // and -0.0, as "0"
    for (double scale = 1e-9; scale < 1e24; scale *= 10)
        for (double digits : {1.0, 12.0, 1.5, 123456789.0, 1.2345678901234567, 12345678901234567.0, 0.1 + 0.2})
            values.push_back(digits * scale);
    for (double value : values) {
        for (double signed_ : {value, -value}) {
            char text[FloatText::ecmaScriptRoom];
            const std::string ours(text, FloatText::writeECMAScript(text, signed_));
            const std::string expected = ecmaScriptByToChars(signed_);
            EXPECT_LE(ours.size(), FloatText::ecmaScriptBound(signed_)) << ours;
            if (signed_ != 0 && std::bit_cast<uint64_t>(read(ours)) != std::bit_cast<uint64_t>(signed_))
                ADD_FAILURE() << std::hexfloat << signed_ << ": " << ours << " reads back as " << read(ours);
            if (ours == expected) continue;
            ADD_FAILURE() << std::hexfloat << signed_ << ": " << ours << " instead of " << expected;
            if (++failures == 10) return;
        }
    }
}
