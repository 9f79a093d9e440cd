#pragma once
// The portal pages' palette: the fixed colours every Vantri screen draws with, the resolver of
// the web-style colour tokens of the portfolio tables ("var(--green)", "#22C55E"), the monospaced
// font of addresses and figures, and the two colours of signed values. Pure; the colours are
// made once and shared.
#include <QColor>
#include <QFont>
#include <QString>

#include "Kit/Theme.hpp"

namespace kovra {

namespace Portal {

const QColor& surface(); // #10131A
const QColor& line();    // white at 6 %
const QColor& line2();   // white at 11 %
const QColor& text();    // #E8ECF2
const QColor& text2();   // #A5AEBD
const QColor& text3();   // #6B7385
const QColor& orange();  // #F26B1F
const QColor& orange2(); // #FF8A3D
const QColor& green();   // #22C55E
const QColor& red();     // #EF4444

// The system font at that size in the monospaced design.
QFont mono(double size, Theme::Weight weight = Theme::Weight::regular);

// A colour token, compared exactly: the six theme variables ("var(--green)", "var(--orange)",
// "var(--orange-2)", "var(--text)", "var(--text-2)", "var(--text-3)"); else "#" and an unsigned
// 32-bit hexadecimal number whose lowest three bytes are red, green and blue (so "#abc" is 0xABC,
// not a short form, and "#11223344" drops its first byte); anything else, an empty or non-hex
// rest or more than 32 bits, text3().
QColor color(const QString& token);

} // namespace Portal

// The colours of signed values, apart from the palette's green and red.
namespace VantriColors {

const QColor& positive(); // 34, 197, 94
const QColor& negative(); // 239, 68, 68

} // namespace VantriColors

} // namespace kovra
