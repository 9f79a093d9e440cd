#pragma once
// The main window's frame, kept in "kovra-window-state.json" in the data folder as "bounds"
// {x, y, width, height}: whole points, y measured down from the top of the primary screen (the
// screen coordinates of the desktop, whose origin is that screen's top-left corner).
#include <filesystem>
#include <optional>

namespace kovra::WindowState {

struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool positioned = true; // false: no saved position, centre the window
};

inline constexpr double minimumWidth = 900;
inline constexpr double minimumHeight = 600;

// The saved frame, raised to the minimum size; none without a readable saved size.
std::optional<Frame> load(const std::filesystem::path& folder);

// Saves a frame (fractions dropped toward zero). A file that cannot be read is left as it is.
void save(const std::filesystem::path& folder, const Frame& frame);

} // namespace kovra::WindowState
