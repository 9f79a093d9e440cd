#pragma once
// VantriPortfolio: the core of the portal's portfolio page. Its records and the readers of the
// portal's loose rows, the snapshot load, the figures and tables, and the pool groups, strategy
// cards and maturity inputs.
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"
