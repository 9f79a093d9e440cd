#pragma once
// A JSON document read whole from a file.
#include <filesystem>

#include "Encoding/Json.hpp"

namespace kovra::standin {

// Throws Error "cannot read FILE" or "FILE is not JSON: …".
Json readJsonFile(const std::filesystem::path& file);

} // namespace kovra::standin
