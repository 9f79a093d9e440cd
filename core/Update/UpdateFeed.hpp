#pragma once
// The update feed: one JSON object describing the latest release, read over https.
//   {"version": "1.2.0", "date": "2026-12-01T10:00:00Z", "title": "Kovra 1.2.0",
//    "notes": "…", "url": "https://…/kovra-1.2.0", "length": 51234567,
//    "signature": "<128 hex digits: Ed25519 signature of the whole file>"}
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra {

struct UpdateFeedEntry {
    std::string version; // digits, letters, ".", "-", "+", "_"; safe in a file name
    std::optional<std::chrono::system_clock::time_point> date;
    std::optional<std::string> title;
    std::optional<std::string> notes;
    std::string url;
    std::optional<uint64_t> length;
    Bytes signature; // 64 bytes, or empty when the feed gave none (refused at download)
};

namespace UpdateFeed {

inline constexpr std::size_t maximumFeedBytes = 256u << 10;
inline constexpr uint64_t maximumPackageBytes = 512ull << 20;

// Throws UpdateError(feedUnreadable) for anything but a well-formed entry.
UpdateFeedEntry parse(std::string_view text, bool allowInsecureHTTP = false);

// Dotted versions compared part by part: numbers as numbers, other parts as text; a missing part
// counts as 0 ("1.2" == "1.2.0"). Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);

// "https://…" (or "http://…" when allowed) without blanks or control characters.
bool isAllowedAddress(std::string_view url, bool allowInsecureHTTP);

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS[.fff]Z".
std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text);

} // namespace UpdateFeed
} // namespace kovra
