#pragma once
// The HTTP client every client of the maker's backend and its neighbours sits on: 30-second idle
// timeout, answers bounded well below what a page of rows needs, and, for clients whose requests
// carry a token or a signature, redirects kept on the origin.
#include <cstddef>
#include <memory>
#include <string>

#include "Encoding/PercentEncoding.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra::BackendHTTP {

inline constexpr double timeoutSeconds = 30;
// No answer of these services comes near this; a larger one fails as a transport failure.
inline constexpr std::size_t maximumAnswerBytes = 2u << 20;

inline HTTPClient make(std::string baseURL, std::shared_ptr<URLSession> session, HTTPHeaderMap headers = {},
                       bool sameOrigin = true)
{
    HTTPClient http(std::move(baseURL), std::move(session), std::move(headers), timeoutSeconds);
    if (sameOrigin) http.redirects = HTTPRequest::Redirects::sameOrigin;
    http.maximumResponseBytes = maximumAnswerBytes;
    return http;
}

// A text as one path segment: percent-encoded outside encodeURIComponent's set, so "/", "?" and
// "#" cannot change the request; "." and ".." alone are escaped too, or they would name the
// folder or its parent.
inline std::string segment(std::string_view text)
{
    if (text == ".") return "%2E";
    if (text == "..") return "%2E%2E";
    return PercentEncoding::encodeComponent(text);
}

} // namespace kovra::BackendHTTP
