#pragma once
// The workers that draw and decode pictures ahead of a paint (a card, a shadow, the logo), so
// that the paint finds them ready.
#include <functional>

#include <QThreadPool>

class QImage;
class QPainter;
class QWidget;

namespace kovra {

// Threads of their own: Qt's raster engine splits large fills over the global pool and waits for
// the pieces, so pictures queued there would hold up the very paints they are meant to speed up.
QThreadPool& paintWorkers();

// Draws a picture on the calling thread a band of rows at a time. Qt's raster engine hands a fill
// taller than that to the global pool in pieces and waits for them, and while pictures are drawn
// ahead that pool is busy with slower work (the keychain's opening): a worker would wait longer for
// the pieces than it takes to fill them itself.
void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw);

// Gives a new window its backing store at its present size and has a paint worker bring in the
// store's memory: the first paint would otherwise take a page fault on every page it writes.
void prepareBackingStore(QWidget& window);

} // namespace kovra
