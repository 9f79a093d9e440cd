/*
 * Works out the base address of the portal API and the web origin derived from it, and reads two
 * other portal settings of the bundle. apiBaseURL() settles the address on its first call, from
 * the value left by useAPIBaseURL() or else the environment variable, with the bundled origin as
 * fallback; origin() builds on the result. Calls to useAPIBaseURL() after that first read change
 * nothing.
 */
#include "Vantri/VantriEnv.hpp"

#include <cstdlib>
#include <mutex>

#include "Network/WebAddress.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra::VantriEnv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::mutex chosenMutex;
// Set by useAPIBaseURL(): the variable's stand-in, itself an unset value or a text.
std::optional<std::optional<std::string>> chosen;

} // namespace

bool isAcceptable(std::string_view address)
{
    // A portal session token and a signed sign-in travel with every request: never in the clear
    // over a network, only to this machine.
    return WebAddress::isHTTPSOrLoopback(address);
}

std::string operatorEmail()
{
    return BundleSettings::string(operatorEmailSetting).value_or("");
}

bool previewsForMissingEndpoints()
{
    const Json* value = BundleSettings::all().find(previewSetting);
    return !(value && value->isBool() && !*value->boolean());
}

std::string defaultAPIBaseURL()
{
    // Without the setting the result is just "/api"; trailing slashes go so that the join never
    // gives "//api".
    std::string origin = BundleSettings::string(webOriginSetting).value_or("");
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + "/api";
}

std::string resolveAPIBaseURL(const char* environmentValue)
{
    if (environmentValue) {
        // Blanks go first: a "/" followed by a line break would otherwise not be last and would
        // stay.
        std::string_view text(environmentValue);
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        while (!text.empty() && text.back() == '/') text.remove_suffix(1);
        if (isAcceptable(text)) return std::string(text);
    }
    return defaultAPIBaseURL();
}

void useAPIBaseURL(std::optional<std::string> base)
{
    std::lock_guard lock(chosenMutex);
    chosen = std::move(base);
}

const std::string& apiBaseURL()
{
    static const std::string value = [] {
        std::lock_guard lock(chosenMutex);
        if (chosen) return resolveAPIBaseURL(*chosen ? (*chosen)->c_str() : nullptr);
        return resolveAPIBaseURL(std::getenv("KOVRA_VANTRI_API_BASE_URL"));
    }();
    return value;
}

std::string originOf(std::string_view apiBase)
{
    constexpr std::string_view suffix = "/api";
    if (apiBase.size() >= suffix.size() && apiBase.substr(apiBase.size() - suffix.size()) == suffix)
        apiBase.remove_suffix(suffix.size());
    if (isAcceptable(apiBase)) return std::string(apiBase);
    std::string builtIn = defaultAPIBaseURL();
    // The default always ends in "/api", so this subtraction cannot underflow.
    builtIn.resize(builtIn.size() - suffix.size());
    return builtIn;
}

std::string origin()
{
    return originOf(apiBaseURL());
}

} // namespace kovra::VantriEnv
