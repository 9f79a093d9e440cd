/*
 * Decides what the processing screen shows and when the swap is settled. The route state gives
 * either a handoff to run or an already submitted swap; shown() attaches to the run, and signals
 * from the run and from the poller meet in update(). Once shownSwap() has a value, update() starts
 * the poller and lets settle() judge the swap by the latest poll state. The texts, sides and rows
 * are computed afresh from the same run, swap and poll state at each call, so the view has to read
 * them again after changed().
 */
#include "Views/Swap/SwapProcessingModel.hpp"

#include "Swap/SwapFormat.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Views/Swap/SwapHost.hpp"
#include "Views/Swap/SwapPollerModel.hpp"
#include "Views/Swap/SwapRun.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The provider value in a poll state that selects the payout wording in message() and the payout
// label in rows().
const QString payoutProvider = QStringLiteral("bsc_direct");

} // namespace

SwapProcessingModel::SwapProcessingModel(SwapHost& host, QObject* parent)
    : QObject(parent), host_(host), poller_(new SwapPollerModel(host, this))
{
    const QVariantMap state = host_.routeState();
    const QVariant execution = state.value(SwapHost::executionKey());
    // The exact type is required: a value that could merely be converted to a handoff must not
    // start a run.
    if (execution.canConvert<SwapHandoff>() && execution.userType() == qMetaTypeId<SwapHandoff>())
        execution_ = execution.value<SwapHandoff>();
    const QVariant submitted = state.value(SwapHost::submittedKey());
    if (submitted.userType() == qMetaTypeId<SwapSubmitted>()) passed_ = submitted.value<SwapSubmitted>();
    connect(poller_, &SwapPollerModel::changed, this, &SwapProcessingModel::update);
}

void SwapProcessingModel::shown()
{
    // Attaches once; a repeated call would otherwise connect the run's signal twice and update
    // twice per change.
    if (execution_ && !run_) {
        run_ = &SwapRun::ensure(host_, *execution_);
        connect(run_, &SwapRun::changed, this, &SwapProcessingModel::update);
    }
    // Needed even without a new signal: a run that was found may already have submitted, and a
    // swap passed in has no run to announce it.
    update();
}

// The run's own submission comes first. The swap passed in counts only when there is no execution,
// so with both in the route state the passed one is ignored and the page stays on running until
// the run submits.
std::optional<SwapSubmitted> SwapProcessingModel::shownSwap() const
{
    if (run_ && run_->submitted()) return run_->submitted();
    if (!execution_) return passed_;
    return std::nullopt;
}

// A run that fails before submitting stays on the running page; failed() is what tells the two
// apart.
SwapProcessingModel::Page SwapProcessingModel::page() const
{
    if (!execution_ && !passed_) return Page::empty;
    return shownSwap() ? Page::submitted : Page::running;
}

// Reached on each change of the run or the poller. Calling start() every time is fine because it
// acts on the first call only. settle() follows at once, so a swap with nothing to poll is judged
// on the default poll state.
void SwapProcessingModel::update()
{
    if (const auto swap = shownSwap()) {
        poller_->start(*swap);
        settle(*swap);
    }
    emit changed();
}

void SwapProcessingModel::settle(const SwapSubmitted& swap)
{
    // The outcome is reported to the host once; poll states that arrive afterwards change only
    // what is shown.
    if (settled_) return;
    const SwapPollState& poll = poller_->state();
    // Failure is tested before completion, and leads to no navigation: the screen stays to show
    // the reason.
    if (SwapOutcome::failed(swap, poll)) {
        settled_ = true;
        host_.settleSwap(SwapOutcome::finishId(swap), false);
        return;
    }
    if (!SwapOutcome::complete(swap, poll)) {
        // Nothing more is learnt here: the record stays pending and the background look-ups go on.
        if (SwapOutcome::stillChecking(swap, poll) && !pendingWatch_) pendingWatch_ = host_.watchPendingSwaps();
        return;
    }
    // Set before the host is called, so an update caused by that call would return at the top.
    settled_ = true;
    // The record is confirmed whatever the lock state; only the navigation waits for an unlocked wallet.
    host_.settleSwap(SwapOutcome::finishId(swap), true);
    // Queued: the navigation ends this screen, which must not happen while it is still drawing.
    const QVariantMap next{{SwapHost::submittedKey(), QVariant::fromValue(SwapOutcome::finished(swap, poll))}};
    // Posted with this model as context, so the call is dropped if the screen goes first. The
    // state is captured by value for the same reason of timing.
    QMetaObject::invokeMethod(
        this, [this, next] { host_.replaceWhenUnlocked(QStringLiteral("/swap/success"), next); }, Qt::QueuedConnection);
}

// Once a swap is submitted the poll state decides alone; the run's error status counts only before
// that.
bool SwapProcessingModel::failed() const
{
    if (const auto swap = shownSwap()) return SwapOutcome::failed(*swap, poller_->state());
    return run_ && run_->status() == SwapRun::Status::error;
}

QString SwapProcessingModel::title() const
{
    if (failed()) return QStringLiteral("Swap Failed");
    const auto swap = shownSwap();
    if (!swap) return QStringLiteral("Processing Swap");
    // A swap still marked pending reads as submitted, any other as in progress.
    return swap->pending ? QStringLiteral("Swap Submitted") : QStringLiteral("Swap in Progress");
}

QString SwapProcessingModel::message() const
{
    const auto swap = shownSwap();
    if (!swap) {
        if (!failed()) return {};
        // Without a swap, failed() is true only when run_ is set, so the run can be read here.
        return run_->error().isEmpty() ? QStringLiteral("Swap failed. Please try again.") : run_->error();
    }
    const SwapPollState& poll = poller_->state();
    // The poll's own reason wins, then the bridge error, then the fixed sentence.
    if (failed()) return text(poll.reason.value_or(poll.debridgeError.value_or("Something went wrong.")));
    QString out;
    if (SwapOutcome::stillChecking(*swap, poll))
        out = text(std::string(SwapStatusPoller::stillChecking));
    else if (swap->pending)
        out = QStringLiteral("The swap was broadcast and is still pending. Do not send it again: it is on the chain "
                             "under the hash below.");
    else if (text(poll.swapProvider.value_or("")) == payoutProvider)
        out = QStringLiteral("Deposit received. Waiting for the payout on BNB Chain.");
    else
        out = QStringLiteral("We are polling the active route until the destination transfer completes.");
    // The notice goes on a line of its own under whichever text was chosen above; a failure has
    // already returned without it.
    if (swap->notice) out += QStringLiteral("\n") + text(*swap->notice);
    return out;
}

SwapProcessingModel::Side SwapProcessingModel::fromSide() const
{
    // After submission the amounts and tokens come from the swap record, before it from the
    // handoff; with neither the side is empty.
    if (const auto swap = shownSwap())
        return {text(swap->fromAmount), text(swap->fromSymbol), swap->fromToken(), swap->fromNetwork()};
    if (!execution_) return {};
    return {text(SwapFormat::amount(execution_->tokenAmount)), text(execution_->source.token.symbol), execution_->source.token,
            execution_->source.network};
}

SwapProcessingModel::Side SwapProcessingModel::toSide() const
{
    // Nothing has been delivered while this page shows: the amount is the quote's, read as such.
    if (const auto swap = shownSwap())
        return {text(SwapOutcome::estimatedAmount(*swap)), text(swap->toSymbol), swap->toToken(), swap->toNetwork()};
    if (!execution_) return {};
    return {text(SwapOutcome::estimatedAmount(SwapFormat::amount(execution_->quote.output))), text(execution_->dest.token.symbol),
            execution_->dest.token, execution_->dest.network};
}

// Idle before shown() has attached a run, and for a swap passed in, which has none.
SwapStep SwapProcessingModel::step() const { return run_ ? run_->step() : SwapStep::idle; }

std::optional<SwapStep> SwapProcessingModel::failedStep() const { return run_ ? run_->failedStep() : std::nullopt; }

QString SwapProcessingModel::failedStepLine() const
{
    const auto at = failedStep();
    // Empty once a swap is on show: a failure after submission is not one of the run's steps.
    return at && !shownSwap() ? text(SwapSteps::failureLine(*at)) : QString();
}

bool SwapProcessingModel::nativeSource() const { return execution_ && execution_->source.token.isNative; }

std::vector<SwapProcessingModel::Row> SwapProcessingModel::rows() const
{
    const auto swap = shownSwap();
    if (!swap) return {};
    const SwapPollState& poll = poller_->state();
    std::vector<Row> out{{QStringLiteral("Hash"), text(swap->hash)}};
    if (swap->orderId) out.push_back({QStringLiteral("Order ID"), text(*swap->orderId)});
    if (swap->swapType == SwapType::wulvarSwap && poll.wulvarStatus) {
        const bool payout = text(poll.swapProvider.value_or("")) == payoutProvider;
        // The view recognises these rows by a label ending in "Status" and shows their value
        // unshortened, so a new label must keep that rule.
        out.push_back({payout ? QStringLiteral("Payout Status") : QStringLiteral("Bridge Status"), text(*poll.wulvarStatus)});
    }
    if (poll.payoutTxHash) out.push_back({QStringLiteral("Payout Hash"), text(*poll.payoutTxHash)});
    return out;
}

QString SwapProcessingModel::explorerLink() const
{
    const auto swap = shownSwap();
    if (!swap) return {};
    // An empty result, as when no swap is on show, makes the view leave out the button and
    // openExplorer() do nothing.
    return text(SwapOutcome::transactionLink(host_.explorerTxURL(swap->fromChainId), swap->hash));
}

void SwapProcessingModel::goBack() { host_.goWhenUnlocked(QStringLiteral("/swap")); }
void SwapProcessingModel::backToWallet() { host_.goWhenUnlocked(QStringLiteral("/wallet")); }

void SwapProcessingModel::openExplorer()
{
    const QString link = explorerLink();
    if (!link.isEmpty()) host_.openLink(link);
}

} // namespace kovra
