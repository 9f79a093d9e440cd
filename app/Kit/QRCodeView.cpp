#include "Kit/QRCodeView.hpp"

#include <memory>

#include <QPainter>
#include <qrencode.h>

#include "Base/LazyLibrary.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// libqrencode is loaded when the first code is drawn, not with the program: only the receive
// screens draw codes, and the launch does not wait for it.
struct QRLibrary {
    decltype(&QRcode_encodeData) encodeData = nullptr;
    decltype(&QRcode_free) free = nullptr;

    static const QRLibrary& shared()
    {
        static const QRLibrary library = [] {
            static const LazyLibrary qrencode("libqrencode.so.4");
            QRLibrary loaded;
            loaded.encodeData = qrencode.function<decltype(&QRcode_encodeData)>("QRcode_encodeData");
            loaded.free = qrencode.function<decltype(&QRcode_free)>("QRcode_free");
            if (!loaded.free) loaded.encodeData = nullptr;
            return loaded;
        }();
        return library;
    }
};

} // namespace

QRCodeView::QRCodeView(const QString& value, double size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    setValue(value);
}

void QRCodeView::setValue(const QString& value)
{
    image_ = make(value);
    update();
}

QImage QRCodeView::make(const QString& value)
{
    constexpr int scale = 10;
    constexpr int margin = 1;
    const QRLibrary& library = QRLibrary::shared();
    if (!library.encodeData) return {};
    auto bytes = value.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        library.encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                           QR_ECLEVEL_L),
        library.free);
    if (!code) return {};
    int modules = code->width;
    int side = (modules + 2 * margin) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Theme::textPrimary());
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Theme::background());
    painter.end();
    return image;
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), image_);
}

} // namespace kovra
