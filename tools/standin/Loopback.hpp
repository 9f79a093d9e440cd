#pragma once
// The stand-in's guard that nothing leaves the machine: every address it is given or writes must
// name this machine's loopback interface.
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::standin::Loopback {

// Whether a text holds an address ("scheme://…").
bool looksLikeAddress(std::string_view text);

// An address whose host is 127.0.0.0/8, "localhost" or "[::1]" (user info and port allowed, and
// the host is what follows the last "@" of the authority).
bool isLoopback(std::string_view address);

// The path ("seed.chains[0].rpc") of the first string anywhere in the value that holds an
// address outside loopback; none when there is none.
std::optional<std::string> firstOutside(const Json& value, const std::string& path);

// A port bound on 127.0.0.1 without listening: a connection to it is refused at once, and no
// other program can take it while the object lives. Once the object is gone the port is free.
class ReservedPort {
public:
    ReservedPort(); // throws Error when no port is free
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    int port() const noexcept { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace kovra::standin::Loopback
