#include "Kit/Portal/VantriPage.hpp"

#include <QHBoxLayout>
#include <QScrollArea>

#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// A row that gives `middle` the width up to its maximum and the rest to the sides (or to the
// trailing side only).
QHBoxLayout* placeIn(QWidget* parent, QWidget* middle, bool centered)
{
    auto* row = new QHBoxLayout(parent);
    row->setSpacing(0);
    if (centered) row->addStretch(1);
    row->addWidget(middle, 1000);
    row->addStretch(1);
    return row;
}

} // namespace

VantriPage::VantriPage(double maxWidth, bool centered, bool snapshot, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    atmosphere_ = new VantriAtmosphere(this);
    stack->addWidget(atmosphere_);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    pageColumn_ = new QWidget(canvas);
    pageColumn_->setObjectName(QStringLiteral("vantriPageColumn"));
    pageColumn_->setMaximumWidth(Theme::ipx(pageColumnWidth));
    pageColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = placeIn(canvas, pageColumn_, true);
    outer->setContentsMargins(Theme::ipx(32), 0, Theme::ipx(32), Theme::ipx(48));

    column_ = new QWidget(pageColumn_);
    column_->setObjectName(QStringLiteral("vantriPageContent"));
    column_->setMaximumWidth(Theme::ipx(maxWidth));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    placeIn(pageColumn_, column_, centered)->setContentsMargins(0, 0, 0, 0);
    content_ = new QVBoxLayout(column_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(Theme::ipx(18));

    // The page column keeps its natural height at the top (or in the middle of a snapshot).
    if (snapshot) {
        outer->setAlignment(pageColumn_, centered ? Qt::AlignVCenter : Qt::AlignTop);
        atmosphere_->setContent(canvas);
        return;
    }
    outer->setAlignment(pageColumn_, Qt::AlignTop);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(canvas);
    // setWidget() makes the canvas fill its background, which would hide the atmosphere behind it.
    canvas->setAutoFillBackground(false);
    atmosphere_->setContent(scroll_);
}

} // namespace kovra
