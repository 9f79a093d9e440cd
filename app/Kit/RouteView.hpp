#pragma once
// Puts the page of the current route in place: the settings or support frame when the route
// has one, and the page itself, built afresh only when the route's identity changes (a change
// of the "#" part alone keeps the page and its state).
#include <functional>

#include <QPointer>
#include <QWidget>

#include "Kit/SectionLayout.hpp"
#include "Routing/RouteTable.hpp"

namespace kovra {

class FrameModel;

class RouteView : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const RouteMatch& match, FrameModel& model)>;

    // Screens register how their page is built; a page without a factory shows a placeholder.
    static void registerPage(Page page, Factory factory);

    explicit RouteView(FrameModel& model, QWidget* parent = nullptr);

    const RouteMatch& currentMatch() const { return match_; }
    QWidget* currentPage() const { return page_; }
    // The settings or support frame around the page, or nullptr.
    SectionLayout* currentFrame() const { return frame_; }

private:
    void refresh();
    void place();
    QWidget* build(const RouteMatch& match);

    FrameModel& model_;
    RouteMatch match_;
    bool built_ = false;
    // A page that navigates while it is being put in place (a market page sending the wallet to
    // connect as it is shown) is replaced once it is in place, never left beside the next.
    bool placing_ = false;
    bool again_ = false;
    QPointer<QWidget> page_;
    QPointer<SectionLayout> frame_;
    RouteFrame frameKind_ = RouteFrame::none;
};

} // namespace kovra
