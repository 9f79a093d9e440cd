#pragma once
// The market's fixed-point money arithmetic, exact in BigUInt and never in floating point: decimal
// texts scaled to integers and back, the Tolk amounts of one order leg, and the gross of a payment
// with its tag. USD prices have 6 decimals, Ulvar amounts 12 (cut toward zero), Tolk amounts and
// rates 18; Tolk amounts and commissions are rounded up. Pure; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Error.hpp"
#include "Encoding/BigUInt.hpp"

namespace kovra::P2PMath {

inline constexpr int priceDecimals = 6;
inline constexpr int amountDecimals = 12;
inline constexpr int weiDecimals = 18;
inline constexpr int unitDecimals = 18;
// The last six decimal digits of a payment's gross are its tag.
inline constexpr uint64_t paymentTagModulus = 1'000'000;
// The longest decimal text read, and the most decimals a text is scaled to.
inline constexpr std::size_t maxText = BigUInt::maxDecimalDigits;

// Who pays the market's commission: "SELLER" or "BUYER".
enum class FeePayer { seller, buyer };
std::string_view rawValue(FeePayer payer);
// Exact, case-sensitive: "buyer" is no payer.
std::optional<FeePayer> feePayer(std::string_view raw);

// What toScaled does with fraction digits beyond the scale: `exact` accepts only zeros there,
// `truncate` cuts them off.
enum class ScaleMode { exact, truncate };

// The Tolk wei of one order leg.
struct LegAmounts {
    BigUInt grossWei;        // what the buyer pays
    BigUInt commissionWei;   // the market's commission
    BigUInt sellerCreditWei; // what the seller is credited
    bool operator==(const LegAmounts&) const = default;
};

// The one error of the arithmetic. The screens write their own sentence; what() names the fault.
class MathError : public Error {
public:
    enum class Kind {
        notADecimal,     // text: the text as passed in
        tooManyDecimals, // text as passed in, decimals: the decimals allowed
        invalid,         // text: the broken rule's sentence
    };
    static MathError notADecimal(std::string text);
    static MathError tooManyDecimals(std::string text, int decimals);
    static MathError invalid(std::string sentence);

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    int decimals() const noexcept { return decimals_; }
    bool operator==(const MathError& other) const
    {
        return kind_ == other.kind_ && text_ == other.text_ && decimals_ == other.decimals_;
    }

private:
    MathError(Kind kind, std::string text, int decimals, const std::string& what);
    Kind kind_;
    std::string text_;
    int decimals_ = 0;
};

// A plain decimal text (ASCII digits, an optional point and fraction, blanks but no line breaks
// around it) as a count of 10^-decimals units. notADecimal for an empty integer part, any other
// character or a text over maxText bytes; tooManyDecimals in exact mode for a non-zero digit past
// the scale. `decimals` lies in 0…maxText (invalid otherwise).
BigUInt toScaled(std::string_view text, int decimals, ScaleMode mode);
// The value read as 10^-decimals units, with exactly `decimals` fraction digits: (5, 6) →
// "0.000005"; no point at 0 decimals.
std::string fromScaled(const BigUInt& value, int decimals);

// One leg: base B = ceil(price × amount × 10^18 / rate) Tolk wei, commission ceil(B × bps / 10^4);
// the seller pays it out of B, or the buyer on top of B. The commission is checked first (0…10000),
// then the price, amount and rate texts in that order, then that price and rate are not zero.
LegAmounts legAmounts(std::string_view priceUsd, std::string_view amountUlvar, int commissionBps, FeePayer feePayer,
                      std::string_view tolkUsdRate);
// The legs' sum rounded up to a multiple of 10^6, plus the tag sequence mod 10^6.
BigUInt paymentGrossWei(const std::vector<BigUInt>& legGrossWei, const BigUInt& sequence);
// The largest gross a payment over these (price, amount) legs may carry, whatever its tag.
BigUInt maxGrossWei(const std::vector<std::pair<std::string, std::string>>& legs, int commissionBps, FeePayer feePayer,
                    std::string_view tolkUsdRate);

} // namespace kovra::P2PMath
