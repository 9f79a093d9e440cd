#include "App/PendingTransferWatch.hpp"

#include <algorithm>

#include <QPointer>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

PendingTransferWatch::PendingTransferWatch(AppModel& app, Environment environment, QObject* parent)
    : QObject(parent), app_(app), timers_(environment.timers ? *environment.timers : TimerSource::main()),
      round_(this, environment.pool ? environment.pool : QThreadPool::globalInstance())
{
    connect(&app_, &AppModel::engineChanged, this, &PendingTransferWatch::engineMayHaveChanged);
    connect(&app_, &AppModel::publicKeyChanged, this, &PendingTransferWatch::engineMayHaveChanged);
    engineMayHaveChanged();
}

PendingTransferWatch::~PendingTransferWatch() = default;

QString PendingTransferWatch::engineKey() const
{
    const auto& engine = app_.engine();
    if (!engine) return {};
    return QString::fromStdString(engine->publicKey()) + QLatin1Char('|') + QString::fromStdString(engine->chainId()) +
           QLatin1Char('|') + QString::number(reinterpret_cast<quintptr>(engine.get()));
}

void PendingTransferWatch::engineMayHaveChanged()
{
    const QString key = engineKey();
    if (key == engineKey_) return;
    engineKey_ = key;
    // What ran or waited for the previous account or network is dropped.
    round_.cancel();
    timer_.reset();
    pause_ = firstPause;
    last_ = {};
    if (!key.isEmpty()) startRound();
}

PendingTransferWatch::Watch PendingTransferWatch::watch()
{
    ++watchers_;
    if (!round_.isRunning() && !timer_) startRound();
    QPointer<PendingTransferWatch> self(this);
    return Watch(static_cast<void*>(this), [self](void*) {
        if (self) self->release();
    });
}

void PendingTransferWatch::release()
{
    if (watchers_ > 0 && --watchers_ == 0) timer_.reset();
}

void PendingTransferWatch::startRound()
{
    timer_.reset();
    auto engine = app_.engine();
    auto storage = app_.storage();
    if (!engine || !storage || engineKey_.isEmpty()) return;
    round_.run(
        engineKey_, [engine, storage] { return PendingTransfers::settle(*engine, TransactionStore(storage)); },
        [this](PendingTransfers::Outcome outcome) { roundEnded(outcome); },
        [this](std::exception_ptr) {
            // Nothing could be asked: the records stay pending and the next round asks again.
            PendingTransfers::Outcome outcome;
            outcome.pending = 1;
            outcome.unanswered = 1;
            roundEnded(outcome);
        });
}

void PendingTransferWatch::roundEnded(PendingTransfers::Outcome outcome)
{
    last_ = outcome;
    if (outcome.settled > 0) {
        pause_ = firstPause;
        emit settled();
    }
    if (watchers_ == 0 || outcome.pending == 0) return;
    timer_ = timers_.after(pause_, [this] { startRound(); });
    pause_ = std::min(pause_ * 2, longestPause);
}

} // namespace kovra
