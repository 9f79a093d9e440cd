#include "Kit/InputWatch.hpp"

#include <QApplication>
#include <QWidget>

namespace kovra {

InputWatch::InputWatch(QWidget& widget, std::function<void()> onInput)
    : QObject(&widget), widget_(widget), onInput_(std::move(onInput))
{
    // Input goes to whichever widget has the keys or the pointer, so the whole application is
    // watched; only the types below are looked at further.
    qApp->installEventFilter(this);
}

bool InputWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Wheel:
    case QEvent::WindowActivate:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == widget_.window()) onInput_();
        break;
    default:
        break;
    }
    return false;
}

} // namespace kovra
