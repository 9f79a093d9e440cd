/*
 * Lays out the unlocked window as one row without gaps: the sidebar, a divider one pixel wide, and
 * a main area that takes all the remaining width. The main area holds the route view, either
 * directly or inside a wrapper from the model.
 */
#include "Kit/AppLayoutView.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "App/FrameModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/RouteView.hpp"
#include "Kit/SidebarView.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::border());
    }
};

} // namespace

AppLayoutView::AppLayoutView(FrameModel& model, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SidebarView(model, this);
    row->addWidget(sidebar_);
    row->addWidget(new Divider(this));
    mainArea_ = new QWidget(this);
    mainArea_->setObjectName(QStringLiteral("mainArea"));
    auto* main = new QVBoxLayout(mainArea_);
    main->setContentsMargins(0, 0, 0, 0);
    routeView_ = new RouteView(model, mainArea_);
    // The hook is optional. Its result is what enters the layout, so a wrapper has to contain the
    // route view for the page to show.
    main->addWidget(model.wrapRouteView ? model.wrapRouteView(routeView_, mainArea_) : routeView_);
    row->addWidget(mainArea_, 1);
}

void AppLayoutView::showEvent(QShowEvent*)
{
    // Looked up on show, when the view sits in its window; without a host nothing is set.
    if (auto* host = ModalHost::of(this)) host->setArea(mainArea_);
}

} // namespace kovra
