#pragma once
// The symbol images the screens name (such as "gearshape" or "chevron.down"), drawn from the
// bundled open-licensed icon set in any colour and size.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace kovra::Symbols {

// The bundled icon file for a symbol name, or empty when the name is not known.
QString resource(const QString& name);

// The symbol at `size` pixels (already zoomed), stroked in `colour`; heavier strokes for
// semibold and bold. A name that is not known draws the "photo" symbol.
QPixmap pixmap(const QString& name, const QColor& colour, double size, bool heavy = false, double devicePixelRatio = 1.0);

// Draws that symbol ahead on a paint worker: a screen about to show asks for the symbols its first
// paint needs, and pixmap() then finds them ready, or waits for one a worker is drawing; a few
// recently drawn symbols are kept.
void prepare(const QString& name, const QColor& colour, double size, bool heavy = false, double devicePixelRatio = 1.0);

} // namespace kovra::Symbols
