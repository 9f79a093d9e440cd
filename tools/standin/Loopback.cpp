#include "Loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

#include "Base/Error.hpp"
#include "Encoding/TextCase.hpp"

namespace kovra::standin::Loopback {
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

bool looksLikeAddress(std::string_view text)
{
    return text.find("://") != std::string_view::npos;
}

bool isLoopback(std::string_view address)
{
    auto scheme = address.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return false;
    std::string_view authority = address.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        return host.substr(0, close + 1) == "[::1]";
    }
    host = host.substr(0, host.find(':'));
    const std::string lower = TextCase::lower(host);
    return lower == "localhost" || isIPv4Loopback(lower);
}

std::optional<std::string> firstOutside(const Json& value, const std::string& path)
{
    if (const std::string* text = value.string())
        return looksLikeAddress(*text) && !isLoopback(*text) ? std::optional(path) : std::nullopt;
    if (const JsonArray* items = value.array()) {
        for (std::size_t i = 0; i < items->size(); ++i)
            if (auto found = firstOutside((*items)[i], path + "[" + std::to_string(i) + "]")) return found;
    }
    if (const JsonObject* members = value.object()) {
        for (const auto& member : *members) {
            const std::string where = path + "." + member.key;
            // A member name can hold an address too (a map keyed by origin).
            if (looksLikeAddress(member.key) && !isLoopback(member.key)) return where;
            if (auto found = firstOutside(member.value, where)) return found;
        }
    }
    return std::nullopt;
}

ReservedPort::ReservedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw Error("no free loopback port");
    }
    port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    ::close(fd_);
}

} // namespace kovra::standin::Loopback
