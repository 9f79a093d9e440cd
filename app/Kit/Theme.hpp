#pragma once
// The one colour set of the dark look with its named families (the portal pages', the release
// pool's, the market's), the fonts, and the window zoom. Every size the kit draws goes through
// px() and every font through font(), so a zoom change scales the whole frame.
#include <array>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QApplication;

namespace kovra {

// Announces zoom changes, so the window can lay its content out again.
class ThemeNotifier : public QObject {
    Q_OBJECT
signals:
    void zoomChanged(double zoom);
};

namespace Theme {

QColor background();    // #08090E
QColor surface();       // white at 4 %
QColor border();        // white at 8 %
QColor textPrimary();   // #F0F2F8
QColor textSecondary(); // #8A8F98
QColor orange();        // #FF6723
QColor green();         // #2DD47B
QColor red();           // #FF3B5C
// Text on the orange and red fills (buttons): white on them would not be readable.
QColor ink();           // #110D09

QColor white(double opacity);
QColor black(double opacity);
// The colour with its opacity multiplied by factor (surface at factor 2 is white at 8 %).
QColor scaled(QColor colour, double factor);

enum class Weight { regular, medium, semibold, bold };

// The interface font (Inter) and the monospaced one (JetBrains Mono), size in points of the
// unzoomed window.
QFont font(double size, Weight weight = Weight::regular);
QFont monoFont(double size, Weight weight = Weight::regular);
// The interface font for addresses and hashes: set without contextual forms, which would draw the
// "x" of "0x" before a digit as a multiplication sign.
QFont addressFont(double size, Weight weight = Weight::regular);

double zoom();
void setZoom(double zoom);
ThemeNotifier& notifier();
// A length of the unzoomed window in pixels at the current zoom.
double px(double points);
int ipx(double points);

// Loads the bundled fonts and sets the default palette, font and style sheet of the application.
void apply(QApplication& app);
// The same in two steps: everything a first screen shows, then the style sheet, which dresses only
// what a first screen does not show (menus, tooltips, scroll bars) but makes every widget's setup
// and first layout slower, so a window can set it once its first frame is drawn.
void applyBase(QApplication& app);
void applyStyleSheet(QApplication& app);
// applyBase in two steps, so a start can make widgets while the bundled fonts register on a thread
// of their own: beginBase sets the palette and the style (before the first widget is made) and
// starts the registration; finishBase waits for it and sets the application's font (once; later
// calls only wait), and must come before anything is laid out or drawn. font() and monoFont() wait
// for the registration too. After it the thread prepares what the first text drawn costs (the
// first paint event waits for that); endBase waits for all of it, and comes before the application
// object goes.
void beginBase(QApplication& app);
void finishBase(QApplication& app);
void endBase();
// Qt builds its gamma table on the first text drawn, without a lock: no thread draws text while the
// warm-up after the registration may still be building it. The first paint event waits for it; a
// worker that draws text (a picture ahead of a paint) calls this first. Any thread; returns at once
// once the warm-up has ended, when the fonts were registered without a thread (applyBase), or when
// nothing has asked for them yet.
void awaitTextWarmUp();

// The portal pages' family: the fixed colours every portal screen draws with, the resolver of the
// web-style colour tokens of the portfolio tables ("var(--green)", "#22C55E"), the monospaced font
// of addresses and figures, and the two colours of signed values. Each colour is made once.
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
// The colours of signed values, apart from the family's green and red.
const QColor& positive(); // 34, 197, 94
const QColor& negative(); // 239, 68, 68

// The system font at that size in the monospaced design.
QFont mono(double size, Weight weight = Weight::regular);

// A colour token, compared exactly: the six theme variables ("var(--green)", "var(--orange)",
// "var(--orange-2)", "var(--text)", "var(--text-2)", "var(--text-3)"); else "#" and an unsigned
// 32-bit hexadecimal number whose lowest three bytes are red, green and blue (so "#abc" is 0xABC,
// not a short form, and "#11223344" drops its first byte); anything else, an empty or non-hex
// rest or more than 32 bits, text3().
QColor color(const QString& token);

} // namespace Portal

// The release-pool programme's family, and its tone and badge tables.
namespace Pool {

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

} // namespace Pool

// The market's family.
namespace Market {

QColor orange();      // (255, 103, 35)
QColor green();       // (45, 212, 123)
QColor blue();        // (92, 140, 255)
QColor red();         // (255, 59, 92)
QColor glass();       // white at 4 %
QColor glassBorder(); // white at 10 %
QColor lightRed();    // (255, 128, 152): error banners, problem notices, "small" pills
QColor lightBlue();   // (157, 180, 255): information banners
QColor ink();         // (17, 13, 9): primary button labels

} // namespace Market

} // namespace Theme
} // namespace kovra
