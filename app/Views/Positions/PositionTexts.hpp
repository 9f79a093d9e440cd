#pragma once
// Texts and routes the position pages share. Pure (the stored agent name excepted); main thread or any.
#include <memory>
#include <optional>
#include <string>

#include <QString>

namespace kovra {
class AppStoreVantriSessions;
}

namespace kovra::PositionTexts {

inline constexpr const char* positionsPath = "/vantri/positions";
inline constexpr const char* positionPrefix = "/vantri/position/";
inline constexpr const char* exitPrefix = "/vantri/exit-position/";
inline constexpr const char* loadFailed = "Failed to load positions.";

// A position's title: its strategy's name as the strategy's page writes it ("ultra-safe" reads
// "Ultra Safe", "balance_yield" reads "Balance Yield"); "" for none.
QString strategyTitle(const std::string& strategyName);
// "+" for 0 and above, two decimals, "%": "+3.46%", "-1.20%", "+0.00%"; "0%" for NaN.
QString signedPercent(double value);
// Whether a figure shows in the positive colour (0 included; NaN is not).
bool positive(double value);
// The id as the portal knows it: the route's text read as a number and written back the
// ECMAScript way ("042" → "42", "4.50" → "4.5"); none when it is not a finite number.
std::optional<std::string> canonicalId(const QString& routeId);
// "/vantri/position/42"; "7.5" keeps its fraction.
QString positionRoute(double id);
// The agent name stored with the wallet's portal session, for the top bar: "" without storage, a
// wallet or a name, and when it cannot be read (the bar then shows "Vantri"). Reads storage: a
// worker's call.
std::string storedAgentName(const std::shared_ptr<AppStoreVantriSessions>& sessions, const std::string& wallet);

} // namespace kovra::PositionTexts
