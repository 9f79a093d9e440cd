/*
 * Runs the wallet home, turning the host's engine, account and services into the token list, total
 * and activity list on screen. Host signals, user actions and the timer lead to two loads; each
 * copies what it needs on the main thread, works on the pool, then stores its result and emits
 * changed. The engine key names the token load, and the activity key, which contains it, names the
 * history read, so the engine key must be settled first. The chosen tab and network are also kept
 * in the host's home place, where the next home starts.
 */
#include "Views/Wallet/WalletHomeModel.hpp"

#include <cmath>

#include <QPointer>
#include <QStringList>

#include "Views/Wallet/WalletHost.hpp"
#include "App/CSVExport.hpp"
#include "App/PendingTransferWatch.hpp"
#include "App/RouteState.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Network/TaskKit.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

// The bytes are read as UTF-8, so names and symbols outside ASCII survive the step from the wallet
// code to Qt.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

using RecordText::member;

// What one history read carries back from the pool. The records are only the pages asked for,
// while total counts the whole list, which is how the screen knows that more can be shown.
struct History {
    JsonArray records;
    std::size_t total = 0;
    std::vector<WalletDates::DayGroup> groups;
};

} // namespace

// A field left empty in the environment falls back to the application's or the host's own object.
// The host's signals are connected before the first load starts, so a change that arrives while it
// runs is heard.
WalletHomeModel::WalletHomeModel(WalletHost& host, Environment environment, QObject* parent)
    : QObject(parent), host_(host), clock_(environment.clock ? *environment.clock : Clock::system()),
      warm_(environment.warmTokens ? *environment.warmTokens : host.warmTokens()),
      isActive_(std::move(environment.isApplicationActive)),
      tokenLoad_(this, environment.pool ? environment.pool : QThreadPool::globalInstance()),
      historyRead_(this, environment.pool ? environment.pool : QThreadPool::globalInstance())
{
    connect(&host_, &WalletHost::engineChanged, this, &WalletHomeModel::engineKeyMayHaveChanged);
    connect(&host_, &WalletHost::publicKeyChanged, this, &WalletHomeModel::engineKeyMayHaveChanged);
    connect(&host_, &WalletHost::accountChanged, this, &WalletHomeModel::changed);
    TimerSource& timers = environment.timers ? *environment.timers : TimerSource::main();
    timer_ = timers.every(refreshInterval, [this] { tick(); });
    connect(&host_.pendingTransfers(), &PendingTransferWatch::settled, this, [this] {
        // The reread keeps transactionsWanted_, so a user who had opened 200 records is still
        // given up to 200 once the transfer settles.
        if (tab_ == Tab::activity) fetchTransactions();
    });
    connect(&host_, &WalletHost::balancesMoved, this, [this] {
        if (!engine()) return;
        // A load begun before the transfer settled may have asked the portfolio since its list was
        // dropped, with an answer from before the settlement. It is called off first and its
        // request forgotten, so that this load asks afresh instead of being held to the floor.
        // The prefetch this home started goes first: asking after the clear, it would hold the
        // refresh to the portfolio client's floor. The host dropped its own lists already; this is
        // the same table unless the home was given another.
        warm_.forget(host_.publicKey().value_or(""));
        tokenLoad_.cancel();
        if (auto portfolio = host_.portfolio()) portfolio->clearCache();
        fetchTokens(true);
    });
    // The tab and network are part of the activity key, so they are restored before that key is
    // first built. The other way round, a home left on Activity would open there without reading
    // the history.
    restorePlace();
    engineKeyMayHaveChanged();
    pendingWatch_ = host_.pendingTransfers().watch();
}

WalletHomeModel::~WalletHomeModel() = default;

// The shared pointer is returned by value, so a caller's local copy keeps the engine alive even
// when the host replaces it during the call.
std::shared_ptr<WalletEngine> WalletHomeModel::engine() const
{
    return host_.engine();
}

// Derived values.

QString WalletHomeModel::engineKey() const
{
    const auto& engine = host_.engine();
    const QString chain = engine ? text(engine->chainId()) : QString();
    const auto identity = engine ? reinterpret_cast<quintptr>(engine.get()) : quintptr(0);
    // For public key abc on chain 1 this gives "abc|1|" and the engine's address as a number;
    // without an engine it gives "abc||0". The address is in the key so that a new engine object
    // on the same account and chain still counts as a change.
    return text(host_.publicKey().value_or("")) + QLatin1Char('|') + chain + QLatin1Char('|') + QString::number(identity);
}

QString WalletHomeModel::publicKey() const
{
    return text(host_.publicKey().value_or(""));
}

QString WalletHomeModel::accountName() const
{
    const auto& account = host_.account();
    return account && !account->accountName.empty() ? text(account->accountName) : QStringLiteral("Account");
}

// A row that names its network is matched by that name, ignoring case, so "eth" and "ETH" agree. A
// row without one counts as the engine's own network, and is left out when there is no engine to
// ask.
JsonArray WalletHomeModel::filteredTokens() const
{
    if (selectedNetwork_ == QLatin1String(allNetworks)) return tokens_;
    const QString wanted = selectedNetwork_.toUpper();
    const auto& engine = host_.engine();
    JsonArray out;
    for (const Json& token : tokens_) {
        const std::string* network = member(token, "networkSymbol");
        const bool belongs = network && !network->empty() ? text(*network).toUpper() == wanted
                                                          : engine && text(engine->networkSymbol()).toUpper() == wanted;
        if (belongs) out.push_back(token);
    }
    return out;
}

double WalletHomeModel::totalUSD() const
{
    return WalletTokens::pricedTotal(filteredTokens()).usd;
}

QString WalletHomeModel::totalText() const
{
    // Coins without a price sum to nothing known, not to $0.00: the list shows them as "—" too.
    const auto total = WalletTokens::pricedTotal(filteredTokens());
    // The dash needs both no priced coin and at least one left out. An empty list therefore still
    // shows a zero amount, and a single priced coin is enough to show a sum, with the rest named
    // in totalNote().
    if (total.priced == 0 && (!total.unpriced.empty() || !total.unread.empty())) return QStringLiteral("—");
    return text(WalletTokens::usd(total.usd, false));
}

QString WalletHomeModel::totalNote() const
{
    const auto total = WalletTokens::pricedTotal(filteredTokens());
    // Joins the names behind their lead, for example two unpriced coins A and B as "Not included,
    // no price known: A, B".
    auto sentence = [](const QString& lead, const std::vector<std::string>& names) {
        QStringList symbols;
        for (const auto& symbol : names) symbols << text(symbol);
        return names.empty() ? QString() : lead + symbols.join(QStringLiteral(", "));
    };
    QStringList notes;
    if (!total.unread.empty()) notes << sentence(QStringLiteral("Not included, balance could not be read: "), total.unread);
    if (!total.unpriced.empty()) notes << sentence(QStringLiteral("Not included, no price known: "), total.unpriced);
    return notes.join(QLatin1Char('\n'));
}

// A selection the engine does not list, or a listed network without a name, falls back to the
// plain word. The symbol is compared exactly here, while filteredTokens() ignores case.
QString WalletHomeModel::networkLabel() const
{
    if (selectedNetwork_ == QLatin1String(allNetworks)) return QStringLiteral("All popular networks");
    if (const auto& engine = host_.engine()) {
        const std::string wanted = selectedNetwork_.toStdString();
        for (const Json& network : engine->chains()) {
            const std::string* symbol = member(network, "symbol");
            if (!symbol || *symbol != wanted) continue;
            const std::string* name = member(network, "name");
            return name ? text(*name) : QStringLiteral("Network");
        }
    }
    return QStringLiteral("Network");
}

// A network lacking a name or symbol keeps its entry with empty text, so the list is one longer
// than the engine's chains. The view turns a menu position back into a symbol through this same
// order.
std::vector<WalletHomeModel::NetworkChoice> WalletHomeModel::networkChoices() const
{
    std::vector<NetworkChoice> choices{{QStringLiteral("All popular networks"), QString::fromLatin1(allNetworks)}};
    if (const auto& engine = host_.engine()) {
        for (const Json& network : engine->chains()) {
            const std::string* name = member(network, "name");
            const std::string* symbol = member(network, "symbol");
            choices.push_back({name ? text(*name) : QString(), symbol ? text(*symbol) : QString()});
        }
    }
    return choices;
}

// Only an isNative that is really the boolean true rules a token out. When the field is absent or
// of another type, the contract address alone decides.
bool WalletHomeModel::hasContract(const Json& token)
{
    const Json* native = token.find("isNative");
    if (native && native->boolean() == std::optional<bool>(true)) return false;
    const std::string* address = member(token, "tokenAddress");
    return address && !address->empty();
}

// Chain ids are compared as text in the form chainIdText() gives. With the engine on chain 1, and
// chains 1, 2 and 3 of which the portfolio service covers 2, only 3 is returned.
JsonArray WalletHomeModel::networksListedOnCopies(const JsonArray& chains, const std::string& engineChainId)
{
    JsonArray out;
    for (const Json& network : chains) {
        if (!network.isObject() || WalletEngine::chainIdText(network.find("chainId")) == engineChainId) continue;
        if (PortfolioClient::covers(RecordText::text(network, "symbol")) || ExtraChainBalances::covers(network)) continue;
        out.push_back(network);
    }
    return out;
}

// The id is encoded because it becomes part of a path, where a slash inside it would otherwise
// start a new segment.
QString WalletHomeModel::transactionRoute(const Json& record)
{
    const std::string id = WalletActivity::rowId(record);
    return QStringLiteral("/wallet/tx/") + (id.empty() ? QStringLiteral("unnamed") : text(PercentEncoding::encodeComponent(id)));
}

// Triggers.

void WalletHomeModel::engineKeyMayHaveChanged()
{
    const QString key = engineKey();
    // One switch can raise several host signals. Those that leave the key as it was only redraw,
    // so they do not restart the load that the first one began.
    if (started_ && key == engineKey_) return emit changed();
    started_ = true;
    engineKey_ = key;
    // Whatever ran for the previous key is dropped.
    tokenLoad_.cancel();
    firstLoadPending_ = false;
    // Without an engine no load follows that could end the refresh, so it is ended here. With one,
    // refreshing_ stays as it is until the new load finishes.
    if (!engine()) refreshing_ = false;
    // The flag is read and cleared in one step, so a network switch forces fresh answers for one
    // load and later key changes may use the caches again.
    initialLoad(std::exchange(nextLoadRefreshes_, false));
    activityKeyMayHaveChanged();
    emit changed();
}

// Called after anything that goes into the key may have changed, and does nothing when the key
// comes out the same. A new key calls off the running read and goes back to the first page,
// because the old page count belonged to another list.
void WalletHomeModel::activityKeyMayHaveChanged()
{
    const QString key = (tab_ == Tab::tokens ? QStringLiteral("tokens|") : QStringLiteral("activity|")) + selectedNetwork_ +
                        QLatin1Char('|') + engineKey_;
    if (key == activityKey_) return;
    activityKey_ = key;
    historyRead_.cancel();
    transactionsLoading_ = false;
    transactionsWanted_ = activityPage;
    if (tab_ == Tab::activity) fetchTransactions();
    emit changed();
}

void WalletHomeModel::tick()
{
    if (isActive_ && !isActive_()) return;
    // A load under way already brings fresh rows; replacing it would drop a refresh's or a first
    // load's result in favour of cached answers.
    if (!engine() || tokenLoad_.isRunning()) return;
    // False lets the services answer from their caches, which keeps the periodic reload light.
    fetchTokens(false);
}

// Loads.

void WalletHomeModel::initialLoad(bool refresh)
{
    // Nothing starts without an engine, and loading_ keeps its value. It is true from the
    // beginning, so a home opened without an engine shows skeletons until one arrives.
    if (!engine()) return;
    loading_ = true;
    firstLoadPending_ = true;
    fetchTokens(refresh);
}

// Gathers every source on the main thread, then hands the work to the pool. With an empty public
// key the portfolio client, the extra chains and the engine copies are all left out, and just the
// engine's own list can bring rows.
void WalletHomeModel::fetchTokens(bool refresh)
{
    auto engine = this->engine();
    if (!engine) return;
    const std::string wallet = host_.publicKey().value_or("");
    std::shared_ptr<PortfolioClient> portfolio = wallet.empty() ? nullptr : host_.portfolio();
    std::shared_ptr<ExtraChainBalances> extra = wallet.empty() ? nullptr : host_.extraChains();
    const std::string symbol = engine->networkSymbol();
    const JsonArray chains = engine->chains();
    const JsonArray copies = wallet.empty() ? JsonArray{} : networksListedOnCopies(chains, engine->chainId());
    // The work captures shared pointers and copies, not the model, so it can finish after the
    // screen is gone. Only the callbacks that receive its result touch members.
    tokenLoad_.run(
        engineKey_,
        [engine, wallet, portfolio, extra, refresh, symbol, copies, chains]() -> Loaded {
            // The order is fixed, since the results are picked by position below: 0 is the
            // engine's list, 1 the portfolio, 2 the extra chains, and from 3 on one entry for each
            // network in copies.
            std::vector<std::function<JsonArray()>> loads{
                [&] { return engine->listToken(); },
                [&] { return WarmTokens::portfolioRows(portfolio.get(), wallet, refresh); },
                [&] { return extra ? extra->tokens(wallet, refresh) : JsonArray{}; },
            };
            for (const Json& network : copies)
                loads.push_back([&engine, &network] {
                    try {
                        // The copy is put on the other network to list its tokens there, and the
                        // user's engine stays where it is.
                        return WalletTokens::onNetwork(engine->cloneOn(network)->listToken(),
                                                       RecordText::text(network, "symbol"));
                    } catch (const std::exception&) {
                        // That network's node did not answer: the other networks still show.
                        return JsonArray{};
                    }
                });
            auto parts = TaskKit::runParallel<JsonArray>(loads);
            // The engines read the price table while the portfolio's read was still filling it.
            const auto rates = portfolio ? portfolio->prices() : std::map<std::string, double>{};
            JsonArray own = WalletTokens::priced(WalletTokens::onNetwork(std::move(parts[0]), symbol), rates);
            JsonArray others = std::move(parts[1]);
            for (Json& row : parts[2]) others.push_back(std::move(row));
            // Rows of the networks listed on copies count as the engine's own: they show whether
            // or not they hold a balance, as they do while the engine is on their network.
            JsonArray listed = own;
            // With two networks on copies, parts has five entries and this loop takes 3 and 4.
            // Their rows join listed but not own, so they reach the merged list and not the
            // sendable rows.
            for (std::size_t i = 3; i < parts.size(); ++i)
                for (Json& row : WalletTokens::priced(std::move(parts[i]), rates)) listed.push_back(std::move(row));
            // One coin reads one name, whichever network or list brought it.
            return Loaded{WalletTokens::withNetworkCoinNames(WalletTokens::merge(listed, others), chains),
                          WalletTokens::withNetworkCoinNames(WalletTokens::transferable(own, others, symbol), chains)};
        },
        [this, engine, wallet](Loaded loaded) {
            tokens_ = std::move(loaded.merged);
            warm_.seed(wallet, engine->chainId(), std::move(loaded.sendable));
            refreshing_ = false;
            // The flag belongs to the model, not to one load, so when a refresh replaces the first
            // load the refresh ends the skeletons instead. The prefetch likewise runs once for
            // each engine key, not after every timer reload.
            if (std::exchange(firstLoadPending_, false)) {
                loading_ = false;
                warm_.prefetchAll(engine, wallet, wallet.empty() ? nullptr : host_.portfolio());
            }
            emit changed();
        },
        [this](std::exception_ptr) {
            // The sources answer with what they have; a load that still failed shows what was there.
            refreshing_ = false;
            // A failed first load ends the skeletons too, but starts no prefetch and leaves
            // tokens_ untouched.
            if (std::exchange(firstLoadPending_, false)) loading_ = false;
            emit changed();
        });
}

// A loud read sets transactionsLoading_, which makes the screen swap its rows for skeletons. Quiet
// or not, a failed read leaves the earlier records and groups in place.
void WalletHomeModel::fetchTransactions(bool quietly)
{
    auto engine = this->engine();
    auto transactions = host_.transactions();
    if (!engine || !transactions) return;
    if (!quietly) transactionsLoading_ = true;
    const std::string wallet = host_.publicKey().value_or("");
    const std::string chainId = engine->chainId();
    const bool all = selectedNetwork_ == QLatin1String(allNetworks);
    const auto now = clock_.now();
    historyRead_.run(
        activityKey_,
        [store = *transactions, wallet, chainId, all, now, wanted = transactionsWanted_]() -> History {
            // The read starts at record 0 each time and its result replaces the whole list, so
            // records that arrived since the last read cannot shift a page or show twice. The day
            // groups are made from the same records, which keeps the two in step.
            auto page = WalletActivity::page(store, wallet, chainId, all, 0, wanted);
            auto groups = WalletDates::grouped(page.records, now);
            return History{std::move(page.records), page.total, std::move(groups)};
        },
        [this](History history) {
            transactions_ = std::move(history.records);
            transactionCount_ = history.total;
            groups_ = std::move(history.groups);
            ++historyGeneration_;
            transactionsLoading_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            transactionsLoading_ = false;
            emit changed();
        });
    emit changed();
}

void WalletHomeModel::restorePlace()
{
    const HomePlace& place = host_.homePlace();
    tab_ = place.activity ? Tab::activity : Tab::tokens;
    // A network filter holds only while the engine is still on that network; else every network.
    const auto engine = this->engine();
    if (place.network != QLatin1String(allNetworks) && engine && text(engine->networkSymbol()) == place.network)
        selectedNetwork_ = place.network;
}

// Actions.

void WalletHomeModel::setTab(Tab tab)
{
    if (tab == tab_) return;
    tab_ = tab;
    host_.homePlace().activity = tab == Tab::activity;
    // The key now names the other tab. Going to Activity reads the history from its first page,
    // and leaving it calls off a read still under way.
    activityKeyMayHaveChanged();
    emit changed();
}

// The caches are emptied before the load starts, since it could otherwise answer with the very
// balances the user wants replaced. Running as a refresh, the load also asks the portfolio and
// extra chains for fresh rows.
void WalletHomeModel::refresh()
{
    if (!engine()) return;
    refreshing_ = true;
    host_.portfolio()->clearCache();
    host_.extraChains()->clearCache();
    // The engine's own balances too: after a transfer the user refreshes to see them.
    EVMWallet::clearListTokenCache();
    fetchTokens(true);
    if (tab_ == Tab::activity) fetchTransactions();
    emit changed();
}

void WalletHomeModel::changeNetwork(const QString& symbol)
{
    const QString previous = selectedNetwork_;
    // Set before the switch, because the host's signal for the new engine builds the activity key
    // from it while changeActiveNetwork() is still running.
    selectedNetwork_ = symbol;
    auto engine = this->engine();
    const Json* network = nullptr;
    // Declared outside the block because network points into it and is used after the block ends.
    JsonArray chains;
    if (engine && symbol != QLatin1String(allNetworks)) {
        chains = engine->chains();
        const std::string wanted = symbol.toStdString();
        for (const Json& candidate : chains) {
            const std::string* own = member(candidate, "symbol");
            if (own && *own == wanted) {
                network = &candidate;
                break;
            }
        }
    }
    if (network) {
        // The switch publishes a new engine, whose first load asks the services afresh.
        const QString before = engineKey_;
        // Kept as text so that the engine found after the switch can be compared with the network
        // that was asked for.
        const std::string wanted = WalletEngine::chainIdText(network->find("chainId"));
        nextLoadRefreshes_ = true;
        host_.changeActiveNetwork(*network);
        // A switch the engine refused leaves it where it was, and the page with it: it never names a
        // network whose tokens and activity it is not showing.
        const auto now = this->engine();
        if (!now || now->chainId() != wanted) selectedNetwork_ = previous;
        // An unchanged key means that no new engine came and no load was started. The flag is then
        // taken back, so it cannot force a refresh at some later account change, and the tokens
        // are loaded here.
        if (engineKey_ == before) {
            nextLoadRefreshes_ = false;
            fetchTokens(true);
        }
    }
    // Stored only after a refused switch has been undone, so the next home does not open on a
    // network that was never reached.
    host_.homePlace().network = selectedNetwork_;
    activityKeyMayHaveChanged();
    emit changed();
}

// With 250 records and 100 shown, the first call asks for 200 and the second for 300, which brings
// all 250; a third returns at once. The read is quiet, so the rows stay on screen meanwhile.
void WalletHomeModel::showMoreTransactions()
{
    if (tab_ != Tab::activity || transactions_.size() >= transactionCount_) return;
    transactionsWanted_ = transactions_.size() + activityPage;
    fetchTransactions(true);
}

void WalletHomeModel::exportCSV()
{
    if (transactions_.empty()) {
        host_.raiseAlert(QStringLiteral("No Activity"), QStringLiteral("There are no transactions to export."));
        return;
    }
    // One export runs at a time. Cancelling the dialog returns before exporting_ is set, so
    // nothing has to be undone.
    if (exporting_ || !chooseExportFile) return;
    const auto chosen = chooseExportFile(text(std::string(WalletActivity::exportFileName)));
    if (!chosen || chosen->isEmpty()) return;
    exporting_ = true;
    emit changed();
    // The alert belongs to the application: it shows even when the user has moved on meanwhile.
    QPointer<WalletHomeModel> self(this);
    // The write can outlast both this model and the host, so its callbacks hold guarded pointers,
    // which turn null when the object is destroyed.
    QPointer<WalletHost> host(&host_);
    const auto settle = [self] {
        if (!self) return;
        self->exporting_ = false;
        emit self->changed();
    };
    // Every record of the list, read on the pool: the screen holds only the pages it shows.
    auto engine = this->engine();
    const auto store = host_.transactions();
    // The closure owns copies of everything it reads, as it runs on the pool while the model may
    // change. Without a store it writes the records on screen.
    auto records = [store, wallet = host_.publicKey().value_or(""), chainId = engine ? engine->chainId() : std::string(),
                    all = selectedNetwork_ == QLatin1String(allNetworks), shown = transactions_] {
        return WalletActivity::csv(store ? WalletActivity::read(*store, wallet, chainId, all) : shown);
    };
    CSVExport::write(
        &host_, *chosen, std::move(records),
        [settle, host] {
            settle();
            if (host) host->raiseAlert(QStringLiteral("Export Complete"), QStringLiteral("Transaction history CSV saved."));
        },
        [settle, host](const std::string& reason) {
            settle();
            if (host) host->raiseAlert(QStringLiteral("Export Failed"), text(reason));
        },
        "The transaction history could not be saved.");
}

// All of the home's buttons and rows lead through here, so this one check keeps a click from
// opening a page once the wallet is no longer unlocked.
void WalletHomeModel::navigate(const QString& path, const QVariantMap& state)
{
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(path, false, state);
}

void WalletHomeModel::openAccounts() { navigate(QStringLiteral("/wallet/accounts")); }
void WalletHomeModel::send()
{
    // The picker lists what the home lists: the filtered network's tokens, or every network's.
    navigate(QStringLiteral("/wallet/select-token"), {{QLatin1String(SelectTokenModel::networkKey), selectedNetwork_}});
}
void WalletHomeModel::receive() { navigate(QStringLiteral("/wallet/receive")); }
void WalletHomeModel::swap() { navigate(QStringLiteral("/swap")); }
void WalletHomeModel::importToken() { navigate(QStringLiteral("/wallet/import-token")); }

void WalletHomeModel::openToken(const Json& token)
{
    navigate(QStringLiteral("/wallet/send"), {{QStringLiteral("token"), RouteState::record(token)}});
}

// The record travels in the route state beside its id, so the details page is given it even when
// the path can only say "unnamed".
void WalletHomeModel::openTransaction(const Json& record)
{
    navigate(transactionRoute(record), {{QStringLiteral("tx"), RouteState::record(record)}});
}

} // namespace kovra
