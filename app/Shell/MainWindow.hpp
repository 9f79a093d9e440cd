#pragma once
// The one main window: dark, at least 900 by 600, hosting the root view. Closing it only hides
// it; the application keeps running until it is quit from a menu. It reports focus changes, moves
// and resizes, and visibility changes to its owner.
#include <QMainWindow>

namespace kovra {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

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
};

} // namespace kovra
