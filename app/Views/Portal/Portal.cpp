/*
 * Supplies the portal's colours as references to function-local statics, and turns the text tokens
 * of the tables into colours. A colour is built on the first call of its function, so there is no
 * dependence on the order in which source files are initialised, and the references stay valid
 * until the program ends.
 */
#include "Views/Portal/Portal.hpp"

#include <cstdint>

namespace kovra {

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

QFont mono(double size, Theme::Weight weight)
{
    return Theme::monoFont(size, weight);
}

// Tries the named variables first, then reads a hexadecimal number digit by digit. "#22C55E"
// becomes 0x22C55E, whose bytes 0x22, 0xC5 and 0x5E give 34, 197, 94; "#abc" is 0x000ABC and gives
// 0, 10, 188.
QColor color(const QString& token)
{
    static const struct {
        QLatin1String name;
        // Holds the accessor, not the colour, so a new entry needs just its token and function.
        const QColor& (*colour)();
    } variables[] = {
        {QLatin1String("var(--green)"), green},   {QLatin1String("var(--orange)"), orange},
        {QLatin1String("var(--orange-2)"), orange2}, {QLatin1String("var(--text)"), text},
        {QLatin1String("var(--text-2)"), text2},  {QLatin1String("var(--text-3)"), text3},
    };
    for (const auto& variable : variables)
        if (token == variable.name) return variable.colour();
    // A variable name that isn't in the table also ends here, as does a lone "#".
    if (!token.startsWith(QLatin1Char('#')) || token.size() < 2) return text3();
    // 64 bits leave room for one more digit: the value is at most 0xFFFFFFFF before a step, so
    // value * 16 + 15 can't overflow before the range check.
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
    // Masking drops bits 24 to 31, so an eight-digit token yields an opaque colour whatever its
    // first byte is.
    return QColor(static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255), static_cast<int>(value & 255));
}

} // namespace Portal

namespace VantriColors {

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

} // namespace VantriColors

} // namespace kovra
