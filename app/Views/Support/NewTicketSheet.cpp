/*
 * Builds the form once, top to bottom, in the constructor, then keeps it current through render().
 * Picked files go to the model's draft list, while the two texts stay in their fields until the
 * create click hands them to the model. Change signals from the list and from the model both lead
 * to render(), which works out the button, the error line and the modal lock afresh from those two
 * objects. The sheet holds no copy of their state.
 */
#include "Views/Support/NewTicketSheet.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Support/SupportModel.hpp"
#include "Views/Support/SupportWidgets.hpp"

namespace kovra {
namespace {

// Adding an item to the stack makes the box its parent, whatever parent it was created with. Left
// alignment keeps an item at its own width instead of stretching it, which is why the callers set
// minimum widths.
QWidget* group(const QString& caption, QWidget* parent, std::initializer_list<QWidget*> items)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(6));
    stack->addWidget(new FieldLabel(caption, box));
    for (QWidget* item : items) stack->addWidget(item, 0, Qt::AlignLeft);
    return box;
}

} // namespace

NewTicketSheet::NewTicketSheet(SupportModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("newTicketSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#newTicketSheet { background: %1; }").arg(Theme::background().name()));
    setFixedWidth(Theme::ipx(520));
    auto* column = new QVBoxLayout(this);
    const int inset = Theme::ipx(24);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(Theme::ipx(14));
    column->addWidget(makeLabel(QStringLiteral("New ticket"), Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), this));

    subject_ = new InputField(QStringLiteral("Short summary"), false, this);
    subject_->setObjectName(QStringLiteral("ticketSubject"));
    description_ = new SupportEditor(QStringLiteral("Give us enough detail to help you quickly."), 120, this);
    description_->setObjectName(QStringLiteral("ticketDescription"));
    // The sheet's inner width: 520 less two insets of 24 leaves 472.
    subject_->setMinimumWidth(Theme::ipx(472));
    description_->setMinimumWidth(Theme::ipx(472));
    column->addWidget(group(QStringLiteral("Subject"), this, {subject_}));
    column->addWidget(group(QStringLiteral("Description"), this, {description_}));

    choose_ = new Button(QStringLiteral("Choose files"), Button::Kind::small, this);
    choose_->setObjectName(QStringLiteral("chooseFiles"));
    // The model must already hold its draft list when the sheet is built, because the list is
    // dereferenced here.
    SupportDrafts& drafts = *model.sheetDrafts();
    auto* chips = new DraftChips(drafts, this);
    chips->setMinimumWidth(Theme::ipx(472));
    column->addWidget(group(QStringLiteral("Attachments (optional, max 3 \u00B7 10MB each)"), this, {choose_, chips}));

    error_ = new SupportErrorLine({}, this);
    column->addWidget(error_);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new Button(QStringLiteral("Cancel"), Button::Kind::small, this);
    cancel_->setObjectName(QStringLiteral("cancelTicket"));
    create_ = new Button(QStringLiteral("Create ticket"), Button::Kind::small, this);
    create_->setObjectName(QStringLiteral("createTicket"));
    create_->setSmallStyle(false, true);
    footer->addWidget(cancel_);
    footer->addWidget(create_);
    column->addLayout(footer);

    // Becomes null when the list is destroyed, so a later click returns early.
    QPointer<SupportDrafts> target(&drafts);
    connect(choose_, &QAbstractButton::clicked, this, [this, target] {
        if (!target) return;
        // Drops the message of an earlier pick, so that what shows afterwards belongs to this one.
        target->setError({});
        pickSupportFiles(this, *target);
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.closeSheet(); });
    connect(create_, &QAbstractButton::clicked, this,
            [this] { model_.create(subject_->text(), description_->toPlainText()); });
    connect(&drafts, &SupportDrafts::changed, this, &NewTicketSheet::render);
    connect(&model, &SupportModel::changed, this, &NewTicketSheet::render);
    // Neither signal has fired yet, so the first state is drawn by hand.
    render();
}

void NewTicketSheet::render()
{
    // Asked for again on each call; with no list the widgets stay as they are.
    SupportDrafts* drafts = model_.sheetDrafts();
    if (!drafts) return;
    const bool uploading = drafts->uploading();
    const bool creating = model_.creating();
    create_->setText(creating ? QStringLiteral("Creating…") : QStringLiteral("Create ticket"));
    // Waits for uploads because records() leaves out drafts that have no record yet.
    create_->setEnabled(!creating && !uploading);
    error_->setText(drafts->error());
    error_->setVisible(!drafts->error().isEmpty());
    // Set on both outcomes, so the same call that locks the sheet also releases it.
    ModalHost::setLocked(this, creating || uploading);
}

} // namespace kovra
