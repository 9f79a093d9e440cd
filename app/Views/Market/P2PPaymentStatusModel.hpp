#pragma once
// The status page of one market payment: the payment as the market reports it, refreshed every
// 3 s until it is final, with the local record of its transfer brought in step with a final
// outcome. The buyer's unfinished transfers are finished once, beside the first load (the page
// shows the payment at once and reloads when that ends). A tick starts nothing while a load
// runs, and an answer older than the newest request is dropped. Main thread only.
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PBuyRules.hpp"

namespace kovra {

class P2PPaymentStatusModel : public QObject {
    Q_OBJECT
public:
    struct Line {
        QString label;
        QString value;
        bool error = false;
        bool operator==(const Line&) const = default;
    };
    struct Leg {
        QString total;
        QString requested;
        QString filled;
        bool capped = false;
        QString units;
        QString status;
        bool open = false;
    };
    struct Refund {
        QString amount; // "1.50 Tolk · being approved"
        QString status;
        QString link; // empty: no link
    };
    enum class Content { loading, error, payment, notFound };

    static constexpr int pollSeconds = 3;

    // `timers` must outlive the model.
    P2PPaymentStatusModel(MarketHost& host, QString paymentUuid, TimerSource& timers = TimerSource::main(),
                          QObject* parent = nullptr);

    // The page came into view: the first load and the poll.
    void start();
    void load();
    void refresh() { load(); }
    // One poll tick: a reload while the payment is shown, not final, and no load runs.
    void tick();

    const QString& paymentUuid() const { return paymentUuid_; }
    QString subtitle() const;
    bool loading() const { return loading_; }
    bool reloading() const { return loadTask_.isRunning(); }
    const std::optional<Json>& payment() const { return payment_; }
    const std::optional<QString>& error() const { return error_; }
    bool resumed() const { return resumed_; }
    Content content() const;

    // The cards of a shown payment.
    bool failed() const;
    bool settled() const;
    std::vector<P2PPaymentTexts::Step> steps() const;
    QString waiting() const; // the PENDING line; empty otherwise
    std::vector<Line> summaryLines() const;
    // The transfer's hash: the market's, else the one sent from here that it has not seen yet.
    QString txHash() const;
    QString txShort() const;
    bool txFromHere() const;
    QString txLink() const;
    QString failureSentence() const;
    std::vector<Leg> legs() const;
    std::vector<Refund> refunds() const;
    bool refundOnTheWay() const;

    void openLink(const QString& link);
    void back();
    void viewPosition();

    // Opens a web address; the system browser by default.
    std::function<void(const QString&)> opener;

signals:
    void changed();

private:
    QPointer<MarketHost> host_;
    QString paymentUuid_;
    TimerSource& timers_;
    KeyedTask loadTask_;
    std::unique_ptr<ScheduledTimer> poll_;
    std::optional<Json> payment_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool resumed_ = false;
    QString localHash_;
};

} // namespace kovra
