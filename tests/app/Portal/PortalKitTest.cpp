// The portal page kit's pure rules: colour tokens, dollar texts, the wallet menu's short address
// and the loading dots; its animated pieces under the one motion switch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "EventuallyTrue.hpp"
#include "Fixtures.hpp"
#include "Kit/Fields.hpp"
#include "Kit/InputRest.hpp"
#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Portal/PortalFormat.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Portal/VantriLoadingScreen.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "Views/Portal/AnnouncementsPanel.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"
#include "WindowInputs.hpp"

using namespace kovra;

TEST(PortalKit, ColourTokens)
{
    const struct {
        const char* token;
        QColor colour;
    } cases[] = {
        {"var(--green)", QColor(34, 197, 94)},     {"var(--orange)", QColor(242, 107, 31)},
        {"var(--orange-2)", QColor(255, 138, 61)}, {"var(--text)", QColor(232, 236, 242)},
        {"var(--text-2)", QColor(165, 174, 189)},  {"var(--text-3)", QColor(107, 115, 133)},
        {"VAR(--GREEN)", QColor(107, 115, 133)},   {" var(--green)", QColor(107, 115, 133)},
        {"green", QColor(107, 115, 133)},          {"", QColor(107, 115, 133)},
        {"#ff0000", QColor(255, 0, 0)},            {"#FF0000", QColor(255, 0, 0)},
        {"#ABC", QColor(0, 10, 188)},              {"#abc", QColor(0, 10, 188)},
        {"#11223344", QColor(34, 51, 68)},         {"#", QColor(107, 115, 133)},
        {"#xyz", QColor(107, 115, 133)},           {"#123456789", QColor(107, 115, 133)},
        {"#22C55E", QColor(34, 197, 94)},          {"#12 34", QColor(107, 115, 133)},
    };
    for (const auto& c : cases) {
        const QColor colour = Theme::Portal::color(QString::fromUtf8(c.token));
        EXPECT_EQ(colour.rgb(), c.colour.rgb()) << c.token;
        EXPECT_EQ(colour.alpha(), 255) << c.token;
    }
    EXPECT_EQ(Theme::Portal::positive().rgb(), Theme::Portal::green().rgb());
    EXPECT_EQ(Theme::Portal::negative().rgb(), Theme::Portal::red().rgb());
}

TEST(PortalKit, DollarTexts)
{
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1234.5, 2, "$1,234.50"}, {0.125, 2, "$0.13"}, {7, 0, "$7"}, {-3, 2, "-$3.00"},
        {1e15, 2, "$1,000,000,000,000,000.00"}, {-0.125, 2, "-$0.13"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortalFormat::usd(c.value, c.digits).toStdString(), c.text) << c.value;
    // Against node's Intl (en-US, currency, halfExpand).
    const auto fixture = test::fixture("vantri/portal-usd.json");
    ASSERT_GT(fixture["cases"].size(), 50u);
    for (const auto& c : fixture["cases"])
        EXPECT_EQ(PortalFormat::usd(c["value"].get<double>(), c["digits"].get<int>()).toStdString(), c["text"].get<std::string>())
            << c.dump();
}

TEST(PortalKit, ShortAddressAndLoadingDots)
{
    test::qtApp();
    const struct {
        const char* address;
        const char* text;
    } cases[] = {
        {"", "\u2014"},
        {"0x1234567", "0x1234567"},
        {"0x1234567890ab", "0x1234567890ab"}, // shortening would not make it shorter
        // The wallet's own form, as its pill writes it.
        {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "0xf39F...2266"},
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "12345678901234", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "12345...1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantriWalletMenu::shortAddress(QString::fromUtf8(c.address)).toStdString(), c.text) << c.address;
    EXPECT_EQ(VantriWalletMenu::shortAddress(QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266")),
              WalletAddressPill::displayAddress(QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266")));
    EXPECT_EQ(VantriLoadingScreen::nextDots(1), 2);
    EXPECT_EQ(VantriLoadingScreen::nextDots(2), 3);
    EXPECT_EQ(VantriLoadingScreen::nextDots(3), 1);
    EXPECT_EQ(VantriLoadingScreen::nextDots(7), 1);
}

TEST(PortalKit, LinksOpenOnlyOnTheWeb)
{
    test::qtApp();
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.c", "kovra://send", "https://", ""})
        EXPECT_FALSE(AnnouncementsPanel::openLink(QString::fromUtf8(link))) << link;
    // Texts are escaped around the links, which carry only what the matcher found.
    EXPECT_EQ(AnnouncementsPanel::bodyHtml("<b>x</b> https://a.b/?q=<i>").toStdString(),
              "&lt;b&gt;x&lt;/b&gt; <a href=\"https://a.b/?q=%3Ci%3E\" style=\"color:#ff6723; text-decoration:none\">"
              "https://a.b/?q=&lt;i&gt;</a>");
}

TEST(PortalKit, VectorPicturesKeepTheirProportions)
{
    test::qtApp();
    auto svg = [](int w, int h) {
        return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + QByteArray::number(w) + "\" height=\"" +
               QByteArray::number(h) + "\"><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
    };
    EXPECT_EQ(WebImageLoader::decode(svg(64, 64)).size(), QSize(256, 256));
    EXPECT_EQ(WebImageLoader::decode(svg(640, 240)).size(), QSize(682, 256));
    EXPECT_EQ(WebImageLoader::decode(svg(4000, 100)).size(), QSize(1024, 25));
}

// The backdrop wakes only when its breath reaches another drawn step: about two dozen samples a
// breath in and out, each one step on from the last, where a fixed 100 ms tick took 160.
TEST(PortalKit, TheBreathIsSampledOnlyWhenItsDrawnStepChanges)
{
    const qint64 cycle = 2 * VantriAtmosphere::breathMilliseconds;
    for (qint64 at : {qint64(0), qint64(1), qint64(500), qint64(4000), qint64(7990), qint64(8000), qint64(12345), cycle - 1, 5 * cycle + 77}) {
        const qint64 wait = VantriAtmosphere::untilNextStep(at);
        const int now = VantriAtmosphere::step(at);
        EXPECT_NE(VantriAtmosphere::step(at + wait), now) << at;
        // No step is missed in between (to within the search's 10 ms).
        for (qint64 d = 0; d + 10 < wait; d += 5) ASSERT_EQ(VantriAtmosphere::step(at + d), now) << at << " + " << d;
    }
    int samples = 0;
    int last = VantriAtmosphere::step(0);
    for (qint64 at = VantriAtmosphere::untilNextStep(0); at < cycle; at += VantriAtmosphere::untilNextStep(at)) {
        const int next = VantriAtmosphere::step(at);
        EXPECT_EQ(std::abs(next - last), 1) << at;
        last = next;
        ++samples;
    }
    EXPECT_EQ(samples, 2 * VantriAtmosphere::breathSteps);
}

// A scrolling page lets the backdrop's glows show around its column: a page drawn over one flat
// colour hid them.
TEST(PortalKit, TheBackdropShowsThroughAScrollingPage)
{
    test::qtApp();
    Motion::setAnimated(false);
    for (bool snapshot : {true, false}) {
        SCOPED_TRACE(snapshot ? "snapshot" : "scrolling");
        VantriPage page(600, false, snapshot);
        page.resize(1200, 800);
        const QImage picture = page.grab().toImage();
        // The orange glow lies near the top left, the blue one near the bottom right.
        EXPECT_NE(picture.pixel(300, 150), picture.pixel(900, 650));
        EXPECT_NE(picture.pixel(300, 150), picture.pixel(1150, 50));
    }
    Motion::setAnimated(true);
}

// Each step of the breath repaints everything in front of the backdrop, the whole routed area: left
// alone, the backdrop comes to rest where it stands; input in its window, or the window becoming
// active again, lets it breathe on from there. Input in another window leaves it resting.
TEST(PortalKit, TheBackdropRestsWithoutInputAndBreathesAgainOnInput)
{
    test::qtApp();
    Motion::setAnimated(true);
    // The rest runs on the test's timers.
    ManualClock clock;
    test::ManualTimers timers(clock);
    const auto rest = VantriAtmosphere::restAfter;
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* inside = new QLineEdit;
    auto* backdrop = VantriAtmosphere::around(inside, nullptr);
    layout->addWidget(backdrop);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::eventually([&] { return MotionGate::seen(window); }));
    QApplication::processEvents();
    backdrop->inputRest().setTimers(timers, clock);
    EXPECT_TRUE(backdrop->breathing());
    timers.advance(rest - std::chrono::milliseconds(1));
    EXPECT_TRUE(backdrop->breathing());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(backdrop->breathing());

    QWidget elsewhere; // another window's input
    QTest::keyClick(&elsewhere, Qt::Key_A);
    EXPECT_FALSE(backdrop->breathing());

    for (const test::WindowInput& input : test::windowInputs(*inside, window)) {
        ASSERT_FALSE(backdrop->breathing()) << input.name;
        input.send();
        EXPECT_TRUE(backdrop->breathing()) << input.name;
        timers.advance(rest);
    }

    // Rested a while, it goes on by one step, not by the time it rested.
    EXPECT_FALSE(backdrop->breathing());
    const double rested = backdrop->pulse();
    QTest::qWait(1200);
    EXPECT_EQ(backdrop->pulse(), rested);
    backdrop->inputRest().setRestAfter(std::chrono::milliseconds(5000));
    ASSERT_TRUE(test::eventually([&] { return backdrop->pulse() != rested; }));
    EXPECT_EQ(std::abs(std::lround(backdrop->pulse() * VantriAtmosphere::breathSteps)
                       - std::lround(rested * VantriAtmosphere::breathSteps)),
              1);
}

// One switch for every animation: off, the loading text stands at full opacity, the arrow does not
// turn and the backdrop stands at the top of its breath; on, each starts when shown.
TEST(PortalKit, OneMotionSwitchStillsEveryAnimation)
{
    test::qtApp();
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "on" : "off");
        Motion::setAnimated(animated);
        QWidget window;
        window.resize(400, 300);
        auto* text = new PulsingText(QStringLiteral("Loading portfolio…"), &window);
        auto* arrow = new SpinningArrow(true, Theme::font(13), Theme::Portal::text(), &window);
        auto* still = new SpinningArrow(false, Theme::font(13), Theme::Portal::text(), &window);
        auto* backdrop = new VantriAtmosphere(&window);
        window.show();
        // Motion runs once the window is exposed and active.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(test::eventually([&] { return MotionGate::seen(window); }));
        EXPECT_EQ(text->pulsing(), animated);
        EXPECT_EQ(arrow->turning(), animated);
        EXPECT_FALSE(still->turning());
        if (animated) {
            EXPECT_LT(backdrop->pulse(), 0.5); // a breath starts at rest
        } else {
            EXPECT_EQ(backdrop->pulse(), 1);
            EXPECT_EQ(text->opacity(), 1);
        }
    }
    Motion::setAnimated(true);
}
