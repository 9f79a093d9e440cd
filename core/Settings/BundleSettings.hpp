#pragma once
// The settings of the application bundle: one JSON object read once per process from
// bundle.json beside the executable, or from the file that KOVRA_BUNDLE_SETTINGS names (tests, the
// local devnet). Version, update feed and every configuration value (endpoints, origins, token
// addresses, …) live there; a built-in credential is never in code.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::BundleSettings {

// The whole object; an empty object when the file is missing or is not a JSON object.
const Json& all();

// A text member, when present and a string.
std::optional<std::string> string(std::string_view key);

// Where the settings were looked for.
std::filesystem::path location();

// Reads the settings again (tests change the settings file between cases, see useFile). What was
// read before stays valid: readers may hold references into it.
void reload();

} // namespace kovra::BundleSettings
