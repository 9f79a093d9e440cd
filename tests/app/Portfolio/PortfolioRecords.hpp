#pragma once
// Positions of the portfolio screens' tests, with only the fields a case is about.
#include <string>

#include "Vantri/VantriPortfolioRecords.hpp"

namespace kovra::test {

inline VantriPortfolio::Position position(const std::string& strategy, double deployed = 0, double apr = 0)
{
    VantriPortfolio::Position p;
    p.strategy = strategy;
    p.deployed = deployed;
    p.apr = apr;
    return p;
}

} // namespace kovra::test
