#pragma once
// The one colour set of the dark look, the fonts, and the window zoom. Every size the kit draws
// goes through px() and every font through font(), so a zoom change scales the whole frame.
#include <QColor>
#include <QFont>
#include <QObject>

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

} // namespace Theme
} // namespace kovra
