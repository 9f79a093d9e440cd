/*
 * Works out the portal's API base and, from it, the web origin. A usable environment value wins
 * over the bundle setting, and the choice is made once per process. The origin is the API base
 * without its "/api" ending, so both follow the same choice.
 */
#include "Backend/VantriEnv.hpp"

#include <cstdlib>

#include "Base/BundleSettings.hpp"

namespace kovra::VantriEnv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isWebAddress(std::string_view text)
{
    // The size test is strict, so a scheme with nothing after it is refused.
    for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
        if (text.size() > scheme.size() && text.substr(0, scheme.size()) == scheme) {
            for (char c : text)
                if (isBlank(c) || static_cast<unsigned char>(c) < 0x20) return false;
            return true;
        }
    }
    return false;
}

} // namespace

std::string defaultAPIBaseURL()
{
    // A missing setting leaves just "/api".
    std::string origin = BundleSettings::string(webOriginSetting).value_or("");
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + "/api";
}

std::string resolveAPIBaseURL(const char* environmentValue)
{
    if (environmentValue) {
        // Blanks go before slashes: "x/api/ " becomes "x/api/", then "x/api".
        std::string_view text(environmentValue);
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        while (!text.empty() && text.back() == '/') text.remove_suffix(1);
        if (isWebAddress(text)) return std::string(text);
    }
    return defaultAPIBaseURL();
}

const std::string& apiBaseURL()
{
    // Read on the first call only; later changes to the environment have no effect.
    static const std::string value = resolveAPIBaseURL(std::getenv("KOVRA_VANTRI_API_BASE_URL"));
    return value;
}

std::string originOf(std::string_view apiBase)
{
    constexpr std::string_view suffix = "/api";
    if (apiBase.size() >= suffix.size() && apiBase.substr(apiBase.size() - suffix.size()) == suffix)
        apiBase.remove_suffix(suffix.size());
    if (isWebAddress(apiBase)) return std::string(apiBase);
    std::string builtIn = defaultAPIBaseURL();
    // The default ends in "/api" in every case, so this cut cannot go below zero.
    builtIn.resize(builtIn.size() - suffix.size());
    return builtIn;
}

std::string origin()
{
    return originOf(apiBaseURL());
}

} // namespace kovra::VantriEnv
