#include "App/PendingTransferWatch.hpp"

#include <algorithm>

#include <QPointer>
#include <QThreadPool>

#include "Base/Clock.hpp"
#include "Swap/SwapService.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

PendingTransferWatch::PendingTransferWatch(Sources sources, Environment environment, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), timers_(environment.timers ? *environment.timers : TimerSource::main()),
      clock_(environment.clock ? *environment.clock : Clock::system()),
      round_(this, environment.pool ? environment.pool : QThreadPool::globalInstance())
{
    engineMayHaveChanged();
}

PendingTransferWatch::~PendingTransferWatch() = default;

QString PendingTransferWatch::engineKey() const
{
    const auto engine = sources_.engine();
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
    lastSettled_ = {};
    lapsed_.clear();
    if (!key.isEmpty()) startRound(false);
}

PendingTransferWatch::Watch PendingTransferWatch::watch()
{
    ++watchers_;
    if (!round_.isRunning() && !timer_) startRound(false);
    QPointer<PendingTransferWatch> self(this);
    return Watch(static_cast<void*>(this), [self](void*) {
        if (self) self->release();
    });
}

PendingTransfers::Lapsed PendingTransferWatch::lapsed() const
{
    PendingTransfers::Lapsed keys;
    for (const auto& entry : lapsed_) keys.insert(entry.first);
    return keys;
}

void PendingTransferWatch::release()
{
    if (watchers_ > 0 && --watchers_ == 0) timer_.reset();
}

void PendingTransferWatch::startRound(bool paused)
{
    timer_.reset();
    auto engine = sources_.engine();
    auto storage = sources_.storage();
    if (!engine || !storage || engineKey_.isEmpty()) return;
    // Only what was found lapsed long enough ago may be failed (the pause is set so that all is).
    PendingTransfers::Lapsed earlier;
    if (paused) {
        const auto found = clock_.monotonic() - lapseRecheck;
        for (const auto& [key, since] : lapsed_)
            if (since <= found) earlier.insert(key);
    }
    auto swap = sources_.swap ? sources_.swap() : nullptr;
    round_.run(
        engineKey_,
        [engine, storage, swap, clock = &clock_, earlier = std::move(earlier)] {
            // Swaps first: they are looked up on their own chains, whatever the account's engine says.
            SwapHistory::SettleRound swaps;
            if (swap) swaps = swap->history().settlePendingSwaps();
            PendingTransfers::Round round = PendingTransfers::settle(*engine, TransactionStore(storage), *clock, earlier);
            round.outcome.settled += swaps.settled;
            round.outcome.pending += swaps.pending;
            round.outcome.unanswered += swaps.unanswered;
            return round;
        },
        [this](PendingTransfers::Round round) { roundEnded(std::move(round)); },
        [this](std::exception_ptr) {
            // Nothing could be asked: the records stay pending, what was found lapsed stays known,
            // and the next round asks again.
            PendingTransfers::Round round;
            round.outcome.pending = 1;
            round.outcome.unanswered = 1;
            round.lapsed = lapsed();
            roundEnded(std::move(round));
        });
}

void PendingTransferWatch::roundEnded(PendingTransfers::Round round)
{
    last_ = round.outcome;
    lastSettled_ = std::move(round.settled);
    // A transfer newly found lapsed is decided by the next paused round: that one comes as soon
    // as the last one found may be judged again.
    const auto now = clock_.monotonic();
    std::map<PendingTransfers::Key, Clock::MonotonicTime> since;
    bool newlyLapsed = false;
    for (const auto& key : round.lapsed) {
        const auto known = lapsed_.find(key);
        newlyLapsed = newlyLapsed || known == lapsed_.end();
        since.emplace(key, known == lapsed_.end() ? now : known->second);
    }
    lapsed_ = std::move(since);
    if (last_.settled > 0 || newlyLapsed) pause_ = firstPause;
    if (last_.settled > 0) emit settled();
    if (watchers_ == 0 || last_.pending == 0) return;
    std::chrono::milliseconds delay = pause_;
    for (const auto& [key, found] : lapsed_)
        delay = std::max(delay, std::chrono::ceil<std::chrono::milliseconds>(found + lapseRecheck - now));
    timer_ = timers_.after(delay, [this] { startRound(true); });
    pause_ = std::min(pause_ * 2, longestPause);
}

} // namespace kovra
