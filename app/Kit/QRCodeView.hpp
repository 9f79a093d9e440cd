#pragma once
// A value (such as an address) drawn as a QR code in the theme's colours, with sharp modules.
// Without libqrencode the view says so in words instead of leaving an empty square.
#include <QImage>
#include <QString>
#include <QWidget>

namespace kovra {

class LazyLibrary;

class QRCodeView : public QWidget {
    Q_OBJECT
public:
    // What the view shows when the library cannot be opened.
    static const QString unavailableText;

    QRCodeView(const QString& value, double size, QWidget* parent = nullptr);
    // Codes from `library` (which must outlive the view) instead of the system's libqrencode.
    QRCodeView(const QString& value, double size, const LazyLibrary& library, QWidget* parent = nullptr);
    void setValue(const QString& value);
    // The library cannot be opened: the view shows unavailableText.
    bool isUnavailable() const { return unavailable_; }

    // The QR code of the UTF-8 bytes at the lowest error correction, dark modules in the
    // background colour on the primary-text colour, 10 pixels per module, with a one-module
    // light margin. A null image when the text does not fit in a QR code or the library (the
    // system's libqrencode by default) cannot be opened.
    static QImage make(const QString& value);
    static QImage make(const QString& value, const LazyLibrary& library);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const LazyLibrary& library_;
    QImage image_;
    bool unavailable_ = false;
};

} // namespace kovra
