// Mint accounts arrive from the node as Base64 text; the reader must never crash, and what it
// accepts must have the length its groups promise and round-trip through the writer.
#include <cstdlib>
#include <string_view>

#include "Network/SolanaClient.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = kovra::solanaBase64Decode(text)) {
        std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
        if (size % 4 != 0 || bytes->size() != size / 4 * 3 - padding) std::abort();
        if (auto again = kovra::solanaBase64Decode(kovra::solanaBase64(*bytes)); !again || *again != *bytes) std::abort();
    }
    return 0;
}
