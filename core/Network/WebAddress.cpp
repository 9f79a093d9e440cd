/*
 * Judges web addresses in two ways: hostOf finds the host by plain text search, and originOf has
 * libcurl parse the whole address. The loopback test and the https rule build on hostOf and so
 * share its reading of the authority. Nothing is looked up or sent, so a name that merely resolves
 * to a loopback address does not count as one.
 */
#include "Network/WebAddress.hpp"

#include <charconv>
#include <memory>

#include <curl/curl.h>

#include "Encoding/TextCase.hpp"

namespace kovra::WebAddress {
namespace {

bool isIPv4Loopback(std::string_view host)
{
    int parts = 0;
    while (!host.empty()) {
        auto dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        unsigned value = 256;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
        if (host.empty()) return false;
    }
    return parts == 4;
}

// Any scheme but "https" gets 80, which suits the two schemes originOf lets through.
int defaultPort(std::string_view scheme)
{
    return scheme == "https" ? 443 : 80;
}

// One part of a parsed address, or none.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    // libcurl allocates the text it returns, so it is copied and given back with curl_free.
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

} // namespace

bool isHTTPSOrLoopback(std::string_view address)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative and counting as
    // control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    if (hostOf(address).empty()) return false;
    if (address.starts_with("https://")) return true;
    return address.starts_with("http://") && isLoopback(address);
}

std::string hostOf(std::string_view address)
{
    auto scheme = address.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return {};
    std::string_view authority = address.substr(scheme + 3);
    // Cut before the search for "@", so one in the path or query cannot move the host: both "a/@b"
    // and "a\@b" give "a".
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return {};
        // Only a port may follow the bracket: "[::1]:80" gives "[::1]", "[::1]x" gives nothing.
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return {};
        return TextCase::lower(host.substr(0, close + 1));
    }
    return TextCase::lower(host.substr(0, host.find(':')));
}

bool isLoopback(std::string_view address)
{
    const std::string host = hostOf(address);
    return host == "[::1]" || host == "localhost" || isIPv4Loopback(host);
}

std::string Origin::authority() const
{
    return port == defaultPort(scheme) ? host : host + ":" + std::to_string(port);
}

std::string Origin::text() const
{
    return scheme + "://" + authority();
}

std::optional<Origin> originOf(std::string_view address, std::string_view reference)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // A reference is resolved against the address the handle holds, relative or not.
    if (!reference.empty() && curl_url_set(handle.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    // The flag has libcurl fill in the scheme's port, so an https address without one equals the
    // same address with ":443".
    auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) return std::nullopt;
    Origin origin{TextCase::lower(*scheme), TextCase::lower(*host), 0};
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), origin.port);
    if (error != std::errc() || end != port->data() + port->size() || origin.port <= 0 || origin.port > 65535)
        return std::nullopt;
    return origin;
}

} // namespace kovra::WebAddress
