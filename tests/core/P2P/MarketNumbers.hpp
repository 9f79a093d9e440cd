#pragma once
// The market's number fixture (tests/fixtures/gen/market-numbers.mjs), read once.
#include <nlohmann/json.hpp>

#include "TestSupport.hpp"

namespace kovra::test {

inline const nlohmann::json& marketNumbers()
{
    static const auto parsed = nlohmann::json::parse(readFile(KOVRA_FIXTURES_DIR "/market/numbers.json"));
    return parsed;
}

} // namespace kovra::test
