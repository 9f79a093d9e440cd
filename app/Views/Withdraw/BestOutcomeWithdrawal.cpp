/*
 * Follows one withdrawal intent at the portal and publishes each accepted record through
 * changed(). open() fetches the active intent on openTask_ and hands it to begin(), which
 * publishes it and, if it has an id and is not terminal, schedules the first poll. From then on
 * schedule() and poll() take turns until a terminal status or close(). pollingId_ is the guard
 * they share: a timer or answer whose id no longer matches it changes nothing.
 */
#include "Views/Withdraw/BestOutcomeWithdrawal.hpp"

#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Encoding/JS.hpp"

namespace kovra {

BestOutcomeWithdrawal::BestOutcomeWithdrawal(TimerSource& timers, std::optional<JsonObject> intent, QObject* parent)
    : QObject(parent), timers_(timers), intent_(std::move(intent)), openTask_(this), pollTask_(this)
{
}

void BestOutcomeWithdrawal::open(const std::shared_ptr<VantriClient>& client, std::optional<std::string> wallet)
{
    client_ = client;
    wallet_ = std::move(wallet);
    stopped_ = false;
    if (!client) return;
    openTask_.run(
        QStringLiteral("active"),
        [client, wallet = wallet_]() -> std::optional<JsonObject> {
            const Json answer =
                wallet ? client->forWallet(*wallet)->activeBestOutcomeIntent() : client->activeBestOutcomeIntent();
            const Json* intent = answer.find("intent");
            // A missing or non-object "intent" means no withdrawal is active; nothing is published
            // and an intent given to the constructor stays.
            if (!intent || !intent->object()) return std::nullopt;
            return *intent->object();
        },
        [this](std::optional<JsonObject> intent) {
            // close() cancels only pollTask_, so an open still under way is stopped by this check.
            if (intent && !stopped_) begin(std::move(*intent));
        },
        [](std::exception_ptr) {
            // Nothing is published; the page keeps its look.
        });
}

void BestOutcomeWithdrawal::close()
{
    stopped_ = true;
    pollingId_.reset();
    timer_.reset();
    pollTask_.cancel();
}

void BestOutcomeWithdrawal::begin(JsonObject intent)
{
    timer_.reset();
    intent_ = std::move(intent);
    const Json* id = intent_->find("intent_id");
    if (JS::truthy(id) && !VantriWithdraw::isTerminal(intent_->find("status"))) {
        pollingId_ = JS::string(id);
        emit changed();
        schedule(*pollingId_);
        return;
    }
    pollingId_.reset();
    emit changed();
}

void BestOutcomeWithdrawal::schedule(const std::string& id)
{
    timer_ = timers_.after(pollInterval, [this, id] { poll(id); });
}

void BestOutcomeWithdrawal::poll(const std::string& id)
{
    if (stopped_ || !pollingId_ || *pollingId_ != id) return;
    auto client = client_.lock();
    if (!client) {
        // No client yet (or no longer): keep waiting in the same steps.
        schedule(id);
        return;
    }
    auto retry = [this, id] {
        if (!stopped_ && pollingId_ == id) schedule(id);
    };
    pollTask_.run(
        QStringLiteral("poll|") + QString::fromStdString(id),
        [client, id, wallet = wallet_]() -> std::optional<JsonObject> {
            const Json answer = wallet ? client->forWallet(*wallet)->bestOutcomeIntent(id) : client->bestOutcomeIntent(id);
            // An answer that is no object counts as a failed ask: the last intent stays and
            // retry() waits another interval.
            if (!answer.object()) return std::nullopt;
            return *answer.object();
        },
        [this, id, retry](std::optional<JsonObject> answer) {
            if (!answer) return retry();
            if (stopped_ || pollingId_ != id) return;
            intent_ = std::move(*answer);
            // Cleared before changed(), so listeners already see that polling has ended. The test
            // after the signal also ends the loop when a listener has called close().
            if (VantriWithdraw::isTerminal(intent_->find("status"))) pollingId_.reset();
            emit changed();
            if (pollingId_) schedule(id);
        },
        [retry](std::exception_ptr) { retry(); });
}

} // namespace kovra
