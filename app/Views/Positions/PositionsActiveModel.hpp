#pragma once
// The active positions page ("/vantri/positions"): the user's active portal positions as cards
// (strategy, age, value, signed PnL %) that open a position's page. A failed load is told apart
// from an empty list and can be retried; an answer for another wallet is dropped.
//
// Main thread only; the load runs on the pool through KeyedTask (key: the public key).
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Vantri/VantriRecords.hpp"

namespace kovra {

class PortalHost;

class PositionsActiveModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* loadingText = "Loading active positions...";
    static constexpr const char* emptyText = "No active positions yet.";

    struct Card {
        QString title;
        QString age;
        QString value;
        QString pnl;
        bool pnlPositive = true;
    };

    PositionsActiveModel(PortalHost& host, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Loads (again); also when the active account changes.
    void load();

    bool loading() const { return loading_; }
    // "Failed to load positions." after a failed load; empty otherwise.
    const QString& error() const { return error_; }
    const std::vector<VantriData::Position>& positions() const { return positions_; }
    std::vector<Card> cards() const;
    static Card card(const VantriData::Position& position, Clock::WallTime now);

    // Opens the card's position while the wallet is unlocked.
    void open(std::size_t index);
    void back();

signals:
    void changed();

private:
    PortalHost& host_;
    const Clock& clock_;
    KeyedTask task_;
    bool loading_ = true;
    QString error_;
    std::vector<VantriData::Position> positions_;
};

} // namespace kovra
