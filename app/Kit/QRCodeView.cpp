/*
 * Turns a text into a QR code image and paints it scaled to a fixed square. Encoding happens when
 * the value is set, through two functions looked up in a library at run time; painting only uses
 * the finished image. If those functions cannot be found, a notice takes the code's place.
 */
#include "Kit/QRCodeView.hpp"

#include <memory>

#include <QPainter>
#include <qrencode.h>

#include "Base/LazyLibrary.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// libqrencode is loaded when the first code is drawn, not with the program: only the receive
// screens draw codes, and the launch does not wait for it.
const LazyLibrary& systemLibrary()
{
    static const LazyLibrary qrencode("libqrencode.so.4");
    return qrencode;
}

// Both functions are needed together, since a code made by the library has to be released by it.
// The types come from the header, so the calls are checked at compile time although the functions
// are looked up by name.
struct Encoder {
    decltype(&QRcode_encodeData) encodeData = nullptr;
    decltype(&QRcode_free) free = nullptr;

    explicit Encoder(const LazyLibrary& library)
        : encodeData(library.function<decltype(&QRcode_encodeData)>("QRcode_encodeData"))
        , free(library.function<decltype(&QRcode_free)>("QRcode_free"))
    {
    }
    bool isComplete() const { return encodeData && free; }
};

} // namespace

const QString QRCodeView::unavailableText = QStringLiteral("QR code unavailable");

QRCodeView::QRCodeView(const QString& value, double size, QWidget* parent)
    : QRCodeView(value, size, systemLibrary(), parent)
{
}

QRCodeView::QRCodeView(const QString& value, double size, const LazyLibrary& library, QWidget* parent)
    : QWidget(parent), library_(library)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    setValue(value);
}

// The theme's colours are drawn into the image here. A null image counts as unavailable only when
// the library's functions are missing; if the encoder refuses the value, for example because it is
// too long, the widget stays blank.
void QRCodeView::setValue(const QString& value)
{
    image_ = make(value, library_);
    unavailable_ = image_.isNull() && !Encoder(library_).isComplete();
    update();
}

QImage QRCodeView::make(const QString& value)
{
    return make(value, systemLibrary());
}

QImage QRCodeView::make(const QString& value, const LazyLibrary& library)
{
    constexpr int scale = 10;
    // The margin is counted in modules, not pixels.
    constexpr int margin = 1;
    const Encoder encoder(library);
    if (!encoder.isComplete()) return {};
    auto bytes = value.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the bytes at the lowest error
    // correction level. The pointer releases the code through the library on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        encoder.encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                           QR_ECLEVEL_L),
        encoder.free);
    if (!code) return {};
    int modules = code->width;
    // A code of 21 modules gives (21 + 2) * 10, an image side of 230 pixels.
    int side = (modules + 2 * margin) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Theme::textPrimary());
    QPainter painter(&image);
    // The modules lie row by row, one byte each, and the lowest bit marks a dark one.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Theme::background());
    painter.end();
    return image;
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    if (unavailable_) {
        // In the code's own colours, so it reads wherever a code would.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), Theme::textPrimary(), Qt::transparent);
        painter.setFont(Theme::font(13, Theme::Weight::medium));
        painter.setPen(Theme::background());
        const int pad = Theme::ipx(12);
        painter.drawText(rect().adjusted(pad, pad, -pad, -pad), Qt::AlignCenter | Qt::TextWordWrap, unavailableText);
        return;
    }
    if (image_.isNull()) return;
    QPainter painter(this);
    // Without smoothing, the edges between modules stay sharp at other sizes.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), image_);
}

} // namespace kovra
