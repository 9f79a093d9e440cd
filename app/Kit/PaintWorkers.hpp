#pragma once
// The workers that draw and decode pictures ahead of a paint (a card, a shadow, the logo), so
// that the paint finds them ready.
#include <QThreadPool>

namespace kovra {

// Threads of their own: Qt's raster engine splits large fills over the global pool and waits for
// the pieces, so pictures queued there would hold up the very paints they are meant to speed up.
QThreadPool& paintWorkers();

} // namespace kovra
