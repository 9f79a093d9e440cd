#pragma once
// A value (such as an address) drawn as a QR code in the theme's colours, with sharp modules.
#include <QImage>
#include <QWidget>

namespace kovra {

class QRCodeView : public QWidget {
    Q_OBJECT
public:
    QRCodeView(const QString& value, double size, QWidget* parent = nullptr);
    void setValue(const QString& value);

    // The QR code of the UTF-8 bytes at the lowest error correction, dark modules in the
    // background colour on the primary-text colour, 10 pixels per module, with a one-module
    // light margin. A null image when the text does not fit in a QR code.
    static QImage make(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

} // namespace kovra
