#pragma once
// VantriPortfolio: the core of the portal's portfolio page. Its records and the readers of the
// portal's loose rows, the snapshot load, the figures and tables, the pool groups, strategy cards
// and maturity inputs, the Brisel vault card's figures and the reposition into the vault.
#include "Vantri/VantriBriselVault.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"
#include "Vantri/VantriReposition.hpp"
