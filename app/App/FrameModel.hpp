#pragma once
// What the window frame (sidebar, section layouts, route view) reads of the application: the
// route and whether the wallet is unlocked, read from the shell state rather than copied, the
// active public key and the updater's status, and the two actions it may ask for. The application
// model fills it; tests drive it directly.
#include <functional>

#include <QObject>
#include <QString>

class QWidget;

#include "App/RouteNavigator.hpp"
#include "App/ShellState.hpp"
#include "App/UpdateStatus.hpp"

namespace kovra {

class FrameModel : public QObject {
    Q_OBJECT
public:
    // Over a shell state of its own (tests, pictures), its session still loading.
    explicit FrameModel(QObject* parent = nullptr);
    // Over the shell state kept elsewhere (the application's), which must outlive the frame.
    explicit FrameModel(ShellState& shell, QObject* parent = nullptr);

    ShellState& shell() { return *shell_; }
    const ShellState& shell() const { return *shell_; }
    RouteNavigator& navigator() { return shell_->navigator(); }
    const RouteNavigator& navigator() const { return shell_->navigator(); }

    bool isUnlocked() const { return shell_->isUnlocked(); }
    QString publicKey() const { return publicKey_; }
    void setPublicKey(const QString& key);
    UpdateStatus updateStatus() const { return updateStatus_; }
    void setUpdateStatus(UpdateStatus status);

    // Locks the session; empty when there is no session.
    std::function<void()> lockSession;
    // Asks the updater to install and relaunch once the download is complete.
    std::function<void()> installAndRestart;
    // Wraps the route view of each new main layout (the portal's backdrop and access gate); the
    // result takes the route view as its child. Empty: the route view stands alone.
    std::function<QWidget*(QWidget* routeView, QWidget* parent)> wrapRouteView;

    // Frame controls navigate only while the wallet is unlocked, never replacing, with no state.
    void navigate(const QString& path);

signals:
    // The route, the lock state, the public key or the update status changed.
    void changed();

private:
    void follow();

    ShellState ownShell_;
    ShellState* shell_ = &ownShell_;
    QString publicKey_;
    UpdateStatus updateStatus_ = UpdateStatus::idle;
};

} // namespace kovra
