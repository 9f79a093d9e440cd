/*
 * Turns the record published by outcome_ into the texts and figures of the transfer-processing
 * page, and leaves that page once the withdrawal is delivered or has failed. Each change copies
 * the record into intent_, derives the phase from it, emits changed() and calls handOff() only if
 * the phase moved. The getters compute from intent_ on each call, so they agree with the last
 * record. A new public key clears the record and opens the follower again, while notified_
 * survives and keeps the hand-off to one per model.
 */
#include "Views/Withdraw/TransferProcessingModel.hpp"

#include <cmath>

#include "Encoding/JS.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace W = VantriWithdraw;
using W::Phase;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

double target(const Json* intent)
{
    // Whatever does not convert to a finite number becomes 0, so callers can format and compare
    // the result without a check of their own.
    const double value = JS::number(intent ? intent->find("target_amount_usdt") : nullptr);
    return std::isfinite(value) ? value : 0;
}

} // namespace

TransferProcessingModel::TransferProcessingModel(PortalHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(host), outcome_(timers)
{
    connect(&outcome_, &BestOutcomeWithdrawal::changed, this, [this] {
        intent_ = outcome_.intent() ? Json(*outcome_.intent()) : Json();
        const Phase now = phase();
        const bool moved = now != lastPhase_;
        // Stored before the signal, so a change set off by a listener is compared with the new
        // phase.
        lastPhase_ = now;
        emit changed();
        // Listeners hear of the final record first; only then may the hand-off replace the page.
        if (moved) handOff();
    });
    // An answer for the previous wallet is never shown for the next one.
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        outcome_.close();
        intent_ = Json();
        // Back to idle, so the first record of the next wallet counts as a move whenever its phase
        // is not idle.
        lastPhase_ = Phase::idle;
        emit changed();
        start();
    });
}

void TransferProcessingModel::start()
{
    outcome_.open(host_.vantri(), host_.publicKey());
}

void TransferProcessingModel::stop()
{
    outcome_.close();
}

const Json* TransferProcessingModel::intentJson() const
{
    return intent_.isNull() ? nullptr : &intent_;
}

Phase TransferProcessingModel::phase() const
{
    return W::phase(intentJson());
}

bool TransferProcessingModel::done() const
{
    // Partial counts as done for the page's look, yet handOff() does not leave the page for it, as
    // the remainder is still settling.
    return phase() == Phase::delivered || phase() == Phase::partial;
}

bool TransferProcessingModel::failed() const
{
    return phase() == Phase::failed;
}

QString TransferProcessingModel::title() const
{
    switch (phase()) {
    case Phase::delivered: return QStringLiteral("Withdrawal Delivered");
    case Phase::partial: return QStringLiteral("Partially Delivered");
    case Phase::failed: return QStringLiteral("Withdrawal Failed");
    case Phase::review: return QStringLiteral("Withdrawal Under Review");
    default: return QStringLiteral("Withdrawal Processing");
    }
}

QString TransferProcessingModel::subtitle() const
{
    switch (phase()) {
    case Phase::delivered: return QStringLiteral("Funds have been delivered to your connected wallet.");
    case Phase::partial: return QStringLiteral("Most of your withdrawal has arrived; the remainder is still settling.");
    case Phase::failed: return q(std::string(VantriWithdrawCapital::failedMessage));
    case Phase::review: return q(std::string(VantriWithdrawCapital::reviewMessage));
    default:
        // The cool-off label depends on the requested amount; before the first record that amount
        // is 0.
        return QStringLiteral("Sourcing from your best positions across chains and delivering BSC USDT. Funds are released "
                              "after a %1 cool-off period.")
            .arg(q(VantriWithdrawCapital::coolOffLabel(target(intentJson()))));
    }
}

QString TransferProcessingModel::requested() const
{
    return q(W::money(target(intentJson()), false));
}

QString TransferProcessingModel::paidLabel() const
{
    return phase() == Phase::delivered ? QStringLiteral("Delivered") : QStringLiteral("Expected");
}

QString TransferProcessingModel::paid() const
{
    // Until the portal names a payout (before its first answer, or while it sources the legs) there
    // is no figure: "$0.00 USDT" would read as nothing coming.
    const Json* intent = intentJson();
    // One finite figure among the three is enough. A record with only expected_payout_usdt at 250
    // is named and gets a sum; a record with none of the keys gets the dash.
    bool named = false;
    for (const char* key : {"actual_payout_usdt", "final_payout_usdt", "expected_payout_usdt"}) {
        const Json* value = intent ? intent->find(key) : nullptr;
        named = named || (value && value->number() && std::isfinite(*value->number()));
    }
    if (!named) return QStringLiteral("—");
    return q(W::money(W::paid(intent), false)) + QStringLiteral(" USDT");
}

std::vector<TransferProcessingModel::Leg> TransferProcessingModel::legs() const
{
    std::vector<Leg> out;
    const Json* list = intentJson() ? intentJson()->find("legs") : nullptr;
    if (!list || !list->array()) return out;
    for (const Json& item : *list->array()) {
        // An entry that is not an object still gets a row, built from null, so the rows match the
        // list in number and order.
        const Json* leg = item.object() ? &item : nullptr;
        out.push_back({q(W::chainName(leg ? leg->find("source_chain") : nullptr)), q(W::money(W::legAmount(leg), false)),
                       W::legSettled(leg), q(W::legExplorerURL(leg))});
    }
    return out;
}

void TransferProcessingModel::handOff()
{
    const Phase now = phase();
    if ((now != Phase::delivered && now != Phase::failed) || notified_ || !intentJson()) return;
    // Set before notify() and go(), so a change that either of them sets off cannot hand off a
    // second time.
    notified_ = true;
    const double paid = W::paid(intentJson());
    QVariantMap state;
    if (now == Phase::delivered) {
        host_.notify(QStringLiteral("Withdrawal Complete"), q(W::money(paid, false)) + QStringLiteral(" delivered to your wallet."));
        state.insert(QStringLiteral("amount"), paid);
        const Json* hash = intentJson()->find("final_payout_tx_hash");
        // An empty or missing hash is left out of the state instead of being passed on as an empty
        // text.
        if (JS::truthy(hash)) state.insert(QStringLiteral("tx_hash"), q(JS::string(hash)));
        // The notification above is raised whatever the session's state, but the page is replaced
        // only while the session is unlocked.
        if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/vantri/withdrawal-complete"), true, state);
        return;
    }
    // The failed page gets the requested amount, where the complete page gets the paid one. A
    // target of 0, which also stands for an unreadable one, is left out.
    const double asked = target(intentJson());
    if (asked > 0) state.insert(QStringLiteral("amount"), asked);
    state.insert(QStringLiteral("message"), q(std::string(VantriWithdrawCapital::failedMessage)));
    if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/vantri/withdrawal-failed"), true, state);
}

} // namespace kovra
