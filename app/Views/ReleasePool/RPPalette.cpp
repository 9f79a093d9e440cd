/*
 * Supplies the programme's colours from function-local statics, so the tone and badge tables can
 * be filled from the colour functions without depending on any start-up order between source
 * files.
 */
#include "Views/ReleasePool/RPPalette.hpp"

#include <utility>

#include "Kit/Theme.hpp"

namespace kovra::RP {

QColor card()
{
    static const QColor colour = Theme::white(0.028);
    return colour;
}

QColor cardBorder()
{
    static const QColor colour = Theme::white(0.08);
    return colour;
}

QColor orange()
{
    static const QColor colour(255, 103, 35);
    return colour;
}

QColor green()
{
    static const QColor colour(45, 212, 123);
    return colour;
}

QColor blue()
{
    static const QColor colour(92, 140, 255);
    return colour;
}

QColor gold()
{
    static const QColor colour(227, 187, 87);
    return colour;
}

QColor muted()
{
    static const QColor colour(111, 145, 120);
    return colour;
}

QColor tone(std::string_view key)
{
    static const std::array<std::pair<std::string_view, QColor>, 3> tones{
        {{"green-bg", green()}, {"blue-bg", blue()}, {"orange-bg", gold()}}};
    for (const auto& [name, colour] : tones)
        if (name == key) return colour;
    return green();
}

// The reference points to a static array and stays valid while the program runs; an index must be
// 0 to 2.
const std::array<QColor, 3>& badges()
{
    static const std::array<QColor, 3> colours{green(), blue(), gold()};
    return colours;
}

QColor errorText()
{
    static const QColor colour(255, 107, 107);
    return colour;
}

// Takes one byte per channel: 0xFF8000 gives (255, 128, 0). Bits above the lowest 24 are masked
// off, and the colour is opaque.
QColor rgb(unsigned colour) { return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF); }

} // namespace kovra::RP
