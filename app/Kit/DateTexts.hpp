#pragma once
// The dates every screen shows, one form per kind of date and one function per form, so that the
// same kind of date reads the same on every page:
//   local     a moment of the wallet's own records (a transaction, an announcement): the short
//             numeric date and the time in the user's locale and zone, "12/17/2026, 8:02:56 AM"
//             in en_US or "17/12/2026, 08:02:56" in en_GB; localTime() is its time alone
//   clock     when the figures on a page were fetched: "08:02:56" on a 24-hour clock in UTC,
//             whatever the machine's zone and locale; the page writes " UTC" after it
//   ledger    a portal record's moment in the explorer: "Dec 17, 2026 08:02:56 UTC"
// The support desk's moments ("17/12/2026, 08:02:56") are written with its ticket records in core
// (SupportFormat::timestamp), and the days of the market ("Dec 07, 2026"), the release pool
// ("07-12-2026") and a position's chart hours ("03:05 PM") by those areas' own rules.
// QtCore only; safe from any thread.
#include <QString>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"

namespace kovra::DateTexts {

// A record's "timestamp" (milliseconds since 1970; anything else is the epoch).
QString local(const Json* milliseconds);
QString localTime(const Json* milliseconds);
QString clock(Clock::WallTime time);
// A portal date text; "—" when it does not read as a date.
QString ledger(const std::string& date);

} // namespace kovra::DateTexts
