#pragma once
// The stand-in that lets the shell run before the application model is connected: the window
// previews the unlocked frame over a FrameModel, without a session.
#include "App/ShellModel.hpp"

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

} // namespace kovra
