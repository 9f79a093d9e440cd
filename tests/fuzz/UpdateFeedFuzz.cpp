// The update feed arrives from the network: reading it must never crash, and what it accepts must
// be safe to use (a file-name-safe version, an https address, a 64-byte signature or none).
#include <cstdlib>
#include <string_view>

#include "Update/UpdateError.hpp"
#include "Update/UpdateFeed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto entry = kovra::UpdateFeed::parse(text);
        if (entry.version.empty() || entry.version.size() > 64) std::abort();
        if (entry.version.find('/') != std::string::npos || entry.version.find('\0') != std::string::npos) std::abort();
        if (!kovra::UpdateFeed::isAllowedAddress(entry.url, false)) std::abort();
        if (!entry.signature.empty() && entry.signature.size() != 64) std::abort();
        (void)kovra::UpdateFeed::compareVersions(entry.version, "1.0.0");
    } catch (const kovra::UpdateError&) {
    }
    return 0;
}
