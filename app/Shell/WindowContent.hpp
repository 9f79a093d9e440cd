#pragma once
// Joins the application to the main window's content: the onboarding screens' host over the one
// shell state, the window frame's model over its route, and the hosts of the screen areas, each
// made by its area's route factory. The application's session hook (queued to the main thread) is
// the only listener of the session; the host never installs its own.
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
    // Builds the root view over the application as the window's central widget, with the window's
    // modal host as the window's direct child. The joining lives as long as the root view; the
    // application must outlive the window.
    static WindowContent& install(AppModel& model, QMainWindow& window);

    AppModel& model() const { return model_; }
    AuthHost& host() { return host_; }
    FrameModel& frame() { return frame_; }
    RootView& root() const { return *root_; }

private:
    explicit WindowContent(AppModel& model);
    // The session once storage has opened, or why it has not and how to try again.
    void joinStorage();

    AppModel& model_;
    AuthHost host_;
    FrameModel frame_;
    RootView* root_ = nullptr;
};

// The main window's content over the application, installed as its central widget (see
// WindowContent::install).
QWidget* makeWindowContent(AppModel& model, QMainWindow& window);

} // namespace kovra
