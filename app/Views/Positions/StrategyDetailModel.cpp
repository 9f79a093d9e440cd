/*
 * Loads one strategy's positions and pools and answers the view's questions about them. load()
 * clears the old data, then a background job reads the active positions and the summary side by
 * side and passes both to build(), which works out the strategy key and the pool rows. The result
 * is stored on the main thread, and only then does loadClosed() start, since it filters by that
 * key. Each change of state ends in changed(). The figures, title and colour are computed from the
 * stored rows when asked for, so they need no updating of their own.
 */
#include "Views/Positions/StrategyDetailModel.hpp"

#include <cmath>
#include <functional>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Kit/Portal/PortalFormat.hpp"
#include "Network/TaskKit.hpp"
#include "Vantri/VantriPositions.hpp"
#include "Vantri/VantriReconciliation.hpp"
#include "Vantri/VantriService.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/PositionTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The first of the texts that is not empty.
std::string firstTruthy(std::initializer_list<std::string> texts)
{
    for (const auto& t : texts)
        if (!t.empty()) return t;
    return {};
}

// Keeps the rows whose normalized strategy name equals the key, in their old order. The key must
// already be normalized, since only the row's side is converted here.
std::vector<VantriData::Pool> ofStrategy(const std::vector<VantriData::Pool>& rows, const std::string& key)
{
    std::vector<VantriData::Pool> out;
    for (const auto& row : rows)
        if (VantriData::normalizeStrategy(row.strategyName.value_or("")) == key) out.push_back(row);
    return out;
}

struct Summed {
    double deployed = 0, current = 0, fees = 0;
};

Summed sums(const std::vector<VantriData::Pool>& pools)
{
    Summed s;
    for (const auto& p : pools) {
        s.deployed += p.deployedUsd;
        s.current += p.currentValueUsd;
        s.fees += p.feesCollectedUsd;
    }
    return s;
}

} // namespace

// Only subscribes to account changes; the first load() is up to the caller. The clock is held by
// reference and must outlive the model.
StrategyDetailModel::StrategyDetailModel(PortalHost& host, QString id, const Clock& clock, QObject* parent)
    : QObject(parent), host_(host), id_(std::move(id)), clock_(clock), task_(this), closedTask_(this)
{
    connect(&host_, &PortalHost::publicKeyChanged, this, &StrategyDetailModel::load);
}

// Both bounds belong to the middle tier: 10 and 5 are medium, 10.01 is high, 4.99 and negative
// rates are low. NaN has no tier, so such a pool is listed under none of them although the totals
// still count it.
std::optional<StrategyDetailModel::Tier> StrategyDetailModel::tierOf(double apr)
{
    if (std::isnan(apr)) return std::nullopt;
    if (apr > 10) return Tier::high;
    if (apr >= 5) return Tier::medium;
    return Tier::low;
}

QString StrategyDetailModel::tierLabel(Tier tier)
{
    switch (tier) {
    case Tier::high: return QStringLiteral("HIGH APR (>10%)");
    case Tier::medium: return QStringLiteral("MEDIUM APR (5-10%)");
    case Tier::low: break;
    }
    return QStringLiteral("LOW APR (<5%)");
}

QString StrategyDetailModel::countText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" pool") : QStringLiteral(" pools"));
}

QString StrategyDetailModel::aprText(const VantriData::Pool& pool)
{
    if (VantriData::isDynamicApr(&pool.pair, pool.apr)) return QStringLiteral("Dynamic");
    return QStringLiteral("APR ") + text(WalletTokens::fixed(pool.apr, 2)) + '%';
}

QString StrategyDetailModel::placeText(const VantriData::Pool& pool)
{
    // Each part falls back on its own: an empty dex on "bsc" reads "unknown / bsc".
    const auto part = [](const std::string& t) { return t.empty() ? QStringLiteral("unknown") : text(t); };
    return part(pool.dex) + QStringLiteral(" / ") + part(pool.network);
}

// Expects a normalized strategy name, as the table is compared literally. Any other name gets the
// last colour.
uint32_t StrategyDetailModel::colorOf(const std::string& strategy)
{
    static const std::pair<const char*, uint32_t> table[] = {
        {"capital-safe", 0xF26B1F}, {"balance-yield", 0x4F86FF}, {"brisel-seeker", 0xA56BFF}};
    for (const auto& [id, colour] : table)
        if (strategy == id) return colour;
    return 0x22C55E;
}

// The name handed over by the route wins over the first position's name. The literal at the end
// keeps the title from being empty when neither is known.
QString StrategyDetailModel::titleOf(const QString& routeName, const std::optional<std::string>& firstName)
{
    const std::string name = firstTruthy({routeName.toStdString(), firstName.value_or(""), "Strategy"});
    return text(VantriData::titleCase(name));
}

// Active positions come before closed ones, so the name can first appear when the closed list
// arrives on a page without active positions.
std::optional<std::string> StrategyDetailModel::firstName() const
{
    if (!active_.empty()) return active_.front().strategyName;
    if (!closed_.empty()) return closed_.front().strategyName;
    return std::nullopt;
}

QString StrategyDetailModel::title() const { return titleOf(strategyName_, firstName()); }

uint32_t StrategyDetailModel::color() const
{
    // Unlike the title, the colour also tries the route's id, and does so before the positions'
    // name. Normalizing makes the result fit the keys of colorOf().
    return colorOf(VantriData::normalizeStrategy(firstTruthy({strategyName_.toStdString(), id_.toStdString(),
                                                              firstName().value_or("")})));
}

double StrategyDetailModel::deployed() const { return sums(pools_).deployed; }
double StrategyDetailModel::current() const { return sums(pools_).current; }
double StrategyDetailModel::fees() const { return sums(pools_).fees; }

std::vector<VantriData::Pool> StrategyDetailModel::pools(Tier tier) const
{
    std::vector<VantriData::Pool> out;
    // A pool without a tier compares unequal to every tier and is left out.
    for (const auto& pool : pools_)
        if (tierOf(pool.apr) == tier) out.push_back(pool);
    return out;
}

// Fees are added on top of the current value: 2,000 current and 61.35 in fees show as $2,061.35.
QString StrategyDetailModel::totalText() const { return text(VantriData::usd(current() + fees())); }
QString StrategyDetailModel::deployedText() const { return text(VantriData::usd(deployed())); }
QString StrategyDetailModel::feesText() const { return PortalFormat::usd(fees(), 4); }

QString StrategyDetailModel::aprLine() const
{
    const double apr = VantriData::averageApr(pools_);
    // An average of zero, below zero or NaN fails the comparison and gives the blank text instead
    // of a rate.
    return apr > 0 ? text(WalletTokens::fixed(apr, 2)) + QStringLiteral("% AVG APR") : QStringLiteral(" ");
}

void StrategyDetailModel::setShowClosed(bool show)
{
    // Stops the echo from the view: rendering sets the tab, and if the tab reports that back, the
    // value is already equal and no further changed() follows.
    if (showClosed_ == show) return;
    showClosed_ = show;
    emit changed();
}

void StrategyDetailModel::toggle(Tier tier)
{
    // erase() returns 1 if the tier was folded, which unfolds it; 0 means it was open, so it is
    // added to the folded set.
    if (!collapsed_.erase(tier)) collapsed_.insert(tier);
    emit changed();
}

// Works on the calling thread and waits for the detail reads before it returns, which is why they
// may hold the service and the wallet by reference. The list's mapped and raw entries must run in
// parallel, because both are read with the same index. One time value serves the breakdown and the
// pending rows, so the two agree on what "now" is.
StrategyDetailModel::Loaded StrategyDetailModel::build(VantriService& service, const std::string& wallet,
                                                       const VantriPositionsList& list,
                                                       const Json* summary, const std::string& routeName,
                                                       const std::string& id, Clock::WallTime now)
{
    Loaded out;
    std::string matching;
    for (const auto& p : list.mapped)
        if (Units::jsString(p.id) == id) {
            matching = p.strategyName;
            break;
        }
    // The route's name is preferred to its id. The key is normalized because position and pool
    // names are normalized before they are compared with it.
    out.key = VantriData::normalizeStrategy(firstTruthy({routeName, id, matching}));
    for (const auto& p : list.mapped)
        if (VantriData::normalizeStrategy(p.strategyName) == out.key) out.active.push_back(p);

    // One detail per active position, whatever its strategy: the breakdown is built from all of
    // them and only then filtered. Each falls back to its row's own pools.
    std::vector<std::function<Json()>> reads;
    for (std::size_t i = 0; i < list.mapped.size(); ++i) {
        const auto& record = list.mapped[i];
        const Json& row = list.raw[i];
        Json fallback = Json::emptyObject();
        const Json* rowPools = row.isObject() ? row.find("pools") : nullptr;
        // A row without a pools array contributes an empty one, so the fallback has the same shape
        // in each case.
        fallback.set("pools", rowPools && rowPools->isArray() ? *rowPools : Json::emptyArray());
        fallback.set("strategy_name", record.strategyName);
        reads.push_back([&service, &wallet, fallback, record]() -> Json {
            // An id of zero or below has no detail to ask for, so no request is made.
            if (!(record.id > 0)) return fallback;
            try {
                Json detail = service.positionDetail(wallet, Units::jsString(record.id), false, false, "cache");
                if (!detail.isObject()) return fallback;
                // The strategy filter below works on names; a detail that lacks one takes its
                // position's name so that its pools can still be matched.
                if (JS::isNullish(detail.find("strategy_name"))) detail.set("strategy_name", record.strategyName);
                return detail;
            } catch (const CancelledError&) {
                // Cancelling must end the whole load. Treated like a failed request, it would be
                // answered with fallback data and the job would carry on.
                throw;
            } catch (const Error&) {
                return fallback;
            }
        });
    }
    JsonArray details;
    if (!reads.empty())
        for (Json& detail : TaskKit::runParallel(reads)) details.push_back(std::move(detail));
    // Pending rows are filtered by the same key before the merge, so deposits of other strategies
    // are not added to this page.
    auto breakdown = ofStrategy(VantriData::reconciledBreakdown(details, summary, now), out.key);
    auto pending = ofStrategy(VantriData::pendingRows(summary, now), out.key);
    out.pools = VantriData::mergePending(breakdown, pending, summary, false, true);
    return out;
}

void StrategyDetailModel::load()
{
    // Read again on each load. A missing or null entry leaves the name empty, and the title and
    // key then use their next choices.
    const QVariant handed = host_.routeState().value(QStringLiteral("strategyName"));
    strategyName_ = handed.isValid() && !handed.isNull() ? handed.toString() : QString();
    loading_ = true;
    closedLoading_ = true;
    error_.clear();
    closedError_.clear();
    active_.clear();
    closed_.clear();
    pools_.clear();
    // A closed list still on its way belongs to the previous load and must not land in the state
    // just cleared.
    closedTask_.cancel();
    // Lets the view switch to its loading screen before any work starts.
    emit changed();
    auto service = host_.vantriService();
    if (!service) {
        task_.cancel();
        loading_ = false;
        error_ = QString::fromLatin1(PositionTexts::loadFailed);
        emit changed();
        return;
    }
    // Joins account and id, as in "abc|capital-safe", so the same strategy under another account
    // has a different key.
    const QString key = QString::fromStdString(host_.publicKey().value_or("")) + '|' + id_;
    task_.run(
        key,
        [service, sessions = host_.portalSessions(), name = strategyName_.toStdString(),
         id = id_.toStdString(), now = clock_.now(), portalWallet = host_.portalWallet()] {
            const std::string mine = portalWallet();
            VantriPositionsList list;
            Json summary;
            std::vector<std::function<int()>> reads = {
                [&] {
                    // A failure here is not caught, so it fails the load as a whole, unlike the
                    // summary's below.
                    list = VantriPositionsLoad::vantriPositions(service.get(), mine, "active");
                    return 0;
                },
                [&] {
                    try {
                        summary = service->portfolioSummary(mine, false, "cache");
                    } catch (const CancelledError&) {
                        throw;
                    } catch (const Error&) {
                        // Without a summary the pools stand as the details give them.
                    }
                    return 0;
                },
            };
            // Both reads write to locals of this job, so they must have finished before build()
            // uses them.
            TaskKit::runParallel(reads);
            Loaded out = build(*service, mine, list, summary.isNull() ? nullptr : &summary, name, id, now);
            out.agentName = PositionTexts::storedAgentName(sessions, mine);
            return out;
        },
        [this, key](Loaded loaded) {
            agentName_ = QString::fromStdString(loaded.agentName);
            active_ = std::move(loaded.active);
            pools_ = std::move(loaded.pools);
            key_ = loaded.key;
            loading_ = false;
            emit changed();
            // Uses the key from the loaded result, which is not known earlier. The page is already
            // shown by now, and the closed list follows on its own.
            loadClosed(key, key_);
        },
        [this](std::exception_ptr) {
            loading_ = false;
            error_ = QString::fromLatin1(PositionTexts::loadFailed);
            emit changed();
        });
}

void StrategyDetailModel::loadClosed(const QString& key, const std::string& strategy)
{
    auto service = host_.vantriService();
    closedTask_.run(
        key,
        [service, strategy, portalWallet = host_.portalWallet()] {
            std::vector<VantriData::Position> out;
            for (auto& p : VantriPositionsLoad::vantriPositions(service.get(), portalWallet(), "exited").mapped)
                if (VantriData::normalizeStrategy(p.strategyName) == strategy) out.push_back(std::move(p));
            return out;
        },
        [this](std::vector<VantriData::Position> closed) {
            closed_ = std::move(closed);
            closedLoading_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            // Sets only the closed list's error, so the active positions and pools stay on the
            // page.
            closedLoading_ = false;
            closedError_ = QString::fromLatin1(PositionTexts::loadFailed);
            emit changed();
        });
}

QString StrategyDetailModel::wallet() const
{
    return QString::fromStdString(host_.publicKey().value_or(""));
}

void StrategyDetailModel::openActive(std::size_t index)
{
    // The index comes from a card drawn earlier, so it is checked against the present list before
    // use.
    if (index >= active_.size() || host_.state() != AuthSession::State::unlocked) return;
    host_.go(PositionTexts::positionRoute(active_[index].id));
}

void StrategyDetailModel::openClosed(std::size_t index)
{
    if (index >= closed_.size() || host_.state() != AuthSession::State::unlocked) return;
    host_.go(PositionTexts::positionRoute(closed_[index].id));
}

void StrategyDetailModel::openAllPositions()
{
    if (host_.state() == AuthSession::State::unlocked) host_.go(QString::fromLatin1(PositionTexts::positionsPath));
}

} // namespace kovra
