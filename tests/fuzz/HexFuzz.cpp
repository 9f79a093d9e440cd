// The hex reader takes pasted and stored text; it must never crash, and what it accepts must
// round-trip.
#include <cstdlib>
#include <string_view>

#include "Encoding/Hex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = kovra::fromHex(text)) {
        if (bytes->size() * 2 != size) std::abort();
        if (auto again = kovra::fromHex(kovra::hex(*bytes)); !again || *again != *bytes) std::abort();
    }
    return 0;
}
