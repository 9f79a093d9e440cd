#pragma once
// The release-pool programme's palette beside the theme, and its tone and badge tables. Each
// colour is made once, on first use.
#include <array>
#include <string_view>

#include <QColor>

namespace kovra::RP {

QColor card();       // white at 2.8 %
QColor cardBorder(); // white at 8 %
QColor orange();     // (255, 103, 35)
QColor green();      // (45, 212, 123)
QColor blue();       // (92, 140, 255)
QColor gold();       // (227, 187, 87)
QColor muted();      // (111, 145, 120)

// "green-bg" green, "blue-bg" blue, "orange-bg" gold (not orange); any other key green.
QColor tone(std::string_view key);
// The phase badges: green, blue, gold.
const std::array<QColor, 3>& badges();

// Texts and marks that report a failure: (255, 107, 107).
QColor errorText();
// An exchange's colour from its 0xRRGGBB.
QColor rgb(unsigned colour);

} // namespace kovra::RP
