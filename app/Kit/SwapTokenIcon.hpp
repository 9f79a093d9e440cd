#pragma once
// A swap token's picture with its network's badge in the lower right corner, ringed in the
// background colour. The token's first letter on pale orange stands in when it has no picture;
// a network without an icon gets no badge and no ring.
#include <QWidget>

#include "Swap/SwapRecords.hpp"

namespace kovra {

class RemoteIcon;

class SwapTokenIcon : public QWidget {
    Q_OBJECT
public:
    SwapTokenIcon(const SwapToken& token, const SwapNetwork& network, double size, QWidget* parent = nullptr);

    RemoteIcon* tokenIcon() const { return token_; }
    // None when the network has no icon.
    RemoteIcon* badge() const { return badge_; }
    // The badge's edge in points for a picture of `size`.
    static double badgeSize(double size);

private:
    RemoteIcon* token_;
    RemoteIcon* badge_ = nullptr;
};

} // namespace kovra
