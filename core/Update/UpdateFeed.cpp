#include "Update/UpdateFeed.hpp"

#include <algorithm>
#include <charconv>

#include "Crypto/Ed25519.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Update/UpdateError.hpp"

namespace kovra::UpdateFeed {
namespace {

constexpr std::size_t maximumTextBytes = 64u << 10;

[[noreturn]] void unreadable(const std::string& why)
{
    throw UpdateError(UpdateError::feedUnreadable, "The update feed could not be read: " + why + ".");
}

bool isVersionCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-'
        || c == '+' || c == '_';
}

std::optional<std::string> text(const Json& feed, std::string_view key)
{
    const Json* value = feed.find(key);
    if (!value || value->isNull()) return std::nullopt;
    if (!value->string()) unreadable("\"" + std::string(key) + "\" is not a text");
    if (value->string()->size() > maximumTextBytes) unreadable("\"" + std::string(key) + "\" is too long");
    return *value->string();
}

std::optional<int> number(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Json object(std::string_view body, std::string_view what)
{
    Json value;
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
    if (url.substr(0, 8) == "https://") rest = url.substr(8);
    else if (allowInsecureHTTP && url.substr(0, 7) == "http://") rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text)
{
    using namespace std::chrono;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto y = number(text.substr(0, 4));
    auto m = number(text.substr(5, 2));
    auto d = number(text.substr(8, 2));
    // A time point counts nanoseconds: years far from 1970 would overflow it.
    if (!y || !m || !d || *y < 1970 || *y > 2200) return std::nullopt;
    year_month_day day{year(*y), month(static_cast<unsigned>(*m)), std::chrono::day(static_cast<unsigned>(*d))};
    if (!day.ok()) return std::nullopt;
    sys_seconds time = sys_days(day);
    if (text.size() == 10) return time;
    if (text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    auto h = number(text.substr(11, 2));
    auto mi = number(text.substr(14, 2));
    auto s = number(text.substr(17, 2));
    if (!h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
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
    if (body.size() > maximumFeedBytes) unreadable("it is too large");
    Json feed = object(body, "it");
    SignedFeed signedFeed;
    auto url = text(feed, "url");
    if (!url || !isAllowedAddress(*url, allowInsecureHTTP)) unreadable("the download address is not an https address");
    signedFeed.url = *url;
    const Json* manifest = feed.find("manifest");
    if (!manifest || !manifest->string()) unreadable("it has no manifest");
    signedFeed.manifest = *manifest->string();
    auto signature = text(feed, "signature");
    if (signature) {
        auto bytes = fromHex(*signature);
        if (!bytes || bytes->size() != 64) unreadable("the signature is not 64 bytes of hex");
        signedFeed.signature = std::move(*bytes);
    }
    return signedFeed;
}

UpdateFeedEntry readManifest(std::string_view manifestText)
{
    Json manifest = object(manifestText, "the manifest");
    UpdateFeedEntry entry;
    auto version = text(manifest, "version");
    if (!version || version->empty() || version->size() > 64) unreadable("no version");
    for (char c : *version)
        if (!isVersionCharacter(c)) unreadable("the version holds unexpected characters");
    entry.version = *version;
    auto digest = text(manifest, "sha256");
    auto digestBytes = digest ? fromHex(*digest) : std::nullopt;
    if (!digestBytes || digestBytes->size() != entry.sha256.size()) unreadable("the file's hash is not 32 bytes of hex");
    std::copy(digestBytes->begin(), digestBytes->end(), entry.sha256.begin());
    const Json* length = manifest.find("length");
    auto bytes = length ? length->exactUInt64() : std::nullopt;
    if (!bytes || *bytes == 0 || *bytes > maximumPackageBytes) unreadable("the length is not a size the updater accepts");
    entry.length = *bytes;
    if (auto date = text(manifest, "date")) {
        entry.date = parseDate(*date);
        if (!entry.date) unreadable("the date is not an ISO 8601 date");
    }
    entry.title = text(manifest, "title");
    entry.notes = text(manifest, "notes");
    return entry;
}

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
    UpdateFeedEntry entry = readManifest(feed.manifest);
    entry.url = std::move(feed.url);
    return entry;
}

int compareVersions(std::string_view a, std::string_view b)
{
    auto next = [](std::string_view& text) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    };
    while (!a.empty() || !b.empty()) {
        std::string_view x = next(a), y = next(b);
        if (x.empty()) x = "0";
        if (y.empty()) y = "0";
        bool xDigits = x.find_first_not_of("0123456789") == std::string_view::npos;
        bool yDigits = y.find_first_not_of("0123456789") == std::string_view::npos;
        if (xDigits && yDigits) {
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        }
        if (int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace kovra::UpdateFeed
