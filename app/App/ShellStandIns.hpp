#pragma once
// Stand-ins that let the shell run before the application model and the services bundle are
// connected: the window previews the unlocked frame over a FrameModel, and the services do no
// update checks or reports. A background run ends on the next turn of the event loop.
#include "App/ShellModel.hpp"
#include "App/ShellServices.hpp"

namespace kovra {

class FrameModel;

class PreviewShellModel : public ShellModel {
public:
    explicit PreviewShellModel(FrameModel& frame) : frame_(frame) {}

    bool isUnlocked() const override;
    void go(const QString& path) override;
    bool hasSession() const override { return false; }
    // There is no session: the preview stays as it is.
    void loadSession() override {}
    void lockSession() override {}
    void windowDidBecomeKey() override {}
    void windowDidResignKey() override {}
    void setSessionHooks(SessionHooks) override {}
    std::vector<std::string> evmPublicKeys() const override { return {}; }
    void setOnAccountActivated(std::function<void(const std::string&)>) override {}
    void setOnSignedUp(std::function<void()>) override {}
    void setAnnouncementsOpen(bool) override {}
    void setServices(std::weak_ptr<ShellServices>) override {}
    double zoom() const override;
    void setZoom(double zoom) override;

private:
    FrameModel& frame_;
};

class IdleServices : public ShellServices {
public:
    void checkForUpdates() override {}
    void restartIfReady() override {}
    void setRestartsWhenReady(std::function<bool()>) override {}
    void startSyncLoop() override {}
    void startHeartbeat(WalletsProvider) override {}
    void stopHeartbeat() override {}
    void touch(const std::string&) override {}
    void touchMany(const std::vector<std::string>&) override {}
    void setOnOpenUpdates(std::function<void()>) override {}
    void setOnOpenAnnouncements(std::function<void()>) override {}
    std::shared_ptr<ShellBackgroundRun> startBackgroundRun(const std::string& context,
                                                           std::function<void()> finish) override;
};

} // namespace kovra
