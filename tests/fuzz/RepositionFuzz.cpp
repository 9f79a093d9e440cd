// The reposition dialog reads a typed or pasted amount, and the portal's availability and
// acceptance answers. Nothing may crash; the amount field keeps only digits and points; an amount
// is never negative, and one that reads as a number inside the bounds is that number rounded half
// up to whole millionths, exactly; anything past them is the largest amount, which is refused.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "Encoding/Decimal.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriReposition.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

void checkAmount(std::string_view text)
{
    const int64_t micro = repositionMicroUsd(text);
    require(micro >= 0);
    if (auto amount = Decimal::parse(text); amount && !amount->isNegative()) {
        const Decimal exact = (*amount * Decimal::integer(1'000'000)).rounded(0, Decimal::Rounding::halfAwayFromZero);
        if (micro != std::numeric_limits<int64_t>::max()) require(exact == Decimal::integer(micro));
        else require(exact > Decimal::integer(maximumRepositionMicroUsd));
    }
    const RepositionState open{1000, 0, true, false, false, false};
    const auto problem = repositionProblem(micro, open);
    if (micro == std::numeric_limits<int64_t>::max()) require(problem.has_value());
    if (micro == 0) require(problem == std::optional<std::string>(RepositionText::enterAmount));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string field = sanitizeAmount(text);
    require(field.find_first_not_of("0123456789.") == std::string::npos);
    checkAmount(text);
    checkAmount(field);

    Json answer;
    try {
        answer = Json::parse(text, {.allowFragments = true, .maxDepth = 64});
    } catch (const JsonError&) {
        return 0;
    }
    if (auto micro = repositionMicroUsd(&answer)) require(*micro >= 0);
    for (bool preview : {false, true}) {
        const auto [availability, isPreview] = resolveRepositionAvailability(&answer, 250.5, preview);
        require(!isPreview || preview);
        (void)availability.json();
        (void)repositionExceeds(1'000'000, availability.maxUsd);
    }
    // Only an answer that says so is an acceptance; a missing endpoint never is.
    if (resolveRepositionSubmission(&answer)) require(!contractMissing(&answer));
    (void)repositionProblem(1'000'000, std::nullopt);
    return 0;
}
