/*
 * Takes the explorer page from sign-in to a loaded tab. A start signs in on a worker, and
 * started() or startFailed() turns its outcome into a load state, a message and the signed-in
 * wallet. State changes go out through publish(), which emits changed() and then lets runTasks()
 * load the active tab if loadKey() has moved; the tab models' own changes come back through the
 * same path. Requests get their client from sessionClient(), which hands out none and queues a
 * restart once the portal session has left the signed-in wallet.
 */
#include "Views/Explorer/ExplorerModel.hpp"

#include <chrono>
#include <utility>

#include <QStringList>

#include "Accounts/WalletAddress.hpp"
#include "Base/UserSentence.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriError.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

using Kind = ExplorerFormat::Search::Kind;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

// What the start's worker hands back. A failed configuration request travels beside the session
// instead of replacing it, so the signed-in wallet is recorded before the failure is shown.
struct ExplorerModel::Started {
    VantriPortalSession::Result session;
    Json config;
    std::exception_ptr configFailed;
};

ExplorerModel::ExplorerModel(PortalHost& host, const Clock& clock, QObject* parent)
    : QObject(parent), host_(&host), clock_(clock), startTask_(this), searchTask_(this)
{
    // The tab models hold this function and not a client, so that each load asks anew which wallet
    // is current.
    auto client = [this] { return sessionClient(); };
    overview_ = new ExplorerOverviewModel(client, this);
    portfolio_ = new ExplorerPortfolioModel(client, this);
    pools_ = new ExplorerPoolsModel(client, this);
    // A tab's change goes through publish() because it may have moved that tab's part of
    // loadKey(), which calls for a load.
    connect(overview_, &ExplorerOverviewModel::changed, this, &ExplorerModel::publish);
    connect(portfolio_, &ExplorerPortfolioModel::changed, this, &ExplorerModel::publish);
    connect(pools_, &ExplorerPoolsModel::changed, this, &ExplorerModel::publish);
    connect(&host, &PortalHost::pathChanged, this, [this] {
        // The route leaving the page says nothing about its tabs.
        if (host_ && host_->basePath() == QLatin1String(path)) publish();
    });
    // Another account has another portal wallet, perhaps: the session chooses it again.
    connect(&host, &PortalHost::publicKeyChanged, this, &ExplorerModel::restart);
}

// The names become part of loadKey(): two states sharing a name would hide the move between them
// from runTasks().
QString ExplorerModel::loadName(Load load)
{
    switch (load) {
    case Load::loading: return QStringLiteral("loading");
    case Load::ready: return QStringLiteral("ready");
    case Load::noWallet: return QStringLiteral("noWallet");
    case Load::denied: return QStringLiteral("denied");
    case Load::error: return QStringLiteral("error");
    }
    return {};
}

void ExplorerModel::appear()
{
    if (appeared_ || !host_) return;
    appeared_ = true;
    if (!seeded_) {
        seeded_ = true;
        const QString wallet = host_->handoffs().explorerWallet;
        // The cut is for the search field only; the portfolio gets the wallet whole.
        searchValue_ = wallet.left(searchLimit);
        portfolio_->setWallet(wallet);
    }
    start();
    // While the sign-in runs, this records a key for the loading state, for which loadTab() does
    // nothing. The later move to ready changes the key and brings the first load.
    publish();
}

void ExplorerModel::publish()
{
    emit changed();
    runTasks();
}

void ExplorerModel::runTasks()
{
    if (!appeared_ || !host_) return;
    if (const QString key = loadKey(); tabTaskKey_ != key) {
        // Stored before the load, because a load emits changed() and so comes back here through
        // publish(): with the former key still held, it would start the same load again without
        // end.
        tabTaskKey_ = key;
        if (!preloaded_) loadTab();
    }
    portfolio_->followSelection();
    pools_->followSelection();
}

void ExplorerModel::start()
{
    // A start already under way is left to finish, so calling this twice signs in once.
    if (load_ != Load::loading || startTask_.isRunning() || !host_) return;
    std::shared_ptr<VantriClient> client = host_->vantri();
    if (!client) {
        load_ = Load::error;
        statusMessage_ = QString::fromLatin1(unableToLoad);
        publish();
        return;
    }
    std::shared_ptr<VantriPortal> portal = host_->portal();
    // The worker works on copies of the client, the portal and the active key; the model itself is
    // touched only in the two callbacks.
    startTask_.run(
        QStringLiteral("explorer-start"),
        [client, portal, active = host_->publicKey()] {
            // A missing portal is reported with the sentence for a missing EVM wallet, which
            // startFailed() turns into noWallet.
            if (!portal) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::noEvmWallet));
            Started out;
            out.session = portal->ensure(active);
            // Asked only after ensure(), since the request is made for the address it settles on.
            // The failure is kept and not thrown, as started() needs the session either way.
            try {
                out.config = client->forWallet(out.session.wallet.address)->explorerConfig();
            } catch (...) {
                out.configFailed = std::current_exception();
            }
            return out;
        },
        [this](Started result) { started(std::move(result)); },
        [this](std::exception_ptr failure) { startFailed(failure); });
}

void ExplorerModel::restart()
{
    if (!appeared_ || preloaded_ || !host_) return;
    // Nothing begun for the former wallet lands on the next one.
    startTask_.cancel();
    searchTask_.cancel();
    overview_->drop();
    portfolio_->drop();
    pools_->drop();
    // The cancelled search has no callback left to replace its notice, which would otherwise stay
    // up. The outcome of a finished search is kept.
    if (feedback_.text == QString::fromUtf8(searching)) feedback_ = {};
    load_ = Load::loading;
    agentName_.clear();
    sessionWallet_.clear();
    statusMessage_.clear();
    generation_ = 0;
    // Together with the empty sessionWallet_, this makes sessionClient() answer nullptr until the
    // sign-in lands, so the tabs ask nothing through the plain client in between.
    restarted_ = true;
    // Needs load_ back at loading and the former task cancelled, as start() returns at once
    // otherwise.
    start();
    publish();
}

void ExplorerModel::queueRestart()
{
    // Several requests can find the session moved before the event loop turns; they share one
    // restart.
    if (restartQueued_) return;
    restartQueued_ = true;
    // Queued because the caller may be a loader in the middle of asking for its client, and
    // restart() would drop that loader's work underneath it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before anything else, so that a session moving again can queue the next
            // restart.
            restartQueued_ = false;
            // Started again meanwhile, or the session came back to the page's wallet.
            if (sessionWallet_.isEmpty() || sessionCurrent()) return;
            restart();
        },
        Qt::QueuedConnection);
}

bool ExplorerModel::sessionCurrent() const
{
    std::shared_ptr<VantriPortal> portal = host_ ? host_->portal() : nullptr;
    if (!portal) return false;
    const std::optional<std::string> chosen = portal->wallet();
    // The address alone is not enough: with generation_ at 3 and the portal at 4, the page is out
    // of date even when both name the same wallet. Addresses are compared by
    // WalletAddress::same(), not as plain text.
    return chosen && WalletAddress::same(*chosen, utf8(sessionWallet_)) && portal->generation() == generation_;
}

void ExplorerModel::started(Started result)
{
    // Has to be set before sessionCurrent() is asked below, which compares against it: restart()
    // left it at 0.
    if (std::shared_ptr<VantriPortal> portal = host_ ? host_->portal() : nullptr) generation_ = portal->generation();
    const Json empty{std::string()};
    // The profile may be absent, and its agent_name absent or null; each of these gives an empty
    // name.
    const Json* name = result.session.profile ? result.session.profile->find("agent_name") : nullptr;
    agentName_ = QString::fromStdString(JS::string(JS::coalesce({name, &empty})));
    sessionWallet_ = QString::fromStdString(result.session.wallet.address);
    statusMessage_.clear();
    // The session chose again while the start signed in: its new wallet is the page's.
    if (!sessionCurrent()) return queueRestart();
    if (restarted_) {
        restarted_ = false;
        // The tabs' follow-ups are asked again, for this wallet.
        portfolio_->drop();
        pools_->drop();
    }
    // Looked at only after the wallet is recorded, so the page knows its wallet even when the
    // configuration failed. The tabs stay unloaded, as load_ does not become ready.
    if (result.configFailed) return startFailed(result.configFailed);
    config_ = result.config.isObject() ? std::move(result.config) : Json::emptyObject();
    // This is what moves the key: the publish() that follows finds it changed and loads the active
    // tab.
    load_ = Load::ready;
    publish();
}

// Sorts a failure into noWallet, denied or error and picks its sentence. The missing-wallet
// message is tested before the status, so it wins even with a 403; a 403 with another message is
// denied, and a 500 with an empty message reads as unableToLoad.
void ExplorerModel::startFailed(std::exception_ptr failure)
{
    bool portal = false;
    try {
        // Thrown again only to learn its type: what is not a VantriError leaves `portal` false and
        // is worded below.
        std::rethrow_exception(failure);
    } catch (const VantriError& error) {
        portal = true;
        const std::string message = error.message();
        if (message == VantriPortalSession::noEvmWallet) {
            load_ = Load::noWallet;
            statusMessage_ = QString::fromLatin1(connectWallet);
        } else if (error.status() == 403) {
            load_ = Load::denied;
            statusMessage_ = QString::fromLatin1(inviteOnly);
        } else {
            load_ = Load::error;
            statusMessage_ = message.empty() ? QString::fromLatin1(unableToLoad) : QString::fromStdString(message);
        }
    } catch (...) {
    }
    if (!portal) {
        const std::string message = userSentence(failure, "");
        // The missing wallet is recognised by its sentence here too, since it may arrive as
        // another type of exception.
        load_ = message == VantriPortalSession::noEvmWallet ? Load::noWallet : Load::error;
        statusMessage_ = load_ == Load::noWallet ? QString::fromLatin1(connectWallet)
                         : message.empty()       ? QString::fromLatin1(unableToLoad)
                                                 : QString::fromStdString(message);
    }
    publish();
}

std::shared_ptr<VantriClient> ExplorerModel::sessionClient()
{
    std::shared_ptr<VantriClient> client = host_ ? host_->vantri() : nullptr;
    if (!client) return client;
    if (sessionWallet_.isEmpty()) return restarted_ ? nullptr : client;
    // show() fills sessionWallet_ without signing in, so a preloaded page skips the comparison,
    // which would otherwise withhold the client.
    if (!preloaded_ && !sessionCurrent()) {
        queueRestart();
        return nullptr;
    }
    return client->forWallet(utf8(sessionWallet_));
}

// When the sign-in succeeds on the pools tab, the key goes from "loading|pools|..." to
// "ready|pools|...", and that move alone brings the load. A value that should trigger a reload of
// the active tab has to show up in here.
QString ExplorerModel::loadKey() const
{
    return QStringList{loadName(load_), tab(), pools_->loadKey(), portfolio_->loadKey()}.join(QLatin1Char('|'));
}

QString ExplorerModel::tab() const
{
    return QString::fromStdString(ExplorerFormat::tab(host_ ? utf8(host_->hash()) : std::string()));
}

void ExplorerModel::loadTab()
{
    if (load_ != Load::ready) return;
    const QString active = tab();
    if (active == QLatin1String("portfolio")) portfolio_->load(1);
    else if (active == QLatin1String("pools")) pools_->load();
    else overview_->load(1);
}

// No tab is stored: the route moves, and tab() reads it back from the host's fragment.
void ExplorerModel::setTab(const QString& tab)
{
    if (!host_ || host_->state() != AuthSession::State::unlocked) return;
    host_->go(QString::fromLatin1(path) + QLatin1Char('#') + tab);
}

// An empty or malformed input ends with a message and no request. A hash asks for the transaction.
// An address asks for pools first and opens the pool on an exact match, else it is taken as a
// wallet.
void ExplorerModel::search()
{
    // A newer search decides the feedback, whatever an older one still delivers.
    searchTask_.cancel();
    const ExplorerFormat::Search input = ExplorerFormat::classify(utf8(searchValue_));
    if (input.kind == Kind::empty || input.kind == Kind::invalid) {
        feedback_ = {QString::fromLatin1(input.kind == Kind::empty ? enterSomething : malformed), 2};
        publish();
        return;
    }
    feedback_ = {QString::fromUtf8(searching), 0};
    std::shared_ptr<VantriClient> client = sessionClient();
    if (input.kind == Kind::transaction) {
        // There is no client while the page starts again; the hash then counts as not found, and
        // the sheet of an earlier one closes.
        if (!client) {
            setTransaction(std::nullopt);
            feedback_ = {QString::fromLatin1(txNotFound), 2};
            publish();
            return;
        }
        const std::string hash = input.text;
        // Shared by a failed request and an answer that is not an object, so both read the same on
        // the page.
        auto notFound = [this] {
            setTransaction(std::nullopt);
            feedback_ = {QString::fromLatin1(txNotFound), 2};
            publish();
        };
        searchTask_.run(
            QStringLiteral("search|tx|") + QString::fromStdString(hash),
            [client, hash] { return client->explorerTransaction(hash); },
            [this, notFound](Json data) {
                if (!data.isObject()) return notFound();
                setTransaction(std::move(data));
                feedback_ = {QString::fromLatin1(txFound), 1};
                publish();
            },
            [notFound](std::exception_ptr) { notFound(); });
        publish();
        return;
    }
    // Lowered once, so that the comparison with the portal's rows ignores letter case; the same
    // text then goes on to openWallet() or openPool().
    const QString address = QString::fromStdString(TextCase::lower(input.text));
    if (!client) return openWallet(address);
    const std::string query = utf8(address);
    searchTask_.run(
        QStringLiteral("search|address|") + address,
        [client, query] { return client->explorerPoolDiscovery(std::nullopt, 1, 5, query, std::nullopt, std::nullopt); },
        [this, address](Json data) {
            const Json* rows = data.isObject() ? data.find("pools") : nullptr;
            if (rows && rows->array()) {
                for (const Json& row : *rows->array()) {
                    const Json* pool = row.isObject() ? row.find("pool_address") : nullptr;
                    // Only a row whose whole address equals the query opens the pool; finding
                    // other rows is not enough.
                    if (pool && QString::fromStdString(TextCase::lower(JS::string(pool))) == address)
                        return openPool(address);
                }
            }
            openWallet(address);
        },
        [this, address](std::exception_ptr) { openWallet(address); });
    publish();
}

void ExplorerModel::openWallet(const QString& address)
{
    // Kept with the host, where appear() of a later page picks it up.
    if (host_) host_->handoffs().explorerWallet = address;
    portfolio_->setWallet(address);
    searchValue_ = address;
    feedback_ = {};
    // The wallet is set before the route moves, so the load that the new tab sets off is already
    // for it.
    setTab(QStringLiteral("portfolio"));
    publish();
}

void ExplorerModel::openPool(const QString& address)
{
    pools_->reveal(address);
    feedback_ = {QString::fromLatin1(poolFound), 1};
    setTab(QStringLiteral("pools"));
    publish();
}

void ExplorerModel::setSearchValue(const QString& text)
{
    QString kept = text.left(searchLimit);
    // left() counts UTF-16 units and can split a pair: with an emoji at units 256 and 257, only
    // its high half would be kept. Dropping that half leaves 255 units of whole characters.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    if (kept == searchValue_) return;
    searchValue_ = kept;
    publish();
}

void ExplorerModel::closeTransaction()
{
    if (!txModal_) return;
    setTransaction(std::nullopt);
    publish();
}

// Emits transactionChanged() only, and nothing for an equal record; announcing changed() is left
// to the caller.
void ExplorerModel::setTransaction(std::optional<Json> record)
{
    if (record == txModal_) return;
    txModal_ = std::move(record);
    emit transactionChanged();
}

void ExplorerModel::open(const QString& link)
{
    if (!host_ || host_->state() != AuthSession::State::unlocked) return;
    // openLink is empty until the view sets it, and calling an empty std::function throws.
    if (openLink && WalletTokens::isWebLink(utf8(link))) openLink(link);
}

void ExplorerModel::show(Shown shown)
{
    // These flags turn a later appear() into a no-op, while preloaded_ also keeps runTasks() from
    // loading the tab and restart() from replacing the given state.
    appeared_ = true;
    seeded_ = true;
    preloaded_ = true;
    startTask_.cancel();
    load_ = shown.load;
    statusMessage_ = std::move(shown.statusMessage);
    agentName_ = std::move(shown.agentName);
    sessionWallet_ = std::move(shown.sessionWallet);
    config_ = shown.config.isObject() ? std::move(shown.config) : Json::emptyObject();
    feedback_ = std::move(shown.feedback);
    searchValue_ = std::move(shown.searchValue);
    setTransaction(std::move(shown.txModal));
    // Comes last because its changed() passes through publish() and so announces the fields set
    // above as well.
    overview_->show(std::move(shown.hero), std::move(shown.protocolTx), shown.overviewLoading,
                    std::move(shown.overviewError));
}

QString ExplorerModel::placeholder() const
{
    const Json* value = config_.find("search_placeholder");
    // An empty string is falsy as well, so a blank setting shows the default and not an empty
    // hint.
    if (!JS::truthy(value)) return QString::fromLatin1(defaultPlaceholder);
    return QString::fromStdString(JS::string(value));
}

std::optional<ExplorerTexts::Sheet> ExplorerModel::sheet() const
{
    if (!txModal_) return std::nullopt;
    // The record is kept raw and the clock read at each call, so the sheet is built for the
    // present moment.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    return ExplorerTexts::sheet(*txModal_, static_cast<int64_t>(now));
}

} // namespace kovra
