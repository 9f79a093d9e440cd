#pragma once
// The user's own sell orders: the activity's orders by tab (open, cancelled, filled) and the
// cancel of an open one, which first shows what it signs and signs only once confirmed, then says
// what became of it. A load runs on a worker and the newest load wins: what an older one
// still delivers is dropped. Each cancel is its own request, and its row stays busy until the
// cancel has failed or the list it brought about has been reloaded, whatever other cancels do.
// Main thread only.
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PAccountRules.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {

class P2PMyOrdersModel : public QObject {
    Q_OBJECT
public:
    using Tab = P2POrderTexts::Tab;
    enum class Content { loading, error, empty, rows };
    static constexpr int64_t limit = 100;

    explicit P2PMyOrdersModel(MarketHost& host, QObject* parent = nullptr);

    // Loads (shown, Refresh, after a cancel); an older load still running is dropped.
    void load();
    // An order's Cancel: shows what cancelling it signs, signing nothing yet.
    void askCancel(const QString& orderUuid);
    // The order whose cancel waits for confirmation, and what it signs.
    const std::optional<QString>& confirming() const { return confirming_; }
    std::optional<P2POrderTexts::Row> confirmingRow() const;
    std::vector<P2PSignedLine> cancelLines() const;
    // "Sign & cancel": signs and sends the shown cancel.
    void confirmCancel();
    // "Keep order": back to the list, signing nothing.
    void keepOrder();

    Tab tab() const { return tab_; }
    // Switching only filters; it never loads.
    void setTab(Tab tab);
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& notice() const { return notice_; }
    // What the last cancel came to, once the market took it.
    const std::optional<QString>& done() const { return done_; }
    static constexpr const char* signNote = "This signature cancels the order. It moves no coins and approves nothing.";
    static constexpr const char* cancelledText = "Order cancelled. It is off the book.";
    static constexpr const char* pendingText =
        "Cancel sent. The order closes once the part a buyer is paying for is settled.";
    Content content() const;
    QString emptyText() const { return P2POrderTexts::emptyText(tab_); }
    // The orders of the shown tab, in the market's order.
    std::vector<P2POrderTexts::Row> rows() const;
    // The order's cancel is under way (its spinner shows and its Cancel is disabled).
    bool cancelling(const QString& orderUuid) const;

    void back();
    void newOrder();
    void changePrice();

    // Publishes an activity answer as a finished load does (pictures).
    void show(const Json& activity);

signals:
    void changed();

private:
    void cancel(const QString& orderUuid);
    void finishReload();

    QPointer<MarketHost> host_;
    KeyedTask loadTask_;
    Tab tab_ = Tab::open;
    std::vector<Json> orders_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    std::optional<QString> done_;
    std::optional<QString> confirming_;
    std::set<QString> cancelling_; // cancel requests in flight
    std::set<QString> reloading_;  // cancelled, waiting for the reload that shows it
};

} // namespace kovra
