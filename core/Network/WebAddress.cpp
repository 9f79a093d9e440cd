#include "Network/WebAddress.hpp"

#include <charconv>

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

} // namespace

bool isHTTPSOrLoopback(std::string_view address)
{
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
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return {};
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

} // namespace kovra::WebAddress
