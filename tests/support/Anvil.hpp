#pragma once
// The address of the anvil node that the CTest fixture started for tests labelled `chain`.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kovra::test {

inline std::string anvilURL()
{
    const char* state = std::getenv("KOVRA_ANVIL_STATE");
    if (!state) return {};
    std::string url;
    std::getline(std::ifstream(std::filesystem::path(state) / "url"), url);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    return url;
}

} // namespace kovra::test
