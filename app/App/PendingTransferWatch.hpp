#pragma once
// Settles the active account's pending transfers, and the wallet's pending swaps, in the background
// (PendingTransfers, SwapHistory::settlePendingSwaps): one lookup
// round as soon as an account's engine is published (unlock, start, a switch of account or
// network), and, while a screen holds a watch (the wallet home, a transaction's details), further
// rounds after a pause that doubles while nothing settles and starts again short once something
// did. Rounds run on the pool under the engine's key, so a round for an engine that is no longer
// current is dropped unseen. A transfer one round finds lapsed is stored as failed only by a later
// round that the pause started (never one a screen started at once) at least lapseRecheck after
// the round that first found it, so two answers that far apart agree (a lagging backend behind a
// load balancer may say "unknown" for a while); the watch keeps what it found lapsed in memory,
// for the current engine only. Its owner says when the engine may have changed
// (engineMayHaveChanged). Main thread only.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Wallet/PendingTransfers.hpp"

class QThreadPool;

namespace kovra {

class SwapService;
class WalletEngine;
class WalletStorage;

struct PendingTransferWatchEnvironment {
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    QThreadPool* pool = nullptr;   // the application's pool when empty
    const Clock* clock = nullptr;  // Clock::system() when empty; how old a transfer is
};

class PendingTransferWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstPause{15'000};
    static constexpr std::chrono::milliseconds longestPause{300'000};
    // The least time from the end of the round that first found a transfer lapsed to the start of
    // the round that may store it as failed.
    static constexpr std::chrono::milliseconds lapseRecheck{60'000};

    using Environment = PendingTransferWatchEnvironment;
    // Where the rounds read the active engine and the stores, each time they start.
    struct Sources {
        std::function<std::shared_ptr<WalletEngine>()> engine;
        std::function<std::shared_ptr<WalletStorage>()> storage;
        // The swap engine, whose pending swaps each round settles too; none leaves them out.
        std::function<std::shared_ptr<SwapService>()> swap = nullptr;
    };
    // A screen's hold on the rounds; they stop when the last one goes.
    using Watch = std::shared_ptr<void>;

    explicit PendingTransferWatch(Sources sources, Environment environment = {}, QObject* parent = nullptr);
    ~PendingTransferWatch() override;

    // Keeps rounds going while held. Starts one at once unless one runs or is already scheduled.
    Watch watch();

    bool isLookingUp() const { return round_.isRunning(); }
    // The pause before the next round; whether one is scheduled.
    std::chrono::milliseconds pause() const { return pause_; }
    bool isScheduled() const { return timer_ != nullptr; }
    // The last round's outcome, and the records it settled as stored.
    const PendingTransfers::Outcome& lastOutcome() const { return last_; }
    const JsonArray& lastSettled() const { return lastSettled_; }
    // Transfers found lapsed and not yet failed.
    PendingTransfers::Lapsed lapsed() const;

    // The active engine or account may be another one: what ran or waited for the previous one is
    // dropped, and a round starts for a new one.
    void engineMayHaveChanged();

signals:
    // A round stored new statuses in the history.
    void settled();

private:
    // `paused`: started by the pause after a round, so it may fail what an earlier one found lapsed.
    void startRound(bool paused);
    void roundEnded(PendingTransfers::Round round);
    void release();
    QString engineKey() const;

    Sources sources_;
    TimerSource& timers_;
    const Clock& clock_;
    KeyedTask round_;
    std::unique_ptr<ScheduledTimer> timer_;
    std::chrono::milliseconds pause_ = firstPause;
    std::size_t watchers_ = 0;
    QString engineKey_;
    PendingTransfers::Outcome last_;
    JsonArray lastSettled_;
    // Each transfer found lapsed, with when a round first found it (the clock's monotonic time).
    std::map<PendingTransfers::Key, Clock::MonotonicTime> lapsed_;
};

} // namespace kovra
