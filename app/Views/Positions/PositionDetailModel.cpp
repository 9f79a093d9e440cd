/*
 * Loads one position for the detail page and turns it into texts and chart data ready to draw.
 * load() reads four sources in parallel into a Loaded value, and apply() then moves that into the
 * members that summary(), poolRows() and activityRows() format on request. Each step of a load,
 * and a change of tab, ends in the changed signal. Chart building is separate: valueChart() works
 * on the snapshots it is given, and Chart::fraction() later places values between its outer ticks.
 */
#include "Views/Positions/PositionDetailModel.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "Base/Error.hpp"
#include "Encoding/DateText.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Kit/ChartGeometry.hpp"
#include "Network/TaskKit.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPools.hpp"
#include "Vantri/VantriService.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Positions/PositionTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Every element as an object; anything else as an empty one.
std::vector<Json> objects(const Json* list)
{
    std::vector<Json> out;
    if (!list || !list->isArray()) return out;
    // Odd elements are replaced, not dropped, so indexes still match the source and the third
    // entry stays "Activity 3".
    for (const Json& item : *list->array()) out.push_back(item.isObject() ? item : Json::emptyObject());
    return out;
}

} // namespace

PositionDetailModel::PositionDetailModel(PortalHost& host, QString id, const Clock& clock, QObject* parent)
    : QObject(parent), host_(host), id_(std::move(id)), clock_(clock), task_(this)
{
    // The constructor only subscribes; a first load needs its own call to load(). After that, a
    // change of public key loads the position again for the new wallet.
    connect(&host_, &PortalHost::publicKeyChanged, this, &PositionDetailModel::load);
}

// Announces the loading state first, then either fails at once or starts the task. Each way out
// clears loading_ before emitting changed, so a listener never sees a finished load still marked
// as loading.
void PositionDetailModel::load()
{
    loading_ = true;
    error_.clear();
    emit changed();
    auto service = host_.vantriService();
    auto id = PositionTexts::canonicalId(id_);
    if (!service || !id) {
        // An earlier load may still be running; it is cancelled so that its result does not
        // replace this error.
        task_.cancel();
        loading_ = false;
        error_ = QString::fromLatin1(failedText);
        emit changed();
        return;
    }
    // Positions carry numeric ids, so the text id is converted once here for the comparison in
    // apply().
    const double number = JS::number(Json(*id));
    // The work gets copies of what it needs instead of this, so it touches no members; those
    // change only in the callbacks below.
    task_.run(
        QString::fromStdString(host_.publicKey().value_or("")) + '|' + QString::fromStdString(*id),
        [service, key = *id, sessions = host_.portalSessions(),
         portalWallet = host_.portalWallet()] {
            Loaded loaded;
            const std::string mine = portalWallet();
            loaded.agentName = PositionTexts::storedAgentName(sessions, mine);
            // Each read writes a different field of loaded, so they need no lock among themselves.
            // They capture locals by reference, which is why all of them have to finish before
            // loaded is returned.
            std::vector<std::function<int()>> reads = {
                [&] {
                    loaded.detail = service->positionDetail(mine, key, true, false);
                    return 0;
                },
                [&] {
                    loaded.active = VantriPositionsLoad::vantriPositions(service.get(), mine, "active");
                    return 0;
                },
                [&] {
                    loaded.exited = VantriPositionsLoad::vantriPositions(service.get(), mine, "exited");
                    return 0;
                },
                [&] {
                    // The chart is an extra: without it the page still shows.
                    try {
                        loaded.snapshots = service->client().forWallet(mine)->positionSnapshots(key, "24h");
                    } catch (const Error&) {
                    }
                    return 0;
                },
            };
            TaskKit::runParallel(reads);
            return loaded;
        },
        [this, number](Loaded loaded) {
            agentName_ = QString::fromStdString(loaded.agentName);
            apply(*this, loaded, number, clock_.now());
            loading_ = false;
            // The reads can succeed without the id being in either list; that is reported as not
            // found, apart from a failed load.
            if (!position_) error_ = QString::fromLatin1(notFoundText);
            emit changed();
        },
        [this](std::exception_ptr) {
            loading_ = false;
            error_ = QString::fromLatin1(failedText);
            emit changed();
        });
}

void PositionDetailModel::apply(PositionDetailModel& m, const Loaded& loaded, double id, Clock::WallTime now)
{
    // Cleared first, so that an id found in neither list leaves no position from an earlier load.
    m.position_.reset();
    // Active positions are searched before exited ones, and the first match wins.
    for (const auto* list : {&loaded.active, &loaded.exited}) {
        for (const auto& candidate : list->mapped)
            if (candidate.id == id) {
                m.position_ = candidate;
                break;
            }
        // The break above leaves only the inner loop; this one keeps the exited list from
        // replacing a match.
        if (m.position_) break;
    }
    const Json detail = loaded.detail.isObject() ? loaded.detail : Json::emptyObject();
    m.pools_ = VantriData::normalizePools(&detail, now);
    Json closed = Json::emptyObject();
    const Json empty = Json::emptyArray();
    // normalizePools() is given an object with its list under "pools", so the closed pools are
    // wrapped in that shape. The empty array at the end of the choices gives the dereference
    // something to point at when the field is absent.
    closed.set("pools", *JS::coalesce({detail.find("closed_pools"), &empty}));
    m.closedPools_ = VantriData::normalizePools(&closed, now);
    const Json* log = detail.find("activity_log");
    // The nested activities list is preferred, then the flat activity field, then an empty list.
    // The check for an object comes before looking inside the log.
    m.activities_ = objects(JS::coalesce(
        {log && log->isObject() ? log->find("activities") : nullptr, detail.find("activity"), &empty}));
    m.snapshots_ = objects(&loaded.snapshots);
}

QString PositionDetailModel::wallet() const
{
    return QString::fromStdString(host_.publicKey().value_or(""));
}

void PositionDetailModel::setTab(Tab tab)
{
    // Choosing the current tab again emits nothing, which spares listeners a needless refresh.
    if (tab_ == tab) return;
    tab_ = tab;
    emit changed();
}

// Profit as a share of the deposit: 25 on 200 gives 12.5. A deposit of zero or less gives 0
// instead of a division by zero.
double PositionDetailModel::pnlPercent(const VantriData::Position& p)
{
    return p.depositAmountUsd > 0 ? p.pnlUsd / p.depositAmountUsd * 100 : 0;
}

PositionDetailModel::Summary PositionDetailModel::summary() const
{
    Summary s;
    // Without a position the caller gets a default Summary, so the texts are not filled in.
    if (!position_) return s;
    const auto& p = *position_;
    const QString id = text(Units::jsString(p.id));
    s.title = PositionTexts::strategyTitle(p.strategyName);
    s.subtitle = QStringLiteral("Current value, pools, and activity for position #") + id + '.';
    s.currentValue = text(VantriData::usd(p.currentValueUsd));
    s.status = text(p.status);
    s.active = p.status == "active";
    s.invested = text(VantriData::usd(p.depositAmountUsd));
    s.pnl = text(VantriData::usd(p.pnlUsd));
    s.pnlPositive = PositionTexts::positive(p.pnlUsd);
    const double percent = pnlPercent(p);
    s.pnlPercent = PositionTexts::signedPercent(percent);
    // Judged on the percentage itself, which is 0 without a deposit even when the profit in
    // dollars is not.
    s.pnlPercentPositive = PositionTexts::positive(percent);
    return s;
}

std::vector<PositionDetailModel::PoolRow> PositionDetailModel::poolRows(bool closed) const
{
    std::vector<PoolRow> out;
    // The second column shows the network, or the dex when the network is empty.
    for (const auto& q : closed ? closedPools_ : pools_)
        out.push_back({text(q.pair), text(q.network.empty() ? q.dex : q.network), text(VantriData::usd(q.deployedUsd)),
                       text(WalletTokens::fixed(q.apr, 2)) + QStringLiteral("% APR")});
    return out;
}

// Each text falls back along a chain, so a sparse entry still fills its row. The title tries the
// strategy name, then the type, then a number counted from 1, so index 0 reads "Activity 1". The
// reference tries two hashes and ends at "Recorded".
PositionDetailModel::ActivityRow PositionDetailModel::activityRow(const Json& entry, std::size_t index,
                                                                  Clock::WallTime now)
{
    const Json* data = entry.isObject() ? entry.find("event_data") : nullptr;
    const Json event = data && data->isObject() ? *data : Json::emptyObject();
    const Json numbered("Activity " + std::to_string(index + 1));
    const Json* type = entry.isObject() ? entry.find("type") : nullptr;
    const Json* stamp = entry.isObject() ? entry.find("timestamp") : nullptr;
    const Json blank("");
    const Json recorded("Recorded");
    ActivityRow row;
    row.title = text(JS::string(JS::coalesce({event.find("strategy_name"), type, &numbered})));
    const std::string time = JS::string(JS::coalesce({stamp, &blank}));
    // An entry without a timestamp reads "Pending" and is not passed to timeAgo().
    row.time = time.empty() ? QStringLiteral("Pending") : text(VantriData::timeAgo(time, now));
    row.reference = text(JS::string(JS::coalesce({event.find("tx_hash"), event.find("deposit_tx_hash"), &recorded})));
    return row;
}

std::vector<PositionDetailModel::ActivityRow> PositionDetailModel::activityRows() const
{
    std::vector<ActivityRow> out;
    // Read once, so that all rows measure their age from the same moment.
    const auto now = clock_.now();
    for (std::size_t i = 0; i < activities_.size(); ++i) out.push_back(activityRow(activities_[i], i, now));
    return out;
}

QString PositionDetailModel::timeLabel(const Json* timestamp)
{
    const double ms = JS::dateMs(timestamp);
    // Has to come before the cast below, because converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(ms)) return QString::fromLatin1(invalidDate);
    const auto at = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(static_cast<int64_t>(ms)));
    const std::string label = DateText::pattern("hh:mm a", at, "en_US");
    return label.empty() ? QString::fromLatin1(invalidDate) : text(label);
}

double PositionDetailModel::Chart::fraction(double value) const
{
    // With fewer than two ticks, or a span of zero, there is nothing to divide by, and the value
    // goes to the middle. Otherwise ticks from 100 to 140 place 110 at 0.25. The result is not
    // clamped, so a value outside the ticks falls outside 0 to 1.
    if (ticks.size() < 2 || !(ticks.back() > ticks.front())) return 0.5;
    return (value - ticks.front()) / (ticks.back() - ticks.front());
}

PositionDetailModel::Chart PositionDetailModel::valueChart(const std::vector<Json>& snapshots)
{
    Chart chart;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (const Json& snapshot : snapshots) {
        const double value = JS::number(snapshot.find("current_value_usdt"));
        // An unreadable value keeps its place as NaN, so its time still counts on the axis and the
        // drawn line breaks there. It is left out of the lowest and highest values, which would
        // otherwise spoil the ticks.
        chart.points.push_back({std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN(),
                                timeLabel(snapshot.find("timestamp"))});
        if (std::isfinite(value)) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    chart.ticks = ChartGeometry::rangeTicks(lowest, highest);
    // Whole dollars while the step is a dollar or more; else cents, or as many digits as the step has.
    const double step = chart.ticks.size() > 1 ? chart.ticks[1] - chart.ticks[0] : 1;
    // A step of 0.5 would need one digit and is raised to 2; 0.002 gives 2.7, rounded up to 3. The
    // small subtraction keeps rounding noise in the logarithm from turning an exact 3 into 4.
    const int digits = step >= 1 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 2, 6);
    for (double tick : chart.ticks) chart.tickLabels << text(VantriData::currency(tick, digits));
    return chart;
}

void PositionDetailModel::exitPosition()
{
    // Does nothing unless a position is loaded and the session is unlocked.
    if (!position_ || host_.state() != AuthSession::State::unlocked) return;
    // The route uses the id of the loaded position, not the text the page was opened with.
    host_.go(QString::fromLatin1(PositionTexts::exitPrefix) + text(Units::jsString(position_->id)));
}

void PositionDetailModel::back() { host_.back(); }

} // namespace kovra
