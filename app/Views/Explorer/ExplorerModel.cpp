#include "Views/Explorer/ExplorerModel.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include <QStringList>

#include "Base/UserSentence.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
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

// A loader's failure as the page shows it: the portal's message as it stands (also when empty),
// else the loader's own sentence.
QString loaderSentence(const std::exception_ptr& failure, const char* fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VantriError& error) {
        return QString::fromStdString(error.message());
    } catch (...) {
    }
    return QString::fromLatin1(fallback);
}

// Two requests side by side, applied in order: the first one's failure cancels the second and is
// thrown; the second one's failure is kept beside the first one's answer.
struct Pair {
    Json first;
    Json second;
    std::exception_ptr secondFailed;
};

Pair paired(const std::function<Json()>& first, const std::function<Json()>& second)
{
    struct Answer {
        Json data;
        std::exception_ptr failed;
    };
    auto answers = TaskKit::runParallel<Answer>({
        [&] { return Answer{first(), nullptr}; },
        [&] {
            try {
                return Answer{second(), nullptr};
            } catch (...) {
                return Answer{Json(), std::current_exception()};
            }
        },
    });
    return {std::move(answers[0].data), std::move(answers[1].data), answers[1].failed};
}

std::optional<Json> objectOrNone(Json data)
{
    if (!data.isObject()) return std::nullopt;
    return data;
}

Json listOrEmpty(Json data)
{
    return data.array() ? std::move(data) : Json(JsonArray());
}

} // namespace

struct ExplorerModel::Started {
    VantriPortalSession::Result session;
    Json config;
    std::exception_ptr configFailed;
};

ExplorerModel::ExplorerModel(PortalHost& host, const Clock& clock, QObject* parent)
    : QObject(parent), host_(&host), clock_(clock), startTask_(this), overviewTask_(this), portfolioTask_(this),
      poolsTask_(this), vaultTask_(this), positionTask_(this), poolHistoryTask_(this), searchTask_(this)
{
    connect(&host, &PortalHost::pathChanged, this, [this] {
        // The route leaving the page says nothing about its tabs.
        if (host_ && host_->basePath() == QLatin1String(path)) publish();
    });
}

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
        searchValue_ = wallet.left(searchLimit);
        portfolioWallet_ = wallet;
    }
    start();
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
        tabTaskKey_ = key;
        if (!preloaded_) loadTab();
    }
    if (const QString key = selectedVaultId_ + QLatin1Char('|') + portfolioWallet_; vaultTaskKey_ != key) {
        vaultTaskKey_ = key;
        loadVault();
    }
    if (poolHistoryTaskKey_ != expandedPool_) {
        poolHistoryTaskKey_ = expandedPool_;
        loadPoolHistory();
    }
}

void ExplorerModel::start()
{
    if (load_ != Load::loading || startTask_.isRunning() || !host_) return;
    std::shared_ptr<VantriClient> client = host_->vantri();
    if (!client) {
        load_ = Load::error;
        statusMessage_ = QString::fromLatin1(unableToLoad);
        publish();
        return;
    }
    std::shared_ptr<VantriPortal> portal = host_->portal();
    startTask_.run(
        QStringLiteral("explorer-start"),
        [client, portal, active = host_->publicKey()] {
            if (!portal) throw VantriError(0, std::nullopt, std::string(VantriPortalSession::noEvmWallet));
            Started out;
            out.session = portal->ensure(active);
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

void ExplorerModel::started(Started result)
{
    const Json empty{std::string()};
    const Json* name = result.session.profile ? result.session.profile->find("agent_name") : nullptr;
    agentName_ = QString::fromStdString(JS::string(JS::coalesce({name, &empty})));
    sessionWallet_ = QString::fromStdString(result.session.wallet.address);
    statusMessage_.clear();
    if (result.configFailed) return startFailed(result.configFailed);
    config_ = result.config.isObject() ? std::move(result.config) : Json::emptyObject();
    load_ = Load::ready;
    publish();
}

void ExplorerModel::startFailed(std::exception_ptr failure)
{
    bool portal = false;
    try {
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
        load_ = message == VantriPortalSession::noEvmWallet ? Load::noWallet : Load::error;
        statusMessage_ = load_ == Load::noWallet ? QString::fromLatin1(connectWallet)
                         : message.empty()       ? QString::fromLatin1(unableToLoad)
                                                 : QString::fromStdString(message);
    }
    publish();
}

std::shared_ptr<VantriClient> ExplorerModel::sessionClient() const
{
    std::shared_ptr<VantriClient> client = host_ ? host_->vantri() : nullptr;
    if (!client || sessionWallet_.isEmpty()) return client;
    return client->forWallet(utf8(sessionWallet_));
}

QString ExplorerModel::loadKey() const
{
    return QStringList{loadName(load_), tab(), poolMode_, QString::number(poolPage_), sortBy_, sortDir_, portfolioWallet_,
                       strategyFilter_}
        .join(QLatin1Char('|'));
}

QString ExplorerModel::tab() const
{
    return QString::fromStdString(ExplorerFormat::tab(host_ ? utf8(host_->hash()) : std::string()));
}

void ExplorerModel::loadTab()
{
    if (load_ != Load::ready) return;
    const QString active = tab();
    if (active == QLatin1String("portfolio")) loadPortfolio(portfolioWallet_, 1);
    else if (active == QLatin1String("pools")) loadPools();
    else loadOverview(1);
}

void ExplorerModel::loadOverview(int64_t page)
{
    std::shared_ptr<VantriClient> client = sessionClient();
    if (!client) return;
    overviewLoading_ = true;
    overviewError_.clear();
    overviewTask_.run(
        QStringLiteral("overview|%1").arg(page),
        [client, page] {
            return paired([&] { return client->explorerOverview(); },
                          [&] { return client->explorerProtocolTransactions(page, perPage); });
        },
        [this](Pair answers) {
            overviewLoading_ = false;
            if (answers.secondFailed) {
                overviewError_ = loaderSentence(answers.secondFailed, overviewFailed);
            } else {
                hero_ = ExplorerTexts::hero(answers.first);
                protocolTx_ = objectOrNone(std::move(answers.second));
            }
            emit overviewChanged();
            publish();
        },
        [this](std::exception_ptr failure) {
            overviewLoading_ = false;
            overviewError_ = loaderSentence(failure, overviewFailed);
            emit overviewChanged();
            publish();
        });
    emit overviewChanged();
    publish();
}

void ExplorerModel::requestOverviewPage(int64_t page)
{
    const Json* payload = protocolTx_ ? &*protocolTx_ : nullptr;
    loadOverview(ExplorerTexts::clampedPage(page, ExplorerFormat::totalPages(payload)));
}

void ExplorerModel::loadPortfolio(const QString& wallet, int64_t page)
{
    std::shared_ptr<VantriClient> client = sessionClient();
    if (!client) return;
    if (wallet.isEmpty()) {
        portfolioTask_.cancel();
        portfolioLoading_ = false;
        portfolioError_.clear();
        selectedVaultId_.clear();
        portfolio_.reset();
        portfolioTx_.reset();
        selectedPosition_.reset();
        vaultHistory_ = Json(JsonArray());
        vaultPositions_ = Json(JsonArray());
        publish();
        return;
    }
    portfolioLoading_ = true;
    portfolioError_.clear();
    const std::string address = utf8(wallet);
    const std::string strategy = utf8(strategyFilter_);
    portfolioTask_.run(
        QStringLiteral("portfolio|%1|%2|%3").arg(wallet).arg(page).arg(strategyFilter_),
        [client, address, strategy, page] {
            return paired([&] { return client->explorerVaults(address); },
                          [&] { return client->explorerWalletTransactions(address, page, perPage, strategy); });
        },
        [this](Pair answers) {
            portfolioLoading_ = false;
            portfolio_ = objectOrNone(std::move(answers.first));
            if (answers.secondFailed) portfolioError_ = loaderSentence(answers.secondFailed, portfolioFailed);
            else portfolioTx_ = objectOrNone(std::move(answers.second));
            publish();
        },
        [this](std::exception_ptr failure) {
            portfolioLoading_ = false;
            portfolioError_ = loaderSentence(failure, portfolioFailed);
            publish();
        });
    publish();
}

void ExplorerModel::loadPools()
{
    std::shared_ptr<VantriClient> client = sessionClient();
    if (!client) return;
    poolsLoading_ = true;
    poolsError_.clear();
    const std::string mode = utf8(poolMode_), sortBy = utf8(sortBy_), sortDir = utf8(sortDir_);
    const int64_t page = poolPage_;
    poolsTask_.run(
        QStringLiteral("pools|%1|%2|%3|%4").arg(poolMode_).arg(page).arg(sortBy_, sortDir_),
        [client, mode, sortBy, sortDir, page] {
            return client->explorerPoolDiscovery(mode, page, perPage, std::nullopt, sortBy, sortDir);
        },
        [this](Json data) {
            poolsLoading_ = false;
            pools_ = objectOrNone(std::move(data));
            publish();
        },
        [this](std::exception_ptr failure) {
            poolsLoading_ = false;
            poolsError_ = loaderSentence(failure, poolsFailed);
            publish();
        });
    publish();
}

void ExplorerModel::loadVault()
{
    // Whatever an earlier vault or wallet still delivers belongs to neither now, and its lists and
    // open position must not stand under the new vault's title.
    vaultTask_.cancel();
    positionTask_.cancel();
    selectedPosition_.reset();
    vaultHistory_ = Json(JsonArray());
    vaultPositions_ = Json(JsonArray());
    vaultLoading_ = false;
    std::shared_ptr<VantriClient> client = sessionClient();
    if (selectedVaultId_.isEmpty() || portfolioWallet_.isEmpty() || !client) return publish();
    const std::string vault = utf8(selectedVaultId_), wallet = utf8(portfolioWallet_);
    vaultLoading_ = true;
    vaultTask_.run(
        QStringLiteral("vault|%1|%2").arg(selectedVaultId_, portfolioWallet_),
        [client, vault, wallet] {
            return paired([&] { return client->explorerPositions(wallet, std::nullopt, vault, std::nullopt); },
                          [&] { return client->explorerVaultNavHistory(vault, wallet, historyDays); });
        },
        [this](Pair answers) {
            const bool failed = static_cast<bool>(answers.secondFailed);
            vaultLoading_ = false;
            vaultPositions_ = failed ? Json(JsonArray()) : listOrEmpty(std::move(answers.first));
            vaultHistory_ = failed ? Json(JsonArray()) : listOrEmpty(std::move(answers.second));
            publish();
        },
        [this](std::exception_ptr) {
            vaultLoading_ = false;
            vaultPositions_ = Json(JsonArray());
            vaultHistory_ = Json(JsonArray());
            publish();
        });
    publish();
}

void ExplorerModel::selectVault(const QString& id)
{
    positionTask_.cancel();
    selectedPosition_.reset();
    selectedVaultId_ = id;
    publish();
}

void ExplorerModel::openPosition(const QString& id)
{
    // Without an id the request would name the position list itself.
    if (portfolioWallet_.isEmpty() || id.isEmpty()) return;
    std::shared_ptr<VantriClient> client = sessionClient();
    if (!client) {
        positionTask_.cancel();
        return setSelectedPosition(std::nullopt);
    }
    const std::string position = utf8(id), wallet = utf8(portfolioWallet_);
    // A later click, another vault or another wallet replaces this request and drops its answer.
    positionTask_.run(
        QStringLiteral("position|%1|%2|%3").arg(selectedVaultId_, portfolioWallet_, id),
        [client, position, wallet] { return client->explorerPositionDetail(position, wallet); },
        [this](Json data) { setSelectedPosition(objectOrNone(std::move(data))); },
        [this](std::exception_ptr) { setSelectedPosition(std::nullopt); });
}

void ExplorerModel::requestPortfolioPage(int64_t page)
{
    const Json* payload = portfolioTx_ ? &*portfolioTx_ : nullptr;
    loadPortfolio(portfolioWallet_, ExplorerTexts::clampedPage(page, ExplorerFormat::totalPages(payload)));
}

ExplorerPanels::PoolsState ExplorerModel::poolsState() const
{
    return {poolMode_, sortBy_, sortDir_, poolPage_, expandedPool_, highlightedPool_};
}

void ExplorerModel::applyPools(const ExplorerPanels::PoolsState& next)
{
    if (next == poolsState()) return;
    poolMode_ = next.mode;
    sortBy_ = next.sortBy;
    sortDir_ = next.sortDir;
    poolPage_ = next.page;
    expandedPool_ = next.expanded;
    highlightedPool_ = next.highlighted;
    publish();
}

void ExplorerModel::pressPoolHeader(const QString& key)
{
    applyPools(ExplorerPanels::pressHeader(poolsState(), key));
}

void ExplorerModel::pressPoolMode(const QString& mode)
{
    applyPools(ExplorerPanels::pressMode(poolsState(), mode));
}

void ExplorerModel::pressPoolRow(const QString& id)
{
    applyPools(ExplorerPanels::pressRow(poolsState(), id));
}

void ExplorerModel::requestPoolPage(int64_t page)
{
    applyPools(ExplorerPanels::requestPage(poolsState(), page, ExplorerPanels::poolPaging(pools_).total));
}

void ExplorerModel::loadPoolHistory()
{
    // The rows of the pool opened before are not this pool's.
    poolHistoryTask_.cancel();
    poolHistory_ = Json(JsonArray());
    poolHistoryLoading_ = false;
    std::shared_ptr<VantriClient> client = sessionClient();
    if (expandedPool_.isEmpty() || !client) return publish();
    const std::string pool = utf8(expandedPool_);
    poolHistoryLoading_ = true;
    poolHistoryTask_.run(
        QStringLiteral("pool-history|") + expandedPool_,
        [client, pool] { return client->explorerPoolHistory(pool, historyDays); },
        [this](Json data) {
            poolHistoryLoading_ = false;
            poolHistory_ = listOrEmpty(std::move(data));
            publish();
        },
        [this](std::exception_ptr) {
            poolHistoryLoading_ = false;
            poolHistory_ = Json(JsonArray());
            publish();
        });
    publish();
}

void ExplorerModel::setTab(const QString& tab)
{
    if (!host_ || host_->state() != AuthSession::State::unlocked) return;
    host_->go(QString::fromLatin1(path) + QLatin1Char('#') + tab);
}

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
        if (!client) {
            setTransaction(std::nullopt);
            feedback_ = {QString::fromLatin1(txNotFound), 2};
            publish();
            return;
        }
        const std::string hash = input.text;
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
    if (host_) host_->handoffs().explorerWallet = address;
    setPortfolioWallet(address);
    searchValue_ = address;
    feedback_ = {};
    setTab(QStringLiteral("portfolio"));
    publish();
}

void ExplorerModel::openPool(const QString& address)
{
    highlightedPool_ = address;
    expandedPool_ = address;
    poolMode_ = QStringLiteral("all");
    poolPage_ = 1;
    feedback_ = {QString::fromLatin1(poolFound), 1};
    setTab(QStringLiteral("pools"));
    publish();
}

void ExplorerModel::setPortfolioWallet(const QString& wallet)
{
    if (wallet == portfolioWallet_) return;
    portfolioWallet_ = wallet;
    // The portfolio under way is another wallet's: it must not appear under this one.
    portfolioTask_.cancel();
    portfolioLoading_ = false;
}

void ExplorerModel::setSearchValue(const QString& text)
{
    QString kept = text.left(searchLimit);
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    if (kept == searchValue_) return;
    searchValue_ = kept;
    publish();
}

void ExplorerModel::setStrategyFilter(const QString& filter)
{
    strategyFilter_ = filter;
    publish();
}

void ExplorerModel::setSelectedVaultId(const QString& id)
{
    selectedVaultId_ = id;
    publish();
}

void ExplorerModel::setSelectedPosition(std::optional<Json> position)
{
    selectedPosition_ = std::move(position);
    publish();
}

void ExplorerModel::setPoolMode(const QString& mode)
{
    poolMode_ = mode;
    publish();
}

void ExplorerModel::setSortBy(const QString& key)
{
    sortBy_ = key;
    publish();
}

void ExplorerModel::setSortDir(const QString& direction)
{
    sortDir_ = direction;
    publish();
}

void ExplorerModel::setPoolPage(int64_t page)
{
    poolPage_ = std::max<int64_t>(1, page);
    publish();
}

void ExplorerModel::setExpandedPool(const QString& pool)
{
    expandedPool_ = pool;
    publish();
}

void ExplorerModel::setHighlightedPool(const QString& pool)
{
    highlightedPool_ = pool;
    publish();
}

void ExplorerModel::closeTransaction()
{
    if (!txModal_) return;
    setTransaction(std::nullopt);
    publish();
}

void ExplorerModel::setTransaction(std::optional<Json> record)
{
    if (record == txModal_) return;
    txModal_ = std::move(record);
    emit transactionChanged();
}

void ExplorerModel::open(const QString& link)
{
    if (!host_ || host_->state() != AuthSession::State::unlocked) return;
    if (openLink && WalletTokens::isWebLink(utf8(link))) openLink(link);
}

void ExplorerModel::show(Shown shown)
{
    appeared_ = true;
    seeded_ = true;
    preloaded_ = true;
    startTask_.cancel();
    load_ = shown.load;
    statusMessage_ = std::move(shown.statusMessage);
    agentName_ = std::move(shown.agentName);
    sessionWallet_ = std::move(shown.sessionWallet);
    config_ = shown.config.isObject() ? std::move(shown.config) : Json::emptyObject();
    hero_ = shown.hero;
    protocolTx_ = std::move(shown.protocolTx);
    overviewLoading_ = shown.overviewLoading;
    overviewError_ = std::move(shown.overviewError);
    feedback_ = std::move(shown.feedback);
    searchValue_ = std::move(shown.searchValue);
    setTransaction(std::move(shown.txModal));
    emit overviewChanged();
    publish();
}

QString ExplorerModel::placeholder() const
{
    const Json* value = config_.find("search_placeholder");
    if (!JS::truthy(value)) return QString::fromLatin1(defaultPlaceholder);
    return QString::fromStdString(JS::string(value));
}

std::optional<ExplorerTexts::Sheet> ExplorerModel::sheet() const
{
    if (!txModal_) return std::nullopt;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    return ExplorerTexts::sheet(*txModal_, static_cast<int64_t>(now));
}

} // namespace kovra
