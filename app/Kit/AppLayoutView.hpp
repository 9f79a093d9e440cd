#pragma once
// The unlocked window: the sidebar, a divider, and the main area with the page of the current
// route, in what the frame model wraps it (the portal's backdrop and gate). The main area is where
// in-window modals are centred.
#include <QWidget>

namespace kovra {

class FrameModel;
class RouteView;
class SidebarView;

class AppLayoutView : public QWidget {
    Q_OBJECT
public:
    explicit AppLayoutView(FrameModel& model, QWidget* parent = nullptr);

    SidebarView* sidebar() const { return sidebar_; }
    RouteView* routeView() const { return routeView_; }
    QWidget* mainArea() const { return mainArea_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    SidebarView* sidebar_;
    QWidget* mainArea_;
    RouteView* routeView_;
};

} // namespace kovra
