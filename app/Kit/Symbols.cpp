/*
 * Turns a symbol name into a picture: the name leads to a bundled SVG, whose text is recoloured
 * and, for heavy symbols, thickened before it is rendered into a square image. The file bytes are
 * kept by path and the finished images in one shared store, so another colour or size of a symbol
 * is rendered anew without reading its file again. Drawing may happen on a paint worker, which is
 * why it yields a QImage and why the kept files sit behind a mutex.
 */
#include "Kit/Symbols.hpp"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include "Kit/PicturesAhead.hpp"

namespace kovra::Symbols {

namespace {

// Built at the first call and only read afterwards, so threads look names up without a lock. Names
// may share a file: both forms of "exclamationmark.triangle" give "triangle-alert".
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> names = {
        {"arrow.up.right.square", "square-arrow-out-up-right"},
        {"photo", "image"},
        {"checkmark", "check"},
        {"plus", "plus"},
        {"doc.on.doc", "copy"},
        {"chevron.down", "chevron-down"},
        {"chevron.left", "chevron-left"},
        {"chevron.right", "chevron-right"},
        {"arrow.left", "arrow-left"},
        {"arrow.right", "arrow-right"},
        {"xmark", "x"},
        {"checkmark.circle", "circle-check"},
        {"checkmark.circle.fill", "circle-check-big"},
        {"repeat", "repeat"},
        {"magnifyingglass", "search"},
        {"eye", "eye"},
        {"eye.slash", "eye-off"},
        {"exclamationmark.triangle", "triangle-alert"},
        {"exclamationmark.triangle.fill", "triangle-alert"},
        {"arrow.clockwise", "refresh-cw"},
        {"trash", "trash-2"},
        {"tag", "tag"},
        {"paperclip", "paperclip"},
        {"paperplane", "paperplane"},
        {"wallet.pass", "wallet"},
        {"text.bubble", "message-square-text"},
        {"square.and.arrow.down", "download"},
        {"qrcode.viewfinder", "scan-qr-code"},
        {"pencil", "pencil"},
        {"exclamationmark.shield", "shield-alert"},
        {"exclamationmark.circle", "circle-alert"},
        {"doc.on.clipboard", "clipboard-copy"},
        {"bitcoinsign.circle", "bitcoin"},
        {"bell", "bell"},
        {"arrow.up.right", "arrow-up-right"},
        {"waveform.path.ecg", "activity"},
        {"square.stack.3d.up", "layers"},
        {"square.and.arrow.up", "share"},
        {"lock", "lock"},
        {"iphone", "smartphone"},
        {"info.circle", "info"},
        {"folder.badge.plus", "folder-plus"},
        {"clock.arrow.circlepath", "history"},
        {"clock", "clock"},
        {"tray", "inbox"},
        {"circle.circle", "circle-dot"},
        {"largecircle.fill.circle", "circle-dot"},
        {"cart", "shopping-cart"},
        {"book", "book"},
        {"bolt", "zap"},
        {"arrow.left.arrow.right", "arrow-left-right"},
        {"arrow.counterclockwise", "rotate-ccw"},
        {"chart.bar", "chart-column"},
        {"dollarsign.arrow.circlepath", "circle-dollar-sign"},
        {"dollarsign", "circle-dollar-sign"},
        {"shippingbox", "package"},
        {"gearshape", "settings"},
        {"lifepreserver", "life-buoy"},
        {"person.crop.rectangle.stack", "contact"},
        {"water.waves", "waves"},
        {"key", "key"},
        {"shield", "shield"},
        {"gift", "gift"},
        {"sparkles", "sparkles"},
        {"trophy", "trophy"},
        {"questionmark.circle", "circle-question-mark"},
        {"dot.radiowaves.left.and.right", "radio"},
        {"arrow.down.circle", "circle-arrow-down"},
        {"star.fill", "star-fill"},
        {"star", "star"},
        {"square.grid.2x2", "layout-grid"},
        {"checklist", "checklist"},
        {"arrow.down.to.line", "arrow-down-to-line"},
        {"checkmark.square.fill", "square-check"},
        {"checkmark.shield", "shield-check"},
        {"chart.pie", "chart-pie"},
        {"chart.line.uptrend.xyaxis", "chart-line"},
        {"arrow.down.left", "arrow-down-left"},
        {"circle", "circle"},
        {"desktopcomputer", "monitor"},
        {"envelope", "mail"},
    };
    return names;
}

// Reads a file once and keeps its bytes for the rest of the run. A file that cannot be opened is
// kept as empty bytes, so it is not tried again.
QByteArray source(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> files;
    // Held during the read as well, so two threads that want the same new path do not both read
    // it.
    QMutexLocker lock(&mutex);
    auto it = files.find(path);
    if (it != files.end()) return *it;
    QFile file(path);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    files.insert(path, data);
    return data;
}

// What decides a symbol's pixels.
struct Key {
    QString name;
    QColor colour;
    double size = 0;
    bool heavy = false;
    double ratio = 1;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& key, size_t seed)
    {
        // The colour goes in with 16 bits for each channel, opacity included.
        return qHashMulti(seed, key.name, static_cast<quint64>(key.colour.rgba64()), key.size, key.heavy, key.ratio);
    }
};

// The symbols drawn last (a field's eye, a button's arrow are drawn at each of their paints).
PicturesAhead<Key>& drawn()
{
    static PicturesAhead<Key> shared(24);
    return shared;
}

} // namespace

// The name must match exactly, case included: "gearshape" finds "settings" and gives
// ":/icons/settings.svg".
QString resource(const QString& name)
{
    auto it = table().find(name);
    return it == table().end() ? QString() : QStringLiteral(":/icons/") + *it + QStringLiteral(".svg");
}

namespace {

QImage draw(const Key& key)
{
    auto path = resource(key.name);
    // This relies on "photo" staying in the table; without that entry the path would still be
    // empty here.
    if (path.isEmpty()) path = resource(QStringLiteral("photo"));
    QByteArray svg = source(path);
    const QColor& colour = key.colour;
    // The bytes are shared with the kept copy until this change detaches them, so the kept file
    // stays uncoloured for the next call. The "#rrggbb" form has no opacity; the painter adds it
    // below.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    // Only strokes written exactly this way get thicker; an icon with any other width text looks
    // the same heavy or not.
    if (key.heavy) svg.replace("stroke-width=\"2\"", "stroke-width=\"2.4\"");

    // Rounded up so that no part of a pixel is lost: size 13 at ratio 1.5 is 19.5 and gives 20
    // pixels. At least 1, since an image without pixels cannot be painted on.
    int side = std::max(1, static_cast<int>(std::ceil(key.size * key.ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the symbol covers only some of them.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    // Set after the rendering, which therefore counts in device pixels. From here on, a 20-pixel
    // image at ratio 2 is shown 10 wide.
    image.setDevicePixelRatio(key.ratio);
    return image;
}

} // namespace

// The store works with images; the step to a QPixmap is taken here, on the caller's thread,
// because pixmaps belong to the GUI thread.
QPixmap pixmap(const QString& name, const QColor& colour, double size, bool heavy, double devicePixelRatio)
{
    return QPixmap::fromImage(drawn().picture(Key{name, colour, size, heavy, devicePixelRatio}, draw));
}

// Helps a later pixmap() only if all five values are the same: a symbol prepared at ratio 1 is a
// different key from the one a paint at ratio 2 asks for.
void prepare(const QString& name, const QColor& colour, double size, bool heavy, double devicePixelRatio)
{
    drawn().prepare(Key{name, colour, size, heavy, devicePixelRatio}, draw);
}

} // namespace kovra::Symbols
