#pragma once
// The steps every picture of the real window takes: waiting on the event loop, letting the pool's
// work arrive, finding the shown widget of a kind and saving the window.
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortal.hpp"

namespace kovra::shots {

// The portal's pictures need the portal session's wallet, chosen when the access gate let the
// portal show; says so when there is none.
inline std::optional<std::string> portalWallet(const std::shared_ptr<VantriPortal>& portal)
{
    if (auto wallet = portal ? portal->wallet() : std::nullopt) return wallet;
    std::fprintf(stderr, "shots --local: the portal client is not signed in\n");
    return std::nullopt;
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void settle(int ms)
{
    waitFor([] { return false; }, ms);
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

inline bool save(QWidget& window, const QString& path)
{
    bool ok = window.grab().toImage().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Saves the window before the event loop can hand the workers' answers back (a busy state), once
// its layouts have taken in the state's texts.
inline bool saveNow(QWidget& window, const QString& path)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return save(window, path);
}

// A window of its own, dark, with a modal host.
inline std::unique_ptr<QWidget> windowOf(int width, int height)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Theme::background());
    window->setPalette(palette);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    new ModalHost(window.get());
    window->resize(width, height);
    return window;
}

inline bool fail(const char* message)
{
    std::fprintf(stderr, "shots --local: %s\n", message);
    return false;
}

// The shown widget of a kind: pages that were replaced linger, hidden, until the event loop
// deletes them.
template <typename T>
T* shown(QWidget& window)
{
    for (T* widget : window.findChildren<T*>())
        if (widget->isVisible()) return widget;
    return nullptr;
}

inline Button* buttonTitled(QWidget& root, const QString& title)
{
    for (auto* button : root.findChildren<Button*>())
        if (button->text() == title && button->isVisible()) return button;
    return nullptr;
}

} // namespace kovra::shots
