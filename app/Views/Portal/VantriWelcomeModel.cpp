/*
 * Decides where a wallet goes from the welcome page and runs the background work behind that
 * decision. check() looks for a usable session, and getStarted() obtains one. Both copy the public
 * key when they start, share the one KeyedTask and hand a result to routeOn(), which navigates
 * only if stillHere() finds the same account, unlocked, on this page. A view reads checking_,
 * connecting_ and error_ again after each changed().
 */
#include "Views/Portal/VantriWelcomeModel.hpp"

#include "Base/UserSentence.hpp"
#include "Encoding/JS.hpp"
#include "Session/AuthSession.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

using Result = VantriPortalSession::Result;

QString VantriWelcomeModel::route(const Result& result, bool depositMade)
{
    // Absent fields stay null pointers and go to the JS helpers that way. With no name and no
    // positions known, a deposit made in this run is still enough to lead to "/vantri".
    const Json* user = nullptr;
    const Json* connectPositions = nullptr;
    if (result.connectResult) {
        const Json* found = result.connectResult->find("user");
        if (found && found->isObject()) user = found->find("agent_name");
        connectPositions = result.connectResult->find("has_positions");
    }
    const Json* profileName = result.profile ? result.profile->find("agent_name") : nullptr;
    const bool named = JS::truthy(JS::logicalOr({user, profileName}));
    const bool positions = JS::truthy(connectPositions) || depositMade;
    return QString::fromLatin1(named || positions ? portfolioPath : agentPath);
}

VantriWelcomeModel::VantriWelcomeModel(PortalHost& host, QObject* parent) : QObject(parent), host_(host), task_(this)
{
    // Another account checks again; a check that ended while locked is made again once unlocked.
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        // checking_ also stays true after a check that succeeded, so an account switch before the
        // next page appears starts over with the new key. Once the card shows, a switch starts
        // nothing.
        if (started_ && checking_) check();
    });
    connect(&host_, &PortalHost::stateChanged, this, [this] {
        // routeOn() drops a result that arrives while locked and leaves checking_ true; without
        // this retry the checking view would stay up after unlocking. A check still running is
        // left to finish.
        if (started_ && checking_ && !task_.isRunning() && host_.state() == AuthSession::State::unlocked) check();
    });
}

void VantriWelcomeModel::start()
{
    // The view calls this on every show, but only the first counts. started_ also keeps the two
    // connections above idle until then.
    if (started_) return;
    started_ = true;
    check();
}

QString VantriWelcomeModel::walletName() const
{
    const QString name = host_.accountName();
    return name.isEmpty() ? QString::fromLatin1(connectedWallet) : name;
}

bool VantriWelcomeModel::stillHere(const std::optional<std::string>& startedFor) const
{
    // The keys are compared as optionals, so two absent keys count as the same account.
    return host_.state() == AuthSession::State::unlocked && host_.basePath() == QLatin1String(path) &&
           host_.publicKey() == startedFor;
}

void VantriWelcomeModel::routeOn(const Result& result, const std::optional<std::string>& startedFor)
{
    if (!stillHere(startedFor)) return;
    // depositMade is read only now, so a deposit recorded while the work ran counts too.
    host_.go(route(result, host_.handoffs().depositMade), true);
}

void VantriWelcomeModel::check()
{
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    const std::optional<std::string> publicKey = host_.publicKey();
    if (!client || !portal) {
        task_.cancel();
        checking_ = false;
        emit changed();
        return;
    }
    // The access gate signed in on entering the portal: the check only reuses that session.
    task_.run(
        QStringLiteral("welcome-check|") + QString::fromStdString(publicKey.value_or("")),
        [client, portal, publicKey]() -> std::optional<Result> {
            // Runs on a worker with its own shared pointers and a copy of the key, and touches no
            // member of this object.
            const auto wallet = portal->account(publicKey).wallet;
            auto found = VantriPortalSession::validatedProfile(*client, wallet.address);
            if (!found.profile) return std::nullopt;
            // connectResult is left unset, so route() decides here from the profile's agent name
            // and depositMade alone.
            Result result;
            result.profile = std::move(found.profile);
            result.wallet = wallet;
            return result;
        },
        [this, publicKey](std::optional<Result> result) {
            if (result) {
                // The checking view stays until the next page replaces this one.
                routeOn(*result, publicKey);
                return;
            }
            checking_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            // A failed check is silent: error_ stays as it was and the card simply appears.
            checking_ = false;
            emit changed();
        });
}

void VantriWelcomeModel::getStarted()
{
    if (connecting_) return;
    error_.clear();
    std::shared_ptr<VantriClient> client = host_.vantri();
    std::shared_ptr<VantriPortal> portal = host_.portal();
    const std::optional<std::string> publicKey = host_.publicKey();
    if (!client) {
        error_ = QString::fromLatin1(noClient);
        checking_ = false;
        emit changed();
        return;
    }
    connecting_ = true;
    emit changed();
    task_.run(
        QStringLiteral("welcome-start|") + QString::fromStdString(publicKey.value_or("")),
        [portal, publicKey] {
            if (!portal) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::noEvmWallet));
            // Signs only when the stored session is gone or refused.
            return portal->ensure(publicKey);
        },
        [this, publicKey](Result result) {
            routeOn(result, publicKey);
            // When routeOn() stays put, clearing both flags brings back the card with a button
            // that can be pressed again.
            connecting_ = false;
            checking_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            error_ = QString::fromStdString(userSentence(failure, noClient));
            connecting_ = false;
            checking_ = false;
            emit changed();
        });
}

void VantriWelcomeModel::backToWallet()
{
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QString::fromLatin1(walletPath));
}

} // namespace kovra
