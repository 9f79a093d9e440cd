#include "Views/Swap/SwapConfirmModel.hpp"

#include "Base/UserSentence.hpp"
#include "Swap/SwapFormat.hpp"
#include "Swap/SwapRunner.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

SwapConfirmModel::SwapConfirmModel(SwapHost& host, QObject* parent) : QObject(parent), host_(host)
{
    const QVariant value = host_.routeState().value(SwapHost::executionKey());
    if (value.userType() == qMetaTypeId<SwapExecution>()) execution_ = value.value<SwapExecution>();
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

bool SwapConfirmModel::canConfirm() const { return execution_ && !execution_->quote.output.empty() && !executing(); }

void SwapConfirmModel::confirm()
{
    // One press, one swap: nothing starts while a run is under way or after it ended.
    if (!execution_ || execution_->quote.output.empty() || step_ != SwapStep::idle) return;
    error_.clear();
    step_ = SwapStep::checkingAllowance;
    if (host_.swapWallet(execution_->source.network.chainId).empty()) return fail(QString::fromUtf8(SwapRunner::noAccount.data()));
    timers_.clear();
    for (const SwapSteps::Timer& timer : SwapSteps::timetable(execution_->source.token.isNative)) {
        const SwapStep step = timer.step;
        timers_.push_back(host_.timers().after(timer.after, [this, step] {
            if (!executing()) return;
            step_ = step;
            emit changed();
        }));
    }
    emit changed();
    // Not cancelled when the screen goes: the swap finishes and, while unlocked, its outcome is shown.
    SwapHost* host = &host_;
    KeyedTask::once(
        this, host_.swapJob(*execution_),
        [this, host](SwapSubmitted submitted) {
            timers_.clear();
            step_ = SwapStep::done;
            emit changed();
            host->replaceWhenUnlocked(QStringLiteral("/swap/processing"),
                                      {{SwapHost::submittedKey(), QVariant::fromValue(submitted)}});
        },
        [this](std::exception_ptr error) { fail(text(userSentence(error, "Swap failed. Please try again."))); });
}

void SwapConfirmModel::fail(const QString& error)
{
    timers_.clear();
    step_ = SwapStep::error;
    error_ = error;
    emit changed();
}

void SwapConfirmModel::back() { host_.goWhenUnlocked(QStringLiteral("/swap")); }

} // namespace kovra
