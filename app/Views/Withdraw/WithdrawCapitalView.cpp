/*
 * Builds the widgets of the withdraw-capital page once and refreshes them from
 * WithdrawCapitalModel on each changed(). Edits, presets and the review button go to the model,
 * and render() brings the outcome back, so the widgets hold no state of their own that decides
 * anything. The constructor has to build every part before its first render(), which uses them
 * unchecked. Showing and hiding the page starts and stops the model unless the page is preloaded.
 * The navigation bar, intent card and pending banner are replaced only when their data differs
 * from the copy kept from the last pass.
 */
#include "Views/Withdraw/WithdrawCapitalView.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Portal/ConfirmDialog.hpp"
#include "Kit/Portal/DepositGlyph.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Withdraw/WithdrawCards.hpp"

namespace kovra {

namespace C = VantriWithdrawCapital;
namespace W = VantriWithdraw;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Builds a line with the name on the left and the value pushed to the right edge. The value label
// starts empty and is handed back through the reference, so render() can fill it later.
QWidget* row(const QString& name, QLabel*& value, bool emphasized, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(name, Theme::font(13), Theme::Portal::text2(), line));
    layout->addStretch(1);
    value = plainLabel({}, emphasized ? Theme::monoFont(16, Theme::Weight::semibold) : Theme::monoFont(13, Theme::Weight::medium),
                  Theme::Portal::text(), line);
    layout->addWidget(value);
    return line;
}

} // namespace

// The null model makes the other constructor create its own.
WithdrawCapitalView::WithdrawCapitalView(PortalHost& host, QWidget* parent) : WithdrawCapitalView(host, Options{}, nullptr, parent) {}

WithdrawCapitalView::WithdrawCapitalView(PortalHost& host, Options options, WithdrawCapitalModel* model, QWidget* parent)
    : QWidget(parent), host_(host), options_(options)
{
    setObjectName(QStringLiteral("withdrawCapitalView"));
    // A model made here asks its question in a dialog over this widget. A model passed in brings
    // its own ports, and without a confirm port its submission does nothing.
    model_ = model ? model : new WithdrawCapitalModel(host, {.confirm = ConfirmDialog::over(this)});
    // Qt's parent ownership applies to a passed model too: it is deleted with this view, so the
    // caller must not delete it as well.
    model_->setParent(this);
    // Either the option or the global snapshot mode is enough to build the page for a picture.
    const bool snapshot = options_.snapshot || Snapshot::isSnapshot();

    const HeadedPage headed = headedPage(this, host_, QStringLiteral("Withdraw Capital"), 20, snapshot);
    page_ = headed.page;
    QWidget* body = headed.body;
    QVBoxLayout* stack = headed.stack;
    // All three parts are put in the stack, and render() makes just one of them visible at a time.
    stack->addWidget(buildLoadingLine(body));
    stack->addWidget(buildLoadError(body));
    stack->addWidget(buildForm(body));
    // Takes the spare height, so the visible part stays at the top.
    stack->addStretch(1);
    page_->content()->addWidget(body);

    WithdrawCapitalModel* m = model_;
    // amount_ and review_ are created by buildForm(), so these connections have to come after it.
    connect(amount_, &WithdrawAmountCard::amountEdited, m, &WithdrawCapitalModel::editAmount);
    connect(amount_, &WithdrawAmountCard::presetPressed, m, &WithdrawCapitalModel::applyPreset);
    connect(review_, &QAbstractButton::clicked, m, &WithdrawCapitalModel::submitWithdrawal);
    connect(model_, &WithdrawCapitalModel::changed, this, &WithdrawCapitalView::render);
    // No changed() has arrived yet, so the first look has to be drawn here; a model that already
    // holds a state appears with it at once.
    render();
}

// "Loading your positions…" while the first load runs.
QWidget* WithdrawCapitalView::buildLoadingLine(QWidget* body)
{
    loadingBox_ = new QWidget(body);
    auto* loadingLayout = new QVBoxLayout(loadingBox_);
    loadingLayout->setContentsMargins(0, Theme::ipx(80), 0, Theme::ipx(80));
    loadingText_ = plainLabel(QStringLiteral("Loading your positions…"), Theme::font(14), Theme::Portal::text3(), loadingBox_);
    loadingText_->setObjectName(QStringLiteral("withdrawLoading"));
    loadingText_->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText_);
    return loadingBox_;
}

// The failed load's text in a red box.
QWidget* WithdrawCapitalView::buildLoadError(QWidget* body)
{
    // The text is set by render(), which shows this box only when no load is running and the last
    // one failed.
    errorBox_ = new DepositCard(14, QColor(239, 68, 68, 15), QColor(239, 68, 68, 77), body);
    auto* errorLayout = new QVBoxLayout(errorBox_);
    const int pad = Theme::ipx(24);
    errorLayout->setContentsMargins(pad, pad, pad, pad);
    loadError_ = plainLabel({}, Theme::font(14), QColor(255, 180, 180), errorBox_);
    loadError_->setObjectName(QStringLiteral("withdrawLoadError"));
    loadError_->setAlignment(Qt::AlignCenter);
    // The text comes from the failure and can be long, so it wraps instead of widening the page.
    loadError_->setWordWrap(true);
    errorLayout->addWidget(loadError_);
    return errorBox_;
}

// The destination card, the slots of the intent card and the pending banner with the info line
// between them, the amount card, the cool-off note and the review part.
QWidget* WithdrawCapitalView::buildForm(QWidget* body)
{
    form_ = new QWidget(body);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(Theme::ipx(20));
    form->addWidget(buildDestination());

    // An empty layout holds the card's place between the destination and the info line, so
    // renderIntent() can swap the card without touching the order of the rest.
    intentSlot_ = new QVBoxLayout;
    intentSlot_->setContentsMargins(0, 0, 0, 0);
    form->addLayout(intentSlot_);
    info_ = plainLabel({}, Theme::font(13), Theme::Portal::text2(), form_);
    info_->setObjectName(QStringLiteral("withdrawInfo"));
    info_->setWordWrap(true);
    form->addWidget(info_);
    // The same kind of placeholder for the pending banner, under the info line and above the
    // amount card.
    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(0, 0, 0, 0);
    form->addLayout(bannerSlot_);
    amount_ = new WithdrawAmountCard(form_);
    form->addWidget(amount_);
    form->addWidget(buildCoolOffNote());
    addReview(form);
    return form_;
}

// "Sending to connected wallet" with the wallet's chip, the amount and what the user receives.
QWidget* WithdrawCapitalView::buildDestination()
{
    auto* destination = new DepositCard(20, form_);
    auto* destinationLayout = new QVBoxLayout(destination);
    destinationLayout->setContentsMargins(Theme::ipx(24), Theme::ipx(20), Theme::ipx(24), Theme::ipx(20));
    destinationLayout->setSpacing(Theme::ipx(12));
    destinationLayout->addWidget(plainLabel(QStringLiteral("Sending to connected wallet"), Theme::font(13), Theme::Portal::text2(), destination));
    auto* chip = new DepositCard(10, Theme::white(0.02), Theme::Portal::line(), destination);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(Theme::ipx(14), Theme::ipx(10), Theme::ipx(14), Theme::ipx(10));
    auto* dot = new QWidget(chip);
    dot->setFixedSize(Theme::ipx(8), Theme::ipx(8));
    // The radius of 4 is half the side of 8, which turns the square into a round dot.
    dot->setStyleSheet(QStringLiteral("background: rgb(34,197,94); border-radius: %1px;").arg(Theme::ipx(4)));
    chipLayout->addWidget(dot);
    walletChip_ = plainLabel({}, Theme::monoFont(13, Theme::Weight::medium), Theme::Portal::text(), chip);
    walletChip_->setObjectName(QStringLiteral("walletChip"));
    chipLayout->addWidget(walletChip_);
    chipLayout->addStretch(1);
    destinationLayout->addWidget(chip);
    destinationLayout->addWidget(row(QStringLiteral("Amount"), amountValue_, false, destination));
    destinationLayout->addWidget(row(QStringLiteral("You receive"), receiveValue_, true, destination));
    return destination;
}

QWidget* WithdrawCapitalView::buildCoolOffNote()
{
    auto* note = new DepositCard(12, Theme::white(0.02), Theme::Portal::line(), form_);
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(Theme::ipx(16), Theme::ipx(12), Theme::ipx(16), Theme::ipx(12));
    // A rich text label, because coolOffRuns() mixes colours and weights within one sentence.
    coolOff_ = RichText::label(note);
    coolOff_->setFont(Theme::font(12.5));
    coolOff_->setObjectName(QStringLiteral("coolOffNote"));
    coolOff_->setWordWrap(true);
    noteLayout->addWidget(coolOff_);
    return note;
}

// The error banner, the review button and the line under it.
void WithdrawCapitalView::addReview(QVBoxLayout* form)
{
    // Starts empty; render() hides it for as long as the model has no error text.
    errorBanner_ = new VantriErrorText({}, form_);
    errorBanner_->setObjectName(QStringLiteral("withdrawError"));
    form->addWidget(errorBanner_);
    auto* button = new WithdrawReviewButton(form_);
    button->setObjectName(QStringLiteral("reviewButton"));
    // The members keep what render() updates later; the line below the button never changes and
    // needs none.
    review_ = button;
    form->addWidget(review_);
    auto* audited = plainLabel(QStringLiteral("Audited · Non-custodial · Funds return to your wallet directly"), Theme::font(11.5),
                          Theme::Portal::text3(), form_);
    audited->setAlignment(Qt::AlignCenter);
    form->addWidget(audited);
}

// Splits the note into three runs so that only the period stands out, in a stronger colour and
// weight. The period depends on the amount, so render() builds the runs again after each edit. An
// amount that is not finite counts as 0, and the note then names the period for 0.
TextRuns WithdrawCapitalView::coolOffRuns(double amount)
{
    return {TextRun(QStringLiteral("Please note: withdrawals are subject to a "), Theme::Portal::text3()),
            TextRun(q(C::coolOffLabel(std::isfinite(amount) ? amount : 0)) + QStringLiteral(" cool-off period"), Theme::Portal::text2(), {},
                    0, 700),
            TextRun(QStringLiteral(" before funds can be claimed."), Theme::Portal::text3())};
}

void WithdrawCapitalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A preloaded page shows a state handed to its model, which a load would overwrite.
    if (!options_.preloaded) model_->start();
}

void WithdrawCapitalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Pairs with showEvent(): the model stops loading and watching while hidden, and the next show
    // loads afresh because stop() lets start() run again. A submission already sent off is not
    // interrupted.
    if (!options_.preloaded) model_->stop();
}

void WithdrawCapitalView::render()
{
    const WithdrawCapitalModel& m = *model_;
    // The bar takes agent and wallet in its constructor, so a change of either needs a new one.
    // The comparison keeps it in place for other changes, such as each typed character of the
    // amount. The null test covers the first pass.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.wallet()) {
        navAgent_ = m.agentName();
        navWallet_ = m.wallet();
        placeTopNav(page_->content(), topNav_, new VantriTopNav(host_, navAgent_, navWallet_, {}, page_->column()));
    }
    loadingBox_->setVisible(m.loading());
    // A running load wins over an earlier error, so a reload shows the loading line and not the
    // old text.
    errorBox_->setVisible(!m.loading() && m.loadError().has_value());
    loadError_->setText(m.loadError().value_or(QString()));
    form_->setVisible(!m.loading() && !m.loadError());
    // The form is hidden here, so its widgets may keep old values; the pass that shows it again
    // goes on below and sets them all.
    if (m.loading() || m.loadError()) return;

    walletChip_->setText(q(W::shortAddress(m.wallet().toStdString())));
    // The chip shows a shortened address, so the full one is offered as a tooltip.
    walletChip_->setToolTip(m.wallet());
    const double value = m.amountValue();
    // An amount that is not a finite number is shown as 0, which also gives the dash in the
    // receive line.
    const double shown = std::isfinite(value) ? value : 0;
    amountValue_->setText(q(W::money(shown, false)));
    // Nothing to receive until an amount is typed.
    receiveValue_->setText(shown > 0 ? q(W::money(shown, true)) + QStringLiteral(" USDT") : QStringLiteral("—"));
    renderIntent();

    WithdrawAmountCard::Inputs inputs;
    inputs.amount = m.amount();
    inputs.available = m.available();
    inputs.disabled = m.amountDisabled();
    inputs.overBalance = m.overBalance();
    inputs.snapshot = options_.snapshot;
    amount_->setInputs(inputs);

    RichText::setRuns(coolOff_, coolOffRuns(value));
    errorBanner_->setText(m.errorBanner());
    errorBanner_->setVisible(!m.errorBanner().isEmpty());
    // With a pending request the button disappears and the banner tells why. An intent in progress
    // leaves it visible, but canSubmit() disables it.
    review_->setVisible(!m.state().hasPending());
    review_->setEnabled(m.canSubmit());
    review_->setText(m.ctaLabel());
    // The busy look belongs to VantriLargeButton, so the cast leaves a button of another type as
    // it is.
    if (auto* large = qobject_cast<VantriLargeButton*>(review_)) large->setBusy(m.submitting());
}

// The intent card or the info line, and the pending banner: the cards are made anew only when
// their records change.
void WithdrawCapitalView::renderIntent()
{
    const WithdrawCapitalModel& m = *model_;
    // Compared by value with the record last drawn, so typing an amount does not rebuild the card.
    // The second test removes a card that is still up although the model has no intent.
    if (m.intent() != shownIntent_ || (!m.intent() && intentCard_)) {
        shownIntent_ = m.intent();
        // Emptied before the new card goes in, so the slot holds one card at most, and intentCard_
        // is then set anew or to null.
        clearLayout(intentSlot_);
        intentCard_ = m.intent() ? new IntentStatusCard(*m.intent(), form_) : nullptr;
        if (intentCard_) intentSlot_->addWidget(intentCard_);
    }
    info_->setText(m.info().value_or(QString()));
    // The watcher sets the info text along with the intent, so while the card is up the text stays
    // hidden. It surfaces once a watch pass finds no intent and the model drops the record but
    // keeps the text.
    info_->setVisible(!m.intent() && m.info().has_value());

    // The record counts only when hasPending() agrees; otherwise it is treated as none, and a
    // banner still showing is taken away.
    const std::optional<JsonObject> pending = m.state().hasPending() ? m.state().pending : std::nullopt;
    if (pending != shownPending_) {
        shownPending_ = pending;
        clearLayout(bannerSlot_);
        banner_ = pending ? new PendingRequestBanner(*pending, form_) : nullptr;
        if (banner_) bannerSlot_->addWidget(banner_);
    }
}

} // namespace kovra
