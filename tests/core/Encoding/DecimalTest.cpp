/*
 * Checks Decimal from reading through rounding and exact arithmetic to printing, first with tables
 * and then against a JSON fixture. Results are largely compared as plainText(), which uses no
 * exponent and drops trailing zeros, so one string stands for one value. Three readers are told
 * apart: leading takes the longest number at the start, parse demands that the whole text be a
 * number, and outOfBounds describes numbers too large, too small or too long to hold. Operands in
 * the arithmetic tests come through dec(), which rests on leading.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Encoding/Decimal.hpp"
#include "TestSupport.hpp"

namespace kovra {
// Has to stand in namespace kovra, where googletest finds it by the type of its argument; failed
// comparisons then show the sign and top.
void PrintTo(const Decimal::OutOfBounds& past, std::ostream* out)
{
    *out << (past.negative ? "negative" : "positive") << ", top " << past.top;
}
} // namespace kovra

using namespace kovra;

namespace {

using Rounding = Decimal::Rounding;

// Uses leading, so trailing text in a table entry is ignored: "1.5abc" would count as 1.5. Only
// text without a number at its start throws.
Decimal dec(const std::string& text)
{
    auto value = Decimal::leading(text);
    if (!value) throw std::invalid_argument("bad number in test table: " + text);
    return *value;
}

// Turns bare hex digits into the double with that bit pattern, for example 3ff0000000000000 into
// 1.0. from_chars takes no "0x" prefix in base 16, and text it cannot read leaves the bits at 0.
double fromBits(const std::string& hex)
{
    uint64_t bits = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    return std::bit_cast<double>(bits);
}

// Any name other than "towardZero" means halfAwayFromZero, so a misspelt name would not be noticed
// here.
Rounding roundingNamed(const std::string& name)
{
    return name == "towardZero" ? Rounding::towardZero : Rounding::halfAwayFromZero;
}

} // namespace

TEST(Decimal, ReadsTheLongestLeadingNumber)
{
    struct Case {
        std::string text;
        std::optional<std::string> plain;
    };
    // An exponent counts only with digits after it, so "1e+" is 1, and a second point ends the
    // number. The no-break space is not skipped as a blank; its literal is split before the "1"
    // because a hex escape would swallow that digit. Up to 200 digits are read and 201 are
    // refused, but leading zeros do not count, as the last case shows with 5000 of them.
    const Case cases[] = {
        {"1.5", "1.5"}, {"1.5abc", "1.5"}, {"  -2.50 USD", "-2.5"}, {"+.5", "0.5"}, {"5.", "5"}, {"007", "7"},
        {"1e3", "1000"}, {"1E-3", "0.001"}, {"2.1e+4x", "21000"}, {"1e", "1"}, {"1e+", "1"}, {"3e-x", "3"},
        {"1.2.3", "1.2"}, {"1,5", "1"}, {"-0", "0"}, {"-0.000", "0"}, {"0.000000000000000001", "0.000000000000000001"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
        {"\n\t 4", "4"},
        {"", std::nullopt}, {" ", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt}, {"abc", std::nullopt},
        {"e5", std::nullopt}, {".e1", std::nullopt}, {"$5", std::nullopt}, {"\xC2\xA0" "1", std::nullopt},
        // Past the bounds: no number, so no hostile text makes the arithmetic expensive.
        {"1e401", std::nullopt}, {"1e-401", std::nullopt}, {"1e999999999999999999999", std::nullopt},
        {std::string(201, '7'), std::nullopt}, {std::string(200, '7'), std::string(200, '7')},
        {"0." + std::string(390, '0') + "1", "0." + std::string(390, '0') + "1"},
        {std::string(5000, '0') + "1", "1"},
    };
    for (const auto& c : cases) {
        const auto value = Decimal::leading(c.text);
        EXPECT_EQ(value ? std::optional(value->plainText()) : std::nullopt, c.plain) << '"' << c.text << '"';
    }
}

TEST(Decimal, ReadsAWholeTextOnly)
{
    // Blanks around the number are allowed, but anything left over refuses the text. "12abc",
    // "1.2.3" and "1e" all fail here, though leading would read a number from each.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"12.5", "12.5"}, {" 1e3 ", "1000"}, {"\t-0.25\n", "-0.25"}, {"+.5", "0.5"}, {"5.", "5"},
        {"12abc", std::nullopt}, {"1.2.3", std::nullopt}, {"1e", std::nullopt}, {"1 2", std::nullopt},
        {"0x10", std::nullopt}, {"NaN", std::nullopt}, {"Infinity", std::nullopt}, {"", std::nullopt},
        {"1e401", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& [text, plain] : cases) {
        const auto value = Decimal::parse(text);
        EXPECT_EQ(value ? std::optional(value->plainText()) : std::nullopt, plain) << '"' << text << '"';
    }
}

// What lies past the bounds is still told apart from what is no number at all: its sign and the
// place of its leading digit.
TEST(Decimal, TellsNumbersPastTheBoundsFromNonNumbers)
{
    using Past = Decimal::OutOfBounds;
    // top is the place of the leading digit, so the magnitude lies from 10^(top - 1) up to but not
    // including 10^top: 1e400 has 401 digits before the point and top 401, while 1e-401 has 400
    // zeros after the point and top -400. The text of 250 threes is about 0.0033, a modest size,
    // yet it is past the bounds because it has too many digits.
    const std::pair<std::string, std::optional<Past>> cases[] = {
        {"1e400", Past{false, 401}}, {" 1E+401 ", Past{false, 402}}, {"-2.5e900", Past{true, 901}},
        {"1e-401", Past{false, -400}}, {"-1e-3000", Past{true, -2999}}, {"1e3000", Past{false, 3001}},
        {std::string(201, '7'), Past{false, 201}}, {"00" + std::string(201, '7') + ".50", Past{false, 201}},
        {"0.00" + std::string(250, '3'), Past{false, -2}},
        {"0." + std::string(400, '0') + "1", Past{false, -400}},
        // Read, zero or no number: nothing past the bounds.
        {"1e400x", std::nullopt}, {"1e", std::nullopt}, {"e400", std::nullopt}, {"12.5", std::nullopt},
        {std::string(200, '7'), std::nullopt}, {"1e399", std::nullopt}, {"0e900", std::nullopt},
        {"-0e-900", std::nullopt}, {"", std::nullopt}, {"Infinity", std::nullopt}, {"1.2.3", std::nullopt},
    };
    for (const auto& [text, past] : cases) {
        EXPECT_EQ(Decimal::outOfBounds(text), past) << '"' << text.substr(0, 40) << '"';
        // Whatever outOfBounds describes, parse must refuse. The reverse does not hold: "1e400x"
        // is refused by both.
        if (past) {
            EXPECT_FALSE(Decimal::parse(text)) << '"' << text.substr(0, 40) << '"';
        }
    }
    // An exponent too long to read keeps its side of the bounds.
    EXPECT_GT(Decimal::outOfBounds("1e99999999999999999999")->top, Decimal::maxExponent);
    // The sign of the number and that of its exponent are independent: a negative number close to
    // zero still has a very low top.
    EXPECT_LT(Decimal::outOfBounds("-1e-99999999999999999999")->top, -Decimal::maxExponent);
}

TEST(Decimal, ReadsDoublesByTheirShortestDigits)
{
    struct Case {
        double value;
        // Empty asks for the shortest digits that read back as the same double. A number counts
        // the digits after the first, so 16 gives 17 significant digits and 0.1 shows as
        // 0.10000000000000001.
        std::optional<int> precision;
        std::optional<std::string> plain;
    };
    const Case cases[] = {
        {0.1, std::nullopt, "0.1"}, {1.2345678, std::nullopt, "1.2345678"}, {-2.5, std::nullopt, "-2.5"},
        {1e21, std::nullopt, "1000000000000000000000"}, {1.5e-7, std::nullopt, "0.00000015"}, {-0.0, std::nullopt, "0"},
        {0.1, 16, "0.10000000000000001"}, {1.005, 16, "1.0049999999999999"},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {-std::numeric_limits<double>::infinity(), 16, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = Decimal::fromDouble(c.value, c.precision);
        EXPECT_EQ(value ? std::optional(value->plainText()) : std::nullopt, c.plain) << c.value;
    }
    // Decimal has no negative zero, so the sign of -0.0 is dropped.
    EXPECT_FALSE(Decimal::fromDouble(-0.0)->isNegative());
    EXPECT_EQ(dec("1.2345678").toDouble(), 1.2345678);
    EXPECT_EQ(dec("-0.1").toDouble(), -0.1);
    EXPECT_EQ(Decimal::fromUnits(1500000, 6).plainText(), "1.5");
}

TEST(Decimal, RoundsAndPrintsFixedPlaces)
{
    struct Case {
        std::string value;
        int places;
        Rounding rounding;
        std::string fixed;
    };
    // Ties move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. Cutting toward
    // zero makes -1.999 into -1.99. A carry may lengthen the integer part, as when 9.9999 becomes
    // 10.00, and missing places are filled with zeros.
    const Case cases[] = {
        {"0.5", 6, Rounding::halfAwayFromZero, "0.500000"},
        {"1234.5", 2, Rounding::halfAwayFromZero, "1234.50"},
        {"2.5", 0, Rounding::halfAwayFromZero, "3"},
        {"-2.5", 0, Rounding::halfAwayFromZero, "-3"},
        {"1.2345678", 6, Rounding::halfAwayFromZero, "1.234568"},
        {"1.2345678", 6, Rounding::towardZero, "1.234567"},
        {"-1.999", 2, Rounding::towardZero, "-1.99"},
        {"-0.001", 2, Rounding::halfAwayFromZero, "0.00"}, // no "-0.00"
        {"-0.005", 2, Rounding::halfAwayFromZero, "-0.01"},
        {"9.9999", 2, Rounding::halfAwayFromZero, "10.00"},
        {"0.999999", 2, Rounding::towardZero, "0.99"},
        {"1.6", 0, Rounding::towardZero, "1"},
        {"1e21", 2, Rounding::halfAwayFromZero, "1000000000000000000000.00"},
        {"0", 3, Rounding::halfAwayFromZero, "0.000"},
        {"12", 0, Rounding::halfAwayFromZero, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(dec(c.value).fixed(c.places, c.rounding), c.fixed) << c.value << " " << c.places;
    // Places below 0 or above maxPlaces are a caller's error and throw.
    EXPECT_THROW(dec("1").fixed(-1), ArithmeticError);
    EXPECT_THROW(dec("1").rounded(Decimal::maxPlaces + 1, Rounding::towardZero), ArithmeticError);
}

TEST(Decimal, ComputesExactly)
{
    // The same sum in doubles gives 0.30000000000000004.
    EXPECT_EQ((dec("0.1") + dec("0.2")).plainText(), "0.3");
    EXPECT_EQ((dec("1.5") - dec("2")).plainText(), "-0.5");
    EXPECT_EQ((dec("-1.5") * dec("-20")).plainText(), "30");
    // The places are an upper limit: an exact quotient keeps just the digits it needs.
    EXPECT_EQ(dec("30").divided(dec("20"), 6, Rounding::towardZero).plainText(), "1.5");
    EXPECT_EQ(dec("2").divided(dec("3"), 6, Rounding::halfAwayFromZero).plainText(), "0.666667");
    EXPECT_EQ(dec("-2").divided(dec("3"), 6, Rounding::towardZero).plainText(), "-0.666666");
    EXPECT_THROW(dec("1").divided(Decimal(), 2, Rounding::towardZero), ArithmeticError);
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_LT(dec("-2"), dec("-1.999"));
    EXPECT_GT(dec("0.0000001"), Decimal());
    // units scales by 10^places and returns an integer: 0.0000004 at 6 places is 0.4, which toward
    // zero gives 0. A negative value has no units and yields an empty optional instead of
    // throwing.
    EXPECT_EQ(dec("0.123456789012345678").units(18, Rounding::towardZero)->description(), "123456789012345678");
    EXPECT_EQ(dec("1.6").units(0, Rounding::towardZero)->description(), "1");
    EXPECT_EQ(dec("0.0000004").units(6, Rounding::towardZero)->description(), "0");
    EXPECT_FALSE(dec("-1").units(6, Rounding::towardZero));
    // Trailing zeros do not count: 1.250 has two fraction digits.
    EXPECT_EQ(dec("1.250").fractionDigits(), 2);
    EXPECT_EQ(dec("1200").fractionDigits(), 0);
}

TEST(Decimal, MatchesDecimalJs)
{
    const auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/decimal.json"));
    ASSERT_GE(fixture["pairs"].size(), 300u);
    for (const auto& c : fixture["pairs"]) {
        const Decimal a = dec(c["a"]), b = dec(c["b"]);
        EXPECT_EQ((a + b).plainText(), c["sum"]) << c["a"] << " + " << c["b"];
        EXPECT_EQ((a - b).plainText(), c["difference"]) << c["a"] << " - " << c["b"];
        EXPECT_EQ((a * b).plainText(), c["product"]) << c["a"] << " * " << c["b"];
        // Turns the ordering into the -1, 0 or 1 that the fixture stores.
        const int order = (a <=> b) == std::strong_ordering::less ? -1 : (a <=> b) == std::strong_ordering::greater ? 1 : 0;
        EXPECT_EQ(order, c["compare"].get<int>()) << c["a"] << " <=> " << c["b"];
        // Division is the last check in this loop, so a pair without quotients skips nothing else.
        if (!c.contains("quotients")) continue;
        // The keys are the numbers of places, as text because JSON keys are strings. Each holds
        // two results: first rounded half away from zero, then toward zero.
        for (const auto& [places, values] : c["quotients"].items()) {
            const int p = std::stoi(places);
            EXPECT_EQ(a.divided(b, p, Rounding::halfAwayFromZero).plainText(), values[0]) << c["a"] << " / " << c["b"] << " @" << p;
            EXPECT_EQ(a.divided(b, p, Rounding::towardZero).plainText(), values[1]) << c["a"] << " / " << c["b"] << " @" << p;
        }
    }
    ASSERT_GE(fixture["rounding"].size(), 300u);
    for (const auto& c : fixture["rounding"]) {
        const Decimal value = dec(c["value"]);
        const int places = c["places"];
        EXPECT_EQ(value.fractionDigits(), c["fractionDigits"].get<int>()) << c["value"];
        for (const char* name : {"halfAwayFromZero", "towardZero"}) {
            const auto& expected = c[name];
            const Rounding rounding = roundingNamed(name);
            EXPECT_EQ(value.rounded(places, rounding).plainText(), expected["rounded"]) << c["value"] << " " << name;
            EXPECT_EQ(value.fixed(places, rounding), expected["fixed"]) << c["value"] << " " << name;
            const auto units = value.units(places, rounding);
            // An entry without units is one whose conversion must give an empty optional.
            if (expected.contains("units")) {
                // Asserted, not just expected, because the next line dereferences it.
                ASSERT_TRUE(units) << c["value"];
                EXPECT_EQ(units->description(), expected["units"]) << c["value"] << " " << name;
            } else {
                EXPECT_FALSE(units) << c["value"];
            }
        }
    }
    ASSERT_GE(fixture["leading"].size(), 300u);
    for (const auto& c : fixture["leading"]) {
        const auto value = Decimal::leading(c["text"].get<std::string>());
        // A null value marks text without a number. Otherwise "none" stands in for a failed read,
        // so the comparison fails with a message instead of dereferencing an empty optional.
        if (c["value"].is_null()) EXPECT_FALSE(value) << c["text"];
        else EXPECT_EQ(value ? value->plainText() : "none", c["value"]) << c["text"];
    }
    ASSERT_GE(fixture["doubles"].size(), 250u);
    for (const auto& c : fixture["doubles"]) {
        // The input comes as bits, so the exact double is tested without depending on how a
        // decimal text is read.
        const double x = fromBits(c["bits"]);
        EXPECT_EQ(Decimal::fromDouble(x)->plainText(), c["shortest"]) << c["bits"];
        EXPECT_EQ(Decimal::fromDouble(x, 16)->plainText(), c["digits17"]) << c["bits"];
    }
}
