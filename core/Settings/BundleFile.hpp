#pragma once
// Which file the bundle settings are read from, chosen at run time without touching the process
// environment: tests switch settings files while other threads run, and those threads read the
// environment (libcurl its proxy variables for every transfer), which setenv may move under them.
#include <filesystem>
#include <optional>

namespace kovra::BundleSettings {

// Reads the settings from `file` from now on, before KOVRA_BUNDLE_SETTINGS and the file beside
// the executable; none goes back to those. Values read before stay valid.
void useFile(std::optional<std::filesystem::path> file);
// The file useFile() chose, if any.
std::optional<std::filesystem::path> usedFile();

} // namespace kovra::BundleSettings
