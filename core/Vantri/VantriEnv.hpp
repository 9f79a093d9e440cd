#pragma once
// Where the Vantri portal lives. KOVRA_VANTRI_API_BASE_URL points the program at a local or staging
// portal; otherwise the maker's web origin from the bundle settings, with "/api". Only https is
// spoken with the portal, or plain http to this machine's loopback interface (a local portal).
#include <optional>
#include <string>
#include <string_view>

namespace kovra::VantriEnv {

// The bundle setting naming the maker's web origin.
inline constexpr std::string_view webOriginSetting = "vantriWebOrigin";
// The bundle setting naming the address people write to for portal access.
inline constexpr std::string_view operatorEmailSetting = "vantriOperatorEmail";
// The bundle setting that lets built-in preview data, marked as such, stand in for what a portal
// that does not serve an endpoint yet would answer.
inline constexpr std::string_view previewSetting = "vantriPreviewForMissingEndpoints";

// The built-in default: the web origin followed by "/api".
std::string defaultAPIBaseURL();

// Read once per process: the variable trimmed of blanks and line breaks and without trailing "/",
// when that is an acceptable portal address; else the default.
const std::string& apiBaseURL();

// Stands in for the variable, as if it held `base` (none: as if it were unset), without touching
// the process environment, which other threads read. Only before the first apiBaseURL() read:
// tests point the program at a local portal before they start it.
void useAPIBaseURL(std::optional<std::string> base);

// The rule behind apiBaseURL() for one value of the variable (none when it is unset).
std::string resolveAPIBaseURL(const char* environmentValue);

// The portal's web origin, against which every portal request path is resolved: apiBaseURL()
// without a final "/api".
std::string origin();
// The rule behind origin() for one API base address; the built-in origin when what remains is
// not an acceptable portal address.
std::string originOf(std::string_view apiBase);

// An https address, or an http address whose host is loopback; no blanks or control characters.
bool isAcceptable(std::string_view address);

// The operator's contact address from the bundle settings ("" when the setting is missing).
std::string operatorEmail();

// The preview setting: on unless it is the Boolean false.
bool previewsForMissingEndpoints();

} // namespace kovra::VantriEnv
