#pragma once
// The workers that draw and decode pictures ahead of a paint (a card, a shadow, the logo, the
// unlock screen's backdrop), so that the paint finds them ready (see PicturesAhead).
#include <functional>

#include <QImage>
#include <QThreadPool>

class QPainter;
class QWidget;

namespace kovra {

// Threads of their own: Qt's raster engine splits large fills over the global pool and waits for
// the pieces, so pictures queued there would hold up the very paints they are meant to speed up.
// The pictures drawn here hold shapes and images only; one that holds text calls
// Theme::awaitTextWarmUp() before drawing it.
QThreadPool& paintWorkers();

// Draws a picture on the calling thread a band of rows at a time. Qt's raster engine hands a fill
// taller than that to the global pool in pieces and waits for them, and while pictures are drawn
// ahead that pool is busy with slower work (the keychain's opening): a worker would wait longer for
// the pieces than it takes to fill them itself.
void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw);

// Gives a new window its backing store at its present size and has the paint workers bring in the
// store's memory when they have nothing else to draw: the first paint would otherwise take a page
// fault on every page it writes. Only on X11 (and offscreen); elsewhere it does nothing.
void prepareBackingStore(QWidget& window);

} // namespace kovra
