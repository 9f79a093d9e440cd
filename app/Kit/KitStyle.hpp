#pragma once
// The application's widget style: the platform's own, but with its standard icons read only when
// first drawn. Qt keeps those icons as files whose format it finds by asking every image plugin,
// so a menu bar, which makes its overflow button's icon when it is made, would otherwise load all
// of them before the window's first paint.
#include <QProxyStyle>

namespace kovra {

class KitStyle : public QProxyStyle {
public:
    KitStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace kovra
