/*
 * Defines three colour families beside the main set, with the lookups that turn a token, a key or
 * a packed number into a colour. Portal hands out references to values made at the first call,
 * while Pool and Market return their single colours by value. Market takes orange, green and blue
 * from Pool, so a change there reaches both. Of the main set only white() is used: a new
 * Theme::orange() would leave these families as they are.
 */
#include "Kit/Theme.hpp"

#include <cstdint>
#include <utility>

// The named colour families beside the main set: the portal pages', the release pool's and the
// market's.
namespace kovra::Theme {

namespace Portal {
const QColor& surface()
{
    static const QColor value(16, 19, 26);
    return value;
}
const QColor& line()
{
    static const QColor value = Theme::white(0.06);
    return value;
}
const QColor& line2()
{
    static const QColor value = Theme::white(0.11);
    return value;
}
const QColor& text()
{
    static const QColor value(232, 236, 242);
    return value;
}
const QColor& text2()
{
    static const QColor value(165, 174, 189);
    return value;
}
const QColor& text3()
{
    static const QColor value(107, 115, 133);
    return value;
}
const QColor& orange()
{
    static const QColor value(242, 107, 31);
    return value;
}
const QColor& orange2()
{
    static const QColor value(255, 138, 61);
    return value;
}
const QColor& green()
{
    static const QColor value(34, 197, 94);
    return value;
}
const QColor& red()
{
    static const QColor value(239, 68, 68);
    return value;
}

// Comes from monoFont(), so it waits for the font registration and has the zoom of this moment in
// its size; after a zoom change it must be asked for again.
QFont mono(double size, Theme::Weight weight)
{
    return monoFont(size, weight);
}

// Tries the named variables first, then reads hexadecimal digits of either case. "#22C55E" becomes
// 0x22C55E and so (34, 197, 94), the same as green().
QColor color(const QString& token)
{
    // Holds the functions rather than their colours, so a match returns the family's one value by
    // its own function.
    static const struct {
        QLatin1String name;
        const QColor& (*colour)();
    } variables[] = {
        {QLatin1String("var(--green)"), green},   {QLatin1String("var(--orange)"), orange},
        {QLatin1String("var(--orange-2)"), orange2}, {QLatin1String("var(--text)"), text},
        {QLatin1String("var(--text-2)"), text2},  {QLatin1String("var(--text-3)"), text3},
    };
    for (const auto& variable : variables)
        if (token == variable.name) return variable.colour();
    // A lone "#" is turned away here; with no digits to read it would otherwise come out as 0,
    // which is black.
    if (!token.startsWith(QLatin1Char('#')) || token.size() < 2) return text3();
    // Wider than the 32 bits allowed, so the check after each digit works: a value of at most
    // 0xFFFFFFFF times 16 plus 15 still fits without wrapping.
    uint64_t value = 0;
    for (qsizetype i = 1; i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return text3();
        value = value * 16 + static_cast<uint64_t>(digit);
        // Leading zeros keep the value small, so only the value's size counts, not the length.
        if (value > 0xFFFF'FFFFu) return text3();
    }
    // "#abc" gives (0, 10, 188), and "#11223344" gives (34, 51, 68), its 0x11 being shifted out of
    // reach.
    return QColor(static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255), static_cast<int>(value & 255));
}
// Has the numbers of green() but a value of its own, so changing one leaves the other alone.
const QColor& positive()
{
    static const QColor value(34, 197, 94);
    return value;
}
const QColor& negative()
{
    static const QColor value(239, 68, 68);
    return value;
}

} // namespace Portal

namespace Pool {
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

// The comparison is exact, so "green" or an empty key finds no entry and ends at the green below
// the loop.
QColor tone(std::string_view key)
{
    static const std::array<std::pair<std::string_view, QColor>, 3> tones{
        {{"green-bg", green()}, {"blue-bg", blue()}, {"orange-bg", gold()}}};
    for (const auto& [name, colour] : tones)
        if (name == key) return colour;
    return green();
}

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

// Bits above the lowest 24 are masked away and the result is opaque: 0xFF6723 gives (255, 103,
// 35).
QColor rgb(unsigned colour) { return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF); }

} // namespace Pool

namespace Market {
// The market shares the release pool's orange, green and blue.
QColor orange() { return Pool::orange(); }
QColor green() { return Pool::green(); }
QColor blue() { return Pool::blue(); }
// Pool has no red to share, only the paler errorText(). The numbers equal Theme::red() but are
// written out separately.
QColor red()
{
    static const QColor colour(255, 59, 92);
    return colour;
}
QColor glass()
{
    static const QColor colour = Theme::white(0.04);
    return colour;
}
QColor glassBorder()
{
    static const QColor colour = Theme::white(0.1);
    return colour;
}
QColor lightRed() { return QColor(255, 128, 152); }
QColor lightBlue() { return QColor(157, 180, 255); }
QColor ink() { return QColor(17, 13, 9); }
} // namespace Market

} // namespace kovra::Theme
