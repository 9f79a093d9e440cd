// kovra_bare_window: the reference of the application's window rows. A bare Qt Widgets window of
// the application window's default size, shown as soon as the application object exists; its
// first paint is what the toolkit alone costs on the same display.
#include <QApplication>
#include <QWidget>

#include "App/WindowPlacement.hpp"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(kovra::WindowPlacement::defaultSize);
    window.show();
    return QApplication::exec();
}
