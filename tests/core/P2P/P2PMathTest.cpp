// The market's fixed-point arithmetic: the worked examples, the edge cases, and random cases
// against a BigInt reference in node.
#include <gtest/gtest.h>

#include "MarketNumbers.hpp"
#include "P2P/P2PMath.hpp"

using namespace kovra;
using kovra::test::marketNumbers;
using namespace kovra::P2PMath;

namespace {

// Dereferences without a check, so the text must be a valid whole number.
BigUInt big(std::string_view text) { return *BigUInt::fromText(text); }

// Whole coins in wei: tolk(50) is 50 × 10^18.
BigUInt tolk(uint64_t whole) { return BigUInt(whole) * BigUInt::pow10(18); }

// The error a call throws, or none.
template <typename F>
std::optional<MathError> errorOf(F&& call)
{
    // Only MathError is caught. Another exception leaves the helper and fails the test.
    try {
        call();
    } catch (const MathError& error) {
        return error;
    }
    return std::nullopt;
}

// The names are the ones the fixture's error column uses, so a kind can be compared with it as
// text.
std::string kindName(MathError::Kind kind)
{
    switch (kind) {
    case MathError::Kind::notADecimal: return "notADecimal";
    case MathError::Kind::tooManyDecimals: return "tooManyDecimals";
    case MathError::Kind::invalid: return "invalid";
    }
    return "?";
}

} // namespace

TEST(P2PMath, WorkedExamples)
{
    // 0.5 × 100 is a base of 50, and 2000 basis points of it are 10. LegAmounts lists gross,
    // commission and credit. When the seller bears the fee, the buyer pays 50 and the seller gets
    // 40; when the buyer does, the amounts are 60 and 50.
    EXPECT_EQ(legAmounts("0.5", "100", 2000, FeePayer::seller, "1"), (LegAmounts{tolk(50), tolk(10), tolk(40)}));
    EXPECT_EQ(legAmounts("0.5", "100", 2000, FeePayer::buyer, "1"), (LegAmounts{tolk(60), tolk(10), tolk(50)}));
    // The last six digits of the gross amount carry the sequence modulo 1,000,000: 123,456,789
    // leaves 456,789.
    EXPECT_EQ(paymentGrossWei({tolk(50)}, BigUInt(123'456'789)), tolk(50) + BigUInt(456'789));
    // The sequence isn't known in advance, so the ceiling assumes the largest ending, 999,999.
    EXPECT_EQ(maxGrossWei({{"0.5", "100"}}, 0, FeePayer::seller, "1"), tolk(50) + BigUInt(999'999));
    // 1 / 0.999 is 1.001001…, and the eighteenth decimal is rounded up from 1 to 2.
    EXPECT_EQ(fromScaled(legAmounts("1", "1", 0, FeePayer::seller, "0.999").grossWei, 18), "1.001001001001001002");
}

TEST(P2PMath, ScalesDecimalTexts)
{
    struct Case {
        std::string text;
        int decimals;
        ScaleMode mode;
        std::optional<std::string> value;     // else the error below
        // Read only when value is empty. Most refused rows rely on this default and name no kind.
        MathError::Kind error = MathError::Kind::notADecimal;
    };
    using enum ScaleMode;
    using Kind = MathError::Kind;
    // Spaces, tabs, U+00A0 and U+3000 are trimmed at the ends, line breaks are not. Digits must be
    // ASCII and at least one must stand before the point, so "5." passes and ".5" doesn't. In
    // exact mode surplus decimals are refused unless they are zeros; truncate drops them.
    const Case cases[] = {
        {"  12.5 ", 6, exact, "12500000"},
        {"\t\u00a012.5\u3000", 6, exact, "12500000"},
        {"12.5\n", 6, exact, std::nullopt},
        {"\n12.5", 6, exact, std::nullopt},
        {"1.2300000", 6, exact, "1230000"},
        {"1.2300001", 6, exact, std::nullopt, Kind::tooManyDecimals},
        {"1.2300001", 6, truncate, "1230000"},
        {"5.", 2, exact, "500"},
        {".5", 2, exact, std::nullopt},
        {"", 2, exact, std::nullopt},
        {"   ", 2, exact, std::nullopt},
        {"-1", 2, exact, std::nullopt},
        {"+1", 2, exact, std::nullopt},
        {"1,000", 2, exact, std::nullopt},
        {"1e3", 2, exact, std::nullopt},
        {"1.2.3", 2, exact, std::nullopt},
        {"1 000", 2, exact, std::nullopt},
        {"\u0661", 0, exact, std::nullopt},
        {"007", 0, exact, "7"},
        {"0", 18, exact, "0"},
        {"0.000000000000000000999", 18, truncate, "0"},
        {"12", 0, exact, "12"},
        {"12.000", 0, exact, "12"},
        {"12.001", 0, exact, std::nullopt, Kind::tooManyDecimals},
    };
    for (const auto& c : cases) {
        // A first call just to learn whether it throws; the value is computed again below once
        // that is settled.
        const auto error = errorOf([&] { toScaled(c.text, c.decimals, c.mode); });
        if (c.value) {
            EXPECT_FALSE(error) << "[" << c.text << "]";
            if (!error) {
                EXPECT_EQ(toScaled(c.text, c.decimals, c.mode), big(*c.value)) << "[" << c.text << "]";
            }
            continue;
        }
        ASSERT_TRUE(error) << "[" << c.text << "]";
        // The error carries the text exactly as passed in, before trimming.
        if (c.error == Kind::tooManyDecimals) EXPECT_EQ(*error, MathError::tooManyDecimals(c.text, c.decimals)) << c.text;
        else EXPECT_EQ(*error, MathError::notADecimal(c.text)) << "[" << c.text << "]";
    }
}

TEST(P2PMath, BoundsTheTextsItReads)
{
    // Exactly maxText characters, a 1 and zeros, so the expected value is simply a power of ten.
    const std::string longest = "1" + std::string(maxText - 1, '0');
    EXPECT_EQ(toScaled(longest, 0, ScaleMode::exact), BigUInt::pow10(static_cast<int>(maxText) - 1));
    const std::string longer = longest + "0";
    EXPECT_EQ(errorOf([&] { toScaled(longer, 0, ScaleMode::exact); }), MathError::notADecimal(longer));
    // Three spaces and the digits together come to maxText, the longest input allowed.
    const std::string padded = "   " + std::string(maxText - 3, '1');
    EXPECT_FALSE(errorOf([&] { toScaled(padded, 18, ScaleMode::truncate); }));
    // A negative number of decimals is the caller's mistake, not a bad text, hence the kind
    // invalid.
    EXPECT_EQ(errorOf([&] { toScaled("1", -1, ScaleMode::exact); })->kind(), MathError::Kind::invalid);
}

TEST(P2PMath, WritesScaledValues)
{
    struct Case {
        BigUInt value;
        int decimals;
        const char* text;
    };
    // Small values are padded with zeros, so 5 at six decimals is 0.000005. Trailing zeros stay,
    // and with no decimals there is no point either.
    const Case cases[] = {
        {1234567, 6, "1.234567"}, {5, 6, "0.000005"}, {0, 18, "0.000000000000000000"}, {0, 0, "0"},
        {120, 2, "1.20"}, {100, 2, "1.00"}, {7, 0, "7"}, {123, 3, "0.123"},
    };
    for (const auto& c : cases) EXPECT_EQ(fromScaled(c.value, c.decimals), c.text) << c.text;
}

TEST(P2PMath, LegEdgeCases)
{
    const auto commission = MathError::invalid("commissionBps must be 0...10000");
    const auto positive = MathError::invalid("price and Tolk rate must be positive");
    // The upper bound, 10,000 basis points, is allowed: the commission takes the whole base and
    // the seller's credit is 0.
    EXPECT_EQ(legAmounts("1", "1", 10'000, FeePayer::seller, "1"), (LegAmounts{tolk(1), tolk(1), 0}));
    EXPECT_EQ(legAmounts("1", "1", 0, FeePayer::buyer, "1"), (LegAmounts{tolk(1), 0, tolk(1)}));
    // The commission is checked before the texts.
    EXPECT_EQ(errorOf([] { legAmounts("bad", "1", 10'001, FeePayer::seller, "1"); }), commission);
    EXPECT_EQ(errorOf([] { legAmounts("bad", "1", -1, FeePayer::seller, "1"); }), commission);
    EXPECT_EQ(errorOf([] { legAmounts("0", "1", 100, FeePayer::seller, "1"); }), positive);
    EXPECT_EQ(errorOf([] { legAmounts("1", "1", 100, FeePayer::seller, "0.000"); }), positive);
    // A price with more than six decimals is refused, not cut. Cutting would have made this one
    // zero and reported the wrong reason.
    EXPECT_EQ(errorOf([] { legAmounts("0.0000001", "1", 100, FeePayer::seller, "1"); }),
              MathError::tooManyDecimals("0.0000001", 6));
    // Price first, then amount, then rate.
    EXPECT_EQ(errorOf([] { legAmounts("x", "y", 100, FeePayer::seller, "z"); }), MathError::notADecimal("x"));
    EXPECT_EQ(errorOf([] { legAmounts("1", "y", 100, FeePayer::seller, "z"); }), MathError::notADecimal("y"));
    EXPECT_EQ(errorOf([] { legAmounts("1", "1", 100, FeePayer::seller, "z"); }), MathError::notADecimal("z"));
    EXPECT_EQ(errorOf([] { legAmounts("1", "1", 100, FeePayer::seller, "1.0000000000000000001"); }),
              MathError::tooManyDecimals("1.0000000000000000001", 18));
    // An amount past 12 decimals is cut, never refused; a zero amount is allowed.
    EXPECT_EQ(legAmounts("1", "0.0000000000019", 0, FeePayer::seller, "1").grossWei, BigUInt(1'000'000));
    EXPECT_EQ(legAmounts("1", "0", 500, FeePayer::buyer, "1"), (LegAmounts{0, 0, 0}));
    // Commissions round up: a base of 1 wei at 1 basis point costs 1 wei.
    EXPECT_EQ(legAmounts("0.000001", "0.000000000001", 1, FeePayer::seller, "1"), (LegAmounts{1, 1, 0}));
    // With the buyer paying, the same rounded-up wei is added on top: 2 gross, 1 commission, and
    // the seller keeps the full 1.
    EXPECT_EQ(legAmounts("0.000001", "0.000000000001", 1, FeePayer::buyer, "1"), (LegAmounts{2, 1, 1}));
}

TEST(P2PMath, PaymentGrossAndCeilingEdgeCases)
{
    const auto noLegs = MathError::invalid("a payment needs at least one leg");
    // The sum is already a multiple of 1,000,000 and the sequence leaves a remainder of 0, so
    // nothing is added.
    EXPECT_EQ(paymentGrossWei({1'000'000}, 1'000'000), BigUInt(1'000'000));
    // One wei is rounded up to the next full million, which frees the last six digits for the
    // ending.
    EXPECT_EQ(paymentGrossWei({1}, 0), BigUInt(1'000'000));
    EXPECT_EQ(paymentGrossWei({0}, 5), BigUInt(5));
    // The legs are added before rounding: 1,000,000 plus the ending 999,999. Rounding each leg
    // first would give 2,999,999.
    EXPECT_EQ(paymentGrossWei({999'999, 1}, 999'999), BigUInt(1'999'999));
    EXPECT_EQ(errorOf([] { paymentGrossWei({}, 1); }), noLegs);
    // The commission is out of range as well, so this fixes that the missing legs are reported
    // first.
    EXPECT_EQ(errorOf([] { maxGrossWei({}, 10'001, FeePayer::seller, "1"); }), noLegs);
    // One bad leg refuses the whole payment, even after a good one.
    EXPECT_EQ(errorOf([] { maxGrossWei({{"1", "1"}, {"0", "1"}}, 0, FeePayer::seller, "1"); }),
              MathError::invalid("price and Tolk rate must be positive"));
}

TEST(P2PMath, FeePayerTexts)
{
    EXPECT_EQ(feePayer("SELLER"), FeePayer::seller);
    EXPECT_EQ(feePayer("BUYER"), FeePayer::buyer);
    // The text must match exactly: no change of case and no trimming, unlike the decimal texts.
    EXPECT_EQ(feePayer("buyer"), std::nullopt);
    EXPECT_EQ(feePayer(" BUYER"), std::nullopt);
    EXPECT_EQ(rawValue(FeePayer::buyer), "BUYER");
    EXPECT_EQ(rawValue(FeePayer::seller), "SELLER");
}

TEST(P2PMath, ScalingMatchesTheReference)
{
    const auto& f = marketNumbers();
    ASSERT_GE(f["toScaled"].size(), 100u);
    for (const auto& c : f["toScaled"]) {
        const auto text = c["text"].get<std::string>();
        // Any mode in the fixture other than "exact" is taken as truncate.
        const auto mode = c["mode"] == "exact" ? ScaleMode::exact : ScaleMode::truncate;
        const int decimals = c["decimals"].get<int>();
        const auto error = errorOf([&] { toScaled(text, decimals, mode); });
        if (c.contains("value")) {
            EXPECT_FALSE(error) << "[" << text << "]";
            if (!error) {
                EXPECT_EQ(toScaled(text, decimals, mode).description(), c["value"].get<std::string>()) << "[" << text << "]";
            }
        } else {
            // ASSERT, as the two checks below dereference the error.
            ASSERT_TRUE(error) << "[" << text << "]";
            EXPECT_EQ(kindName(error->kind()), c["error"].get<std::string>()) << "[" << text << "]";
            EXPECT_EQ(error->text(), text);
        }
    }
    for (const auto& c : f["fromScaled"])
        EXPECT_EQ(fromScaled(big(c["value"].get<std::string>()), c["decimals"].get<int>()), c["text"].get<std::string>());
}

TEST(P2PMath, LegsPaymentsAndCeilingsMatchTheReference)
{
    const auto& f = marketNumbers();
    ASSERT_GE(f["legs"].size(), 100u);
    for (const auto& c : f["legs"]) {
        // Dereferenced directly, so the fixture may contain only SELLER and BUYER.
        const auto payer = *feePayer(c["payer"].get<std::string>());
        const auto legs = legAmounts(c["price"].get<std::string>(), c["amount"].get<std::string>(), c["bps"].get<int>(), payer,
                                     c["rate"].get<std::string>());
        EXPECT_EQ(legs, (LegAmounts{big(c["gross"].get<std::string>()), big(c["commission"].get<std::string>()),
                                    big(c["credit"].get<std::string>())}))
            << c.dump();
    }
    for (const auto& c : f["payments"]) {
        std::vector<BigUInt> legs;
        for (const auto& gross : c["legs"]) legs.push_back(big(gross.get<std::string>()));
        // The sequence comes as text and is read as a BigUInt, so it isn't bound to the range of a
        // JSON number.
        EXPECT_EQ(paymentGrossWei(legs, big(c["sequence"].get<std::string>())), big(c["gross"].get<std::string>())) << c.dump();
    }
    for (const auto& c : f["ceilings"]) {
        std::vector<std::pair<std::string, std::string>> legs;
        // The pair is price and then amount, the order maxGrossWei expects. Both are texts, so
        // swapping them would compile without complaint.
        for (const auto& pair : c["legs"]) legs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        EXPECT_EQ(maxGrossWei(legs, c["bps"].get<int>(), *feePayer(c["payer"].get<std::string>()), c["rate"].get<std::string>()),
                  big(c["ceiling"].get<std::string>()))
            << c.dump();
    }
}
