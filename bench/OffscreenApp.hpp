#pragma once
// The QApplication the widget rows draw with: offscreen unless the caller chose a platform,
// created once for the whole program, and the widget fixtures those rows keep between rounds.
// closeOffscreenApp(), at the end of main, destroys the fixtures and then the application while
// Qt is whole: a widget left to the program's static destructors may go after Qt's own globals
// (those first used after the widget was made, by a later row) and crash the exit.
#include <cstdlib>
#include <functional>
#include <vector>

#include <QApplication>

namespace kovra::bench {

namespace detail {

inline std::vector<std::function<void()>>& fixtureClosers()
{
    static std::vector<std::function<void()>> all;
    return all;
}

} // namespace detail

inline void offscreenApp()
{
    if (qApp) return;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kovra_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The one `Fixture` of the program, made on first use after the application, destroyed by
// closeOffscreenApp(). Not for use once that has run.
template <typename Fixture>
Fixture& widgetFixture()
{
    static Fixture* const shared = [] {
        offscreenApp();
        auto* made = new Fixture;
        detail::fixtureClosers().emplace_back([made] { delete made; });
        return made;
    }();
    return *shared;
}

// The fixtures, last made first, then the application; nothing when no widget row ran.
inline void closeOffscreenApp()
{
    auto& closers = detail::fixtureClosers();
    while (!closers.empty()) {
        auto close = std::move(closers.back());
        closers.pop_back();
        close();
    }
    if (!qApp) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete qApp;
}

} // namespace kovra::bench
