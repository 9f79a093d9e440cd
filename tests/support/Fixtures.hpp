#pragma once
// Reads a committed JSON fixture (made by a generator under tests/fixtures/gen/).
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kovra::test {

inline nlohmann::json fixture(const std::string& relativePath)
{
    std::ifstream in(std::string(KOVRA_FIXTURES_DIR) + "/" + relativePath);
    if (!in) throw std::runtime_error("missing fixture " + relativePath);
    return nlohmann::json::parse(in);
}

} // namespace kovra::test
