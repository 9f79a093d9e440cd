/*
 * Checks BigUInt from text to limbs to arithmetic and back, first with tables of edge cases, then
 * against a JSON fixture of operand pairs with their expected results. Many tests build operands
 * with big() and compare description(), so parsing and printing lie under the arithmetic checks
 * too. limbsOf shows the stored 32-bit limbs where the inner form matters: least significant
 * first, with zero as the empty list. Text that is no number gives an empty optional, while
 * impossible arithmetic throws ArithmeticError.
 */
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

// Throws on unreadable text, so a typo in a table ends the test with the offending text instead of
// comparing against some other number.
BigUInt big(const std::string& text)
{
    auto value = BigUInt::fromText(text);
    if (!value) throw std::invalid_argument("bad number in test table: " + text);
    return *value;
}

// Copies the limbs into a vector that googletest can compare and print. limbs() is called twice,
// so both calls must refer to the same storage for the two iterators to form a range.
std::vector<uint32_t> limbsOf(const BigUInt& value) { return {value.limbs().begin(), value.limbs().end()}; }

} // namespace

TEST(BigUInt, ReadsPlainDecimalTextOnly)
{
    struct Case {
        std::string text;
        // An empty optional means the text is refused; an empty vector means it is read as zero.
        std::optional<std::vector<uint32_t>> limbs;
    };
    // The accepted values sit on limb edges: 2^32 - 1 still fills one limb, 2^32 needs {0, 1} and
    // 2^64 needs {0, 0, 1}. Leading zeros add no limbs. The last text is built with an explicit
    // length of 2, since a plain literal would end at the NUL byte and be read as a valid "1".
    const Case cases[] = {
        {"0", std::vector<uint32_t>{}}, {"000", std::vector<uint32_t>{}}, {"7", std::vector<uint32_t>{7}},
        {"4294967295", std::vector<uint32_t>{0xFFFFFFFF}}, {"4294967296", std::vector<uint32_t>{0, 1}},
        {"000000000000000004294967296", std::vector<uint32_t>{0, 1}},
        {"18446744073709551616", std::vector<uint32_t>{0, 0, 1}},
        {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+1", std::nullopt}, {"-1", std::nullopt},
        {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt}, {"1\n", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = BigUInt::fromText(c.text);
        EXPECT_EQ(value ? std::optional(limbsOf(*value)) : std::nullopt, c.limbs) << '"' << c.text << '"';
    }
    // The digit limit is inclusive: exactly maxDecimalDigits nines are read, one more is refused.
    EXPECT_TRUE(BigUInt::fromText(std::string(BigUInt::maxDecimalDigits, '9')));
    EXPECT_FALSE(BigUInt::fromText(std::string(BigUInt::maxDecimalDigits + 1, '9')));
}

TEST(BigUInt, WritesDecimalTextWithPaddedInnerChunks)
{
    struct Case {
        BigUInt value;
        std::string text;
    };
    // Values come from pow10 and integers rather than from parsed text, so a parser error cannot
    // hide a writer error. 10^18 + 5 shows why padding matters: in groups of nine digits it is 1,
    // 0 and 5, which without leading zeros would print as "105".
    const Case cases[] = {
        {BigUInt(), "0"}, {BigUInt(7), "7"}, {BigUInt::pow10(9), "1000000000"},
        {BigUInt::pow10(18) + BigUInt(5), "1000000000000000005"},
        {BigUInt::pow10(27) + BigUInt::pow10(9), "1000000000000000001000000000"},
        {BigUInt(~uint64_t{0}), "18446744073709551615"},
        {BigUInt::pow10(0), "1"}, {BigUInt::pow10(18), "1" + std::string(18, '0')},
        {BigUInt::pow10(100), "1" + std::string(100, '0')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.description(), c.text);
    // Far beyond the inline limbs: the value spills to the heap and back.
    const std::string longText = "9" + std::string(999, '0') + "7";
    EXPECT_EQ(big(longText).description(), longText);
}

TEST(BigUInt, AddsAndSubtractsWithCarries)
{
    EXPECT_EQ(limbsOf(BigUInt(0xFFFFFFFFu) + BigUInt(1)), (std::vector<uint32_t>{0, 1}));
    // The carry runs through both full limbs and adds a third.
    EXPECT_EQ(BigUInt(~uint64_t{0}) + BigUInt(1), big("18446744073709551616"));
    EXPECT_EQ(BigUInt() + BigUInt(), BigUInt());
    EXPECT_TRUE((BigUInt() - BigUInt()).isZero());
    const BigUInt x = big("340282366920938463463374607431768211456"); // 2^128
    EXPECT_TRUE((x - x).isZero());
    // 2^128 is a 1 above four zero limbs. Taking 1 away borrows through all four, and the emptied
    // top limb must disappear, leaving exactly four limbs of FFFFFFFF.
    EXPECT_EQ(x - BigUInt(1), big("340282366920938463463374607431768211455"));
    EXPECT_EQ(limbsOf(x - BigUInt(1)), (std::vector<uint32_t>(4, 0xFFFFFFFF)));
    // The type has no negative values, so a smaller minuend throws instead of wrapping, both with
    // equal limb counts and with a longer subtrahend.
    EXPECT_THROW(BigUInt(1) - BigUInt(2), ArithmeticError);
    EXPECT_THROW(BigUInt(1) - x, ArithmeticError);
}

TEST(BigUInt, MultipliesSchoolbook)
{
    EXPECT_TRUE((BigUInt() * big("123456789123456789")).isZero());
    // The largest product of two single limbs: (2^32 - 1)^2 = 2^64 - 2^33 + 1.
    EXPECT_EQ(BigUInt(0xFFFFFFFFu) * BigUInt(0xFFFFFFFFu), BigUInt(0xFFFFFFFE00000001ull));
    const BigUInt max256 = big("115792089237316195423570985008687907853269984665640564039457584007913129639935");
    // Eight full limbs times eight full limbs, so each partial product is as large as it can be
    // and the carries are put under the greatest load.
    EXPECT_EQ((max256 * max256).description(),
              "13407807929942597099574024998205846127479365820592393377723561443721764030073315392623399665776056285720014482370779510884422601683867654778417822746804225");
}

TEST(BigUInt, DividesWithRemainderAndRoundsUp)
{
    struct Case {
        std::string n, d, quotient, remainder, ceil;
    };
    // ceil equals the quotient when the remainder is 0 and is one more otherwise: 7 / 2 is 3
    // remainder 1, so 4, while 6 / 2 stays 3. A dividend below the divisor, 2 / 7, gives quotient
    // 0 and itself as remainder. In the multi-limb case (2^64 + 1)(2^64 - 1) = 2^128 - 1, which
    // leaves remainder 1.
    const Case cases[] = {
        {"7", "2", "3", "1", "4"}, {"2", "7", "0", "2", "1"}, {"0", "5", "0", "0", "0"}, {"6", "2", "3", "0", "3"},
        {"0", "3", "0", "0", "0"}, {"123456789123456789", "123456789123456789", "1", "0", "1"},
        {"123456789123456789", "1", "123456789123456789", "0", "123456789123456789"},
        // 2^128 / (2^64 + 1): multi-limb divisor
        {"340282366920938463463374607431768211456", "18446744073709551617", "18446744073709551615", "1",
         "18446744073709551616"},
        // (2^256 - 1) / (10^18): the wei-to-ether split
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935", "1000000000000000000",
         "115792089237316195423570985008687907853269984665640564039457", "584007913129639935",
         "115792089237316195423570985008687907853269984665640564039458"},
    };
    for (const auto& c : cases) {
        auto [q, r] = big(c.n).quotientAndRemainder(big(c.d));
        EXPECT_EQ(q.description(), c.quotient) << c.n << " / " << c.d;
        EXPECT_EQ(r.description(), c.remainder) << c.n << " % " << c.d;
        // The operators must agree with the combined call.
        EXPECT_EQ((big(c.n) / big(c.d)).description(), c.quotient);
        EXPECT_EQ((big(c.n) % big(c.d)).description(), c.remainder);
        EXPECT_EQ(big(c.n).ceilDivided(big(c.d)).description(), c.ceil) << c.n << " ceil/ " << c.d;
    }
    EXPECT_THROW(BigUInt(1).quotientAndRemainder(BigUInt()), ArithmeticError);
    EXPECT_THROW(BigUInt(1) / BigUInt(), ArithmeticError);
    // A zero divisor throws even when the dividend is zero too.
    EXPECT_THROW(BigUInt().ceilDivided(BigUInt()), ArithmeticError);
}

TEST(BigUInt, ComparesByLimbCountThenFromTheTop)
{
    // The low limb of the larger number is 0 and that of the smaller is FFFFFFFF, so a comparison
    // starting at the bottom would get the order wrong.
    const BigUInt twoLimbs = big("4294967296");   // limbs 0, 1
    const BigUInt oneLimb = big("4294967295");    // limb FFFFFFFF
    EXPECT_LT(oneLimb, twoLimbs);
    EXPECT_GT(twoLimbs, oneLimb);
    EXPECT_LE(oneLimb, oneLimb);
    EXPECT_GE(oneLimb, oneLimb);
    EXPECT_FALSE(oneLimb < oneLimb);
    EXPECT_FALSE(oneLimb > oneLimb);
    // Equal limb counts and equal upper limbs: only the lowest limb decides.
    EXPECT_LT(big("18446744073709551616"), big("18446744073709551617"));
    EXPECT_LT(BigUInt(), BigUInt(1));
}

TEST(BigUInt, PowersOfTen)
{
    EXPECT_EQ(BigUInt::pow10(0), BigUInt(1));
    EXPECT_EQ(BigUInt::pow10(18), BigUInt(1000000000000000000ull));
    // 10^19 is the last power of ten that fits in 64 bits, so the last one that can be checked
    // against an integer literal.
    EXPECT_EQ(BigUInt::pow10(19), BigUInt(10000000000000000000ull));
    EXPECT_EQ(BigUInt::pow10(77).description(), "1" + std::string(77, '0'));
    EXPECT_THROW(BigUInt::pow10(-1), ArithmeticError);
    EXPECT_THROW(BigUInt::pow10(static_cast<int>(BigUInt::maxDecimalDigits) + 1), ArithmeticError);
}

TEST(BigUInt, ConvertsToAndFromUIntBytes)
{
    // Five big-endian bytes spell 2^32, so the top byte has to land in a second limb.
    const auto bytes = UIntBytes::fromBigEndian(Bytes{0x01, 0, 0, 0, 0});
    const BigUInt value(bytes);
    EXPECT_EQ(limbsOf(value), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(value.uintBytes(), bytes);
    EXPECT_TRUE(BigUInt(UIntBytes()).isZero());
    EXPECT_TRUE(BigUInt().uintBytes().isZero());
    // Seven bytes leave the top limb partly filled: ABCDEF above 01234567.
    const auto odd = UIntBytes::fromBigEndian(Bytes{0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67});
    EXPECT_EQ(BigUInt(odd).uintBytes(), odd);
    EXPECT_EQ(BigUInt(odd).description(), odd.description());
}

TEST(BigUInt, NarrowsToUInt64OnlyWhenItFits)
{
    struct Case {
        BigUInt value;
        std::optional<uint64_t> narrowed;
    };
    // The edge lies between 2^64 - 1, which still fits, and 2^64, which gives an empty optional.
    // The quotient case is 2^96 / 2^40 = 2^56.
    const Case cases[] = {
        {BigUInt(), 0},
        {big("0000"), 0},
        {big("4294967295"), 0xFFFFFFFFu},
        {big("4294967296"), uint64_t{1} << 32},
        {big("18446744073709551615"), UINT64_MAX},
        {big("18446744073709551616") - BigUInt(1), UINT64_MAX},
        // Arithmetic that once had more limbs narrows by its value, not by its history.
        {big("79228162514264337593543950336") / big("1099511627776"), uint64_t{1} << 56},
        {big("18446744073709551616"), std::nullopt},
        {big("18446744073709551617"), std::nullopt},
        {big("340282366920938463463374607431768211455"), std::nullopt},
        {BigUInt::pow10(4096), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.uint64(), c.narrowed) << c.value.description();
}

// A failed balance assertion names both amounts as decimal numbers, whichever type holds them.
TEST(BigUInt, FailedComparisonsPrintTheDecimalValue)
{
    const BigUInt wei = big("500000000000000001");
    EXPECT_EQ(testing::PrintToString(wei), "500000000000000001");
    EXPECT_EQ(testing::PrintToString(wei.uintBytes()), "500000000000000001");
    // googletest wraps the content of an optional in parentheses.
    EXPECT_EQ(testing::PrintToString(std::optional<BigUInt>(BigUInt())), "(0)");
}

TEST(BigUInt, EqualValuesHashAlike)
{
    EXPECT_EQ(big("007"), big("7"));
    EXPECT_EQ(std::hash<BigUInt>{}(big("007")), std::hash<BigUInt>{}(big("7")));
    EXPECT_EQ(big("0"), BigUInt());
    // The set relies on equality and hash together: 7 stored from "007" must be found by a key
    // built from an integer.
    std::unordered_set<BigUInt> set = {big("1"), big("4294967296"), big("007")};
    EXPECT_EQ(set.count(BigUInt(7)), 1u);
    EXPECT_EQ(set.count(BigUInt(8)), 0u);
}

TEST(BigUInt, CopiesAndMovesKeepTheValue)
{
    // One limb against 42 limbs, so the loop below covers a short and a long value.
    const BigUInt small = big("123456789");
    const BigUInt large = BigUInt::pow10(400) + BigUInt(3);
    for (const BigUInt* source : {&small, &large}) {
        BigUInt copy = *source;
        EXPECT_EQ(copy, *source);
        BigUInt moved = std::move(copy);
        EXPECT_EQ(moved, *source);
        // The target already holds 32 limbs, so assignment has to shrink it for the small source
        // and grow it for the large one.
        BigUInt assigned = BigUInt::pow10(300);
        assigned = *source;
        EXPECT_EQ(assigned, *source);
        BigUInt moveAssigned = BigUInt(5);
        moveAssigned = std::move(assigned);
        EXPECT_EQ(moveAssigned, *source);
        // The reference makes source and target the same object; an assignment that gave up its
        // limbs before copying them would lose the value here.
        const BigUInt& alias = moveAssigned;
        moveAssigned = alias; // self-assignment keeps the value
        EXPECT_EQ(moveAssigned, *source);
    }
}

TEST(BigUInt, AgreesWithJavaScriptBigInt)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/biguint.json"));
    // Without this check an empty or missing list would let the loop pass without testing
    // anything.
    ASSERT_GE(fixture["pairs"].size(), 300u);
    for (const auto& c : fixture["pairs"]) {
        // Operands are JSON strings because a JSON number beyond 64 bits would be read as a double
        // and lose digits.
        const BigUInt a = big(c["a"]);
        const BigUInt b = big(c["b"]);
        const std::string label = c["a"].get<std::string>() + ", " + c["b"].get<std::string>();
        EXPECT_EQ(a.description(), c["a"].get<std::string>());
        EXPECT_EQ((a + b).description(), c["sum"].get<std::string>()) << label;
        EXPECT_EQ((a * b).description(), c["product"].get<std::string>()) << label;
        EXPECT_EQ(a < b, c["less"].get<bool>()) << label;
        EXPECT_EQ(a == b, c["equal"].get<bool>()) << label;
        // A pair without a difference is one where a - b must throw. The key is asked for first
        // because reading a missing key of a const JSON object is not allowed.
        if (c.contains("difference")) EXPECT_EQ((a - b).description(), c["difference"].get<std::string>()) << label;
        else EXPECT_THROW(a - b, ArithmeticError) << label;
        if (c.contains("quotient")) {
            auto [q, r] = a.quotientAndRemainder(b);
            EXPECT_EQ(q.description(), c["quotient"].get<std::string>()) << label;
            EXPECT_EQ(r.description(), c["remainder"].get<std::string>()) << label;
            EXPECT_EQ(a.ceilDivided(b).description(), c["ceil"].get<std::string>()) << label;
        }
        EXPECT_EQ(BigUInt(a.uintBytes()), a);
    }
}
