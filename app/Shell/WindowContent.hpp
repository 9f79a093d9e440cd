#pragma once
// Joins the application model to the main window's content: the onboarding screens' host and the
// window frame's model both follow the model, and what the screens change goes back into it, so
// the model stays the one place the state lives. The model's session hook (queued to the main
// thread) is the only listener of the session; the host never installs its own.
#include <QObject>

#include "App/FrameModel.hpp"
#include "Views/Onboarding/AuthHost.hpp"

class QMainWindow;
class QWidget;

namespace kovra {

class AppModel;
class RootView;

class WindowContent : public QObject {
public:
    // Builds the root view over the model as the window's central widget, with the window's modal
    // host as the window's direct child. The joining lives as long as the root view; the model
    // must outlive the window.
    static WindowContent& install(AppModel& model, QMainWindow& window);

    AppModel& model() const { return model_; }
    AuthHost& host() { return host_; }
    FrameModel& frame() { return frame_; }
    RootView& root() const { return *root_; }

private:
    explicit WindowContent(AppModel& model);
    // The session once storage has opened, or why it has not and how to try again.
    void joinStorage();
    void pullAlert();
    void pushAlert();
    void pullScreen();
    void pushScreen();

    AppModel& model_;
    AuthHost host_;
    FrameModel frame_;
    RootView* root_ = nullptr;
};

// The main window's content over the model, installed as its central widget (see
// WindowContent::install).
QWidget* makeWindowContent(AppModel& model, QMainWindow& window);

} // namespace kovra
