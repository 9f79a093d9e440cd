#pragma once
// The one main window: dark, at least 900 by 600 (less on a screen whose available area is
// smaller, so the window never runs past its edges), hosting the root view, which scrolls when the
// window is smaller than that. Closing it only hides it; the application keeps running until it is
// quit from a menu. It reports focus changes, moves and resizes, and visibility changes to its
// owner.
#include <QMainWindow>

class QScrollArea;

namespace kovra {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Makes `content` the window's content, inside a frameless area that scrolls it while the
    // window is smaller than the size the screens are laid out for.
    void setContent(QWidget* content);
    QScrollArea* contentArea() const { return area_; }

signals:
    void becameKey();
    void resignedKey();
    void frameChanged();
    void visibilityChanged(bool visible);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The least size for the screen the window is on, and the content's least size for it.
    void followScreen();
    void fitContent();

    QScrollArea* area_ = nullptr;
    bool followingScreens_ = false;
};

} // namespace kovra
