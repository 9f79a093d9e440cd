#pragma once
// kovra:// links: the host and the path segments of a link form a route of the navigator.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::DeepLink {

// kovra://wallet/send → "/wallet/send"; a link without host and path → "/vantri"; a text that is
// not a URL, or a URL of another scheme → none. Query, fragment, port and user are ignored; empty
// segments are dropped; percent escapes are decoded.
std::optional<std::string> route(std::string_view link);

// Forwarded arguments carry links only with this exact prefix.
inline constexpr std::string_view forwardedPrefix = "kovra://";

} // namespace kovra::DeepLink
