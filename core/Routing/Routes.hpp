#pragma once
// The route paths of the main window: the table of known routes and the rule that turns any
// requested path into one of them. Navigation history lives in the app's RouteNavigator.
#include <string>
#include <string_view>
#include <vector>

namespace kovra::Routes {

// The fixed route paths.
const std::vector<std::string_view>& fixed();
// Prefixes of the routes that take exactly one further path segment (an id, a hash), in the
// order they are tried.
const std::vector<std::string_view>& parameterized();

// The path to show for a requested one: an alias's target, the request itself when its part
// before "?" and "#" is a known route, else "/vantri".
std::string resolve(std::string_view request);

// The path up to its first "#" (all of it when there is none).
std::string_view basePath(std::string_view path) noexcept;
// "" without a "#"; otherwise the first "#" and everything after it.
std::string_view hash(std::string_view path) noexcept;

} // namespace kovra::Routes
