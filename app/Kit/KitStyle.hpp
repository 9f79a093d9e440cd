#pragma once
// The application's widget style: the platform's own, but with its standard icons read only when
// first drawn. Qt keeps those icons as files whose format it finds by asking every image plugin,
// so a menu bar, which makes its overflow button's icon when it is made, would otherwise load all
// of them before the window's first paint. It also draws the kit's bare line edits.
#include <QProxyStyle>

class QLineEdit;

namespace kovra {

class KitStyle : public QProxyStyle {
public:
    KitStyle();

    // Leaves `edit` to the widget around it, which draws the field: no frame, no fill, no padding.
    // The style does this rather than a style sheet of the edit's own, which would bring Qt's
    // style-sheet engine (its style object, parse and polish) into the unlock screen's first paint.
    // Once the application's style sheet is set its engine draws every widget: the sheet then
    // gives the edits marked with this property the same look.
    static void makeBare(QLineEdit& edit);
    static constexpr const char* bareLineEdit = "kovraBareLineEdit";

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace kovra
