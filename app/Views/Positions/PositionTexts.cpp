/*
 * Turns raw position data into the titles, percents, ids and routes that the position pages show
 * or navigate by.
 */
#include "Views/Positions/PositionTexts.hpp"

#include <cmath>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/Units.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::PositionTexts {

QString strategyTitle(const std::string& strategyName)
{
    return QString::fromStdString(VantriData::titleCase(strategyName));
}

QString signedPercent(double value)
{
    // Tested first because NaN >= 0 is false, which would send it down the branch for negative
    // figures.
    if (std::isnan(value)) return QStringLiteral("0%");
    // Only the plus is added here; a negative number brings its own minus, so -1.2 gives "-1.20%".
    return QString::fromStdString((value >= 0 ? "+" : "") + WalletTokens::fixed(value, 2) + "%");
}

bool positive(double value) { return value >= 0; }

std::optional<std::string> canonicalId(const QString& routeId)
{
    const double number = JS::number(Json(routeId.toStdString()));
    if (!std::isfinite(number)) return std::nullopt;
    return Units::jsString(number);
}

QString positionRoute(double id)
{
    return QString::fromLatin1(positionPrefix) + QString::fromStdString(Units::jsString(id));
}

std::string storedAgentName(const std::shared_ptr<AppStoreVantriSessions>& sessions, const std::string& wallet)
{
    if (!sessions || wallet.empty()) return {};
    try {
        return sessions->agentName(wallet).value_or("");
    } catch (const Error&) {
        // A failed read gives the same "" as a missing name, so a storage error never reaches the
        // caller.
        return {};
    }
}

} // namespace kovra::PositionTexts
