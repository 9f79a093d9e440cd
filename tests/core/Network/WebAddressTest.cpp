// The address rules several clients share: hosts, loopback, and where a secret or a server's
// picture may go.
#include <gtest/gtest.h>

#include "Network/WebAddress.hpp"

using namespace kovra;

// The address is judged as written. The scheme must be in lower case, a host must follow it, and a
// space, a newline or the control character 0x7f gets the address refused.
TEST(WebAddress, HTTPSAnywhereAndPlainHTTPOnlyToThisMachine)
{
    struct Case {
        const char* address;
        bool taken;
    };
    // Over plain http the whole host has to be loopback: any tried 127.x.x.x address, localhost or
    // [::1], with or without a port. A host that merely starts that way, such as
    // 127.0.0.1.example.org, is refused, and so is the IPv4-mapped form ::ffff:127.0.0.1.
    const Case cases[] = {
        {"https://icons.example.org/logo.png", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://127.0.0.1:8080/logo.png", true},
        {"http://127.1.2.3/logo.png", true},
        {"http://localhost:8080/", true},
        {"http://[::1]:8080/", true},
        {"http://icons.example.org/logo.png", false},
        {"http://192.0.2.1/logo.png", false},
        {"http://[::ffff:127.0.0.1]/logo.png", false},
        {"http://127.0.0.1.example.org/logo.png", false},
        {"http://localhost.example.org/", false},
        {"http://127.0.0.1@icons.example.org/", false}, // user info before the real host
        {"HTTPS://icons.example.org/", false},
        {"HTTP://127.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"https:///logo.png", false},
        {"https://icons.example.org/a b", false},
        {"https://icons.example.org/\n", false},
        {" https://icons.example.org/", false},
        {"https://icons.example.org/\x7f", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WebAddress::isHTTPSOrLoopback(c.address), c.taken) << c.address;
}
