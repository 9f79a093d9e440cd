#pragma once
// Where the main window opens and what of its frame is saved. The saved frame counts from the
// primary screen's top-left corner; the window's position (its frame's top-left corner, as
// QWidget::pos gives it) and its content size are saved and restored alike, so a frame
// round-trips unchanged. A saved frame that would leave the window off every screen (a monitor
// since unplugged) opens centred instead.
#include <optional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "App/WindowState.hpp"

namespace kovra::WindowPlacement {

inline constexpr QSize defaultSize{1200, 800};
// The size the screens are laid out for: a window smaller than this scrolls its content.
inline constexpr QSize minimumSize{900, 600};

// The window's least size on a screen with that available area: minimumSize, or less on a
// smaller screen, so that the window never has to run past the screen's edges.
QSize minimumFor(QSize available);

struct Screens {
    QRect primary;          // the primary screen's full geometry; null when there is no screen
    QRect primaryAvailable; // where a centred window goes
    QList<QRect> all;       // every screen's full geometry
};

struct Placement {
    QPoint position;
    QSize size;
    bool centred = false;
};

// The place of a new window: the saved frame, or the default size centred; either no larger than
// the primary screen's available area (when known) and no smaller than minimumFor it.
Placement restore(const std::optional<WindowState::Frame>& saved, const Screens& screens);

// The frame to save for a window at that position with that content size.
WindowState::Frame frame(QPoint position, QSize size, const QRect& primary);

// Whether enough of the window's top strip lies on some screen to grab and move it.
bool reachable(const QRect& window, const QList<QRect>& screens);

} // namespace kovra::WindowPlacement
