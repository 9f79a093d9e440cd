/*
 * Holds the state of the market sign-in and moves it forward: a chosen account, then a challenge
 * waiting to be signed, then the positions read after signing. Requests run through two keyed
 * tasks, one for the account list and one shared by the challenge and the sign-in, and their
 * answers change the members and emit changed. The busy flag keeps a second request from starting
 * while one runs, and a failure leads back to the account list. The page to return to is taken
 * from the host at construction and used at the end.
 */
#include "Views/Market/P2PConnectModel.hpp"

#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// What a sign-in gives: the session is the client's; the positions, when they were read as an
// object.
struct SignedIn {
    std::optional<Json> position;
};

} // namespace

P2PConnectModel::P2PConnectModel(MarketHost& host, QObject* parent)
    : QObject(parent), host_(&host), accountsTask_(this), task_(this), asker_(host.takeAsker())
{
}

// Without a service nothing is read and the list stays empty. The worker holds its own shared
// pointer, so the service outlives the request even if the host lets go of it. With exactly one
// account that one is chosen; with two, none is, and connecting waits for select.
void P2PConnectModel::start()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    if (!service) return;
    accountsTask_.run(
        "p2p-accounts", [service] { return service->accounts(); },
        [this](std::vector<P2PService::Account> accounts) {
            accounts_ = std::move(accounts);
            if (accounts_.size() == 1) selected_ = q(accounts_.front().address);
            emit changed();
        });
}

void P2PConnectModel::select(const QString& address)
{
    // Clicking the chosen account again changes nothing, so a request under way for it goes on.
    // When none is chosen yet, any address differs and passes.
    if (selected_ == address) return;
    selected_ = address;
    // A challenge or sign-in under way was for the other account.
    if (challenge_ || busy_) {
        task_.cancel();
        challenge_.reset();
        busy_ = false;
    }
    emit changed();
}

// The common end of a failed challenge or sign-in. Dropping the challenge ends the confirmation,
// so another attempt begins with connect and a fresh challenge.
void P2PConnectModel::fail(const std::exception_ptr& failure)
{
    error_ = q(p2pError(failure).message());
    challenge_.reset();
    busy_ = false;
    emit changed();
}

// Inside this class the name hides QObject::connect, so wiring a signal here needs the qualified
// name.
void P2PConnectModel::connect()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    if (!selected_ || busy_ || !service) return;
    error_.reset();
    // Set before the task runs, so a second click returns at the check above. Both handlers clear
    // it again.
    busy_ = true;
    emit changed();
    const std::string address = selected_->toStdString();
    task_.run(
        "p2p-challenge|" + *selected_, [service, address] { return service->challenge(address); },
        [this](P2PClient::Challenge challenge) {
            challenge_ = std::move(challenge);
            busy_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

std::vector<P2PSignedLine> P2PConnectModel::signedLines() const
{
    return challenge_ ? p2pSignedLines(*challenge_) : std::vector<P2PSignedLine>{};
}

// Signs the challenge that signedLines shows. The worker gets a copy of it, so resetting the
// member meanwhile does not change what is signed.
void P2PConnectModel::sign()
{
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    if (!challenge_ || busy_ || !service) return;
    error_.reset();
    busy_ = true;
    emit changed();
    task_.run(
        "p2p-sign-in|" + *selected_,
        [service, challenge = *challenge_] {
            service->signIn(challenge);
            SignedIn out;
            // The session is stored once signed in; positions that cannot be read leave the page
            // on its list without a message.
            try {
                Json position = service->client().position();
                // Anything but an object counts as no positions, so the readers below can look up
                // fields directly.
                if (position.isObject()) out.position = std::move(position);
            } catch (const CancelledError&) {
                // Must stand before the catch-all, which would otherwise swallow the cancellation
                // and let the task end as a finished sign-in.
                throw;
            } catch (...) {
            }
            return out;
        },
        [this](SignedIn done) {
            challenge_.reset();
            position_ = std::move(done.position);
            busy_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

// Does nothing while the signature is under way, so a sign-in already started is not hidden from
// the user.
void P2PConnectModel::cancel()
{
    if (!challenge_ || busy_) return;
    challenge_.reset();
    emit changed();
}

QString P2PConnectModel::positionsTitle() const
{
    const Json* address = position_ ? position_->find("address") : nullptr;
    return QStringLiteral("Positions for ") + q(P2PFormat::shortAddr(JS::string(address)));
}

// One entry per element of the list; a missing list or one that is no array gives none. Category 1
// reads as A and any other value as B, so category 1 with phase 2 becomes "Category A · Phase 2".
std::vector<P2PConnectModel::Position> P2PConnectModel::positions() const
{
    std::vector<Position> out;
    const Json* list = position_ ? position_->find("positions") : nullptr;
    if (!list || !list->array()) return out;
    for (const Json& element : *list->array()) {
        // An element that is no object is read as an empty one, so it still yields an entry and
        // the lookups below stay valid.
        const Json row = element.isObject() ? element : Json::emptyObject();
        out.push_back({QStringLiteral("Category ") + (JS::number(row.find("category")) == 1 ? "A" : "B") +
                           QStringLiteral(" · Phase ") + q(JS::string(row.find("phase"))),
                       q(P2PFormat::ulvar(row.find("unsoldUlvar"), 4)) + QStringLiteral(" unsold · "),
                       q(P2PFormat::ulvar(row.find("freeToListUlvar"), 4)) + QStringLiteral(" free")});
    }
    return out;
}

void P2PConnectModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PConnectModel::proceed()
{
    // The asking page is kept rather than used up, so calling this again leads to the same place.
    if (host_) host_->goWhenUnlocked(asker_.value_or(MarketHost::Route{QStringLiteral("/p2p"), {}}));
}

} // namespace kovra
