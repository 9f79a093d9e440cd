// parseFloat and num read every loose number the programme and the market send. Reading must
// never crash, stays inside its bound, and agrees with itself: a finite result reads back from
// its own text, num is always finite, and the amount cut never grows the value.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Encoding/Units.hpp"
#include "Tesmo/TesmoData.hpp"

using namespace kovra;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double x = TesmoData::parseFloat(text);
    if (size > TesmoData::maxNumberText) require(std::isnan(x));
    if (std::isfinite(x)) require(TesmoData::parseFloat(Units::jsString(x)) == x);

    const Json value{std::string(text)};
    const double n = TesmoData::num(value);
    require(std::isfinite(n));
    require(n == (std::isfinite(x) ? x : 0));

    const int decimals = static_cast<int>(size % 21);
    const double cut = TesmoData::truncate(&value, decimals);
    require(std::fabs(cut) <= std::fabs(n));
    require(!TesmoData::amount(&value, decimals).empty());
    return 0;
}
