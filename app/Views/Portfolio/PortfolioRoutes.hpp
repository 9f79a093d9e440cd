#pragma once
// Puts the portfolio page on its route "/vantri". The page works on the application model, which
// must outlive it (the factory does nothing once it is gone).
namespace kovra {

class AppModel;

namespace PortfolioRoutes {

void install(AppModel& model);

} // namespace PortfolioRoutes
} // namespace kovra
