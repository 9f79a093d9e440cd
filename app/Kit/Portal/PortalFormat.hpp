#pragma once
// Number texts of the portal pages.
#include <QString>

namespace kovra::PortalFormat {

// US dollars as the portal writes them: en_US currency text with exactly `digits` fraction digits,
// halves away from zero ($1,234.50; $0.13 for 0.125; $7 for 7 with no digits; -$3.00). When ICU
// gives no text, "$" and the value's shortest round-trip text. Not WalletTokens::fixed, whose
// plain digits serve other screens.
QString usd(double value, int digits);

// Counts as the portal writes them: en_US grouping, at most three fraction digits, ties to even
// ("1,234,567.891", "42"). Locale-independent.
QString groupedInteger(double value);

} // namespace kovra::PortalFormat
