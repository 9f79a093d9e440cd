/*
 * Builds the page's fixed widgets once and then draws them from the model alone. Edits and clicks
 * go straight to the model's methods, and its changed signal leads back into render, which shows
 * one of the note, the form, the confirmation or the done part and fills in just that one. A
 * hidden part may therefore hold old content until render next picks it. All parts must exist
 * before the first render, since it sets the visibility of each.
 */
#include "Views/Market/P2PSellView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Kit/Fields.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PSellModel.hpp"

namespace kovra {
namespace {

// The layout is always a QVBoxLayout, which buildForm and renew rely on when they cast it back.
// Margins are zero so that nested columns line up with their parent's edges.
QWidget* column(QWidget* parent, double spacing)
{
    auto* part = new QWidget(parent);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::ipx(spacing));
    return part;
}

// An empty hint hides its label, so the column gives it no room or spacing. The colour is set on
// every call because the same label can turn from a plain hint into an error and back.
void setHint(QLabel* label, const P2PSellModel::Hint& hint)
{
    label->setVisible(!hint.text.isEmpty());
    label->setText(hint.text);
    setLabelColour(label, hint.error ? Theme::Market::red() : Theme::textSecondary());
}

} // namespace

P2PSellView::P2PSellView(P2PSellModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pSellView"));
    // From here the view owns the model, which is destroyed along with it.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new P2PPage(QStringLiteral("Place a sell order"),
                             QStringLiteral("Listing never locks your coins — they keep earning until filled"), 560, this);
    outer->addWidget(page);
    connect(page, &P2PPage::back, model_, &P2PSellModel::back);
    card_ = new P2PCard(page);
    page->content()->addWidget(card_);
    note_ = new P2PNote(QString(), false, card_);
    card_->stack()->addWidget(note_);
    buildForm();
    confirm_ = column(card_, 4);
    confirm_->setObjectName(QStringLiteral("p2pSellConfirm"));
    card_->stack()->addWidget(confirm_);
    done_ = column(card_, 14);
    done_->setObjectName(QStringLiteral("p2pSellDone"));
    card_->stack()->addWidget(done_);
    connect(model_, &P2PSellModel::changed, this, &P2PSellView::render);
    // The model begins in its loading state, so this first pass shows the loading note before
    // start has been called.
    render();
}

// Qt sends a show event each time the page reappears; the flag keeps later ones from loading
// again. It is set before start, so a show event arriving during that call changes nothing.
void P2PSellView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->start();
}

void P2PSellView::buildForm()
{
    form_ = column(card_, 14);
    form_->setObjectName(QStringLiteral("p2pSellForm"));
    auto* stack = static_cast<QVBoxLayout*>(form_->layout());

    stack->addWidget(new FieldLabel(QStringLiteral("Position"), form_));
    picker_ = new QComboBox(form_);
    picker_->setObjectName(QStringLiteral("p2pPosition"));
    picker_->setFont(Theme::font(13.5));
    // The activated signal comes from the user's choice and not from setCurrentIndex or addItems,
    // so renderForm can refill the picker without calling choose.
    connect(picker_, &QComboBox::activated, model_, &P2PSellModel::choose);
    stack->addWidget(picker_);

    auto* amount = column(form_, 6);
    amountLabel_ = makeLabel(QString(), Theme::font(13), Theme::textSecondary(), amount);
    amount->layout()->addWidget(amountLabel_);
    amount_ = new P2PInput(QStringLiteral("0.00"), QStringLiteral("Ulvar"), false, amount);
    amount_->setObjectName(QStringLiteral("p2pAmount"));
    connect(amount_, &P2PInput::edited, model_, &P2PSellModel::setAmount);
    amount->layout()->addWidget(amount_);
    amountHint_ = makeLabel(QString(), Theme::font(12), Theme::Market::red(), amount);
    amount->layout()->addWidget(amountHint_);
    stack->addWidget(amount);

    auto* price = column(form_, 6);
    price->layout()->addWidget(makeLabel(QStringLiteral("Price per Ulvar"), Theme::font(13), Theme::textSecondary(), price));
    price_ = new P2PInput(QStringLiteral("0.000000"), QStringLiteral("USD"), false, price);
    price_->setObjectName(QStringLiteral("p2pPrice"));
    connect(price_, &P2PInput::edited, model_, &P2PSellModel::setPrice);
    price->layout()->addWidget(price_);
    priceHint_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary(), price);
    priceHint_->setObjectName(QStringLiteral("p2pPriceHint"));
    price->layout()->addWidget(priceHint_);
    stack->addWidget(price);

    auto* days = column(form_, 6);
    daysLabel_ = makeLabel(QString(), Theme::font(13), Theme::textSecondary(), days);
    days->layout()->addWidget(daysLabel_);
    days_ = new P2PInput(QString(), QString(), false, days);
    days_->setObjectName(QStringLiteral("p2pDays"));
    connect(days_, &P2PInput::edited, model_, &P2PSellModel::setDaysText);
    connect(days_, &P2PInput::submitted, model_, &P2PSellModel::submitDays);
    days->layout()->addWidget(days_);
    stack->addWidget(days);

    // This column and the notice column below start empty; renderForm fills them and hides them
    // whenever they have nothing to show.
    preview_ = column(form_, 2);
    preview_->setObjectName(QStringLiteral("p2pSellPreview"));
    stack->addWidget(preview_);
    formNotice_ = column(form_, 0);
    stack->addWidget(formNotice_);
    review_ = P2PButton::wide(QStringLiteral("Review order"), form_);
    review_->setObjectName(QStringLiteral("p2pReview"));
    connect(review_, &QAbstractButton::clicked, model_, &P2PSellModel::review);
    stack->addWidget(review_);
    card_->stack()->addWidget(form_);
}

// The part must come from column. Its layout object stays and only the contents go, so a pointer
// to a widget inside a renewed part must not be kept past the next render.
QVBoxLayout* P2PSellView::renew(QWidget* part)
{
    auto* layout = static_cast<QVBoxLayout*>(part->layout());
    // Parts hold only widgets, so emptying the layout takes everything.
    clearLayout(layout);
    return layout;
}

// Exactly one of the four faces is visible, settled in the order loading, done, empty, confirm,
// form. Done comes before empty: with the step at done and no rows left, done is true and empty
// false, so the placed order stays on screen instead of the note about no free amount. A load
// under way hides whichever step the model is in.
void P2PSellView::render()
{
    const P2PSellModel& m = *model_;
    const bool loading = m.loading();
    const bool done = !loading && m.step() == P2PSellModel::Step::done;
    const bool empty = !loading && !done && m.rows().empty();
    note_->setVisible(loading || empty);
    note_->setText(loading ? QStringLiteral("Loading…") : QStringLiteral("No position has any free amount to list right now."));
    const bool confirm = !loading && !done && !empty && m.step() == P2PSellModel::Step::confirm;
    const bool form = !loading && !done && !empty && !confirm;
    form_->setVisible(form);
    confirm_->setVisible(confirm);
    done_->setVisible(done);
    if (form) renderForm();
    if (confirm) renderConfirm();
    if (done) renderDone();
}

void P2PSellView::renderForm()
{
    const P2PSellModel& m = *model_;
    const QStringList entries = m.positionEntries();
    QStringList shown;
    for (int i = 0; i < picker_->count(); ++i) shown << picker_->itemText(i);
    // The picker is refilled only when its entries differ, because clearing it on every keystroke
    // in another field would disturb a list the user has open.
    if (shown != entries) {
        picker_->clear();
        picker_->addItems(entries);
    }
    // Set on every pass and after the refill, since clear and addItems move the current index by
    // themselves.
    picker_->setCurrentIndex(m.selectedIndex());
    amountLabel_->setText(m.amountLabel());
    amount_->setText(m.amount());
    setHint(amountHint_, m.amountHint());
    price_->setText(m.price());
    setHint(priceHint_, m.priceHint());
    daysLabel_->setText(m.daysLabel());
    // The typed text is written back, not the number of days derived from it, so a half-typed or
    // unusable entry isn't replaced under the cursor.
    days_->setText(m.daysText());

    QVBoxLayout* preview = renew(preview_);
    for (const auto& line : m.previewLines()) preview->addWidget(new P2PRow(line.label, line.value, line.total, false, preview_));
    // Without a preview the model gives no lines, the count is 0 and the column disappears along
    // with its spacing.
    preview_->setVisible(preview->count() > 0);
    QVBoxLayout* notice = renew(formNotice_);
    if (m.notice()) notice->addWidget(new P2PNotice(m.notice()->ok, m.notice()->text, formNotice_));
    formNotice_->setVisible(m.notice().has_value());
    review_->setEnabled(m.canReview());
}

// Everything here is rebuilt on each change, so the busy state, the terms notice and the model's
// notice are read afresh and nothing has to be reset from the previous pass.
void P2PSellView::renderConfirm()
{
    const P2PSellModel& m = *model_;
    QVBoxLayout* stack = renew(confirm_);
    auto* title = makeLabel(QStringLiteral("Confirm your order"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), confirm_);
    title->setContentsMargins(0, 0, 0, Theme::ipx(6));
    stack->addWidget(title);
    for (const auto& line : m.confirmLines()) stack->addWidget(new P2PRow(line.label, line.value, line.total, false, confirm_));
    if (m.categoryNote()) {
        stack->addSpacing(Theme::ipx(6));
        stack->addWidget(new P2PBanner(P2PBanner::Tone::warn,
                                       {{QStringLiteral("This is a category B position. The buyer becomes category A.")}}, confirm_));
    }
    auto* note = p2pWrapped(QStringLiteral("This signs the order with your wallet. It does not move any coins."), Theme::font(13),
                            Theme::textSecondary(), confirm_);
    note->setContentsMargins(0, Theme::ipx(8), 0, Theme::ipx(8));
    stack->addWidget(note);
    if (!m.termsVersion()) stack->addWidget(new P2PNotice(false, QString::fromUtf8(P2PSellModel::termsUnread), confirm_));
    auto* buttons = new QWidget(confirm_);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(10));
    auto* back = new P2PButton(QStringLiteral("Back"), false, false, QString(), buttons);
    // Back is held while an order is being signed, so the user can't return to the form and edit
    // it midway.
    back->setEnabled(!m.busy());
    connect(back, &QAbstractButton::clicked, model_, &P2PSellModel::backToForm);
    row->addWidget(back);
    auto* sign = P2PButton::wide(QStringLiteral("Sign & place order"), buttons);
    sign->setObjectName(QStringLiteral("p2pSignOrder"));
    if (m.busy()) sign->setBusy(true, QStringLiteral("Signing…"));
    // canSign is false both while busy and without a terms version. With no version and nothing
    // running, Back is enabled and Sign is not; while signing, both are disabled, so a second
    // click can't place the order twice.
    sign->setEnabled(m.canSign());
    connect(sign, &QAbstractButton::clicked, model_, &P2PSellModel::place);
    // The stretch gives Sign all the width that Back leaves over.
    row->addWidget(sign, 1);
    stack->addWidget(buttons);
    if (m.notice()) {
        stack->addSpacing(Theme::ipx(8));
        stack->addWidget(new P2PNotice(m.notice()->ok, m.notice()->text, confirm_));
    }
}

void P2PSellView::renderDone()
{
    QVBoxLayout* stack = renew(done_);
    // Column made this layout without margins, and renew keeps the layout, so setting them again
    // on each pass gives the same result.
    stack->setContentsMargins(Theme::ipx(24), Theme::ipx(20), Theme::ipx(24), Theme::ipx(20));
    auto* mark = new QLabel(done_);
    // Drawn for the screen's present pixel ratio, so the mark is sharp on a dense display.
    mark->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Theme::Market::green(), Theme::px(44), false, devicePixelRatioF()));
    stack->addWidget(mark, 0, Qt::AlignHCenter);
    stack->addWidget(makeLabel(QStringLiteral("Order placed"), Theme::font(20, Theme::Weight::semibold), Theme::textPrimary(), done_), 0,
                     Qt::AlignHCenter);
    auto* message = p2pWrapped(model_->placedMessage(), Theme::font(15), Theme::textSecondary(), done_);
    message->setObjectName(QStringLiteral("p2pPlacedMessage"));
    // As wide as the column, centred within itself: a layout alignment would measure its height at
    // another width than the one it gets, and cut the last lines off.
    message->setAlignment(Qt::AlignHCenter);
    stack->addWidget(message);
    auto* orders = new P2PButton(QStringLiteral("View my orders"), true, false, QString(), done_);
    connect(orders, &QAbstractButton::clicked, model_, &P2PSellModel::viewOrders);
    stack->addWidget(orders, 0, Qt::AlignHCenter);
}

} // namespace kovra
