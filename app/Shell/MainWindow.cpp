#include "Shell/MainWindow.hpp"

#include <QEvent>
#include <QPalette>

#include "Shell/WindowPlacement.hpp"
#include "Kit/PaintWorkers.hpp"

namespace kovra {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kovra"));
    setMinimumSize(WindowPlacement::minimumSize);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(8, 9, 14));
    setPalette(colours);
    setAutoFillBackground(true);
}

bool MainWindow::event(QEvent* event)
{
    const bool done = QMainWindow::event(event);
    // Made as it is about to be shown: its first paint follows soon and writes every pixel.
    if (event->type() == QEvent::WinIdChange && internalWinId()) prepareBackingStore(*this);
    return done;
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) emit becameKey();
    else emit resignedKey();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    emit frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit frameChanged();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    emit visibilityChanged(true);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    emit visibilityChanged(false);
}

} // namespace kovra
