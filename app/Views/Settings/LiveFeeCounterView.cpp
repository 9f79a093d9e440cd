/*
 * Shows the live fee counter setting as one row: name and explanation, switch, status text. The
 * switch passes requests to the model, and every changed() signal runs render(), which copies the
 * model's state into the widgets.
 */
#include "Views/Settings/LiveFeeCounterView.hpp"

#include <QHBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/RewardsKit.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {

LiveFeeCounterView::LiveFeeCounterView(LiveFeeCounterModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // The page owns the model from here on and deletes it with itself.
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    page->content()->addWidget(new SettingsTitle(
        QStringLiteral("Live Fee Counter"), QStringLiteral("Manage the live-accruing fee counter used on the Vantri portfolio page."),
        false));
    auto* panel = new Panel(20, 14);
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(12));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(4));
    texts->addWidget(makeLabel(QStringLiteral("Live Fee Counter"), Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()));
    description_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    description_->setWordWrap(true);
    texts->addWidget(description_);
    row->addLayout(texts, 1);
    toggle_ = new SwitchToggle(QStringLiteral("Live Fee Counter"));
    connect(toggle_, &SwitchToggle::requested, model_, &LiveFeeCounterModel::toggle);
    row->addWidget(toggle_, 0, Qt::AlignTop);
    status_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    // Reserves room for the longer of the two resting texts, so going from "Disabled" to "Enabled"
    // does not shift the switch.
    status_->setMinimumWidth(QFontMetrics(status_->font()).horizontalAdvance(QStringLiteral("Disabled")));
    row->addWidget(status_, 0, Qt::AlignTop);
    panel->stack()->addLayout(row);
    page->content()->addWidget(panel);
    // Connected only now because render() uses the three widgets made above, and before load(),
    // which emits changed() before it returns.
    connect(model_, &LiveFeeCounterModel::changed, this, &LiveFeeCounterView::render);
    model_->load();
    render();
}

void LiveFeeCounterView::render()
{
    description_->setText(model_->description());
    toggle_->setOn(model_->isEnabled());
    toggle_->setEnabled(model_->canToggle());
    status_->setText(model_->status());
}

} // namespace kovra
