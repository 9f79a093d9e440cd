#include "Views/Swap/SwapConfirmModel.hpp"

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
    if (value.userType() == qMetaTypeId<SwapExecution>()) execution_ = value.value<SwapExecution>();
    // Back on this screen for an execution that already ran: show that run, never start another.
    if (execution_)
        if (SwapRun* run = SwapRun::find(execution_->executionId)) follow(*run, false);
}

bool SwapConfirmModel::executing() const
{
    return step_ != SwapStep::idle && step_ != SwapStep::done && step_ != SwapStep::error;
}

QString SwapConfirmModel::sourceAmount() const
{
    return execution_ ? text(execution_->tokenAmount + " " + execution_->source.token.symbol) : QString();
}

QString SwapConfirmModel::sourceUsd() const
{
    return execution_ && execution_->inputUsdValue > 0 ? text(SwapFormat::usd(execution_->inputUsdValue)) : QString();
}

QString SwapConfirmModel::destAmount() const
{
    return execution_ ? text(execution_->quote.output + " " + execution_->dest.token.symbol) : QString();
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
    return executing() ? text(SwapSteps::label(step_)) : QStringLiteral("Confirm Swap");
}

bool SwapConfirmModel::canConfirm() const
{
    return execution_ && !execution_->quote.output.empty() && !run_ && step_ == SwapStep::idle;
}

void SwapConfirmModel::confirm()
{
    // One swap per reviewed execution: nothing starts while a run is under way, after it ended, or
    // when this execution already ran from another visit of this screen or from the processing one.
    if (!execution_ || execution_->quote.output.empty() || run_ || step_ != SwapStep::idle) return;
    error_.clear();
    if (host_.swapWallet(execution_->source.network.chainId).empty()) return fail(QString::fromUtf8(SwapRunner::noAccount.data()));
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
    if (!navigate || handedOver_ || !run_->submitted()) return;
    handedOver_ = true;
    host_.replaceWhenUnlocked(QStringLiteral("/swap/processing"),
                              {{SwapHost::submittedKey(), QVariant::fromValue(*run_->submitted())}});
}

void SwapConfirmModel::fail(const QString& error)
{
    step_ = SwapStep::error;
    error_ = error;
    emit changed();
}

void SwapConfirmModel::back() { host_.goWhenUnlocked(QStringLiteral("/swap")); }

} // namespace kovra
