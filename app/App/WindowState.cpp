/*
 * Reads and writes the window's frame as one "bounds" object in a store file. load() needs only a
 * readable width and height, and treats the position as optional; save() writes all four numbers
 * or nothing. Standard exceptions end inside both functions, so a broken file costs the remembered
 * frame and nothing more.
 */
#include "App/WindowState.hpp"

#include <algorithm>
#include <cmath>

#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"

namespace kovra::WindowState {

namespace {

std::filesystem::path file(const std::filesystem::path& folder)
{
    return folder / LegacyStorage::windowStateFileName;
}

// Whole points toward zero; a value that is not a finite 64-bit integer is not saved at all.
std::optional<int64_t> wholePoints(double value)
{
    // 9e18 lies just below the 64-bit limit of about 9.22e18, so the cast that follows cannot
    // overflow, which would be undefined behaviour.
    if (!std::isfinite(value) || std::fabs(value) > 9e18) return std::nullopt;
    return static_cast<int64_t>(std::trunc(value));
}

} // namespace

std::optional<Frame> load(const std::filesystem::path& folder)
{
    try {
        ElectronStoreFile store(file(folder));
        const std::optional<Json> bounds = store.value("bounds");
        if (!bounds || !bounds->isObject()) return std::nullopt;
        auto number = [&](const char* key) -> std::optional<double> {
            const Json* value = bounds->find(key);
            return value ? value->looseDouble() : std::nullopt;
        };
        auto width = number("width");
        auto height = number("height");
        if (!width || !height) return std::nullopt;
        Frame frame;
        // Each side is raised on its own: a saved 700 by 650 comes back as 900 by 650.
        frame.width = std::max(minimumWidth, *width);
        frame.height = std::max(minimumHeight, *height);
        auto x = number("x");
        auto y = number("y");
        // A position counts only as a pair. With one half missing, x and y both stay 0 and the
        // flag tells the caller to centre the window.
        if (x && y) {
            frame.x = *x;
            frame.y = *y;
        } else {
            frame.positioned = false;
        }
        return frame;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void save(const std::filesystem::path& folder, const Frame& frame)
{
    auto x = wholePoints(frame.x), y = wholePoints(frame.y);
    auto width = wholePoints(frame.width), height = wholePoints(frame.height);
    if (!x || !y || !width || !height) return;
    try {
        ElectronStoreFile store(file(folder));
        JsonObject bounds;
        bounds.set("height", *height);
        bounds.set("width", *width);
        bounds.set("x", *x);
        bounds.set("y", *y);
        store.set("bounds", Json(std::move(bounds)));
        store.save();
    } catch (const std::exception&) {
        // A file that cannot be read or written keeps the window's position unsaved.
    }
}

} // namespace kovra::WindowState
