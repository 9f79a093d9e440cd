#pragma once
// The transfer-processing page's state: the wallet's active withdrawal followed by a
// BestOutcomeWithdrawal, its look (processing, partial, delivered, under review, failed) and the
// texts and figures it shows. A delivery raises one notification and replaces the page with the
// withdrawal-complete page ({amount, tx_hash}); a failure replaces it with the failed page
// ({amount, message}). Each runs at most once per page. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/Timers.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Views/Withdraw/BestOutcomeWithdrawal.hpp"

namespace kovra {

class PortalHost;

class TransferProcessingModel : public QObject {
    Q_OBJECT
public:
    struct Leg {
        QString chain;
        QString amount;
        bool settled = false;
        QString link; // empty: not clickable
    };

    TransferProcessingModel(PortalHost& host, TimerSource& timers, QObject* parent = nullptr);

    // The page is shown / hidden.
    void start();
    void stop();

    BestOutcomeWithdrawal& outcome() { return outcome_; }
    VantriWithdraw::Phase phase() const;
    bool done() const;
    bool failed() const;
    QString title() const;
    QString subtitle() const;
    QString requested() const;
    QString paidLabel() const;
    QString paid() const;
    std::vector<Leg> legs() const;
    bool handedOff() const { return notified_; }

signals:
    void changed();

private:
    void handOff();
    const Json* intentJson() const;

    PortalHost& host_;
    BestOutcomeWithdrawal outcome_;
    Json intent_;
    VantriWithdraw::Phase lastPhase_ = VantriWithdraw::Phase::idle;
    bool notified_ = false;
};

} // namespace kovra
