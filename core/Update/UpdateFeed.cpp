/*
 * Turns the text of an update feed into a checked entry, and ranks version texts against each
 * other. parse reads the outer JSON object, verifies the signature over the prefixed manifest
 * text, and only then reads the manifest's fields, so no manifest value is used before its
 * signature has passed. The download address comes from the outer object and is joined to the
 * entry last. Malformed input ends in unreadable, which throws feedUnreadable, while a missing or
 * wrong signature throws badSignature. The functions share no state, and compareVersions works on
 * its own.
 */
#include "Update/UpdateFeed.hpp"

#include <algorithm>
#include <charconv>

#include "Crypto/Ed25519.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Update/UpdateError.hpp"

namespace kovra::UpdateFeed {
namespace {

// Applies to each field fetched through text(); the manifest is fetched directly and is bounded by
// maximumFeedBytes instead.
constexpr std::size_t maximumTextBytes = 64u << 10;

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
// `why` is a fragment that completes the sentence, without a full stop.
[[noreturn]] void unreadable(const std::string& why)
{
    throw UpdateError(UpdateError::feedUnreadable, "The update feed could not be read: " + why + ".");
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers, none empty, each passing `fits`.
template <typename Fits>
bool dotted(std::string_view text, Fits fits)
{
    // Without a further dot, substr takes the whole rest and the loop ends there. "1..2", "1." and
    // "" fail because each yields an empty part, which both predicates used here refuse.
    for (;;) {
        auto dot = text.find('.');
        if (!fits(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

bool isIdentifier(std::string_view part)
{
    return !part.empty() &&
           part.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") == std::string_view::npos;
}

// "1.2.0", "1.2.0-rc.1", "1.2.0+build.5": a semantic version, so that its precedence is known.
bool isVersion(std::string_view version)
{
    // The build part is cut off first because it may hold a dash itself: in "1.2.0+a-b" the dash
    // starts no pre-release. What passes consists of letters, digits, dots, dashes and a plus, so
    // a version has no path separator when it becomes part of a file name.
    auto plus = version.find('+');
    if (plus != std::string_view::npos && !dotted(version.substr(plus + 1), isIdentifier)) return false;
    version = version.substr(0, plus);
    // The first dash ends the core; later ones belong to the pre-release, as in "1.2.0-rc-1". The
    // number of core parts is not fixed, so "1.2" passes too.
    auto dash = version.find('-');
    if (dash != std::string_view::npos && !dotted(version.substr(dash + 1), isIdentifier)) return false;
    return dotted(version.substr(0, dash), isDigits);
}

// The next dot-separated part, taken off the front of the text.
std::string_view next(std::string_view& text)
{
    // On empty text this gives an empty part and leaves the text empty, so the compare loops may
    // keep calling it for the shorter side.
    auto dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return part;
}

// string_view::compare may return any magnitude; this brings it to -1, 0 or 1.
int sign(int value) { return (value > 0) - (value < 0); }

// Two digit texts by value, however long.
int compareNumbers(std::string_view x, std::string_view y)
{
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    // With leading zeros gone, the longer text is the larger number, and texts of equal length
    // order as their values do. 10 against 9 is decided by 2 digits against 1, with no conversion
    // that could overflow.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return sign(x.compare(y));
}

// The core: part by part, numbers as numbers and other parts as text, a missing part 0.
int compareCores(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        std::string_view x = next(a), y = next(b);
        // "1.2" against "1.2.0" reaches a third round with x empty; it becomes "0", equals the
        // other part, and the versions tie.
        if (x.empty()) x = "0";
        if (y.empty()) y = "0";
        // compareVersions does not validate its input, so parts that are not digits still need an
        // order and get the text one.
        const int order = isDigits(x) && isDigits(y) ? compareNumbers(x, y) : sign(x.compare(y));
        if (order != 0) return order;
    }
    return 0;
}

// Pre-releases of one core: numbers numerically and below words, words as ASCII text, and after
// equal identifiers the one with more of them ranks higher.
int comparePreReleases(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        // Reached only while the earlier identifiers were equal: "rc" against "rc.1" gives -1
        // because the first runs out.
        if (a.empty() || b.empty()) return a.empty() ? -1 : 1;
        std::string_view x = next(a), y = next(b);
        const bool xNumber = isDigits(x), yNumber = isDigits(y);
        // "rc.2" ranks below "rc.10" because 2 and 10 compare as numbers, and "1" ranks below
        // "alpha" because a number ranks below a word.
        const int order = xNumber && yNumber ? compareNumbers(x, y) : xNumber != yNumber ? (xNumber ? -1 : 1) : sign(x.compare(y));
        if (order != 0) return order;
    }
    return 0;
}

std::optional<std::string> text(const Json& feed, std::string_view key)
{
    const Json* value = feed.find(key);
    // A missing key and an explicit null mean the same, and the caller decides whether the field
    // is required. A value of another type is an error even for optional fields.
    if (!value || value->isNull()) return std::nullopt;
    if (!value->string()) unreadable("\"" + std::string(key) + "\" is not a text");
    if (value->string()->size() > maximumTextBytes) unreadable("\"" + std::string(key) + "\" is too long");
    return *value->string();
}

std::optional<int> number(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "1x" is refused, as are empty text and values too
    // large for an int.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Json object(std::string_view body, std::string_view what)
{
    Json value;
    // Turns the parser's own exceptions into UpdateError, so callers have one error type to
    // handle.
    try {
        value = Json::parse(body);
    } catch (const std::exception&) {
        unreadable(std::string(what) + " is not JSON");
    }
    if (!value.isObject()) unreadable(std::string(what) + " is not a JSON object");
    return value;
}

} // namespace

bool isAllowedAddress(std::string_view url, bool allowInsecureHTTP)
{
    std::string_view rest;
    // The scheme is matched in lower case only, and substr on a shorter address just yields a
    // shorter text that does not match.
    if (url.substr(0, 8) == "https://") rest = url.substr(8);
    else if (allowInsecureHTTP && url.substr(0, 7) == "http://") rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text)
{
    using namespace std::chrono;
    // The length is tested first because the two index reads after it need at least ten
    // characters.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto y = number(text.substr(0, 4));
    auto m = number(text.substr(5, 2));
    auto d = number(text.substr(8, 2));
    // A time point counts nanoseconds: years far from 1970 would overflow it.
    if (!y || !m || !d || *y < 1970 || *y > 2200) return std::nullopt;
    year_month_day day{year(*y), month(static_cast<unsigned>(*m)), std::chrono::day(static_cast<unsigned>(*d))};
    // Refuses days the calendar lacks, such as 2026-02-30.
    if (!day.ok()) return std::nullopt;
    sys_seconds time = sys_days(day);
    // A date alone means midnight UTC.
    if (text.size() == 10) return time;
    // Twenty characters is the shortest full form, with whole seconds and the closing Z.
    if (text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    auto h = number(text.substr(11, 2));
    auto mi = number(text.substr(14, 2));
    auto s = number(text.substr(17, 2));
    // Second 60 is let through for leap seconds; the sum below carries it over, so 23:59:60
    // becomes midnight of the next day.
    if (!h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    // What stands between the seconds and the Z: empty at length 20, ".250" at length 24. It must
    // be a dot and one to nine digits, and it is checked but not added to the result.
    std::string_view fraction = text.substr(19, text.size() - 20);
    if (!fraction.empty()) {
        if (fraction.front() != '.' || fraction.size() < 2 || fraction.size() > 10) return std::nullopt;
        for (char c : fraction.substr(1))
            if (c < '0' || c > '9') return std::nullopt;
    }
    return time + hours(*h) + minutes(*mi) + seconds(*s);
}

SignedFeed readFeed(std::string_view body, bool allowInsecureHTTP)
{
    // Tested before parsing, so an oversized body costs no JSON work.
    if (body.size() > maximumFeedBytes) unreadable("it is too large");
    Json feed = object(body, "it");
    SignedFeed signedFeed;
    auto url = text(feed, "url");
    if (!url || !isAllowedAddress(*url, allowInsecureHTTP)) unreadable("the download address is not an https address");
    signedFeed.url = *url;
    // Kept as the exact decoded string, because the signature covers these bytes; parsing and
    // writing it again could change them.
    const Json* manifest = feed.find("manifest");
    if (!manifest || !manifest->string()) unreadable("it has no manifest");
    signedFeed.manifest = *manifest->string();
    auto signature = text(feed, "signature");
    // A missing signature is no error here: it stays empty, and parse reports it as badSignature.
    if (signature) {
        auto bytes = fromHex(*signature);
        if (!bytes || bytes->size() != 64) unreadable("the signature is not 64 bytes of hex");
        signedFeed.signature = std::move(*bytes);
    }
    return signedFeed;
}

// Does not check the signature and leaves url empty; parse does the first beforehand and fills in
// the second afterwards.
UpdateFeedEntry readManifest(std::string_view manifestText)
{
    Json manifest = object(manifestText, "the manifest");
    UpdateFeedEntry entry;
    auto version = text(manifest, "version");
    if (!version || version->empty() || version->size() > 64) unreadable("no version");
    if (!isVersion(*version)) unreadable("the version is not a semantic version");
    entry.version = *version;
    auto digest = text(manifest, "sha256");
    auto digestBytes = digest ? fromHex(*digest) : std::nullopt;
    if (!digestBytes || digestBytes->size() != entry.sha256.size()) unreadable("the file's hash is not 32 bytes of hex");
    std::copy(digestBytes->begin(), digestBytes->end(), entry.sha256.begin());
    const Json* length = manifest.find("length");
    auto bytes = length ? length->exactUInt64() : std::nullopt;
    // Zero is refused, and the upper limit is the one readPieces in UpdatePackage puts on a file,
    // so an accepted length can be read back at install time.
    if (!bytes || *bytes == 0 || *bytes > maximumPackageBytes) unreadable("the length is not a size the updater accepts");
    entry.length = *bytes;
    // The date may be absent, but a malformed one fails the whole manifest.
    if (auto date = text(manifest, "date")) {
        entry.date = parseDate(*date);
        if (!entry.date) unreadable("the date is not an ISO 8601 date");
    }
    entry.title = text(manifest, "title");
    entry.notes = text(manifest, "notes");
    return entry;
}

// The signing side must build exactly these bytes; any change to the prefix makes existing
// signatures fail.
Bytes signedMessage(std::string_view manifest)
{
    std::string message;
    message.reserve(manifestPrefix.size() + manifest.size());
    message.append(manifestPrefix).append(manifest);
    return toBytes(message);
}

UpdateFeedEntry parse(std::string_view body, BytesView publicKey, bool allowInsecureHTTP)
{
    SignedFeed feed = readFeed(body, allowInsecureHTTP);
    if (feed.signature.empty()) throw UpdateError(UpdateError::badSignature, "The update has no signature.");
    if (!Ed25519::verify(signedMessage(feed.manifest), feed.signature, publicKey))
        throw UpdateError(UpdateError::badSignature, "The update's signature is not valid.");
    // Must stay after the verification, since these fields decide which file is accepted and what
    // the user reads.
    UpdateFeedEntry entry = readManifest(feed.manifest);
    entry.url = std::move(feed.url);
    return entry;
}

int compareVersions(std::string_view a, std::string_view b)
{
    // Build metadata counts for nothing; a pre-release ranks below its release.
    a = a.substr(0, a.find('+'));
    b = b.substr(0, b.find('+'));
    // Searched after the build part is gone, so a dash inside it cannot be taken for a
    // pre-release.
    const auto aDash = a.find('-'), bDash = b.find('-');
    if (int order = compareCores(a.substr(0, aDash), b.substr(0, bDash)); order != 0) return order;
    const bool aPre = aDash != std::string_view::npos, bPre = bDash != std::string_view::npos;
    // The cores are equal here, so the side with a pre-release ranks lower, whatever its
    // identifiers say.
    if (aPre != bPre) return aPre ? -1 : 1;
    return aPre ? comparePreReleases(a.substr(aDash + 1), b.substr(bDash + 1)) : 0;
}

} // namespace kovra::UpdateFeed
