/*
 * Builds the deposit page's widgets once and afterwards only feeds them. Edits and presses in the
 * cards go to the model, the model emits changed, and render() reads the state back and pushes it
 * into the cards, which are not connected to one another here. Two parts are made in render()
 * instead: the top bar, replaced when its agent or wallet changes, and the asset picker, which
 * lives only while it is open. The constructor has to build the cards before its closing render()
 * call, since that call already uses them.
 */
#include "Views/Positions/NewPositionView.hpp"

#include <cmath>

#include <QLabel>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/AssetPicker.hpp"
#include "Kit/Portal/ConfirmDialog.hpp"
#include "Kit/Portal/DepositCards.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriDepositCards.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriTopNav.hpp"

namespace kovra {

namespace NP = VantriNewPosition;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Delegates with default options and no model, so the view makes its own model and ties it to its
// visibility.
NewPositionView::NewPositionView(PortalHost& host, QWidget* parent) : NewPositionView(host, Options{}, nullptr, parent) {}

NewPositionView::NewPositionView(PortalHost& host, Options options, NewPositionModel* model, QWidget* parent)
    : QWidget(parent), host_(host), options_(options)
{
    setObjectName(QStringLiteral("newPositionView"));
    // Only a model made here gets dialogs placed over this view; a model passed in keeps the
    // callbacks it was built with.
    model_ = model ? model
                   : new NewPositionModel(host, {.confirm = ConfirmDialog::over(this), .review = ConfirmDialog::reviewOver(this)});
    // This covers a passed model as well: from here on it is deleted together with the view.
    model_->setParent(this);
    const bool snapshot = options_.snapshot || Snapshot::isSnapshot();

    const HeadedPage headed = headedPage(this, host_, QStringLiteral("New Position"), 24, snapshot);
    page_ = headed.page;
    QWidget* body = headed.body;
    QVBoxLayout* stack = headed.stack;

    loading_ = new PulsingText(QStringLiteral("Loading deposit configuration…"), body);
    auto* loadingBox = new QWidget(body);
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loadingLayout->setContentsMargins(0, Theme::ipx(80), 0, Theme::ipx(80));
    loadingLayout->addWidget(loading_, 0, Qt::AlignHCenter);
    stack->addWidget(loadingBox);
    // render() finds the padded box through this property and hides the box, not just the text;
    // otherwise the padding of 80 above and below would stay as a gap over the form.
    loading_->setProperty("box", QVariant::fromValue<QObject*>(loadingBox));

    form_ = new QWidget(body);
    auto* form = new QVBoxLayout(form_);
    // The summary bar's shadow reaches below the form: room for it, or the form's edge cuts it off.
    form->setContentsMargins(0, 0, 0, Theme::ipx(SummaryBar::shadowBlur + SummaryBar::shadowOffset));
    form->setSpacing(Theme::ipx(24));
    amount_ = new AmountCard(form_);
    bridge_ = new EstimateCard(form_);
    bridge_->setObjectName(QStringLiteral("bridgeCard"));
    collateral_ = new EstimateCard(form_);
    collateral_->setObjectName(QStringLiteral("collateralCard"));
    allocation_ = new AllocationCard(form_);
    progress_ = new ProgressBanner(form_);
    coolOff_ = new CoolOffNote(form_);
    summary_ = new SummaryBar(form_);
    // The list order is the order on the page from top to bottom. The element type is spelled out
    // because the cards are of different classes, from which no common type could be deduced.
    for (QWidget* card : std::initializer_list<QWidget*>{amount_, bridge_, collateral_, allocation_, progress_, coolOff_, summary_})
        form->addWidget(card);
    stack->addWidget(form_);

    noAssetBox_ = new QWidget(body);
    auto* noAssetLayout = new QVBoxLayout(noAssetBox_);
    noAssetLayout->setContentsMargins(0, Theme::ipx(30), 0, 0);
    // Both lambdas are called on the spot: setAlphaF() changes a colour in place and returns
    // nothing, so the faint fill and the stronger border cannot be written as plain expressions.
    auto* box = new DepositCard(14, [] {
        QColor fill = Theme::Portal::red();
        fill.setAlphaF(0.06f);
        return fill;
    }(), [] {
        QColor line = Theme::Portal::red();
        line.setAlphaF(0.3f);
        return line;
    }(), noAssetBox_);
    auto* boxLayout = new QVBoxLayout(box);
    const int p = Theme::ipx(24);
    boxLayout->setContentsMargins(p, p, p, p);
    noAsset_ = makeLabel({}, Theme::font(14), QColor(255, 180, 180), box);
    noAsset_->setObjectName(QStringLiteral("noAssetMessage"));
    noAsset_->setAlignment(Qt::AlignCenter);
    noAsset_->setWordWrap(true);
    boxLayout->addWidget(noAsset_);
    noAssetLayout->addWidget(box);
    stack->addWidget(noAssetBox_);
    stack->addStretch(1);
    page_->content()->addWidget(body);

    // The model is the context object of the connections into it, so Qt drops them, and the
    // lambdas holding this raw pointer, once the model is destroyed.
    NewPositionModel* m = model_;
    connect(amount_, &AmountCard::amountEdited, m, &NewPositionModel::editAmount);
    connect(amount_, &AmountCard::presetPressed, m, &NewPositionModel::applyPreset);
    connect(amount_, &AmountCard::pickerRequested, m, [m] { m->setPickerOpen(true); });
    connect(allocation_, &AllocationCard::strategyChosen, m, [m](const QString& id) { m->chooseStrategy(id.toStdString()); });
    connect(summary_, &SummaryBar::depositPressed, m, &NewPositionModel::deposit);
    connect(summary_, &SummaryBar::newDepositPressed, m, &NewPositionModel::newDeposit);
    connect(model_, &NewPositionModel::changed, this, &NewPositionView::render);
    // No changed signal has arrived yet, so this first pass decides which block is visible and
    // places the top bar.
    render();
}

void NewPositionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt also sends show and hide events when a window is restored or minimised, so start() and
    // stop() may run many times in one view's life.
    if (!options_.preloaded) model_->start();
}

void NewPositionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!options_.preloaded) model_->stop();
}

// Sets everything from the model's current state rather than applying differences, so it can run
// after any change and does not need to know which field moved.
void NewPositionView::render()
{
    const NewPositionModel& m = *model_;
    // Without this comparison each change in the model, such as an edited amount, would build a
    // new bar.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.walletAddress()) {
        navAgent_ = m.agentName();
        navWallet_ = m.walletAddress();
        placeTopNav(page_->content(), topNav_, new VantriTopNav(host_, navAgent_, navWallet_, {}, page_->column()));
    }
    const bool loading = m.loading();
    // With the visibility calls below, exactly one block shows: the loading box while loading, the
    // form for an asset without a fatal error, else the message box. A fatal error therefore hides
    // the form even when an asset is set.
    const bool showsForm = !loading && m.asset() && m.fatalError().isEmpty();
    qobject_cast<QWidget*>(loading_->property("box").value<QObject*>())->setVisible(loading);
    form_->setVisible(showsForm);
    noAssetBox_->setVisible(!loading && !showsForm);
    noAsset_->setText(m.fatalError().isEmpty() ? QStringLiteral("No supported chain/token available for your wallet.")
                                               : m.fatalError());

    if (showsForm) {
        const NP::Asset& asset = *m.asset();
        AmountCard::Inputs amount;
        amount.amount = m.amount();
        amount.asset = asset;
        amount.exactTokens = m.exactTokens();
        amount.maxDeposit = m.maxDeposit();
        amount.minDeposit = m.minDeposit();
        // Without a quote the pointer is null and the field keeps its default.
        if (const Json* quoted = m.quotedTokens()) amount.quotedTokens = *quoted;
        amount.unitPrice = m.unitPrice();
        amount.snapshot = options_.snapshot;
        amount.frozen = m.frozen();
        amount_->setInputs(amount);

        bridge_->setVisible(m.showsBridgeCard());
        // bridgeEstimate() is dereferenced with no test of its own, so showsBridgeCard() may be
        // true only while an estimate exists.
        if (m.showsBridgeCard())
            bridge_->setRows(QString::fromUtf8(DepositCards::bridgeTitle), DepositCards::bridgeRows(*m.bridgeEstimate()),
                             QString::fromUtf8(DepositCards::bridgeFootnote));
        collateral_->setVisible(m.showsCollateralCard());
        if (m.showsCollateralCard()) {
            const QString title = q(DepositCards::collateralTitle(asset));
            // The order sets the priority: an error wins over a quote, and "Pricing…" stands only
            // while there is neither.
            if (m.collateralError()) collateral_->setMessage(title, *m.collateralError(), QColor(228, 142, 139));
            else if (!m.collateralQuote()) collateral_->setMessage(title, QStringLiteral("Pricing…"), Theme::Portal::text3());
            else collateral_->setRows(title, DepositCards::collateralRows(asset, m.collateralQuote()->data));
        }

        AllocationCard::Inputs allocation;
        allocation.allocations = m.allocations();
        allocation.locked = asset.briselOnly || m.frozen();
        allocation.lockedNote = q(DepositCards::lockNote(asset.briselOnly, asset.symbol));
        allocation.preview = m.usingPreviewData();
        allocation.total = m.total();
        allocation.topApr = m.topApr();
        allocation_->setInputs(allocation);

        progress_->setState(m.depDone(), m.depDoneText(), m.depError(), m.progress(), m.running(), m.depPending());

        SummaryBar::Inputs summary;
        summary.amount = m.amount();
        summary.asset = m.asset();
        summary.allocSum = NP::allocationSum(m.allocations());
        summary.paused = m.paused();
        // Three stages of a deposit reach the bar as one flag, which stays set after the deposit
        // step is done.
        summary.submitting = m.submitting() || m.depDone() || m.depositing();
        summary.end = m.runEnd();
        summary.tokenAmount = m.summaryTokenAmount();
        summary_->setInputs(summary);
    }

    const bool pickerShown = m.pickerOpen() && m.asset();
    // The picker is made once per opening. Later passes leave it alone, so it keeps the asset list
    // it was opened with.
    if (pickerShown && !picker_) {
        picker_ = new AssetPicker(m.pickerAssets(), *m.asset(), this);
        // m is a const reference; the lambdas need a pointer through which they can call the
        // model's setters.
        NewPositionModel* model = model_;
        connect(picker_, &AssetPicker::closeRequested, model, [model] { model->setPickerOpen(false); });
        connect(picker_, &AssetPicker::chosen, model, [model](const NP::Asset& chosen) {
            model->select(chosen);
            model->setPickerOpen(false);
        });
    } else if (!pickerShown && picker_) {
        // This can run inside a signal of the picker itself, when a choice closes it, so deletion
        // waits for the event loop. Hiding takes it off the page at once, and the cleared pointer
        // lets the next opening make a new one.
        picker_->hide();
        picker_->deleteLater();
        picker_ = nullptr;
    }
}

} // namespace kovra
