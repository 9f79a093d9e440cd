#pragma once
// The main window's whole content: the splash, the welcome card, the sign-up or sync flow, the
// unlock screen or the unlocked layout, chosen from the published authentication state. It hosts
// the in-window modals, presents the pending alert, and builds its screen again at a new zoom
// (the screen's model, and so what the user typed, is kept).
#include <memory>

#include <QPointer>
#include <QWidget>

class QScrollArea;

#include "Views/Onboarding/AuthHost.hpp"

namespace kovra {

class AppSheet;
class FrameModel;
class ModalHost;

class RootView : public QWidget {
    Q_OBJECT
public:
    // The frame reads the same shell state as the host: the main layout shows while it is unlocked.
    RootView(AuthHost& host, FrameModel& frame, QWidget* parent = nullptr);
    ~RootView() override;

    RootScreen shownScreen() const { return shown_; }
    QWidget* screen() const { return screen_; }
    // The model behind the shown screen (a flow's or the unlock screen's); null for the others.
    QObject* screenModel() const { return model_; }
    // The window's modal host (made with the root view when there is none yet).
    ModalHost* modalHost() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void update(bool rebuild);
    void showAlert();

    AuthHost& host_;
    FrameModel& frame_;
    RootScreen shown_ = RootScreen::splash;
    AuthScreen shownAuthScreen_;
    bool built_ = false;
    QScrollArea* scroll_;
    QWidget* holder_;
    QPointer<QWidget> screen_;
    QPointer<QObject> model_;
    AppSheet* alertSheet_;
    QString alertId_;
};

} // namespace kovra
