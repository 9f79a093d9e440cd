/*
 * Keeps each wallet's latest deposit run and decides which news about it still counts. begin()
 * fills the wallet's slot; report() and confirm() change the run until finish() sets its outcome,
 * and from then on all three leave it as it is. Questions pass through whichever asker is set at
 * that moment.
 */
#include "Views/Positions/DepositRuns.hpp"

#include <utility>

#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace NP = VantriNewPosition;

DepositRun::DepositRun(std::string wallet, NP::DepositInput input, QString amount, QObject* parent)
    : QObject(parent), wallet_(std::move(wallet)), input_(std::move(input)), amount_(std::move(amount))
{
}

void DepositRun::report(uint64_t sequence, NP::Progress progress)
{
    // applied_ starts at 0, so numbering has to start at 1. After report 3 a late 2 is dropped; 5
    // may follow at once, and 4 is then dropped too.
    if (ended() || sequence <= applied_) return;
    applied_ = sequence;
    const std::string reached = progress_.step;
    progress_ = std::move(progress);
    if (progress_.step.empty() && !reached.empty()) progress_.step = reached;
    emit changed();
}

void DepositRun::confirm()
{
    if (ended() || confirmed_) return;
    confirmed_ = true;
    emit changed();
}

void DepositRun::finish(NP::Outcome outcome)
{
    if (ended()) return;
    outcome_ = std::move(outcome);
    emit changed();
}

void DepositRun::ask(const QString& text, std::function<void(bool)> answer) const
{
    // A destroyed page nulls the guarded pointer, so callbacks that may refer to it are not run.
    if (asker_.page && asker_.confirm) asker_.confirm(text, std::move(answer));
}

void DepositRun::askReview(const NP::DepositReview& review, std::function<void(bool)> answer) const
{
    if (asker_.page && asker_.review) asker_.review(review, std::move(answer));
}

DepositRuns::DepositRuns(PortalHost& host) : QObject(&host), host_(host) {}

DepositRuns& DepositRuns::of(PortalHost& host)
{
    if (auto* runs = host.findChild<DepositRuns*>(QString(), Qt::FindDirectChildrenOnly)) return *runs;
    return *new DepositRuns(host);
}

DepositRun* DepositRuns::running(const std::string& wallet) const
{
    const auto found = runs_.find(wallet);
    return found != runs_.end() && found->second && !found->second->ended() ? found->second.data() : nullptr;
}

DepositRun* DepositRuns::unseen(const std::string& wallet) const
{
    const auto found = runs_.find(wallet);
    if (found == runs_.end() || !found->second) return nullptr;
    DepositRun* run = found->second.data();
    // ended() is tested first because outcome() is empty until then and must not be dereferenced.
    return run->ended() && !run->seen() && run->outcome()->kind != NP::Outcome::Kind::cancelled ? run : nullptr;
}

DepositRun* DepositRuns::begin(const std::string& wallet, NP::DepositInput input, QString amount)
{
    if (running(wallet)) return nullptr;
    QPointer<DepositRun>& slot = runs_[wallet];
    // The wallet's earlier run has ended; a page that still shows it keeps what it copied.
    if (slot) slot->deleteLater();
    auto* run = new DepositRun(wallet, std::move(input), std::move(amount), this);
    slot = run;
    // Connected before the caller gets the run, so its end cannot be missed; an ended run emits no
    // further change, so this sets the flag at most once per run.
    connect(run, &DepositRun::changed, this, [this, run] {
        if (run->ended() && run->outcome()->kind == NP::Outcome::Kind::done) host_.handoffs().depositMade = true;
    });
    return run;
}

} // namespace kovra
