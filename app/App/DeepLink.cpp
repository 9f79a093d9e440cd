/*
 * Turns a link into a route by letting curl split it into host and path, then joining the segments
 * that are not empty. Links that lack an authority are first rewritten into a form curl accepts.
 */
#include "App/DeepLink.hpp"

#include <memory>
#include <vector>

#include <curl/curl.h>

namespace kovra::DeepLink {

namespace {

std::string part(CURLU* url, CURLUPart which)
{
    // curl allocates the value, so it is copied and then released with curl_free; an absent
    // component gives an empty string.
    char* value = nullptr;
    if (curl_url_get(url, which, &value, CURLU_URLDECODE) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    return text;
}

} // namespace

std::optional<std::string> route(std::string_view link)
{
    // The scheme is compared exactly: "KOVRA://…" is not ours.
    if (link.substr(0, 6) != "kovra:") return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    // The URL parser wants an authority: "kovra://" and "kovra:wallet" (no host) get an empty one.
    std::string_view rest = link.substr(6);
    std::string text;
    if (rest.substr(0, 2) == "//") text = rest.size() == 2 ? std::string("kovra:///") : std::string(link);
    else text = "kovra:///" + std::string(rest);
    if (text == "kovra:///") return std::string("/vantri"); // neither host nor path
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;

    std::vector<std::string> segments;
    segments.push_back(part(url.get(), CURLUPART_HOST));
    std::string path = part(url.get(), CURLUPART_PATH);
    std::size_t start = 0;
    // The bound is inclusive so that the last segment is taken: "/send" gives "" and "send", and
    // an empty path gives one empty segment.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    std::string route;
    for (const auto& segment : segments)
        if (!segment.empty()) route += "/" + segment;
    return route.empty() ? std::string("/vantri") : route;
}

} // namespace kovra::DeepLink
