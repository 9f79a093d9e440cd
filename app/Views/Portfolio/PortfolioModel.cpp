/*
 * Finds the portal wallet on a worker, then loads that wallet's snapshots and publishes them
 * through changed(). Control runs from start() through runBootstrap() and bootstrapped() to
 * load(), and each load ends in show() or failed(), then in loadEnded(). ready_ opens the gate for
 * loads and inFlight_ admits one at a time, so a load asked for too early or too often is dropped,
 * not queued. generation_ ties timer callbacks to the start that made them; stop() raises it and
 * cancels the tasks. The text and figure getters hold nothing of their own and derive from the
 * last snapshot.
 */
#include "Views/Portfolio/PortfolioModel.hpp"

#include <exception>
#include <utility>

#include "Accounts/WalletAddress.hpp"
#include "Base/UserSentence.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Vantri/VantriPortalSession.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Vantri/VantriSessionStore.hpp"

namespace kovra {

namespace P = VantriPortfolio;
using VantriPortalSession::ProfileProblem;

namespace {

// The portal session's wallet for the active account; none when no account can sign in to the
// portal or the wallet is locked (the page then goes to the welcome page, only while unlocked).
std::optional<std::string> portalWalletOf(VantriPortal& portal, const std::optional<std::string>& active)
{
    try {
        return portal.choose(active).address;
    } catch (const VantriError& error) {
        const std::string message = error.message();
        // Only these two local refusals, which carry status 0, mean there is no wallet. Another
        // error goes on to the bootstrap's failure handler, which shows a sentence instead of
        // leaving for the welcome page.
        if (error.status() == 0 &&
            (message == VantriPortalSession::noEvmWallet || message == VantriPortalSession::lockedWallet))
            return std::nullopt;
        throw;
    }
}

} // namespace

// What the worker hands to the main thread. With no wallet, the other two fields keep their
// defaults and bootstrapped() does not use them.
struct PortfolioModel::Bootstrap {
    std::optional<std::string> wallet;
    std::optional<std::string> storedAgentName;
    VantriPortalSession::ProfileCheck check;
};

PortfolioModel::Marker PortfolioModel::Marker::fromJson(const Json& value)
{
    if (!value.isObject()) throw JsonError("The deposit marker is not an object.");
    Marker marker;
    // An absent or null time is a valid marker without a time; startSettlingIfMarked() then
    // removes it without following anything.
    if (const Json* at = value.find("at"); at && !at->isNull()) {
        if (!at->isNumber()) throw JsonError("The deposit marker's time is not a number.");
        marker.at = at->number();
    }
    return marker;
}

std::optional<PortfolioModel::Marker> PortfolioModel::storedMarker(const VantriNewPosition::Store& deposits)
{
    try {
        const auto text = deposits.string(P::depositPendingKey);
        if (!text) return std::nullopt;
        // A parse error or a wrong shape ends in the catch below, so a damaged marker counts as no
        // marker and cannot stop the page from starting.
        return Marker::fromJson(Json::parse(*text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The timer source and the clock are held by reference, so those passed in must outlive the model.
PortfolioModel::PortfolioModel(Ports ports, QObject* parent)
    : QObject(parent)
    , timers_(ports.timers ? *ports.timers : TimerSource::main())
    , clock_(ports.clock ? *ports.clock : Clock::system())
    , bootstrapTask_(this)
    , loadTask_(this)
    , recordsTask_(this)
{
}

PortfolioModel::~PortfolioModel()
{
    stop();
}

double PortfolioModel::nowMs() const
{
    // Milliseconds since 1970 are about 1.8e12, far below 2^53, so the double holds them exactly.
    return static_cast<double>(clock_.nowMilliseconds());
}

void PortfolioModel::start(PortalHost& host)
{
    host_ = &host;
    // The old loops end before anything of the new start is set; the figures stay until
    // bootstrapped() knows whether the wallet is still the same.
    stop();
    ++generation_;
    // Closed until the bootstrap has confirmed the session, so a refresh() in between does
    // nothing.
    ready_ = false;
    if (!host.vantri()) {
        // Without a portal client no load will ever come, so the page must not stay in its loading
        // state.
        loading_ = false;
        emit changed();
        return;
    }
    runBootstrap();
}

void PortfolioModel::stop()
{
    // A new generation: timers, the bootstrap and loads under way all belong to the old one.
    ++generation_;
    bootstrapTask_.cancel();
    loadTask_.cancel();
    recordsTask_.cancel();
    refreshTimer_.reset();
    settleTimer_.reset();
    // A cancelled load does not reach its callbacks, which otherwise clear this flag; left set, it
    // would block the loads of the next start.
    inFlight_ = false;
    refreshAfterLoad_ = false;
    // For the same reason the refresh indicator is ended here, with a signal only if it was
    // showing.
    if (refreshing_) {
        refreshing_ = false;
        emit changed();
    }
}

void PortfolioModel::runBootstrap()
{
    if (!host_) return;
    // The host is read here on the main thread; the worker gets shared pointers and copies and
    // touches neither the host nor the model.
    std::shared_ptr<VantriClient> client = host_->vantri();
    if (!client) return;
    std::shared_ptr<VantriPortal> portal = host_->portal();
    if (!portal) return;
    std::shared_ptr<AppStoreVantriSessions> sessions = host_->portalSessions();
    const std::optional<std::string> publicKey = host_->publicKey();
    // The gate has just read the profile when it let the page show; asking again tells nothing new.
    const auto checked = PortalGateModel::takeCheckedProfile(*host_);
    bootstrapTask_.run(
        QStringLiteral("portfolio-bootstrap|") + QString::fromStdString(publicKey.value_or("")),
        [client, portal, sessions, publicKey, checked] {
            Bootstrap out;
            out.wallet = portalWalletOf(*portal, publicKey);
            if (!out.wallet || out.wallet->empty()) return out;
            if (sessions) out.storedAgentName = sessions->agentName(*out.wallet);
            // The profile already read counts only if it belongs to the wallet the portal chose
            // just now; otherwise the portal is asked about that wallet.
            if (checked && WalletAddress::same(checked->wallet, *out.wallet))
                out.check = {checked->profile, ProfileProblem::none, {}};
            else
                out.check = VantriPortalSession::validatedProfile(*client, *out.wallet);
            return out;
        },
        [this](Bootstrap result) { bootstrapped(std::move(result)); },
        [this](std::exception_ptr failure) {
            // Reading the accounts or the saved sessions failed: nothing is known, so the page says
            // why (never the welcome page, whose sign-in would write over the saved sessions).
            error_ = QString::fromStdString(userSentence(failure, networkFailed));
            loading_ = false;
            emit changed();
        });
}

void PortfolioModel::bootstrapped(Bootstrap result)
{
    // Comes before any field is changed: with no wallet or no valid session, the model's earlier
    // data stays as it was while the host navigates away.
    if (!result.wallet || result.wallet->empty() || result.check.problem == ProfileProblem::noSession ||
        result.check.problem == ProfileProblem::signedOut) {
        sendToWelcome();
        return;
    }
    const QString wallet = QString::fromStdString(*result.wallet);
    // One wallet's figures never show under another's address.
    if (!wallet_.isEmpty() && wallet != wallet_) clearFigures();

    if (result.check.problem == ProfileProblem::unavailable) {
        // The portal could not be asked: the session stays, and the profile is asked again later.
        if (wallet != wallet_) agentName_ = QString::fromStdString(result.storedAgentName.value_or(""));
        wallet_ = wallet;
        error_ = QString::fromUtf8(networkFailed);
        loading_ = false;
        emit changed();
        QPointer<PortfolioModel> self(this);
        // One retry, not a loop: ready_ is still false, so load() would return at once and the
        // whole bootstrap must run again. If that finds the portal unavailable too, it sets the
        // next retry here.
        const uint64_t generation = generation_;
        refreshTimer_ = timers_.after(refreshInterval, [self, generation] {
            if (self && self->generation_ == generation) self->runBootstrap();
        });
        return;
    }

    const Json stored = result.storedAgentName ? Json(*result.storedAgentName) : Json();
    const Json empty{std::string()};
    const Json* profileName = result.check.profile ? result.check.profile->find("agent_name") : nullptr;
    // The profile's name comes first, then the name saved with the session, then an empty string.
    agentName_ = QString::fromStdString(JS::string(JS::coalesce({profileName, &stored, &empty})));
    wallet_ = wallet;
    // The order from here matters: load() returns unless ready_ is set, and startLoops() makes the
    // settle timer only if startSettlingIfMarked() has set settling_.
    ready_ = true;
    emit changed();
    startSettlingIfMarked();
    load(false, false);
    startLoops();
}

void PortfolioModel::sendToWelcome()
{
    // While the application is locked a missing wallet may only be the lock's doing, so the page
    // stays where it is.
    if (host_ && host_->state() == AuthSession::State::unlocked) host_->go(QString::fromUtf8(welcomePath), true, {});
}

void PortfolioModel::clearFigures()
{
    // With loading_ set, showsContent() is false until a load of the new wallet ends. Clearing
    // lastUpdated_ also matters: failed() then treats a failure as a first load's, not as one over
    // standing figures.
    loading_ = true;
    error_.reset();
    lastUpdated_.reset();
    refreshFailure_.reset();
    summary_.reset();
    positions_.clear();
    pendingRequests_.clear();
    repositionBufferUsd_ = 0;
    briselSummary_ = P::BriselSummary::empty;
    briselPreview_ = false;
    briselFailed_ = false;
    settling_ = false;
    agentName_.clear();
}

void PortfolioModel::startLoops()
{
    QPointer<PortfolioModel> self(this);
    const uint64_t generation = generation_;
    // Assigning the timer also replaces a pending bootstrap retry, so the two never run side by
    // side.
    refreshTimer_ = timers_.every(refreshInterval, [self, generation] {
        if (self && self->generation_ == generation) self->load(true, false);
    });
    if (settling_)
        settleTimer_ = timers_.every(settleInterval, [self, generation] {
            if (self && self->generation_ == generation) self->settleTick();
        });
}

void PortfolioModel::refresh()
{
    load(true, true);
}

void PortfolioModel::refreshWhenIdle()
{
    // The flag is a single bit: three changes during one load lead to one further load, which sees
    // them all.
    if (inFlight_) refreshAfterLoad_ = true;
    else refresh();
}

void PortfolioModel::loadEnded()
{
    // The flag is cleared before the refresh, so a follow-up that fails does not start another
    // one.
    if (std::exchange(refreshAfterLoad_, false)) refresh();
}

// `background` decides how the wait and a failure show; `live` is only passed on to the portal
// load.
void PortfolioModel::load(bool background, bool live)
{
    if (!ready_ || inFlight_ || !host_) return;
    std::shared_ptr<VantriClient> client = host_->vantri();
    if (!client) return;
    inFlight_ = true;
    if (background) {
        refreshing_ = true;
        emit changed();
    }
    // The wallet and the time are copied for the worker, so the whole snapshot is computed for one
    // wallet and one moment.
    const std::string wallet = wallet_.toStdString();
    const double now = nowMs();
    loadTask_.run(
        QStringLiteral("portfolio|") + wallet_,
        [client, wallet, live, now] {
            return P::load(*client->forWallet(wallet), live, now);
        },
        [this](P::Snapshot snapshot) {
            // Cleared before loadEnded(), whose refresh() would otherwise be dropped by the check
            // in load().
            inFlight_ = false;
            show(std::move(snapshot));
            postKeptRecords();
            loadEnded();
        },
        [this, background](std::exception_ptr failure) { failed(failure, background); });
}

// The portal answered: the records it has not taken yet go to it now, those whose wait after a
// refusal is over. Each one it takes leaves the store; a refused one waits longer each time, and
// one refused for good waits for the wallet's next deposit. One round at a time.
void PortfolioModel::postKeptRecords()
{
    // A round still running makes this one skip; the next good load tries again.
    if (!host_ || recordsTask_.isRunning()) return;
    std::shared_ptr<VantriClient> client = host_->vantri();
    std::shared_ptr<VantriNewPosition::Store> deposits = host_->deposits();
    if (!client || !deposits) return;
    const std::string wallet = wallet_.toStdString();
    const int64_t now = clock_.nowMilliseconds();
    recordsTask_.run(
        QStringLiteral("records|") + wallet_,
        [client, deposits, wallet, now] {
            VantriNewPosition::postKeptRecords(*client->forWallet(wallet), *deposits, wallet, now,
                                               VantriNewPosition::KeptRound::due);
            return true;
        },
        [](bool) {});
}

void PortfolioModel::failed(std::exception_ptr failure, bool background)
{
    inFlight_ = false;
    refreshing_ = false;
    // Stands for whatever is not a LoadError of the two kinds below.
    const char* reason = networkFailed;
    try {
        std::rethrow_exception(failure);
    } catch (const P::LoadError& error) {
        if (error.kind() == P::LoadError::summary) reason = summaryFailed;
        if (error.kind() == P::LoadError::positions) reason = positionsFailed;
    } catch (...) {
    }
    // Three outcomes: with earlier figures, a notice beside them; in a first foreground load, the
    // page's error; in a background load without figures, no new message, so an error already
    // shown stays.
    if (lastUpdated_) {
        // Figures of a good load stand, marked with their time; a failed load never replaces them,
        // nor passes for a fresh one.
        refreshFailure_ = RefreshFailure{clock_.now(), QString::fromUtf8(reason)};
    } else if (!background) {
        error_ = QString::fromUtf8(reason);
        loading_ = false;
    }
    emit changed();
    loadEnded();
}

void PortfolioModel::show(P::Snapshot snapshot)
{
    summary_ = std::move(snapshot.summary);
    positions_ = std::move(snapshot.positions);
    pendingRequests_ = std::move(snapshot.pendingRequests);
    repositionBufferUsd_ = snapshot.repositionBufferUsd;
    briselSummary_ = std::move(snapshot.briselSummary);
    briselPreview_ = snapshot.briselPreview;
    briselFailed_ = snapshot.briselFailed;
    error_.reset();
    refreshFailure_.reset();
    lastUpdated_ = clock_.now();
    loading_ = false;
    refreshing_ = false;
    // Runs after the new summary is stored and before the signal, so listeners see the figures and
    // the end of settling together.
    checkSettled();
    emit changed();
}

void PortfolioModel::settleTick()
{
    if (!settling_) return;
    // The deadline itself still counts as inside the window. A tick that falls into a running load
    // is dropped by load(), and the next tick tries again.
    if (nowMs() <= settleDeadline_) {
        load(true, false);
        return;
    }
    clearMarker();
    settling_ = false;
    emit changed();
    settleTimer_.reset(); // last: this runs inside that timer's callback
}

void PortfolioModel::startSettlingIfMarked()
{
    if (!host_) return;
    const auto deposits = host_->deposits();
    if (!deposits) return;
    const std::optional<Marker> marker = storedMarker(*deposits);
    if (marker && marker->at && nowMs() - *marker->at < P::settleMarkerMaxAgeMs) {
        // Counted from the marker's time, not from now, so reopening the page does not lengthen
        // the window.
        settleDeadline_ = *marker->at + P::settleWindowMs;
        // The first snapshot of this start becomes the baseline; one left from an earlier start
        // could belong to other figures.
        settleBaseGross_.reset();
        settling_ = true;
        emit changed();
        return;
    }
    clearMarker();
}

void PortfolioModel::checkSettled()
{
    if (!settling_ || !summary_) return;
    const double gross = P::grossDeposits(summaryValue());
    if (!settleBaseGross_) {
        settleBaseGross_ = gross;
    } else if (gross > *settleBaseGross_ + 0.01) {
        clearMarker();
        settling_ = false;
        settleTimer_.reset();
    }
}

void PortfolioModel::setView(P::View view)
{
    view_ = view;
    emit changed();
}

std::optional<QString> PortfolioModel::briselError() const
{
    // Kept apart from error_: a failed holding does not hide the rest of the snapshot.
    if (!briselFailed_) return std::nullopt;
    return QString::fromUtf8(briselErrorText);
}

std::optional<QString> PortfolioModel::lastUpdatedText() const
{
    return PortfolioTexts::lastUpdatedLine(lastUpdated_);
}

std::optional<QString> PortfolioModel::refreshFailedText() const
{
    // Both are needed, since the line names the failure and the time of the figures that still
    // stand.
    if (!refreshFailure_ || !lastUpdated_) return std::nullopt;
    return PortfolioTexts::refreshFailedLine(refreshFailure_->at, refreshFailure_->reason, *lastUpdated_);
}

double PortfolioModel::holdingsUsd() const
{
    return P::holdings(summaryValue());
}

QString PortfolioModel::holdingsText() const
{
    return PortfolioTexts::moneyText(holdingsUsd());
}

QString PortfolioModel::aprText() const
{
    return PortfolioTexts::percentText(P::headerApr(summaryValue(), positions_, briselSummary_, briselPreview_));
}

PortfolioTexts::StatTexts PortfolioModel::statTexts() const
{
    return PortfolioTexts::statTexts(P::stats(summaryValue(), positions_, repositionBufferUsd_));
}

PortfolioTexts::PendingTexts PortfolioModel::pendingTexts() const
{
    return PortfolioTexts::pendingTexts(pendingRequests_);
}

std::vector<P::Position> PortfolioModel::ultraPositions() const
{
    return P::ultraPositions(positions_);
}

PortfolioTexts::TabCounts PortfolioModel::tabCounts() const
{
    return PortfolioTexts::tabCounts(positions_);
}

P::MaturityInputs PortfolioModel::maturity() const
{
    P::MaturityInputs inputs = P::maturityInputs(summaryValue(), positions_, briselSummary_, view_, nowMs(), briselPreview_);
    // The figures alone may allow the card, but it stays hidden while the page is loading or shows
    // an error.
    inputs.show = inputs.show && showsContent();
    return inputs;
}

void PortfolioModel::clearMarker()
{
    if (!host_) return;
    // A marker that cannot be removed stays, and is read again and dropped at the next start.
    if (const auto deposits = host_->deposits()) {
        try {
            deposits->remove(P::depositPendingKey);
        } catch (const std::exception&) {
        }
    }
}

} // namespace kovra
