/*
 * Puts the content widget in a scroll area and derives two minimum sizes from WindowPlacement: the
 * window's, which shrinks with the screen, and the content's, which does not, so the difference
 * scrolls. Both are worked out again at each show, and the window's also when it changes screen.
 * The event overrides run the base class first, then emit the signals the owner listens to;
 * showing instead settles the sizes before the base class runs.
 */
#include "Shell/MainWindow.hpp"

#include <QEvent>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "Shell/WindowPlacement.hpp"
#include "Kit/PaintWorkers.hpp"

namespace kovra {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kovra"));
    followScreen();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(8, 9, 14));
    setPalette(colours);
    setAutoFillBackground(true);
}

void MainWindow::setContent(QWidget* content)
{
    if (!area_) {
        area_ = new QScrollArea;
        area_->setFrameShape(QFrame::NoFrame);
        area_->setWidgetResizable(true);
        // The window's own dark shows through while the content draws.
        area_->viewport()->setAutoFillBackground(false);
    }
    // Setting another central widget deletes the old one, so content that already holds that place
    // is taken out first. Calling again with the same content changes nothing but its minimum
    // size.
    if (centralWidget() == content) takeCentralWidget();
    if (area_->widget() != content) area_->setWidget(content);
    if (centralWidget() != area_) setCentralWidget(area_);
    fitContent();
}

void MainWindow::followScreen()
{
    QScreen* current = screen();
    // Without a screen the empty size makes minimumFor return the full minimum.
    setMinimumSize(WindowPlacement::minimumFor(current ? current->availableGeometry().size() : QSize()));
}

void MainWindow::fitContent()
{
    QWidget* content = area_ ? area_->widget() : nullptr;
    if (!content) return;
    // As large as the content would be in a window of the laid-out size: below it, it scrolls.
    const int menu = menuBar() && menuBar()->isVisibleTo(this) ? menuBar()->sizeHint().height() : 0;
    // With a minimum of 900 by 600 and a menu bar 24 high, the content gets 900 by 576.
    content->setMinimumSize(WindowPlacement::minimumSize - QSize(0, menu));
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
    // The native window handle does not exist in the constructor, so the connection waits for a
    // show that has one; the flag keeps later shows from connecting again.
    if (!followingScreens_ && windowHandle()) {
        followingScreens_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::followScreen);
    }
    followScreen();
    fitContent();
    QMainWindow::showEvent(event);
    emit visibilityChanged(true);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    emit visibilityChanged(false);
}

} // namespace kovra
