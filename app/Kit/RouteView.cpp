/*
 * Keeps one page on screen in step with the navigator's path. Screens register factories in a
 * shared table. Each path change runs refresh(), which calls place() to match the route, keep or
 * swap the surrounding frame, and put in the page that build() makes. Register a page before its
 * route is first shown, or the placeholder appears in its place.
 */
#include "Kit/RouteView.hpp"

#include <map>

#include <QVBoxLayout>

#include "App/FrameModel.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SectionLayout.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// The table is created on first use, so registering works even while other static objects are
// still being initialised.
std::map<Page, RouteView::Factory>& factories()
{
    static std::map<Page, RouteView::Factory> table;
    return table;
}

// The stand-in of a screen whose page is not built yet: its view name and the route.
class ScreenPlaceholder : public QWidget {
public:
    ScreenPlaceholder(const RouteMatch& match, QWidget* parent) : QWidget(parent)
    {
        auto* stack = new QVBoxLayout(this);
        stack->setSpacing(Theme::ipx(8));
        stack->addStretch(1);
        stack->addWidget(makeLabel(QString::fromUtf8(RouteTable::pageName(match.page).data()),
                                   Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), this),
                         0, Qt::AlignHCenter);
        stack->addWidget(makeLabel(QString::fromStdString(match.basePath), Theme::monoFont(13), Theme::textSecondary(), this),
                         0, Qt::AlignHCenter);
        if (match.id)
            stack->addWidget(makeLabel(QString::fromStdString(*match.id), Theme::monoFont(12), Theme::textSecondary(), this),
                             0, Qt::AlignHCenter);
        stack->addStretch(1);
    }
};

} // namespace

void RouteView::registerPage(Page page, Factory factory)
{
    factories()[page] = std::move(factory);
}

RouteView::RouteView(FrameModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    connect(&model_.navigator(), &RouteNavigator::pathChanged, this, &RouteView::refresh);
    // The signal reports later changes only, so the starting route is placed here.
    refresh();
}

QWidget* RouteView::build(const RouteMatch& match)
{
    QWidget* page = nullptr;
    if (match.page == Page::pending) {
        page = new PendingPage(QString::fromStdString(match.basePath), QString::fromStdString(match.step));
    } else if (auto it = factories().find(match.page); it != factories().end() && it->second) {
        page = it->second(match, model_);
    }
    // Reached without a factory and also when a factory returns null, so build() always returns a
    // widget.
    if (!page) page = new ScreenPlaceholder(match, nullptr);
    page->setObjectName(QString::fromUtf8(RouteTable::pageName(match.page).data()));
    return page;
}

// Calls made while a page is being placed are noted, not nested. If showing page A navigates to B,
// the inner call sets again_ and returns, A is finished, and the loop then replaces it with B.
// Several such calls end in one more pass, which reads the latest path.
void RouteView::refresh()
{
    if (placing_) {
        again_ = true;
        return;
    }
    placing_ = true;
    do {
        again_ = false;
        place();
    } while (again_);
    placing_ = false;
}

void RouteView::place()
{
    auto next = RouteTable::match(model_.navigator().path().toStdString());
    // The match is still updated, so currentMatch() is right even when the page stays.
    if (built_ && next.identity == match_.identity && next.frame == match_.frame) {
        match_ = std::move(next);
        return;
    }
    built_ = true;
    match_ = std::move(next);

    // Moving between two routes of one area keeps the area's frame and replaces only the page.
    if (match_.frame != frameKind_ || !frame_) {
        // Routes without a frame also come through here each time, as frame_ is null for them.
        // Deletion is deferred because the navigation may have started in a widget that is going
        // away.
        if (frame_) {
            frame_->hide();
            frame_->deleteLater();
        }
        // This must run before frame_ is cleared below: a page inside a frame is left to that
        // frame.
        if (page_ && !frame_) {
            page_->hide();
            page_->deleteLater();
        }
        // The deferred deletion has not emptied these pointers yet, and a stale frame_ would
        // receive the new page.
        frame_ = nullptr;
        page_ = nullptr;
        frameKind_ = match_.frame;
        if (frameKind_ == RouteFrame::settings) frame_ = new SettingsLayoutView(model_, this);
        else if (frameKind_ == RouteFrame::support) frame_ = new SupportLayoutView(model_, this);
        if (frame_) layout()->addWidget(frame_);
    }
    QWidget* page = build(match_);
    if (frame_) {
        frame_->setContent(page);
    } else {
        if (page_) {
            layout()->removeWidget(page_);
            page_->hide();
            page_->deleteLater();
        }
        page->setParent(this);
        layout()->addWidget(page);
        // Changing the parent hides a widget, so it has to be shown again.
        page->show();
    }
    page_ = page;
}

} // namespace kovra
