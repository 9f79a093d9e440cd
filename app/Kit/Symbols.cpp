#include "Kit/Symbols.hpp"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace kovra::Symbols {

namespace {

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
        {"circle.circle", "circle-dot"},
        {"largecircle.fill.circle", "circle-dot"},
        {"cart", "shopping-cart"},
        {"book", "book"},
        {"bolt", "zap"},
        {"arrow.left.arrow.right", "arrow-left-right"},
        {"arrow.counterclockwise", "rotate-ccw"},
        {"chart.bar", "chart-column"},
        {"dollarsign.arrow.circlepath", "circle-dollar-sign"},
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
        {"star.fill", "star"},
        {"square.grid.2x2", "layout-grid"},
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

QByteArray source(const QString& path)
{
    static QHash<QString, QByteArray> files;
    auto it = files.find(path);
    if (it != files.end()) return *it;
    QFile file(path);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    files.insert(path, data);
    return data;
}

} // namespace

QString resource(const QString& name)
{
    auto it = table().find(name);
    return it == table().end() ? QString() : QStringLiteral(":/icons/") + *it + QStringLiteral(".svg");
}

QPixmap pixmap(const QString& name, const QColor& colour, double size, bool heavy, double devicePixelRatio)
{
    auto path = resource(name);
    if (path.isEmpty()) path = resource(QStringLiteral("photo"));
    QByteArray svg = source(path);
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    if (heavy) svg.replace("stroke-width=\"2\"", "stroke-width=\"2.4\"");

    int side = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace kovra::Symbols
