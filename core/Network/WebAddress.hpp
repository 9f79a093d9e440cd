#pragma once
// Small rules about web addresses ("scheme://authority/…") that several clients share.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::WebAddress {

// An address that a secret or a picture from a server may travel to: "https://" with a host, or
// "http://" to a loopback host (a local stand-in); the scheme in lower case, no blanks or control
// characters anywhere. The one rule of the portal, its pictures and web icons.
bool isHTTPSOrLoopback(std::string_view address);

// The host of an address: what follows the last "@" of the authority, without the port, lower
// case ("[::1]" keeps its brackets); empty when the text has no "scheme://".
std::string hostOf(std::string_view address);

// An address whose host is 127.0.0.0/8, "localhost" or "[::1]" (user info and port allowed).
bool isLoopback(std::string_view address);

// Where a request goes: scheme and host in lower case, and the port (the scheme's default when
// the address names none). Two addresses of one origin reach the same server the same way.
struct Origin {
    std::string scheme;
    std::string host; // "[::1]" keeps its brackets
    int port = 0;

    bool operator==(const Origin&) const = default;
    // The host as a Host header names it: with ":port" unless the port is the scheme's default.
    std::string authority() const;
    // "scheme://authority", for messages and logs.
    std::string text() const;
};

// The origin of an http or https address; with a reference, that of the reference resolved
// against the address, as a redirect's Location is. None for anything else.
std::optional<Origin> originOf(std::string_view address, std::string_view reference = {});

} // namespace kovra::WebAddress
