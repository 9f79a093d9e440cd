// Decimal reads amounts that people type and paste and that services send. Reading must never
// crash and stays inside its bounds, and what it reads is exact: its plain text reads back to it,
// its arithmetic undoes itself, rounding agrees with the fixed text, and units convert both ways.
// The input is two numbers, one per line.
#include <compare>
#include <cstdlib>
#include <string_view>

#include "Encoding/Decimal.hpp"

using namespace kovra;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    const std::string_view first = input.substr(0, split);
    const std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    for (std::string_view text : {first, second}) {
        const auto whole = Decimal::parse(text);
        const auto leading = Decimal::leading(text);
        // A whole number is also the leading one; a bound refuses both readers alike.
        if (whole) require(leading && *leading == *whole);
        if (whole) require(!Decimal::outOfBounds(text));
        if (Decimal::outOfBounds(text)) require(!whole);
        if (!leading) continue;
        const Decimal& x = *leading;
        require(x.mantissa().description().size() <= Decimal::maxDigits);
        require(Decimal::parse(x.plainText()) == x);
        require(x.fractionDigits() >= 0);
        const int places = static_cast<int>(size % 24);
        for (auto rounding : {Decimal::Rounding::halfAwayFromZero, Decimal::Rounding::towardZero}) {
            const Decimal rounded = x.rounded(places, rounding);
            require(Decimal::parse(x.fixed(places, rounding)) == rounded);
            require(rounded.fractionDigits() <= places);
            if (auto units = x.units(places, rounding)) require(Decimal::fromUnits(*units, places) == rounded);
            else require(x.isNegative() && !x.isZero());
        }
        if (auto back = Decimal::fromDouble(x.toDouble())) require(back->isNegative() == (x.isNegative() && !back->isZero()));
    }

    const auto a = Decimal::parse(first), b = Decimal::parse(second);
    if (!a || !b) return 0;
    const Decimal sum = *a + *b, difference = *a - *b, product = *a * *b;
    require(sum - *b == *a);
    require(difference + *b == *a);
    require(*b * *a == product);
    require(-(*b - *a) == difference);
    const auto order = *a <=> *b;
    require((order == std::strong_ordering::equal) == difference.isZero());
    require((order == std::strong_ordering::less) == (difference.isNegative() && !difference.isZero()));
    if (!b->isZero()) {
        const Decimal quotient = a->divided(*b, 12, Decimal::Rounding::towardZero);
        require(quotient.fractionDigits() <= 12);
        // Cut toward zero: the quotient times the divisor never passes the dividend in size.
        const Decimal back = quotient * *b;
        const Decimal size = a->isNegative() ? -*a : *a;
        require((back.isNegative() ? -back : back) <= size);
    }
    return 0;
}
