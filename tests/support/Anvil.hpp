#pragma once
// The address of the anvil node that the CTest fixture started for tests labelled `chain`.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kovra::test {

// The address a peer's CTest fixture wrote in the state folder that the variable names.
inline std::string peerURL(const char* stateVariable)
{
    const char* state = std::getenv(stateVariable);
    if (!state) return {};
    std::string url;
    std::getline(std::ifstream(std::filesystem::path(state) / "url"), url);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    return url;
}

inline std::string anvilURL()
{
    return peerURL("KOVRA_ANVIL_STATE");
}

} // namespace kovra::test
