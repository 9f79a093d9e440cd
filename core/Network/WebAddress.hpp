#pragma once
// Small rules about web addresses ("scheme://authority/…") that several clients share.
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

} // namespace kovra::WebAddress
