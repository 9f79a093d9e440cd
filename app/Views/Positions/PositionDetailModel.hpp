#pragma once
// One position's page ("/vantri/position/{id}"): the position's row from the user's active and
// exited positions (the active row wins), its detail with pools, closed pools and activity, and
// its value over the last 24 hours; a summary card with "Exit Position" while it is active, and
// three tabs. The route's id is read as a number ("042" is position 42); an id that is not a
// number sends nothing. A failed load or a position on neither list ends in a failure the user can
// retry, never in an endless loading card.
//
// Main thread only; the four reads run side by side on the pool through KeyedTask (key: the public
// key and the id), so an answer for another wallet is dropped.
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPositionsLoad.hpp"
#include "Vantri/VantriRecords.hpp"

namespace kovra {

class PortalHost;

class PositionDetailModel : public QObject {
    Q_OBJECT
public:
    enum class Tab { performance, pools, activity };
    static constexpr const char* loadingText = "Loading position details...";
    static constexpr const char* failedText = "Failed to load position details.";
    static constexpr const char* notFoundText = "Position not found.";
    static constexpr const char* invalidDate = "Invalid Date";

    // What the pool reads hand back.
    struct Loaded {
        Json detail;
        VantriPositionsList active;
        VantriPositionsList exited;
        Json snapshots; // null when the read failed
        std::string agentName; // for the top bar
    };
    struct Summary {
        QString title;
        QString subtitle;
        QString currentValue;
        QString status;
        bool active = false;
        QString invested;
        QString pnl;
        bool pnlPositive = true;
        QString pnlPercent;
        bool pnlPercentPositive = true;
    };
    struct PoolRow {
        QString pair;
        QString place; // the network, else the exchange
        QString value;
        QString apr;   // "12.40% APR"
    };
    struct ActivityRow {
        QString title;
        QString time;
        QString reference;
    };
    // The 24-hour value chart: one point per snapshot and a value axis around the values, so
    // the day's change shows instead of bars all near full height.
    struct ChartPoint {
        double value = 0; // NaN where the snapshot's value does not read: a gap in the line
        QString label;    // "03:05 PM"
    };
    struct Chart {
        std::vector<ChartPoint> points;
        std::vector<double> ticks; // the value axis, lowest first; its ends are the plot's
        QStringList tickLabels;    // "$2,060", "$2,062.50"
        // Where a value sits between the axis' ends: 0 at the lowest tick, 1 at the highest.
        double fraction(double value) const;
    };

    PositionDetailModel(PortalHost& host, QString id, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Loads (again: the retry); also when the active account changes.
    void load();

    bool loading() const { return loading_; }
    // After a load that ended without a position: failedText or notFoundText.
    const QString& error() const { return error_; }
    const std::optional<VantriData::Position>& position() const { return position_; }
    const std::vector<VantriData::Pool>& pools() const { return pools_; }
    const std::vector<VantriData::Pool>& closedPools() const { return closedPools_; }
    const std::vector<Json>& activities() const { return activities_; }
    const std::vector<Json>& snapshots() const { return snapshots_; }
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // The top bar's agent name and wallet address.
    const QString& agentName() const { return agentName_; }
    QString wallet() const;

    Summary summary() const;
    std::vector<PoolRow> poolRows(bool closed) const;
    std::vector<ActivityRow> activityRows() const;
    Chart chart() const { return valueChart(snapshots_); }

    // "Exit Position": the exit page, while the wallet is unlocked.
    void exitPosition();
    void back();

    // The page's rules as pure functions.
    static void apply(PositionDetailModel& model, const Loaded& loaded, double id, Clock::WallTime now);
    static double pnlPercent(const VantriData::Position& position);
    static ActivityRow activityRow(const Json& entry, std::size_t index, Clock::WallTime now);
    // The snapshots' "current_value_usdt" over ticks around the values that read; labels
    // "hh:mm a" in en_US and the host's zone, or "Invalid Date".
    static Chart valueChart(const std::vector<Json>& snapshots);
    static QString timeLabel(const Json* timestamp);

signals:
    void changed();

private:
    PortalHost& host_;
    QString id_;
    const Clock& clock_;
    KeyedTask task_;
    bool loading_ = true;
    QString error_;
    QString agentName_;
    Tab tab_ = Tab::performance;
    std::optional<VantriData::Position> position_;
    std::vector<VantriData::Pool> pools_;
    std::vector<VantriData::Pool> closedPools_;
    std::vector<Json> activities_;
    std::vector<Json> snapshots_;
};

} // namespace kovra
