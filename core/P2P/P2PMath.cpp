/*
 * Reads decimal texts into scaled integers and computes from them what a leg and a whole payment
 * cost. Each text enters through toScaled, which rejects malformed input by throwing MathError, so
 * the later steps work on whole numbers only. legAmounts prices one leg, paymentGrossWei rounds a
 * sum and adds the tag, and maxGrossWei chains the two with the highest tag.
 */
#include "P2P/P2PMath.hpp"

#include <algorithm>

#include "Encoding/Blanks.hpp"

namespace kovra::P2PMath {
namespace {

const BigUInt& oneTolk()
{
    static const BigUInt one = BigUInt::pow10(weiDecimals);
    return one;
}

bool allDigits(std::string_view part)
{
    // True for an empty part too, so toScaled tests the integer part for emptiness itself, while
    // "5." passes with an empty fraction.
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// These texts must stay the ones feePayer reads, or a payer would not survive the round trip.
std::string_view rawValue(FeePayer payer) { return payer == FeePayer::seller ? "SELLER" : "BUYER"; }

std::optional<FeePayer> feePayer(std::string_view raw)
{
    if (raw == "SELLER") return FeePayer::seller;
    if (raw == "BUYER") return FeePayer::buyer;
    return std::nullopt;
}

MathError::MathError(Kind kind, std::string text, int decimals, const std::string& what)
    : Error(what), kind_(kind), text_(std::move(text)), decimals_(decimals)
{
}

MathError MathError::notADecimal(std::string text) { return {Kind::notADecimal, std::move(text), 0, "not a decimal"}; }

MathError MathError::tooManyDecimals(std::string text, int decimals)
{
    return {Kind::tooManyDecimals, std::move(text), decimals, "more than " + std::to_string(decimals) + " decimals"};
}

MathError MathError::invalid(std::string sentence)
{
    // Copied first, because the sentence is moved into the text before the last argument is read.
    std::string what = sentence;
    return {Kind::invalid, std::move(sentence), 0, what};
}

BigUInt toScaled(std::string_view text, int decimals, ScaleMode mode)
{
    if (decimals < 0 || static_cast<std::size_t>(decimals) > maxText)
        throw MathError::invalid("decimals must be 0..." + std::to_string(maxText));
    // Measured before trimming, so surrounding blanks count toward the limit.
    if (text.size() > maxText) throw MathError::notADecimal(std::string(text));
    const std::string_view trimmed = Blanks::trim(text);
    const auto point = trimmed.find('.');
    const std::string_view whole = trimmed.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : trimmed.substr(point + 1);
    // Signs and exponents fail the digit test, as does a second point, which lands in the
    // fraction: "1.2.3" leaves "2.3".
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction)) throw MathError::notADecimal(std::string(text));
    const auto kept = static_cast<std::size_t>(decimals);
    if (fraction.size() > kept) {
        const std::string_view extra = fraction.substr(kept);
        // At 6 decimals "1.5000000" passes in exact mode and "1.0000001" throws.
        if (mode == ScaleMode::exact && extra.find_first_not_of('0') != std::string_view::npos)
            throw MathError::tooManyDecimals(std::string(text), decimals);
        fraction = fraction.substr(0, kept);
    }
    // At most maxText digits in all, as the text is no longer.
    std::string digits(whole);
    digits += fraction;
    // fromText can be dereferenced because digits is non-empty, all ASCII digits and within its
    // limit. "1.5" at 6 decimals is 15 × 10^5 = 1500000.
    return *BigUInt::fromText(digits) * BigUInt::pow10(static_cast<int>(kept - fraction.size()));
}

std::string fromScaled(const BigUInt& value, int decimals)
{
    std::string text = value.description();
    if (decimals <= 0) return text;
    const auto places = static_cast<std::size_t>(decimals);
    // Pads so that one digit stands before the point: 42 at 3 decimals becomes "0042", then
    // "0.042".
    if (text.size() < places + 1) text.insert(0, places + 1 - text.size(), '0');
    text.insert(text.size() - places, 1, '.');
    return text;
}

LegAmounts legAmounts(std::string_view priceUsd, std::string_view amountUlvar, int commissionBps, FeePayer feePayer,
                      std::string_view tolkUsdRate)
{
    // The upper bound also keeps the commission from exceeding the base, so the subtraction for a
    // paying seller cannot go below zero.
    if (commissionBps < 0 || commissionBps > 10'000) throw MathError::invalid("commissionBps must be 0...10000");
    const BigUInt price = toScaled(priceUsd, priceDecimals, ScaleMode::exact);
    const BigUInt amount = toScaled(amountUlvar, amountDecimals, ScaleMode::truncate);
    const BigUInt rate = toScaled(tolkUsdRate, weiDecimals, ScaleMode::exact);
    // A zero rate would be a zero divisor below. A zero amount is let through and yields zero wei.
    if (price.isZero() || rate.isZero()) throw MathError::invalid("price and Tolk rate must be positive");
    // price × amount is in 10^-18 dollars; dividing by the rate (10^-18 dollars per Tolk) and
    // multiplying by 10^18 gives Tolk wei, rounded up so the seller is never short.
    const BigUInt base = (price * amount * oneTolk()).ceilDivided(rate);
    const BigUInt commission = (base * BigUInt(static_cast<uint64_t>(commissionBps))).ceilDivided(BigUInt(10'000));
    // With price 3.10, amount 2, rate 1.55 and 250 bps, the base is 4 Tolk and the commission 0.1.
    // A paying seller is credited 3.9 of a gross of 4; a paying buyer sends 4.1 and the seller
    // gets 4.
    if (feePayer == FeePayer::seller) return {base, commission, base - commission};
    return {base + commission, commission, base};
}

BigUInt paymentGrossWei(const std::vector<BigUInt>& legGrossWei, const BigUInt& sequence)
{
    if (legGrossWei.empty()) throw MathError::invalid("a payment needs at least one leg");
    BigUInt sum;
    for (const auto& gross : legGrossWei) sum = sum + gross;
    // Rounding up frees the six low digits for the tag without going below the sum: 1234567 with
    // sequence 42 gives 2000042.
    const BigUInt modulus(paymentTagModulus);
    return sum.ceilDivided(modulus) * modulus + sequence % modulus;
}

BigUInt maxGrossWei(const std::vector<std::pair<std::string, std::string>>& legs, int commissionBps, FeePayer feePayer,
                    std::string_view tolkUsdRate)
{
    BigUInt sum;
    for (const auto& [price, amount] : legs) sum = sum + legAmounts(price, amount, commissionBps, feePayer, tolkUsdRate).grossWei;
    if (legs.empty()) throw MathError::invalid("a payment needs at least one leg");
    // Passing the finished sum as one leg changes nothing, as legs are only added up there. Tag
    // 999999 makes this the ceiling: a sum of 1234567 gives 2999999.
    return paymentGrossWei({sum}, BigUInt(paymentTagModulus - 1));
}

} // namespace kovra::P2PMath
