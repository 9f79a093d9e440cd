#pragma once
// What the window frame (sidebar, section layouts, route view) reads of the application: the
// navigator, whether the wallet is unlocked, the active public key and the updater's status, and
// the two actions it may ask for. The application model fills it; tests drive it directly.
#include <functional>

#include <QObject>
#include <QString>

class QWidget;

#include "App/RouteNavigator.hpp"
#include "App/UpdateStatus.hpp"

namespace kovra {

class FrameModel : public QObject {
    Q_OBJECT
public:
    explicit FrameModel(QObject* parent = nullptr);
    // Over a navigator kept elsewhere (the application model's), which must outlive the frame.
    explicit FrameModel(RouteNavigator& navigator, QObject* parent = nullptr);

    RouteNavigator& navigator() { return *navigator_; }
    const RouteNavigator& navigator() const { return *navigator_; }

    bool isUnlocked() const { return unlocked_; }
    void setUnlocked(bool unlocked);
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
    void changed();

private:
    RouteNavigator ownNavigator_;
    RouteNavigator* navigator_ = &ownNavigator_;
    bool unlocked_ = false;
    QString publicKey_;
    UpdateStatus updateStatus_ = UpdateStatus::idle;
};

} // namespace kovra
