#pragma once
// The application model and its lock/unlock session, as the application delegate uses them.
#include <QMetaObject>

#include "App/ShellModel.hpp"

namespace kovra {

class AppModel;

class AppModelShell : public ShellModel {
public:
    // The model must outlive this object and the delegate that uses it.
    explicit AppModelShell(AppModel& model) : model_(model) {}

    bool isUnlocked() const override;
    void go(const QString& path) override;
    void openStorage(std::function<void()> opened) override;
    bool storageDecidesFirstScreen() const override;
    bool hasSession() const override;
    void loadSession() override;
    void lockSession() override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void setSessionHooks(SessionHooks hooks) override;
    std::vector<std::string> evmPublicKeys() const override;
    void setOnAccountActivated(std::function<void(const std::string&)> callback) override;
    void setOnSignedUp(std::function<void()> callback) override;
    void setAnnouncementsOpen(bool open) override;
    void setServices(std::weak_ptr<ShellServices> services) override;
    double zoom() const override;
    void setZoom(double zoom) override;

private:
    AppModel& model_;
    QMetaObject::Connection accountActivated_;
    QMetaObject::Connection signedUp_;
};

} // namespace kovra
