#pragma once
// The user's market history: buys and sales from the activity, claims and payouts from the claim
// history asked for beside it. A failed claim history fails only the claims tab, which says so;
// a failed activity fails the page. A load runs on a worker and the newest load wins: what an
// older one still delivers is dropped. Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PAccountRules.hpp"

namespace kovra {

class P2PHistoryModel : public QObject {
    Q_OBJECT
public:
    using Tab = P2PHistoryTexts::Tab;
    enum class Content { loading, error, claimsFailed, empty, rows };
    static constexpr int64_t limit = 100;
    static constexpr const char* claimsFailedText = "Your claims could not be loaded.";

    explicit P2PHistoryModel(MarketHost& host, QObject* parent = nullptr);

    void load();

    Tab tab() const { return tab_; }
    // Switching only changes the rows shown; it never loads.
    void setTab(Tab tab);
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    bool claimsFailed() const { return claimsFailed_; }
    Content content() const;
    QString emptyText() const { return P2PHistoryTexts::emptyText(tab_); }
    std::vector<P2PHistoryTexts::Buy> buys() const;
    std::vector<P2PHistoryTexts::Sale> sales() const;
    std::vector<P2PHistoryTexts::Claim> claims() const;

    void back();
    // A buy's payment status page ("Open"); a route the rules made, only while unlocked.
    void openPayment(const QString& route);
    void openLink(const QString& link);

    // Publishes answers as a finished load does (pictures); no claims: their request failed.
    void show(const Json& activity, std::optional<Json> claims);

    // Opens a web address; the system browser by default.
    std::function<void(const QString&)> opener;

signals:
    void changed();

private:
    std::vector<Json> list(const char* key) const;

    QPointer<MarketHost> host_;
    KeyedTask loadTask_;
    Tab tab_ = Tab::buys;
    std::optional<Json> activity_;
    std::optional<Json> claims_;
    bool claimsFailed_ = false;
    bool loading_ = true;
    std::optional<QString> error_;
};

} // namespace kovra
