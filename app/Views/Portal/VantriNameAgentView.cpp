/*
 * Lays out the agent-name form once and then only updates it in place. The constructor builds the
 * widgets, creates the model as a child of the view and wires the two: field edits and button
 * clicks go to the model, and its changed() signal comes back to render(), which rereads the
 * model's whole state. render() never writes to the field, so a redraw cannot set off another
 * edit.
 */
#include "Views/Portal/VantriNameAgentView.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "App/Timers.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/VantriNameAgentModel.hpp"

namespace kovra {

const QString VantriNameAgentView::placeholder = QStringLiteral("e.g. Atlas Prime");

VantriNameAgentView::VantriNameAgentView(PortalHost& host, TimerSource* timers, bool snapshot, QWidget* parent)
    : QWidget(parent)
{
    auto* card = new VantriFormCard(520);
    auto* content = card->content();
    back_ = new ArrowBackButton;
    content->addWidget(back_);
    content->addWidget(makeLabel(QStringLiteral("Name Your Agent"), Theme::font(26, Theme::Weight::bold),
                                 Theme::textPrimary()));
    auto* text = makeLabel(QStringLiteral("Choose the identity used across your Vantri portfolio and position workflows."),
                           Theme::font(14), Theme::textSecondary());
    text->setWordWrap(true);
    content->addWidget(text);
    content->addWidget(new FieldLabel(QStringLiteral("Agent Designation")));
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(10));
    field_ = new InputField(placeholder);
    row->addWidget(field_, 1);
    // The icon and the spinner share one box of fixed width, so the field keeps its width while
    // the mark appears, changes or goes.
    auto* markBox = new QWidget;
    markBox->setFixedWidth(Theme::ipx(20));
    auto* markLayout = new QHBoxLayout(markBox);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markIcon_ = new QLabel;
    markLayout->addWidget(markIcon_, 0, Qt::AlignCenter);
    spinner_ = new SpinningArrow(true, Theme::font(14, Theme::Weight::semibold), Theme::textSecondary());
    markLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    row->addWidget(markBox);
    content->addLayout(row);
    status_ = makeLabel(QString(), Theme::font(12.5), Theme::textSecondary());
    status_->setObjectName(QStringLiteral("agentStatus"));
    content->addWidget(status_);
    error_ = new VantriErrorText(QString());
    content->addWidget(error_);
    submit_ = new VantriLargeButton(QStringLiteral("Initiate Identity"), true);
    submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content->addSpacing(Theme::ipx(4));
    content->addWidget(submit_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(VantriFormCard::page(card, snapshot, nullptr));

    // render() uses model_ and the widgets above without null checks, so it can run only from here
    // on.
    model_ = new VantriNameAgentModel(host, timers ? *timers : TimerSource::main(), this);
    connect(model_, &VantriNameAgentModel::changed, this, &VantriNameAgentView::render);
    connect(field_, &InputField::textChanged, model_, &VantriNameAgentModel::edit);
    connect(submit_, &QAbstractButton::clicked, model_, &VantriNameAgentModel::submit);
    connect(back_, &QAbstractButton::clicked, model_, &VantriNameAgentModel::back);
    // No change has been signalled yet, so the initial state must be drawn by hand.
    render();
}

void VantriNameAgentView::render()
{
    const VantriNameAgentModel& m = *model_;
    // A running check outranks an answer. available() is optional: the outer test asks whether
    // there is an answer, the dereference what it is. A name found taken thus gives "xmark", and
    // no answer gives an empty mark.
    if (m.checking()) mark_ = QStringLiteral("spinner");
    else if (m.available()) mark_ = *m.available() ? QStringLiteral("checkmark") : QStringLiteral("xmark");
    else mark_.clear();
    spinner_->setVisible(m.checking());
    markIcon_->setVisible(!m.checking() && m.available().has_value());
    if (!m.checking() && m.available()) {
        const QColor colour = *m.available() ? Theme::Portal::positive() : Theme::Portal::negative();
        markIcon_->setPixmap(Symbols::pixmap(mark_, colour, Theme::px(16), true, devicePixelRatioF()));
    }
    status_->setText(m.statusLine());
    // Without an answer the colour is neutral; the optional is dereferenced only once it is known
    // to hold a value.
    setLabelColour(status_, !m.available() ? Theme::textSecondary()
                                           : (*m.available() ? Theme::Portal::positive() : Theme::Portal::negative()));
    error_->setText(m.error());
    error_->setVisible(!m.error().isEmpty());
    submit_->setText(m.submitting() ? QStringLiteral("Saving...") : QStringLiteral("Initiate Identity"));
    submit_->setBusy(m.submitting());
    submit_->setEnabled(m.canSubmit());
}

} // namespace kovra
