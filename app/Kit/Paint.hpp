#pragma once
// Drawing helpers shared by the kit's controls: rounded shapes, the glass surface and soft
// shadows.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace kovra::Paint {

QPainterPath rounded(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);

// Fills the shape and strokes its 1-pixel border inside it.
void fillStroke(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& stroke);
void fillStrokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke);

// The glass surface: surface fill over a dark layer when elevated, and the border line.
void glass(QPainter& painter, const QRectF& rect, double radius, bool elevated);

// What `top` painted over `bottom` comes to, as one colour: a fill of it over anything looks like
// the two fills one after the other.
QColor over(const QColor& top, const QColor& bottom);

// A soft shadow of a rounded rectangle: black at `opacity`, spread over `blur`, moved down by dy.
void shadow(QPainter& painter, const QRectF& rect, double radius, double blur, double dy, double opacity);
// Draws on a worker the picture that shadow() needs for this rectangle on a painter of that
// device pixel ratio (and a translation by whole points), so that a paint soon after finds it
// ready (or waits for it while a worker draws it; still waiting for a worker, it is drawn by the
// paint instead).
void prepareShadow(const QRectF& rect, double radius, double blur, double dy, double opacity, double ratio);
// The same shadow drawn layer by layer over its whole size: what shadow() draws, at a cost that
// grows with the rectangle's area.
void shadowLayers(QPainter& painter, const QRectF& rect, double radius, double blur, double dy, double opacity);

// A soft glow around what `shape` covers (its alpha): `colour` spread `radius` device pixels
// beyond the shape's edges, fading as a Gaussian does (three box blurs each way). The picture has
// the shape's size (premultiplied ARGB): leave `radius` of room on every side. Safe on any thread.
QImage glow(const QImage& shape, double radius, const QColor& colour);

} // namespace kovra::Paint
