/*
 * Loads the withdraw-capital page, watches an intent under way and submits a confirmed amount,
 * publishing through changed(). start() loads, and a finished load starts the watcher if none
 * runs; the watcher arms itself again until no intent is active, the status is terminal or access
 * is denied. submitWithdrawal() asks the user, runSubmission() sends from a worker, and
 * applyUpdate() takes the progress on the main thread, where its first call hands over to the
 * watcher. Each task result compares the public key it was asked for with the current one before
 * it touches the state.
 */
#include "Views/Withdraw/WithdrawCapitalModel.hpp"

#include <cmath>

#include <QCoreApplication>
#include <QPointer>

#include "Accounts/WalletAddress.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

namespace C = VantriWithdrawCapital;

namespace {

QString q(std::string_view text)
{
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the load's worker brings back in one piece, so that name, wallet and state are published
// together.
struct Loaded {
    QString agentName;
    std::string wallet; // the portal session's
    C::State state;
};

// The wallet named as the active account's; none for no public key.
std::optional<std::string> activeOf(const std::string& key)
{
    return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

bool isDenial(const std::exception_ptr& failure)
{
    // Rethrowing is how the type inside an exception_ptr is found. Anything other than a
    // VantriError is no denial, and the watcher tries again after it.
    try {
        std::rethrow_exception(failure);
    } catch (const VantriError& error) {
        return error.isWhitelistDenied();
    } catch (...) {
        return false;
    }
}

} // namespace

WithdrawCapitalModel::WithdrawCapitalModel(PortalHost& host, Ports ports, QObject* parent)
    : QObject(parent)
    , host_(host)
    , timers_(ports.timers ? *ports.timers : TimerSource::main())
    , clock_(ports.clock ? *ports.clock : Clock::system())
    , ports_(std::move(ports))
    , loadTask_(this)
    , watchTask_(this)
    , submitTask_(this)
{
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        if (!started_) return;
        // Nothing asked for the previous wallet lands on the next one.
        stop();
        wallet_.clear();
        state_ = {};
        intent_.reset();
        info_.reset();
        loadError_.reset();
        amount_.clear();
        errorBanner_.clear();
        submitting_ = false;
        // stop() lets a submission go on, so a change of wallet has to cancel it here.
        submitTask_.cancel();
        // The view shows its loading line instead of the emptied form until the new load answers.
        loading_ = true;
        emit changed();
        // stop() has cleared started_, without which this call would return at once.
        start();
    });
}

WithdrawCapitalModel::~WithdrawCapitalModel() = default;

std::string WithdrawCapitalModel::key() const
{
    // A missing key becomes an empty string, which compares easily in the callbacks; activeOf()
    // turns it back into no account.
    return host_.publicKey().value_or("");
}

void WithdrawCapitalModel::start()
{
    if (started_) return;
    started_ = true;
    load();
}

void WithdrawCapitalModel::stop()
{
    started_ = false;
    loadTask_.cancel();
    watchTask_.cancel();
    watchTimer_.reset();
    // Has to be false here, because a later load starts the watcher only when none is marked as
    // running.
    watching_ = false;
}

void WithdrawCapitalModel::load()
{
    // Client, portal and key are read on the main thread and captured by value, so the worker does
    // not reach into the model or the host.
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    const std::string wallet = key();
    loadTask_.run(
        QStringLiteral("load|") + QString::fromStdString(wallet),
        [client, portal, wallet] {
            // Thrown inside the task, so that a missing connection ends in the failure branch
            // below, which also ends the loading state.
            if (!client || !portal) throw VantriDeposit::Failure("Failed to connect Vantri.");
            const VantriPortalSession::Result signedIn = portal->ensure(activeOf(wallet));
            Loaded out;
            if (signedIn.profile)
                if (const Json* name = signedIn.profile->find("agent_name"); JS::truthy(name)) out.agentName = q(JS::string(name));
            out.wallet = signedIn.wallet.address;
            // The load is scoped to the wallet the session chose, not to the active key, which
            // only tells ensure() the account.
            out.state = C::load(*client->forWallet(out.wallet));
            return out;
        },
        [this, wallet](Loaded loaded) {
            if (key() != wallet) return;
            agentName_ = loaded.agentName;
            state_ = std::move(loaded.state);
            wallet_ = QString::fromStdString(loaded.wallet);
            loadError_.reset();
            loading_ = false;
            emit changed();
            // A watcher already running is left alone: a load that follows a submission must not
            // start a second one beside it.
            if (started_ && !watching_) watch();
        },
        [this, wallet](std::exception_ptr failure) {
            if (key() != wallet) return;
            try {
                std::rethrow_exception(failure);
            } catch (const C::LoadError& error) {
                loadError_ = q(error.what());
            } catch (...) {
                loadError_ = q(C::networkErrorText);
            }
            loading_ = false;
            emit changed();
            // The watcher starts after a failed load too, so an intent under way is still
            // followed; its own failures are retried with growing delays.
            if (started_ && !watching_) watch();
        });
}

void WithdrawCapitalModel::watch()
{
    // applyUpdate() can call this while a timer is still waiting; dropping that timer keeps a
    // single chain of passes.
    watchTimer_.reset();
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    if (!client || !portal) {
        watching_ = false;
        return;
    }
    watching_ = true;
    const std::string wallet = key();
    // Only an intent still in progress is followed by its id. With a finished one or none the
    // string is empty and the worker skips the extra lookup.
    const std::string followed = intentInProgress() ? JS::string(intent_->find("intent_id")) : std::string();
    watchTask_.run(
        QStringLiteral("watch|") + QString::fromStdString(wallet),
        [client, portal, wallet, signedIn = !wallet_.isEmpty(), followed] {
            // The session's wallet, signed in by the page's load; a pass after a load that could
            // not sign in signs in itself.
            const auto active = activeOf(wallet);
            const auto mine = client->forWallet(signedIn ? portal->choose(active).address
                                                         : portal->ensure(active).wallet.address);
            std::optional<JsonObject> intent = C::activeIntent(*mine);
            // The intent followed so far is no longer active: its own record tells how it ended.
            if (!intent && !followed.empty()) {
                const Json last = mine->bestOutcomeIntent(followed);
                if (last.object()) intent = *last.object();
            }
            return intent;
        },
        [this, wallet](std::optional<JsonObject> intent) {
            if (key() != wallet) return;
            // An answer without an intent counts as a success as well, so the next failure waits
            // the shortest delay again.
            retry_ = firstRetry;
            if (!intent) {
                // During a submission intent_ may hold the record that the submission reported,
                // which an empty watch answer must not wipe.
                if (!submitting_) intent_.reset();
                watching_ = false;
                emit changed();
                return;
            }
            const Json active(*intent);
            info_ = q(C::progressMessage(&active));
            intent_ = std::move(*intent);
            const bool final = VantriWithdraw::isTerminal(intent_->find("status"));
            watching_ = !final;
            emit changed();
            // The interval counts from this answer, not from the request, so a slow portal never
            // has two timed passes at once.
            if (!final) watchTimer_ = timers_.after(watchInterval, [this] { watch(); });
        },
        [this, wallet](std::exception_ptr failure) {
            if (key() != wallet) return;
            // A denial would only repeat, so no timer is set. With watching_ false, the next load
            // may start the watcher again.
            if (isDenial(failure)) {
                watching_ = false;
                return;
            }
            retryWatch();
        });
}

void WithdrawCapitalModel::retryWatch()
{
    // The delay is used first and doubled afterwards: failures in a row wait 8, 16, 32 and 64 s,
    // then 120 s because 128 is over the limit, and stay there until a pass succeeds.
    watchTimer_ = timers_.after(retry_, [this] { watch(); });
    retry_ = std::min(retry_ * 2, longestRetry);
}

double WithdrawCapitalModel::amountValue() const
{
    const Json text(amount_.toStdString());
    // The result may be non-finite, so callers test it before they compare or show it.
    return JS::number(&text);
}

bool WithdrawCapitalModel::overBalance() const
{
    const double value = amountValue();
    // Text that gives no finite number counts as 0 and is not over the balance; canSubmit()
    // refuses it by its own test. With 100 available, 100 passes and 100.01 is over.
    return (std::isfinite(value) ? value : 0) > available();
}

bool WithdrawCapitalModel::intentInProgress() const
{
    return intent_ && !VantriWithdraw::isTerminal(intent_->find("status"));
}

bool WithdrawCapitalModel::canSubmit() const
{
    const double value = amountValue();
    // Pending request and intent are both asked: hasPending() tells what the last load found,
    // intentInProgress() what the watcher or the submission has reported since.
    return C::largest(state_.positions).has_value() && std::isfinite(value) && value > 0 && !overBalance() && !submitting_ &&
           !state_.hasPending() && !intentInProgress();
}

bool WithdrawCapitalModel::amountDisabled() const
{
    // An intent in progress blocks the submission but not the typing, so it is not tested here.
    return !C::largest(state_.positions) || state_.hasPending();
}

QString WithdrawCapitalModel::ctaLabel() const
{
    // Asked first, because by then applyUpdate() has cleared both the amount and submitting_, and
    // the label below would be the one for an empty form.
    if (requestSent()) return QStringLiteral("Request sent");
    const double value = amountValue();
    return q(C::ctaLabel(std::isfinite(value) ? value : 0, overBalance(), submitting_, false));
}

void WithdrawCapitalModel::editAmount(const QString& typed)
{
    // Cut twice: to 96 characters (24 * 4) before cleaning, which bounds the work on a long paste
    // yet leaves room for characters that cleaning drops, and to 24 afterwards.
    const QString clean = q(C::sanitize(typed.left(amountLimit * 4).toStdString())).left(amountLimit);
    if (clean == amount_) return;
    amount_ = clean;
    emit changed();
}

void WithdrawCapitalModel::applyPreset(C::Preset preset)
{
    // Written as a negated comparison so that a NaN balance is refused too; submitWithdrawal()
    // tests its amount in the same way.
    if (amountDisabled() || !(available() > 0)) return;
    editAmount(q(C::presetAmount(available(), preset)));
}

void WithdrawCapitalModel::submitWithdrawal()
{
    const double value = amountValue();
    if (state_.positions.empty() || !std::isfinite(value) || !(value > 0) || !host_.vantri() || !canSubmit()) return;
    if (!ports_.confirm) return;
    QPointer<WithdrawCapitalModel> self(this);
    const std::string wallet = key();
    ports_.confirm(q(C::confirmMessage(value)), [self, value, wallet](bool yes) {
        // Wallet, balance or intent may have changed while the question was open, so all is
        // checked again, and the model itself may be gone. The amount sent is the one named in the
        // question.
        if (!yes || !self || self->key() != wallet || !self->canSubmit()) return;
        self->runSubmission(value);
    });
}

void WithdrawCapitalModel::runSubmission(double amount)
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    if (!client || !portal || wallet_.isEmpty()) return;
    errorBanner_.clear();
    submitting_ = true;
    // Arms applyUpdate(), which treats the next record as the portal's acceptance. sent_ is
    // cleared so that an earlier request does not show as this one.
    firstUpdate_ = true;
    sent_ = false;
    emit changed();
    const std::string wallet = key();
    QPointer<WithdrawCapitalModel> self(this);
    submitTask_.run(
        QStringLiteral("submit|") + QString::fromStdString(wallet),
        [client, portal, amount, shown = wallet_.toStdString(), &clock = clock_, self, wallet]() -> std::optional<JsonObject> {
            // Only for the wallet shown, and only while it is the session's.
            const std::string mine = portal->choose(activeOf(wallet)).address;
            // No value tells the result branch that the session has moved to another wallet;
            // nothing was submitted, and the branch shows walletChangedText and loads again.
            if (!WalletAddress::same(mine, shown)) return std::nullopt;
            return C::submit(*client->forWallet(mine), amount, C::sleepOn(clock), [self, wallet](const JsonObject& intent) {
                // C::submit reports from the worker, so the record is queued to the main thread.
                // The application object is the context because the model may be gone by then;
                // self is tested only once the call runs there.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, wallet, intent] {
                        if (self && self->key() == wallet) self->applyUpdate(intent);
                    },
                    Qt::QueuedConnection);
            });
        },
        [this, wallet](std::optional<JsonObject> last) {
            if (key() != wallet) return;
            submitting_ = false;
            if (!last) {
                errorBanner_ = QString::fromUtf8(walletChangedText);
            } else {
                const Json final(*last);
                info_ = q(C::finalMessage(&final));
                intent_ = std::move(*last);
            }
            emit changed();
            // Positions and the pending request are read again after either outcome.
            load();
        },
        [this, wallet](std::exception_ptr failure) {
            if (key() != wallet) return;
            // The typed amount is kept, so the user can try again without entering it anew.
            errorBanner_ = q(userSentence(failure, "Withdrawal error: Unknown"));
            submitting_ = false;
            emit changed();
        });
}

void WithdrawCapitalModel::applyUpdate(const JsonObject& intent)
{
    intent_ = intent;
    // Later records only refresh the intent; the steps below must run once per submission.
    if (!firstUpdate_) {
        emit changed();
        return;
    }
    // The portal has the request: it is sent, whatever the delivery takes. The watcher follows it
    // here, and the transfer-processing page follows it to its result.
    firstUpdate_ = false;
    amount_.clear();
    info_ = q(C::inProgressMessage);
    submitting_ = false;
    sent_ = true;
    // The watcher follows the request from here, so the submission's own wait for the end is given
    // up.
    submitTask_.cancel();
    emit changed();
    if (intentInProgress()) {
        watch();
        handOffTimer_ = timers_.after(handOffDelay, [this] {
            // All is checked again after the 1.5 s: the intent may have ended, the session may
            // have been locked or the user may have gone to another page, and none of these should
            // be answered with a jump.
            if (requestSent() && host_.state() == AuthSession::State::unlocked && host_.basePath() == QLatin1String(pagePath))
                host_.go(QString::fromLatin1(processingPath), false, {});
        });
    } else {
        // The very first record can already be final. Then there is nothing to watch or hand over,
        // so the final message replaces the progress text and a load refreshes the page.
        const Json final(intent);
        info_ = q(C::finalMessage(&final));
        emit changed();
        load();
    }
}

void WithdrawCapitalModel::show(C::State state, QString wallet, std::optional<JsonObject> intent)
{
    state_ = std::move(state);
    wallet_ = std::move(wallet);
    intent_ = std::move(intent);
    // The view hides the form while this is set, so it has to be cleared for the given state to
    // show.
    loading_ = false;
    emit changed();
}

} // namespace kovra
