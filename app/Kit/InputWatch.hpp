#pragma once
// Calls back on the user's input in a widget's window: keys, clicks, the wheel, the pointer, and
// the window becoming active. For motion that comes to rest when left alone and goes on when the
// user is back (the unlock screen's logo, the portal backdrop's breath).
#include <functional>

#include <QObject>

class QWidget;

namespace kovra {

class InputWatch : public QObject {
public:
    // The watch belongs to `widget` (it is its child) and watches the window `widget` is in.
    InputWatch(QWidget& widget, std::function<void()> onInput);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    std::function<void()> onInput_;
};

} // namespace kovra
