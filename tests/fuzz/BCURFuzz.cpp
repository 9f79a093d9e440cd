// The sync text is pasted or dropped by the user, i.e. comes from outside. Decoding must fail
// only with its own errors, never crash, hang or allocate beyond the caps, and a success must
// carry a progress figure in range.
#include <cstdlib>
#include <string_view>

#include "WalletImport/BCUR.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto result = kovra::BCUR::decodeSyncInput(text);
        if (result.progress < 0 || result.progress > 100) std::abort();
    } catch (const kovra::BCUR::SyncInputError&) {
    } catch (const kovra::BCUR::URError& error) {
        if (error.kind() != kovra::BCUR::URError::Kind::invalidCBOR) std::abort();
    }

    // The same parts through one decoder, as the scan screen's part counter sees them.
    kovra::BCUR::Decoder decoder;
    for (const auto& part : kovra::BCUR::extractParts(text)) {
        try {
            decoder.receive(part);
        } catch (const kovra::BCUR::URError&) {
        }
    }
    const double estimate = decoder.estimatedPercentComplete();
    if (!(estimate >= 0 && estimate <= 1)) std::abort();
    return 0;
}
