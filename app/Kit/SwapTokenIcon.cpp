/*
 * Lays up to two remote icons in one fixed square, the network's badge over the token's picture.
 * The constructor settles everything: it sizes the square, gives the token its letter and picture,
 * then makes the badge if the network has an icon.
 */
#include "Kit/SwapTokenIcon.hpp"

#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"
#include "Swap/SwapIcons.hpp"

namespace kovra {
namespace {

std::optional<QString> source(const std::optional<std::string>& icon)
{
    if (!icon) return std::nullopt;
    return QString::fromStdString(*icon);
}

} // namespace

double SwapTokenIcon::badgeSize(double size) { return size * SwapIcons::badgeScale; }

SwapTokenIcon::SwapTokenIcon(const SwapToken& token, const SwapNetwork& network, double size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    // Clicks pass through to whatever holds the picture, such as a pressable row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    token_ = new RemoteIcon(size, this);
    // The letter as the symbol has it, the symbol's first character (not byte).
    const QString symbol = QString::fromStdString(token.symbol);
    // A character beyond 16 bits takes two units in a QString; cutting after one would leave half
    // a surrogate pair.
    const QString letter = symbol.isEmpty() ? QString() : symbol.left(symbol.front().isHighSurrogate() ? 2 : 1);
    token_->setFallback(RemoteIcon::letter(letter, 14, Theme::scaled(Theme::orange(), 0.18)));
    token_->setSource(source(SwapIcons::token(token, network.symbol)));
    if (auto icon = SwapIcons::network(network)) {
        badge_ = new RemoteIcon(badgeSize(size), this);
        badge_->setFallback([](QPainter&, const QRectF&) {});
        badge_->setSource(QString::fromStdString(*icon));
        badge_->setRing(Theme::background(), 2);
        badge_->move(width() - badge_->width(), height() - badge_->height());
    }
}

} // namespace kovra
