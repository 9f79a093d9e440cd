/*
 * Turns a saved frame into a size and position for the present screens, and a live window back
 * into a saved frame. Saved positions are offsets from the primary screen's origin, so restore
 * adds that origin and frame subtracts it. The size is settled before the position, because both
 * centring and the reachability test depend on it.
 */
#include "Shell/WindowPlacement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovra::WindowPlacement {

namespace {

// The strip along the top of the window that must stay on a screen, and how much of its width.
constexpr int gripHeight = 32;
constexpr int gripWidth = 100;

// NaN and infinities become 0, as converting them to int is undefined. Halving the limits leaves
// room to add a screen's origin without overflow.
int clampedInt(double value)
{
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min() / 2),
                                       static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

QPoint centre(QSize size, const QRect& area)
{
    if (area.isNull()) return {0, 0};
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

} // namespace

QSize minimumFor(QSize available)
{
    if (available.isEmpty()) return minimumSize;
    return minimumSize.boundedTo(available);
}

Placement restore(const std::optional<WindowState::Frame>& saved, const Screens& screens)
{
    Placement placement;
    const QSize available = screens.primaryAvailable.size();
    const QSize least = minimumFor(available);
    auto fitted = [&](QSize size) { return available.isEmpty() ? size : size.boundedTo(available); };
    if (!saved) {
        placement.size = fitted(defaultSize);
        placement.position = centre(placement.size, screens.primaryAvailable);
        placement.centred = true;
        return placement;
    }
    // Raised to the least size first, then cut to the available area: 500 by 2000 on 1920 by 1040
    // becomes 900 by 1040. The least size is itself bounded by that area, so the cut never goes
    // below it.
    placement.size = fitted(QSize(std::max(least.width(), clampedInt(saved->width)),
                                  std::max(least.height(), clampedInt(saved->height))));
    // A saved origin of (0, 0), like a missing one, means "centre".
    bool centred = !saved->positioned || (saved->x == 0 && saved->y == 0);
    // With the primary screen at x 1920, a saved x of 100 gives 2020. An empty screen list skips
    // the reachability test and keeps this position.
    QPoint position(screens.primary.x() + clampedInt(saved->x), screens.primary.y() + clampedInt(saved->y));
    if (!centred && !screens.all.isEmpty() && !reachable(QRect(position, placement.size), screens.all))
        centred = true;
    placement.centred = centred;
    placement.position = centred ? centre(placement.size, screens.primaryAvailable) : position;
    return placement;
}

WindowState::Frame frame(QPoint position, QSize size, const QRect& primary)
{
    WindowState::Frame saved;
    saved.x = position.x() - primary.x();
    saved.y = position.y() - primary.y();
    saved.width = size.width();
    saved.height = size.height();
    return saved;
}

bool reachable(const QRect& window, const QList<QRect>& screens)
{
    QRect grip(window.topLeft(), QSize(window.width(), gripHeight));
    // A window narrower than the grip width needs its whole width on one screen. Each screen is
    // tested alone, so a strip split 60 and 60 between two fails, while a single shared row of
    // pixels is height enough.
    int needed = std::min(gripWidth, window.width());
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        QRect shared = grip.intersected(screen);
        return !shared.isEmpty() && shared.width() >= needed;
    });
}

} // namespace kovra::WindowPlacement
