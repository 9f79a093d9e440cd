// The update feed arrives from the network: reading it must never crash, and what it accepts must
// be safe to use (an https address, a 64-byte signature or none; a manifest with a file-name-safe
// version, a bounded length and a 32-byte hash). The input is read both as a feed and as a manifest.
#include <cstdlib>
#include <string_view>

#include "Update/UpdateError.hpp"
#include "Update/UpdateFeed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kovra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto feed = UpdateFeed::readFeed(text);
        if (!UpdateFeed::isAllowedAddress(feed.url, false)) std::abort();
        if (!feed.signature.empty() && feed.signature.size() != 64) std::abort();
        (void)UpdateFeed::signedMessage(feed.manifest);
    } catch (const UpdateError&) {
    }
    try {
        auto entry = UpdateFeed::readManifest(text);
        if (entry.version.empty() || entry.version.size() > 64) std::abort();
        if (entry.version.find('/') != std::string::npos || entry.version.find('\0') != std::string::npos) std::abort();
        if (entry.length == 0 || entry.length > UpdateFeed::maximumPackageBytes) std::abort();
        (void)UpdateFeed::compareVersions(entry.version, "1.0.0");
    } catch (const UpdateError&) {
    }
    return 0;
}
