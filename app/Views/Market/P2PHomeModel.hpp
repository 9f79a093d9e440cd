#pragma once
// The market's home page: the configuration, the order book and the latest trades, and what the
// page shows of them (loading, the explainer while the market is closed or out of reach, or the
// trading view with its book, its figures and its fills). A load runs on a worker; a newer load
// drops what an older one still delivers, and nothing arrives once the page is gone. When the page
// first shows with a market session, the service's own resume job finishes unfinished payments:
// it belongs to the service, so leaving the page never cuts a transfer or a registration short.
// Main thread only.
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PFormat.hpp"
#include "Views/Market/MarketHost.hpp"

namespace kovra {

class P2PHomeModel : public QObject {
    Q_OBJECT
public:
    // One offer of the book as shown.
    struct Ask {
        QString price;  // "$0.000004"
        QString amount; // "250 Ulvar"
        bool tooSmall = false;
        QString payout; // "3.12 Ulvar · $0.00", or the Ulvar alone
        bool categoryA = false;
        QString seller; // short address
        QString age;    // "3h"
        bool buyEnabled = false;
        QString orderUuid;
        bool operator==(const Ask&) const = default;
    };
    struct Stat {
        QString label;
        QString value;
        bool operator==(const Stat&) const = default;
    };
    struct Fill {
        QString time;
        QString price;
        QString amount;
        bool washSuspect = false;
        bool operator==(const Fill&) const = default;
    };

    // The most fills shown of those fetched.
    static constexpr int shownFills = 10;

    explicit P2PHomeModel(MarketHost& host, QObject* parent = nullptr);

    // The page came into view: the first load, and the resume job when signed in.
    void start();
    // Loads again (Refresh); what an earlier load still delivers is dropped.
    void load();

    bool loading() const { return loading_; }
    const std::optional<Json>& config() const { return config_; }
    bool configFailed() const { return configFailed_; }
    const std::optional<QString>& error() const { return error_; }
    P2PFormat::Screen screen() const;
    bool buyingEnabled() const;
    bool showTrades() const;
    bool signedIn() const { return session().has_value(); }
    QString subtitle() const;

    QStringList bookHeaders() const;
    std::vector<Ask> asks() const;
    std::vector<Stat> stats() const;
    std::vector<Fill> fills() const;
    // How many times this page started the service's resume job.
    int resumesStarted() const { return resumes_; }

    // Navigation, only while the wallet is unlocked: a market page that needs a session goes to
    // the connection page when there is none, and comes back to the page once connected.
    void needConnect(const QString& path);
    // An order-book row's Buy: the buy page with that offer picked.
    void buyOffer(const QString& orderUuid);
    void openConnect();
    void back();

    // Publishes answers as a finished load does (pictures).
    void show(std::optional<Json> config, std::optional<Json> book, std::optional<Json> trades);

signals:
    void changed();

private:
    void open(const MarketHost::Route& route);
    std::optional<P2PClient::Session> session() const;
    const Json* tradesValue() const { return trades_ ? &*trades_ : nullptr; }

    // An offer of the book with its texts as last formatted, for the session's address `formattedFor_`.
    struct Formatted {
        Json offer;
        Ask ask;
    };

    QPointer<MarketHost> host_;
    KeyedTask task_;
    mutable std::vector<Formatted> formatted_;
    mutable QString formattedFor_;
    bool loading_ = true;
    std::optional<Json> config_;
    std::optional<Json> book_;
    std::optional<Json> trades_;
    std::optional<QString> error_;
    bool configFailed_ = false;
    int resumes_ = 0;
};

} // namespace kovra
