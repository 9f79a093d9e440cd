// toScaled reads the prices, amounts and rates the market signs. It must never crash and either
// refuses a text with MathError or reads it exactly: the value writes back to a text that reads
// to the same value, a text read exactly reads the same when cut, and a cut never adds.
#include <cstdlib>
#include <string_view>

#include "P2P/P2PMath.hpp"

using namespace kovra;
using namespace kovra::P2PMath;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

std::optional<BigUInt> scaled(std::string_view text, int decimals, ScaleMode mode)
{
    try {
        return toScaled(text, decimals, mode);
    } catch (const MathError& error) {
        require(error.kind() != MathError::Kind::invalid);
        require(error.text() == text);
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int decimals = data[0] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto exact = scaled(text, decimals, ScaleMode::exact);
    const auto cut = scaled(text, decimals, ScaleMode::truncate);
    if (exact) require(cut && *cut == *exact);
    if (!cut) require(!exact);
    if (cut && text.size() + 64 < maxText) {
        const std::string written = fromScaled(*cut, decimals);
        const auto back = scaled(written, decimals, ScaleMode::exact);
        require(back && *back == *cut);
        // More decimals read the same text without cutting anything further.
        const auto finer = scaled(written, decimals + 1, ScaleMode::exact);
        require(finer && *finer == *cut * BigUInt(10));
    }
    return 0;
}
