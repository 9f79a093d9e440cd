#include "Views/Swap/SwapConfirmModel.hpp"

#include <QMetaObject>

#include "Base/UserSentence.hpp"
#include "Swap/SwapFormat.hpp"
#include "Swap/SwapRunner.hpp"
#include "Views/Swap/SwapHost.hpp"
#include "Views/Swap/SwapRun.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

SwapConfirmModel::SwapConfirmModel(SwapHost& host, QObject* parent) : QObject(parent), host_(host)
{
    const QVariant value = host_.routeState().value(SwapHost::executionKey());
    if (value.userType() == qMetaTypeId<SwapHandoff>()) execution_ = value.value<SwapHandoff>();
    if (!execution_) return;
    // Back on this screen for an execution that already ran: show that run, never start another,
    // and hand its outcome on as the first visit would have (once the route has settled).
    if (SwapRun* run = SwapRun::find(execution_->executionId)) {
        QMetaObject::invokeMethod(this, [this, run] { follow(*run, true); }, Qt::QueuedConnection);
        run_ = run;
        step_ = run->step();
        return;
    }
    startReview();
}

void SwapConfirmModel::startReview()
{
    reviewing_ = true;
    error_.clear();
    step_ = SwapStep::idle;
    reviewTask_.run(
        QStringLiteral("review"), host_.reviewJob(*execution_),
        [this](SwapReview review) {
            reviewing_ = false;
            review_ = std::move(review);
            unreadAccepted_ = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            reviewing_ = false;
            error_ = QString::fromStdString(userSentence(error, "The swap could not be checked. Please try again."));
            emit changed();
        });
}

std::vector<SwapOutcome::ReviewRow> SwapConfirmModel::reviewRows() const
{
    return execution_ && review_ ? SwapOutcome::reviewRows(*execution_, *review_) : std::vector<SwapOutcome::ReviewRow>();
}

std::optional<SwapStep> SwapConfirmModel::failedStep() const { return run_ ? run_->failedStep() : std::nullopt; }

QString SwapConfirmModel::failedStepLine() const
{
    const auto at = failedStep();
    return at && step_ == SwapStep::error ? text(SwapSteps::failureLine(*at)) : QString();
}

bool SwapConfirmModel::executing() const
{
    return step_ != SwapStep::idle && step_ != SwapStep::done && step_ != SwapStep::error;
}

QString SwapConfirmModel::sourceAmount() const
{
    return execution_ ? text(SwapFormat::amount(execution_->tokenAmount) + " " + execution_->source.token.symbol) : QString();
}

QString SwapConfirmModel::sourceUsd() const
{
    return execution_ && execution_->inputUsdValue > 0 ? text(SwapFormat::usd(execution_->inputUsdValue)) : QString();
}

QString SwapConfirmModel::destAmount() const
{
    return execution_ ? text(SwapFormat::amount(execution_->quote.output) + " " + execution_->dest.token.symbol) : QString();
}

QString SwapConfirmModel::destUsd() const
{
    return execution_ && execution_->quote.outputUsd > 0 ? text(SwapFormat::usd(execution_->quote.outputUsd)) : QString();
}

std::vector<SwapOutcome::FeeRow> SwapConfirmModel::feeRows() const
{
    return execution_ ? SwapOutcome::feeRows(*execution_) : std::vector<SwapOutcome::FeeRow>();
}

QString SwapConfirmModel::estTime() const
{
    return execution_ && execution_->quote.estTime > 0 ? text(SwapFormat::time(execution_->quote.estTime)) : QString();
}

QString SwapConfirmModel::confirmTitle() const
{
    if (executing()) return text(SwapSteps::label(step_));
    if (reviewing_) return QStringLiteral("Checking the swap...");
    return !review_ && !run_ ? QStringLiteral("Try Again") : QStringLiteral("Confirm Swap");
}

bool SwapConfirmModel::canConfirm() const
{
    return execution_ && !execution_->quote.output.empty() && !run_ && step_ == SwapStep::idle && !reviewing_ &&
           (!callUnread() || unreadAccepted_);
}

void SwapConfirmModel::acceptUnread()
{
    if (!callUnread() || unreadAccepted_) return;
    unreadAccepted_ = true;
    emit changed();
}

void SwapConfirmModel::confirm()
{
    // One swap per reviewed execution: nothing starts while a run is under way, after it ended, or
    // when this execution already ran from another visit of this screen or from the processing one.
    if (!execution_ || execution_->quote.output.empty() || run_ || step_ != SwapStep::idle || reviewing_) return;
    // Nothing is signed before what it signs was on screen.
    if (!review_) return startReview();
    if (callUnread() && !unreadAccepted_) return;
    execution_->review = review_;
    execution_->unreadCallAccepted = callUnread() && unreadAccepted_;
    error_.clear();
    // The account is named by the address the user reviewed; the run checks it against the one that
    // signs from the source chain, on its worker.
    if (execution_->walletAddress.empty()) return fail(QString::fromUtf8(SwapRunner::noAccount.data()));
    // The run belongs to the application: leaving this screen neither stops the swap nor loses its outcome.
    follow(SwapRun::ensure(host_, *execution_), true);
}

void SwapConfirmModel::follow(SwapRun& run, bool navigate)
{
    run_ = &run;
    connect(run_, &SwapRun::changed, this, [this] { sync(true); });
    sync(navigate);
}

void SwapConfirmModel::sync(bool navigate)
{
    step_ = run_->step();
    if (run_->status() == SwapRun::Status::error)
        error_ = run_->error().isEmpty() ? QStringLiteral("Swap failed. Please try again.") : run_->error();
    emit changed();
    if (!navigate || run_->handedOver() || !run_->submitted() || host_.state() != AuthSession::State::unlocked) return;
    run_->setHandedOver();
    host_.replaceWhenUnlocked(QStringLiteral("/swap/processing"),
                              {{SwapHost::submittedKey(), QVariant::fromValue(*run_->submitted())}});
}

void SwapConfirmModel::fail(const QString& error)
{
    step_ = SwapStep::error;
    error_ = error;
    emit changed();
}

bool SwapConfirmModel::canView() const { return run_ && run_->submitted() && run_->handedOver(); }

void SwapConfirmModel::view()
{
    if (!canView()) return;
    host_.goWhenUnlocked(QStringLiteral("/swap/processing"),
                         {{SwapHost::submittedKey(), QVariant::fromValue(*run_->submitted())}});
}

void SwapConfirmModel::back() { host_.goWhenUnlocked(QStringLiteral("/swap")); }

} // namespace kovra
