// Every text the kit draws is readable: the WCAG contrast ratio of each text colour against each
// fill it is drawn on is at least 4.5:1 (translucent colours composited over what lies beneath,
// down to the window's background).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QPalette>

#include "Kit/Button.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"

using namespace kovra;

namespace {

// Measures text against fills as numbers, without painting anything: translucent colours are
// composited into opaque ones, turned into luminances and divided into a ratio that must reach
// this limit. surfaces() gives the shared list of backgrounds, on which the tests lay text
// colours, button looks, the unlock button's states and tinted badges. Three of the backgrounds
// are also fetched by position, so the order of that list matters.
constexpr double minimumContrast = 4.5;

// `top` painted over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom)
{
    // Each channel is weighted by the top colour's alpha: a top value of 1 at alpha 0.25 over 0
    // gives 0.25. The result is opaque, so it can serve as the bottom of the next layer.
    double a = top.alphaF();
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

// Layers from the bottom up, the first one opaque.
QColor stack(std::initializer_list<QColor> layers)
{
    // Stays an invalid colour when the list is empty; the first layer replaces it as it is, and
    // each later one is composited on what has been built so far.
    QColor result;
    bool first = true;
    for (const QColor& layer : layers) {
        result = first ? layer : over(layer, result);
        first = false;
    }
    return result;
}

// Undoes the sRGB curve for each channel, then adds the channels with weights that sum to 1, so
// black gives 0 and white gives 1. The colour's alpha is ignored: composite it first.
double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top of the fraction, so swapping the arguments changes nothing. White
// on black gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor& text, const QColor& fill)
{
    double a = luminance(text);
    double b = luminance(fill);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

struct Surface {
    // More than a label for failures: the tests below search this name for words such as "row" or
    // "unlock" to decide what is checked on the surface.
    std::string name;
    QColor colour;
};

// The fills the kit lays text on.
std::vector<Surface> surfaces()
{
    const QColor window = Theme::background();
    // The casts cut the alphas to whole steps: 0.35 * 255 = 89.25 becomes 89, and 0.72 * 255 =
    // 183.6 becomes 183.
    const QColor glass = stack({window, QColor(14, 15, 22, static_cast<int>(0.35 * 255)), Theme::surface()});
    const QColor loginCard = stack({QColor(8, 12, 20), QColor(10, 13, 21, static_cast<int>(0.72 * 255)), Theme::white(0.02)});
    // Keep the order, or change the indexes with it: later tests take the glass card as entry 2,
    // the sidebar as entry 5 and the unlock card as entry 6.
    return {
        {"window", window},
        {"surface", over(Theme::surface(), window)},
        {"glass card", glass},
        {"selected row on glass", over(Theme::white(0.07), glass)},
        {"input on glass", over(Theme::white(0.05), glass)},
        {"sidebar", over(Theme::white(0.02), window)},
        {"unlock card", loginCard},
        {"unlock field", over(Theme::white(0.03), loginCard)},
    };
}

struct Pair {
    std::string name;
    QColor text;
    QColor fill;
};

// A button look's label and fill over a surface, with the look's own opacity.
Pair button(const std::string& name, const Button::Look& look, const QColor& surface)
{
    QColor fill = over(look.background, surface);
    QColor text = look.foreground;
    if (look.opacity < 1) {
        fill = over(Theme::scaled(fill, look.opacity), surface);
        text = over(Theme::scaled(over(text, fill), look.opacity), surface);
    }
    // A label faded above is opaque by now and passes through unchanged; this composite matters
    // for a translucent label at full opacity.
    return {name, over(text, fill), fill};
}

} // namespace

TEST(Contrast, TheThemesTextColoursOnEveryKitSurface)
{
    // The application has to exist before its palette is read for the placeholder and disabled
    // colours.
    test::qtApp();
    const QColor placeholder = QApplication::palette().color(QPalette::PlaceholderText);
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    const std::pair<std::string, QColor> texts[] = {
        {"primary text", Theme::textPrimary()}, {"secondary text", Theme::textSecondary()},
        {"orange", Theme::orange()},            {"green", Theme::green()},
        {"red", Theme::red()},                  {"placeholder", placeholder},
        {"disabled text", disabled},
    };
    for (const auto& surface : surfaces()) {
        // Navigation rows and fields hold only their label, their text and their placeholder.
        bool plain = surface.name.find("row") != std::string::npos || surface.name.find("input") != std::string::npos
            || surface.name.find("field") != std::string::npos;
        for (const auto& [name, colour] : texts) {
            // Three surfaces are plain and take 3 texts each, the other five take all 7: 5 * 7 + 3
            // * 3 = 44 pairs.
            if (plain && name != "primary text" && name != "secondary text" && name != "placeholder") continue;
            EXPECT_GE(contrast(over(colour, surface.colour), surface.colour), minimumContrast)
                << name << " on " << surface.name;
        }
    }
}

TEST(Contrast, ButtonLabelsOnTheirFills)
{
    test::qtApp();
    std::vector<Pair> pairs;
    for (const auto& surface : surfaces()) {
        // Buttons stand on the window, panels, cards, the sidebar and modals (the window's colour).
        if (surface.name.find("row") != std::string::npos || surface.name.find("input") != std::string::npos
            || surface.name.find("unlock") != std::string::npos)
            continue;
        // Four surfaces get this far. Each takes 2 * (2 + 4) = 12 looks from this loop and 2
        // disabled ones after it, 14 in all.
        for (bool pressed : {false, true}) {
            std::string state = pressed ? " pressed" : "";
            pairs.push_back(button("primary" + state, Button::primaryLook(true, pressed), surface.colour));
            pairs.push_back(button("secondary" + state, Button::secondaryLook(true, pressed), surface.colour));
            for (bool destructive : {false, true})
                for (bool primary : {false, true})
                    pairs.push_back(button(std::string("small") + (destructive ? " destructive" : "")
                                               + (primary ? " primary" : "") + state,
                                           Button::smallLook(destructive, primary, pressed), surface.colour));
        }
        pairs.push_back(button("primary disabled", Button::primaryLook(false, false), surface.colour));
        pairs.push_back(button("secondary disabled", Button::secondaryLook(false, false), surface.colour));
        for (auto& pair : pairs) pair.name += " on " + surface.name;
        for (const auto& pair : pairs) EXPECT_GE(contrast(pair.text, pair.fill), minimumContrast) << pair.name;
        // Without this the next surface would check these pairs again and append its own name to
        // theirs.
        pairs.clear();
    }
}

// The unlock button in every state, "Locked (5s)" and "Unlocking..." included.
TEST(Contrast, TheUnlockButtonInEveryState)
{
    test::qtApp();
    const QColor card = surfaces()[6].colour;
    for (bool enabled : {false, true})
        for (bool hovering : {false, true})
            for (bool pressed : {false, true}) {
                auto look = AuthPrimaryButton::look(enabled, hovering, pressed);
                QColor fill = look.fill;
                // lighter() takes a percentage, so a brightness of 0.1 becomes a factor of 110.
                if (look.brightness > 0) fill = fill.lighter(static_cast<int>(100 + look.brightness * 100));
                fill = over(Theme::scaled(over(fill, card), look.opacity), card);
                QColor ink = over(Theme::scaled(look.ink, look.opacity), fill);
                EXPECT_GE(contrast(ink, fill), minimumContrast)
                    << "enabled " << enabled << ", hovering " << hovering << ", pressed " << pressed;
            }
}

// Labels in tinted capsules and boxes: badges, the sidebar's update button, the lockout notice.
TEST(Contrast, TintedBadgesAndNotices)
{
    test::qtApp();
    const auto all = surfaces();
    const QColor glass = all[2].colour;
    const QColor sidebar = all[5].colour;
    const QColor card = all[6].colour;
    struct Case {
        const char* name;
        QColor text;
        double tint;
        QColor beneath;
    };
    const Case cases[] = {
        {"section badge New", Theme::orange(), 0.18, glass},
        {"section badge Ready", Theme::green(), 0.18, glass},
        {"updates badge Update failed", Theme::red(), 0.12, glass},
        {"updates badge Idle", Theme::textSecondary(), 0.12, glass},
        {"sidebar update button", Theme::orange(), 0.18, sidebar},
        {"lockout notice", Theme::orange(), 0.11, card},
    };
    for (const auto& c : cases) {
        // The fill is the label's own colour at the tint's strength, so a stronger tint moves the
        // fill toward its label. That is why the tints are checked with their exact numbers.
        QColor fill = over(Theme::scaled(c.text, c.tint), c.beneath);
        EXPECT_GE(contrast(c.text, fill), minimumContrast) << c.name;
    }
}
