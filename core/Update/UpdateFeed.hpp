#pragma once
// The update feed: one JSON object naming the latest release, read over https.
//   {"url": "https://…/kovra-1.2.0",
//    "manifest": "<the manifest's JSON text>",
//    "signature": "<128 hex digits: Ed25519 signature of manifestPrefix + the manifest text>"}
// The manifest, signed with the release key, holds everything the updater shows or relies on:
//   {"version": "1.2.0", "sha256": "<64 hex digits of the file>", "length": 51234567,
//    "date": "2026-12-01T10:00:00Z", "title": "Kovra 1.2.0", "notes": "…"}
// The address is not signed and need not be: the file must have the signed hash and length, so
// whoever serves the feed can neither relabel a release nor put words in its notes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Crypto/Hashes.hpp"

namespace kovra {

struct UpdateFeedEntry {
    std::string version; // a semantic version ("1.2.0", "1.2.0-rc.1+build"); safe in a file name
    std::optional<std::chrono::system_clock::time_point> date;
    std::optional<std::string> title;
    std::optional<std::string> notes;
    std::string url;
    uint64_t length = 0; // of the file, in bytes
    Hash256 sha256{};    // of the file
};

namespace UpdateFeed {

inline constexpr std::size_t maximumFeedBytes = 256u << 10;
inline constexpr uint64_t maximumPackageBytes = 512ull << 20;
// Signed before the manifest text, so that a signature made for anything else never passes.
inline constexpr std::string_view manifestPrefix = "Kovra update manifest\n";

// The feed as it arrives, before its signature is checked.
struct SignedFeed {
    std::string url;
    std::string manifest;
    Bytes signature; // 64 bytes
};

// The entry of a feed whose manifest carries a valid signature of `publicKey` (32 bytes). Throws
// UpdateError: feedUnreadable for anything malformed, badSignature for a missing or wrong one.
UpdateFeedEntry parse(std::string_view text, BytesView publicKey, bool allowInsecureHTTP = false);

// The steps of parse, open for tests and fuzzing; each throws UpdateError(feedUnreadable).
SignedFeed readFeed(std::string_view text, bool allowInsecureHTTP = false);
UpdateFeedEntry readManifest(std::string_view manifest);
// What the release key signs: manifestPrefix + the manifest text.
Bytes signedMessage(std::string_view manifest);

// Semantic-version precedence: the dotted core part by part (numbers as numbers, a missing part
// 0: "1.2" == "1.2.0"), then a pre-release below its release ("1.2.0-rc1" < "1.2.0"); build
// metadata is ignored ("1.2.0+old" == "1.2.0"). Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);

// "https://…" (or "http://…" when allowed) without blanks or control characters.
bool isAllowedAddress(std::string_view url, bool allowInsecureHTTP);

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS[.fff]Z", years 1970 to 2200.
std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text);

} // namespace UpdateFeed
} // namespace kovra
