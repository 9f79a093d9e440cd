/*
 * Shows the send flow on one page and turns the user's input into calls on the model. The
 * constructor builds three panels, for the form, the review and the wait, and render() shows the
 * one that matches the model's step. Control runs in a circle: widget signals call the model's
 * slots, the model emits changed, and render() reads its state back into the widgets. The form and
 * the wait panel are built once and updated in place, while the review rows are made anew on entry
 * to the review. The contacts sheet follows the model's flag in the same way. Without a token the
 * page is just an empty card and none of this is wired up.
 */
#include "Views/Wallet/SendTokenView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

// One saved contact in the picker: name over the shortened address, the copy symbol at the end.
class ContactRow : public QAbstractButton {
public:
    // The row is a button that holds ordinary labels in a layout, so it gets clicked() from
    // QAbstractButton and leaves the text drawing to its children.
    ContactRow(const SendTokenModel::Contact& contact, QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        const int pad = Theme::ipx(12);
        row->setContentsMargins(pad, pad, pad, pad);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Theme::ipx(2));
        texts->addWidget(makeLabel(contact.name, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this));
        texts->addWidget(makeLabel(QString::fromStdString(WalletTokens::truncate(contact.address.toStdString(), 8, 6)),
                                   Theme::monoFont(12), Theme::textSecondary(), this));
        row->addLayout(texts, 1);
        auto* copy = new QLabel(this);
        copy->setPixmap(Symbols::pixmap(QStringLiteral("doc.on.doc"), Theme::textSecondary(), Theme::px(16), false, devicePixelRatioF()));
        row->addWidget(copy);
        // Lets the mouse pass through the labels, which makes the whole row one click target. It
        // has to stay after the last label is added, since findChildren() returns just the
        // children that exist at this moment.
        for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // QAbstractButton leaves painting to its subclasses, so this override is required. It draws
    // the rounded background alone, in a shade that depends on hover, and the child labels appear
    // on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(12),
                                 underMouse() ? Theme::scaled(Theme::surface(), 2) : Theme::surface(), Qt::transparent);
    }
};

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = makeLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

// Keeps an input showing the model's text without echoing it back as an edit.
void showText(InputField* field, const QString& text)
{
    // render() also runs for changes that the user's own typing sets off. Text that is already
    // equal is left alone, so the field is not rewritten in the middle of an edit.
    if (field->text() != text) field->setText(text);
}

} // namespace

SendTokenView::SendTokenView(SendTokenModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Makes the page the model's owner, so the model is destroyed along with it. Done before the
    // token check, so that it also holds for the empty page.
    model_->setParent(this);
    auto* page = ContentPage::fill(this, 560);
    QVBoxLayout* content = page->content();
    QWidget* column = page->column();

    // Leaves before any panel exists, so title_, form_ and the rest are not created here. The
    // connection to render() must stay below this return, because render() uses those members
    // without checking them.
    if (!model_->token()) {
        content->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No token selected"),
                                         QStringLiteral("Select a token before starting the send flow."), column));
        content->addStretch(1);
        return;
    }

    title_ = page->addTitle(QStringLiteral("Wallet"), model_->title());
    connect(title_, &PageTitle::back, model_, &SendTokenModel::back);
    buildForm(content, column);

    // Starts out empty. renderReview() fills it when the model enters the review step.
    review_ = new Panel(20, 14, column);
    content->addWidget(review_);

    auto* sending = new Panel(24, 10, column);
    sending->setObjectName(QStringLiteral("sending"));
    auto* progress = new QProgressBar(sending);
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    progress->setFixedSize(Theme::ipx(120), Theme::ipx(4));
    sending->stack()->addWidget(progress, 0, Qt::AlignHCenter);
    sending->stack()->addWidget(makeLabel(QStringLiteral("Sending transaction..."), Theme::font(15, Theme::Weight::semibold),
                                          Theme::textPrimary(), sending),
                                0, Qt::AlignHCenter);
    auto* wait = wrapped(QStringLiteral("Please wait while Kovra broadcasts and records the transfer."), Theme::font(13),
                         Theme::textSecondary(), sending);
    wait->setAlignment(Qt::AlignCenter);
    sending->stack()->addWidget(wait);
    sending_ = sending;
    content->addWidget(sending_);
    content->addStretch(1);

    contacts_ = new AppSheet(this, [this] { return contactsSheet(); }, QStringLiteral("send-contacts"));
    connect(contacts_, &AppSheet::presentedChanged, this, [this](bool presented) {
        // Tells the model when the sheet was dismissed from its own side. When the model closed it
        // first, showsContacts() is already false and nothing is called, which keeps the two from
        // answering each other.
        if (!presented && model_->showsContacts()) model_->closeContacts();
    });
    // Connected once every widget that render() touches exists. The direct call after it sets the
    // first state, since changed reports later changes and not the one the page opens with.
    connect(model_, &SendTokenModel::changed, this, &SendTokenView::render);
    render();
}

// Creates the form's widgets and connects them. Labels made with empty text here get their content
// from render(), which therefore has to run before the page is shown.
void SendTokenView::buildForm(QVBoxLayout* content, QWidget* column)
{
    form_ = new Panel(20, 14, column);
    QVBoxLayout* stack = form_->stack();

    auto* header = new QVBoxLayout;
    header->setSpacing(Theme::ipx(4));
    header->addWidget(makeLabel(model_->symbol(), Theme::font(30, Theme::Weight::bold), Theme::textPrimary(), form_));
    // Which network the coin leaves on, before anything is reviewed.
    const QString network = model_->formNetworkText();
    // The symbol above and this network line are written once and not refreshed by render().
    // Without a name the row is left out, so no bare "Network: " appears.
    if (!network.isEmpty()) {
        auto* on = makeLabel(QStringLiteral("Network: ") + network, Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), form_);
        on->setObjectName(QStringLiteral("network"));
        header->addWidget(on);
    }
    available_ = wrapped({}, Theme::font(13), Theme::textSecondary(), form_);
    header->addWidget(available_);
    stack->addLayout(header);

    stack->addWidget(new FieldLabel(QStringLiteral("Recipient"), form_));
    auto* recipientRow = new QHBoxLayout;
    recipientRow->setSpacing(Theme::ipx(8));
    recipient_ = new InputField(QStringLiteral("Enter or paste an address"), false, form_);
    recipient_->setObjectName(QStringLiteral("recipient"));
    // Addresses in the monospaced face: every character as typed (no "0x" ligature).
    recipient_->edit()->setFont(Theme::monoFont(13));
    recipientRow->addWidget(recipient_, 1);
    auto* book = new Button(QString(), Button::Kind::small, form_);
    book->setObjectName(QStringLiteral("contacts"));
    book->setSymbol(QStringLiteral("book"));
    book->setToolTip(QStringLiteral("Saved contacts"));
    recipientRow->addWidget(book);
    stack->addLayout(recipientRow);
    contact_ = makeLabel({}, Theme::font(12), Theme::textSecondary(), form_);
    stack->addWidget(contact_);

    stack->addWidget(new FieldLabel(QStringLiteral("Amount"), form_));
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(Theme::ipx(8));
    amount_ = new InputField(QStringLiteral("0.00"), false, form_);
    amount_->setObjectName(QStringLiteral("amount"));
    amountRow->addWidget(amount_, 1);
    mode_ = new Button(QString(), Button::Kind::small, form_);
    mode_->setObjectName(QStringLiteral("mode"));
    mode_->setSymbol(QStringLiteral("repeat"));
    amountRow->addWidget(mode_);
    auto* max = new Button(QStringLiteral("Max"), Button::Kind::small, form_);
    amountRow->addWidget(max);
    stack->addLayout(amountRow);
    conversion_ = makeLabel({}, Theme::font(12), Theme::textSecondary(), form_);
    stack->addWidget(conversion_);
    error_ = wrapped({}, Theme::font(12), Theme::red(), form_);
    error_->setObjectName(QStringLiteral("error"));
    stack->addWidget(error_);
    continue_ = new Button(QStringLiteral("Continue"), Button::Kind::primary, form_);
    stack->addWidget(continue_);
    formHint_ = wrapped({}, Theme::font(12), Theme::textSecondary(), form_);
    formHint_->setObjectName(QStringLiteral("formHint"));
    stack->addWidget(formHint_);
    content->addWidget(form_);

    // Only the user's own edits reach the model; what the model sets is shown without echo.
    connect(recipient_->edit(), &QLineEdit::textEdited, model_, &SendTokenModel::setRecipient);
    // textEdited is emitted for typing but not for QLineEdit::setText(), so what render() writes,
    // such as the amount after Max, does not come back as a user edit.
    connect(amount_->edit(), &QLineEdit::textEdited, model_, &SendTokenModel::setAmount);
    connect(book, &QAbstractButton::clicked, model_, &SendTokenModel::openContacts);
    connect(mode_, &QAbstractButton::clicked, model_, &SendTokenModel::switchMode);
    connect(max, &QAbstractButton::clicked, model_, &SendTokenModel::max);
    connect(continue_, &QAbstractButton::clicked, model_, &SendTokenModel::reviewStep);
}

// Copies the model's whole state into the widgets without asking what changed, so it may be called
// at any time after construction and as often as needed.
void SendTokenView::render()
{
    using Step = SendTokenModel::Step;
    title_->titleLabel()->setText(model_->title());
    const Step step = model_->step();
    // The three conditions exclude each other, so one panel is visible at a time. The form's
    // fields are still updated below while it is hidden, which means they are current when the
    // user comes back.
    form_->setVisible(step == Step::form);
    review_->setVisible(step == Step::review);
    sending_->setVisible(step == Step::sending);

    available_->setText(model_->availableText());
    showText(recipient_, model_->recipient());
    contact_->setText(QStringLiteral("Selected contact: ") + model_->selectedContactName());
    contact_->setVisible(!model_->selectedContactName().isEmpty());
    showText(amount_, model_->amount());
    mode_->setText(model_->modeTitle());
    mode_->setVisible(model_->offersDollarMode());
    conversion_->setText(model_->conversionText());
    error_->setText(model_->error());
    error_->setVisible(!model_->error().isEmpty());
    // Also off while an estimate runs, so a second click cannot start another review during the
    // first.
    continue_->setEnabled(model_->canReview() && !model_->isEstimating());
    // A disabled button always says why; the red check sentence says it already.
    formHint_->setText(model_->formHint());
    formHint_->setVisible(!model_->formHint().isEmpty() && model_->error().isEmpty());

    // Builds the rows on the change into the review, not on later changes within it. Going form,
    // review, review, form, review builds twice: at the first review and at the last.
    if (step == Step::review && !reviewShown_) renderReview();
    // Has to follow the check above, which compares the new step with the one seen by the previous
    // render().
    reviewShown_ = step == Step::review;
    // Brings the sheet in line with the model in both directions, and skips the call when they
    // already agree.
    if (contacts_->isPresented() != model_->showsContacts()) contacts_->setPresented(model_->showsContacts());
}

// Writes the rows from the state the model holds at this moment, including whether "Send" is
// enabled. What changes later is not picked up until the review is entered again.
void SendTokenView::renderReview()
{
    QVBoxLayout* stack = review_->stack();
    // Removes the rows of an earlier review, which would otherwise stay above the new ones.
    clearLayout(stack);
    const auto& review = model_->review();
    // Prefers the recipient fixed by the checks, and falls back to the form's entry when the model
    // holds no review.
    const QString recipient = review ? QString::fromStdString(review->recipient) : model_->recipient();
    stack->addWidget(new DetailRow(QStringLiteral("Sending"), model_->sendingText(), review_));
    stack->addWidget(new DetailRow(QStringLiteral("USD Value"), model_->usdValueText(), review_));
    stack->addWidget(new DetailRow(QStringLiteral("Network"), model_->networkText(), review_));
    // The whole address, never shortened: what is signed is seen before the first signature.
    auto* to = new DetailRow(QStringLiteral("To Wallet"), recipient, review_);
    to->valueLabel()->setFont(Theme::monoFont(13, Theme::Weight::semibold));
    to->valueLabel()->setWordWrap(true);
    stack->addWidget(to);
    stack->addWidget(new DetailRow(QStringLiteral("Estimated Fee"), model_->feeText(), review_));
    // This row and the next appear just when they have text: an empty string means there is no
    // such cost to report. The fee row above is shown in any case.
    if (review && !review->accountCreation.isEmpty())
        stack->addWidget(new DetailRow(QStringLiteral("Token Account Creation"), review->accountCreation, review_));
    if (review && !review->totalCost.isEmpty()) stack->addWidget(new DetailRow(QStringLiteral("Total Cost"), review->totalCost, review_));
    if (!model_->sendHint().isEmpty()) {
        auto* hint = wrapped(model_->sendHint(), Theme::font(12), Theme::red(), review_);
        hint->setObjectName(QStringLiteral("sendHint"));
        stack->addWidget(hint);
    }
    auto* send = new Button(QStringLiteral("Send"), Button::Kind::primary, review_);
    send->setObjectName(QStringLiteral("send"));
    send->setEnabled(model_->canSend());
    connect(send, &QAbstractButton::clicked, model_, &SendTokenModel::send);
    stack->addWidget(send);
}

// Returned without a parent, so the caller has to take it over. The rows are a snapshot of the
// contacts at the time of the call.
QWidget* SendTokenView::contactsSheet()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("contactsSheet"));
    sheet->setFixedWidth(Theme::ipx(440));
    auto* stack = new QVBoxLayout(sheet);
    const int pad = Theme::ipx(28);
    stack->setContentsMargins(pad, pad, pad, pad);
    stack->setSpacing(Theme::ipx(14));
    stack->addWidget(makeLabel(QStringLiteral("Select Contact"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), sheet));
    stack->addWidget(wrapped(QStringLiteral("Choose a saved wallet address for this transfer."), Theme::font(13),
                             Theme::textSecondary(), sheet));
    const auto& contacts = model_->contacts();
    if (contacts.empty()) stack->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No saved contacts yet."), std::nullopt, sheet));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        auto* row = new ContactRow(contacts[i], sheet);
        // Captures the index and not the contact, so the model's list must keep its order while
        // these rows exist.
        connect(row, &QAbstractButton::clicked, model_, [this, i] { model_->pickContact(i); });
        stack->addWidget(row);
    }
    auto* close = new Button(QStringLiteral("Close"), Button::Kind::secondary, sheet);
    // Goes through the model instead of hiding the sheet directly, so that showsContacts() stays
    // the one place that decides and render() follows it.
    connect(close, &QAbstractButton::clicked, model_, &SendTokenModel::closeContacts);
    stack->addWidget(close);
    return sheet;
}

} // namespace kovra
