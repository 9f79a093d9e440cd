#pragma once
// How the engines read a node's or a transport's error text when they choose the user's sentence:
// which words it says, and whether it names an HTTP status. Words and statuses count only where
// they stand on their own, so an address, a hash or an amount inside the text ("0x…5023…",
// "1503") never reads as "the node is down". Texts are compared in ASCII lower case.
#include <initializer_list>
#include <string_view>

namespace kovra::NodeErrorText {

// Whether the phrase stands in the text as whole words: no letter or digit directly before or
// after it ("request timeout" has "timeout"; "blocktimeout" and "timeouts" do not).
bool hasWords(std::string_view text, std::string_view phrase);

// Whether the text names `status` (three digits) as an HTTP status: after "HTTP", "HTTP/1.1",
// "status", "status code" or "error" (with blanks, ":", "=" or "(" between), or before its
// reason ("502 Bad Gateway", "503 Service Unavailable").
bool hasHTTPStatus(std::string_view text, std::string_view status);

// A node that could not be reached: one of the phrases as whole words, or HTTP 502 or 503.
bool isConnectionFailure(std::string_view text, std::initializer_list<std::string_view> phrases);

} // namespace kovra::NodeErrorText
