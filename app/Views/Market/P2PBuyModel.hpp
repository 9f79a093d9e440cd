#pragma once
// The purchase page: the market configuration, the order book and the account's eligibility
// (loaded side by side), the Tolk and native balances, the picked offers with their amounts and
// the Tolk cost with the ceiling the reservation signs; then the reservation, the pay card with
// its countdown, and the payment of the exact Tolk amount to the collection wallet. Once a
// transfer for the reservation has left (or may have), the page never offers to pay again: it
// keeps the hash and leads to the payment's status. Requests run on workers; a reservation or a
// payment runs to its end even when the page goes, and still leads to the status page. Main
// thread only.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PBuyRules.hpp"

namespace kovra {

class P2PBuyModel : public QObject {
    Q_OBJECT
public:
    enum class Step { select, pay };
    struct Notice {
        bool ok = false;
        QString text;
        bool operator==(const Notice&) const = default;
    };
    struct Balances {
        BigUInt tolk;
        BigUInt native;
    };
    // A transfer that left for the reservation (or may have): its hash and the market core's
    // sentence about it (empty when it was registered).
    struct Sent {
        QString hash;
        QString sentence;
        bool operator==(const Sent&) const = default;
    };
    struct Line {
        QString label;
        QString value;
        bool total = false;
        bool error = false;
        bool address = false; // drawn in the address face
        bool operator==(const Line&) const = default;
    };
    // One row of the offers table.
    struct Offer {
        std::string key; // the order uuid
        Json ask;
        bool picked = false;
        bool pickable = false;
        bool yours = false;
        QString price;
        QString available;
        QString amount; // the pick's amount as typed
        bool amountValid = true;
        bool categoryA = false;
        QString seller;
    };

    static constexpr const char* couldNotSend = "The payment could not be sent.";
    static constexpr const char* termsUnread =
        "The market's terms could not be read, so no payment can be signed. Refresh the page and try again.";

    // `timers` must outlive the model.
    explicit P2PBuyModel(MarketHost& host, TimerSource& timers = TimerSource::main(), QObject* parent = nullptr);

    // The page came into view: the load, the balance read and the countdown's ticker.
    void start();
    void load();
    void readBalances();

    bool loading() const { return loading_; }
    Step step() const { return step_; }
    bool busy() const { return busy_; }
    const std::optional<Notice>& notice() const { return notice_; }
    const std::optional<Json>& config() const { return config_; }
    const std::optional<Json>& book() const { return book_; }
    const std::optional<bool>& canBuy() const { return canBuy_; }
    const QString& minAmount() const { return minAmount_; }
    const std::optional<Balances>& balances() const { return balances_; }
    const std::optional<Json>& created() const { return created_; }
    int secondsLeft() const { return secondsLeft_; }
    const std::optional<Sent>& sent() const { return sent_; }

    // What the page shows, in the order it is checked.
    enum class Content { loading, opensSoon, firstGroup, pay, select };
    Content content() const;

    // Offers and picks.
    int maxLegs() const;
    std::vector<P2PBuy::Pick> pickList() const;
    int pickCount() const { return static_cast<int>(picks_.size()); }
    bool isPicked(const std::string& key) const { return picks_.count(key) > 0; }
    bool valid(const std::string& key) const;
    bool allValid() const;
    std::optional<P2PBuy::Preview> preview() const;
    std::vector<Offer> offers() const;
    QString offersTitle() const;
    QString queueNote() const;
    void toggle(const Json& ask);
    void setAmount(const std::string& key, const QString& amount);

    // The summary card.
    std::vector<Line> summaryLines() const;
    bool balanceShort() const; // the Tolk balance is below the ceiling
    bool needsGas() const;     // the native balance is zero
    // The terms version the payment accepts; none when the configuration has none to sign.
    std::optional<std::string> termsVersion() const;
    bool canReserve() const;
    void reserve();

    // The pay card.
    bool expired() const { return secondsLeft_ < 1; }
    bool nearlyExpired() const { return secondsLeft_ >= 1 && secondsLeft_ < P2PBuy::nearlyExpiredSeconds; }
    BigUInt gross() const;
    QString payTo() const;         // the full collection address the transfer goes to
    QString exactAmount() const;   // every wei: "12.345678901234567890 Tolk"
    std::vector<Line> payLines() const;
    QString payLabel() const;
    bool canPay() const { return created_ && !busy_ && !expired() && !sent_; }
    void pay();
    // The sent transfer's status page.
    void viewPayment();
    void cancel();
    void back();
    // One tick of the countdown.
    void tick();

signals:
    void changed();
    // The offers, picks or step changed (not just an amount): the page is drawn anew.
    void offersChanged();

private:
    void afterLoad(std::function<void()> then);
    void add(const std::string& key, const Json& ask);
    void pickWanted(const std::string& key);
    QString paymentPath() const;
    std::chrono::system_clock::time_point now() const;

    QPointer<MarketHost> host_;
    TimerSource& timers_;
    KeyedTask loadTask_;
    KeyedTask balanceTask_;
    std::unique_ptr<ScheduledTimer> ticker_;
    std::optional<Json> config_;
    std::optional<Json> book_;
    std::optional<bool> canBuy_;
    QString minAmount_ = QStringLiteral("0");
    bool loading_ = true;
    std::map<std::string, P2PBuy::Pick> picks_;
    std::vector<std::string> order_;
    std::optional<Balances> balances_;
    Step step_ = Step::select;
    std::optional<Json> created_;
    int secondsLeft_ = 0;
    bool busy_ = false;
    std::optional<Notice> notice_;
    std::optional<Sent> sent_;
    std::function<void()> then_;
    // The offer the page was opened for (an order-book row's Buy), picked once the book is read.
    std::string wanted_;
};

} // namespace kovra
