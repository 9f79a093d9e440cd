/*
 * Lays out the exit form as one card and wires its three buttons to a model that the view creates
 * as its own child. Presses go to the model, the model's changed signal comes back to render(),
 * and render() rewrites just the parts that depend on the model's state: the error line and the
 * confirm button. The title is read once while building, from the id handed over at construction.
 */
#include "Views/Positions/ExitPositionView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"
#include "Views/Positions/ExitPositionModel.hpp"

namespace kovra {

const QString ExitPositionView::question = QStringLiteral("Confirm the exit request for this active Vantri position.");

ExitPositionView::ExitPositionView(PortalHost& host, const QString& id, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(new ExitPositionModel(host, id, this))
{
    auto* card = new VantriFormCard(520);
    auto* content = card->content();
    back_ = new ArrowBackButton;
    content->addWidget(back_, 0, Qt::AlignLeft);
    content->addWidget(new VantriEyebrow(QStringLiteral("Exit Position"), Theme::Portal::orange2()));
    title_ = makeLabel(model_->title(), Theme::font(26, Theme::Weight::bold), Theme::textPrimary());
    title_->setWordWrap(true);
    content->addWidget(title_);
    auto* text = makeLabel(question, Theme::font(13), Theme::textSecondary());
    text->setWordWrap(true);
    content->addWidget(text);
    error_ = new VantriErrorText(QString());
    content->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(12));
    confirm_ = new VantriLargeButton(QStringLiteral("Confirm Exit"), true);
    cancel_ = new VantriLargeButton(QStringLiteral("Cancel"), false);
    buttons->addWidget(confirm_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    content->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(VantriFormCard::page(card, snapshot, nullptr));

    connect(model_, &ExitPositionModel::changed, this, &ExitPositionView::render);
    connect(confirm_, &QAbstractButton::clicked, model_, &ExitPositionModel::exit);
    connect(cancel_, &QAbstractButton::clicked, model_, &ExitPositionModel::back);
    connect(back_, &QAbstractButton::clicked, model_, &ExitPositionModel::back);
    // No signal has arrived yet, so the first state is drawn by hand; among other things this
    // hides the empty error line.
    render();
}

void ExitPositionView::render()
{
    const ExitPositionModel& m = *model_;
    error_->setText(m.error());
    error_->setVisible(!m.error().isEmpty());
    confirm_->setText(m.submitting() ? QStringLiteral("Exiting...") : QStringLiteral("Confirm Exit"));
    confirm_->setBusy(m.submitting());
    // Disabled while the request is under way, so a second press cannot reach the model. Cancel
    // and the back arrow are left alone here, and the user can still leave meanwhile.
    confirm_->setEnabled(!m.submitting());
}

} // namespace kovra
