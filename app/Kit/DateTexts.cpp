#include "Kit/DateTexts.hpp"

#include <chrono>

#include "Vantri/ExplorerFormat.hpp"
#include "Wallet/WalletDates.hpp"

namespace kovra::DateTexts {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QString twoDigits(int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

} // namespace

QString local(const Json* milliseconds) { return text(WalletDates::dateTime(milliseconds)); }

QString localTime(const Json* milliseconds) { return text(WalletDates::time(milliseconds)); }

QString clock(Clock::WallTime time)
{
    // Whole seconds of the UTC day, counted from the epoch so no zone or locale takes part.
    const int64_t seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    int64_t ofDay = seconds % 86400;
    if (ofDay < 0) ofDay += 86400;
    return twoDigits(ofDay / 3600) + ':' + twoDigits(ofDay / 60 % 60) + ':' + twoDigits(ofDay % 60);
}

QString ledger(const std::string& date) { return text(ExplorerFormat::timestampUTC(date)); }

} // namespace kovra::DateTexts
