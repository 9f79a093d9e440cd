/*
 * Finds addresses in JSON that point away from this machine, and holds a port on which nothing
 * answers. firstOutside walks a value depth first and builds the path of each place as it goes
 * down, so the first hit can be named in an error.
 */
#include "Loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Base/Error.hpp"
#include "Network/WebAddress.hpp"

namespace kovra::standin::Loopback {

bool looksLikeAddress(std::string_view text)
{
    return text.find("://") != std::string_view::npos;
}

bool isLoopback(std::string_view address)
{
    return WebAddress::isLoopback(address);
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
            // The path grows by one step per level: member "chains" under "seed", its first item
            // and that item's "rpc" give seed.chains[0].rpc.
            if (auto found = firstOutside(member.value, where)) return found;
        }
    }
    return std::nullopt;
}

ReservedPort::ReservedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so bind picks a free one; getsockname then writes the choice back
    // into this struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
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
