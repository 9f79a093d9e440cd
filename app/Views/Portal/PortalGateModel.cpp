/*
 * Decides whether a portal route may show its page by checking the wallet's portal session. Host
 * signals lead to refresh(), which starts check() when its key has changed; the worker chooses the
 * wallet, signs in and returns an Outcome, and finish() turns that into a status on the main
 * thread. Status changes go through set(), which also runs the loading dots and emits changed().
 * The run counter and the cancelled task keep an earlier check from writing over a later one.
 */
#include "Views/Portal/PortalGateModel.hpp"

#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include "Accounts/WalletAddress.hpp"
#include "Base/UserSentence.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriPortal.hpp"

namespace kovra {
namespace {

// An address that is only an address: a mail program must not read more into the link.
bool isPlainEmail(const std::string& email)
{
    // Exactly one "@" with text on both sides. "a@b" passes; "@b", "a@" and "a@b@c" do not.
    const auto at = email.find('@');
    if (email.empty() || email.size() > 254 || at == 0 || at == std::string::npos || at + 1 == email.size() ||
        email.find('@', at + 1) != std::string::npos)
        return false;
    // An allow-list, since "?" and "&" would start mailto header fields: "a@b?cc=c" is refused at
    // the "?".
    for (unsigned char c : email) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_' || c == '+' || c == '@';
        if (!allowed) return false;
    }
    return true;
}

} // namespace

const QString PortalGateModel::walletTitle = QStringLiteral("Your wallet is ready");
const QString PortalGateModel::walletText = QStringLiteral(
    "You don\u2019t need an invitation to use your wallet. See your balances, or receive coins to your address.");
const QString PortalGateModel::invitationText = QStringLiteral(
    "The Vantri portal is currently invite-only. Email the team to request access and we\u2019ll add your wallet.");
const QString PortalGateModel::errorFallback =
    QStringLiteral("We couldn\u2019t verify portal access right now. Try again in a moment.");
const QString PortalGateModel::productName = QStringLiteral("Vantri Liquidity Portal");

PortalGateModel::PortalGateModel(PortalHost& host, TimerSource& timers, QObject* parent)
    : QObject(parent), host_(host), timers_(timers), task_(this)
{
    if (const auto& client = host_.vantri()) {
        // The pointer is tested inside the queued call, on the thread where the model is
        // destroyed; a test on the calling thread could race with the destructor.
        QPointer<PortalGateModel> guard(this);
        hookId_ = client->setOnAccessDenied([guard](const std::optional<std::string>& wallet) {
            // Any thread: only the main thread touches the gate.
            auto* application = QCoreApplication::instance();
            if (!application) return;
            QMetaObject::invokeMethod(
                application, [guard, wallet] {
                    if (guard) guard->accessDenied(wallet);
                },
                Qt::QueuedConnection);
        });
    }
    connect(&host_, &PortalHost::pathChanged, this, &PortalGateModel::refresh);
    connect(&host_, &PortalHost::stateChanged, this, &PortalGateModel::refresh);
    connect(&host_, &PortalHost::publicKeyChanged, this, &PortalGateModel::refresh);
    // No signal announces the state the host is already in, so the first check starts here.
    refresh();
}

PortalGateModel::~PortalGateModel()
{
    if (const auto& client = host_.vantri()) client->removeOnAccessDenied(hookId_);
}

bool PortalGateModel::isProtectedPath(const QString& basePath)
{
    // The added slash keeps the match to whole segments: "/vantri/a" is a portal page, "/vantrix"
    // is not.
    for (const QString& root : {QStringLiteral("/vantri"), QStringLiteral("/vantri-support")})
        if (basePath == root || basePath.startsWith(root + QLatin1Char('/'))) return true;
    return false;
}

bool PortalGateModel::isProtected() const
{
    return isProtectedPath(host_.basePath());
}

QString PortalGateModel::checkKey() const
{
    return QString::fromLatin1(isProtected() ? "true" : "false") + QLatin1Char('|') +
           QString::fromStdString(host_.publicKey().value_or("")) + QLatin1Char('|') + QString::number(attempt_);
}

PortalGateModel::Shown PortalGateModel::shown() const
{
    // The route is asked first, so a denied or failed status hides nothing outside the portal.
    if (!isProtected() || status_ == Status::allowed) return Shown::content;
    if (status_ == Status::denied || status_ == Status::error) return Shown::notice;
    return Shown::loading;
}

void PortalGateModel::set(Status status, std::optional<QString> message, std::optional<QString> wallet)
{
    // A missing message or wallet keeps the earlier value, while an empty string clears it. The
    // status is stored before updateDots(), which reads it through shown(), and listeners hear of
    // the change last.
    status_ = status;
    if (message) message_ = *message;
    if (wallet) walletAddress_ = *wallet;
    updateDots();
    emit changed();
}

void PortalGateModel::refresh()
{
    // Leaving a route and coming back checks again; moving between portal pages does not.
    // A check made while locked is made again once unlocked.
    const QString key = checkKey() + (host_.state() == AuthSession::State::unlocked ? "|unlocked" : "|locked");
    // The same key means no new check, but listeners are still told, as the path may have changed.
    // Going from "true|0xabc|0|locked" to "true|0xabc|0|unlocked" does check again.
    if (checkedKey_ && *checkedKey_ == key) {
        emit changed();
        return;
    }
    checkedKey_ = key;
    check();
}

void PortalGateModel::check()
{
    // Cancelling drops the old task's result; the new run number drops wallet reports it has
    // already queued. Both come before the early returns, so locking or leaving the portal also
    // ends a running check.
    task_.cancel();
    const uint64_t run = ++run_;
    if (host_.state() != AuthSession::State::unlocked) return set(Status::checkingAccess);
    if (!isProtected()) return set(Status::allowed, QString(), QString());
    // A portal page never shows before its check allowed it: without a client or a session the
    // gate stays on the loading screen.
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    if (!client || !portal) return set(Status::checkingAccess, QString(), QString());

    // Reading the accounts is a keychain read and a key derivation: the wallet is known only once
    // the worker has read them.
    portal->forgetCheckedProfile();
    set(Status::checkingAccess, QString(), QString());
    // Read here because the worker must not touch the host, which belongs to the main thread.
    const std::optional<std::string> preferred = host_.publicKey();
    QPointer<PortalGateModel> guard(this);
    VantriPortalSession::Chosen chosen = [guard, run](const std::string& address, bool hasSession) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, run, wallet = QString::fromStdString(address), hasSession] {
                // A report queued by an earlier run, or delivered after this run has finished,
                // would put a settled gate back on the loading screen.
                if (guard && guard->run_ == run && guard->task_.isRunning())
                    guard->set(hasSession ? Status::checkingAccess : Status::authenticating, std::nullopt, wallet);
            },
            Qt::QueuedConnection);
    };
    task_.run(
        checkKey(),
        [portal, preferred, chosen]() -> Outcome {
            Outcome outcome;
            try {
                // One read of the accounts for the choice and the sign-in.
                const auto account = portal->account(preferred);
                // Named also when the check fails before its first request.
                outcome.wallet = account.wallet.address;
                auto result = portal->ensure(account, chosen);
                if (result.profile) outcome.checked = CheckedProfile{account.wallet.address, *result.profile};
                if (result.profile) {
                    const Json* address = result.profile->find("wallet_address");
                    // The address the portal's profile names, when it has one, replaces the
                    // account's own as the gate's wallet.
                    if (address && address->string() && !address->string()->empty()) outcome.wallet = *address->string();
                }
            } catch (...) {
                // Caught here so that the wallet found so far travels back with the failure; an
                // exception leaving the task would lose it.
                outcome.failure = std::current_exception();
            }
            return outcome;
        },
        [this](Outcome outcome) { finish(std::move(outcome)); });
}

void PortalGateModel::finish(Outcome outcome)
{
    const QString wallet = QString::fromStdString(outcome.wallet);
    if (!outcome.failure) {
        // Handed over before the page shows, which is when it checks.
        if (outcome.checked)
            if (auto portal = host_.portal()) portal->keepCheckedProfile(std::move(*outcome.checked));
        return set(Status::allowed, std::nullopt, wallet);
    }
    try {
        // Rethrown to sort the failure by type: a whitelist refusal or a missing EVM wallet
        // becomes the denied notice, everything else the error notice with retry.
        std::rethrow_exception(outcome.failure);
    } catch (const VantriError& error) {
        if (error.isWhitelistDenied()) return set(Status::denied, std::nullopt, wallet);
        // The wallet is cleared, so later refusals from the hook are ignored by accessDenied().
        if (error.message() == VantriPortalSession::noEvmWallet) return set(Status::denied, std::nullopt, QString());
        set(Status::error, QString::fromStdString(error.message()), wallet);
    } catch (...) {
        // Our own errors say what failed; anything else is not for the user to read.
        set(Status::error, QString::fromStdString(userSentence(std::current_exception(), "")), wallet);
    }
}

std::optional<PortalGateModel::CheckedProfile> PortalGateModel::takeCheckedProfile(PortalHost& host)
{
    auto portal = host.portal();
    return portal ? portal->takeCheckedProfile() : std::nullopt;
}

void PortalGateModel::accessDenied(const std::optional<std::string>& wallet)
{
    // Without a known wallet there is nothing to compare a refusal with. A report that names no
    // wallet counts for the gate's own; one that names another wallet is dropped.
    if (walletAddress_.isEmpty()) return;
    const std::string reported = WalletAddress::comparable(wallet.value_or(""));
    if (!reported.empty() && !WalletAddress::same(reported, walletAddress_.toStdString())) return;
    set(Status::denied);
}

void PortalGateModel::updateDots()
{
    if (shown() != Shown::loading) {
        dotTimer_.reset();
        return;
    }
    // A running timer is kept: going from checkingAccess to authenticating stays on the loading
    // screen, and a restart would make the dots stutter.
    if (dotTimer_) return;
    dotTimer_ = timers_.every(dotInterval, [this] {
        // Cycles 1, 2, 3, 1.
        dots_ = dots_ <= 2 ? dots_ + 1 : 1;
        emit changed();
    });
}

QString PortalGateModel::title() const
{
    return status_ == Status::error ? QStringLiteral("Unable to verify access") : QStringLiteral("Whitelist is private.");
}

QString PortalGateModel::body() const
{
    if (status_ != Status::error) return invitationText;
    // The message is empty when the failure had no sentence fit for the user, as finish() passes
    // "" as the fallback.
    return message_.isEmpty() ? errorFallback : message_;
}

QString PortalGateModel::operatorEmail() const
{
    return QString::fromStdString(VantriEnv::operatorEmail());
}

QString PortalGateModel::mailtoLink() const
{
    const std::string email = VantriEnv::operatorEmail();
    if (!isPlainEmail(email)) return {};
    return QStringLiteral("mailto:") + QString::fromStdString(email);
}

void PortalGateModel::openWallet()
{
    host_.go(QStringLiteral("/wallet"));
}

void PortalGateModel::openReceive()
{
    host_.go(QStringLiteral("/wallet/receive"));
}

void PortalGateModel::retry()
{
    // The attempt is part of the key, so "true|0xabc|0" becomes "true|0xabc|1" and refresh()
    // cannot take it for a check already made.
    ++attempt_;
    refresh();
}

void PortalGateModel::back()
{
    host_.back();
}

} // namespace kovra
