#pragma once
// The deposits the new-position page started in this session, one per wallet, kept beside the
// pages rather than in them. A page is made per visit and goes when it is left, but its deposit's
// worker goes on: the run lives here, so the page opened again for that wallet shows the run's
// progress to its end, or once the end it missed, and the session learns of a deposit made even
// when no page saw it end.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Vantri/VantriDepositRun.hpp"

namespace kovra {

class PortalHost;

// One run: what was sent, its progress and its end.
class DepositRun : public QObject {
    Q_OBJECT
public:
    using Confirm = std::function<void(const QString& text, std::function<void(bool)> answer)>;
    using Review = std::function<void(const VantriNewPosition::DepositReview& review, std::function<void(bool)> answer)>;
    // Who answers the run's questions: the page that shows the run now.
    struct Asker {
        QPointer<QObject> page;
        Confirm confirm;
        Review review;
    };

    DepositRun(std::string wallet, VantriNewPosition::DepositInput input, QString amount, QObject* parent);

    const std::string& wallet() const { return wallet_; }
    const VantriNewPosition::DepositInput& input() const { return input_; }
    // The amount as the form held it.
    const QString& amount() const { return amount_; }
    const VantriNewPosition::Progress& progress() const { return progress_; }
    // The user said yes to the run's question: it shows as running from then on.
    bool confirmed() const { return confirmed_; }
    const std::optional<VantriNewPosition::Outcome>& outcome() const { return outcome_; }
    bool ended() const { return outcome_.has_value(); }
    // A page has shown the run's end: as it came, or on the page's next opening.
    bool seen() const { return seen_; }
    void markSeen() { seen_ = true; }

    // The worker's reports, numbered in the order it made them: one older than a report applied,
    // or after the end, is late. A report without a step (the router clears it at its end) keeps
    // the stage reached in view.
    void report(uint64_t sequence, VantriNewPosition::Progress progress);
    void confirm();
    void finish(VantriNewPosition::Outcome outcome);

    void setAsker(Asker asker) { asker_ = std::move(asker); }
    // That page no longer answers for the run.
    void dropAsker(const QObject* page)
    {
        if (asker_.page == page) asker_ = {};
    }
    // Asks through the page that shows the run now; without one the answer is dropped, which the
    // asker takes as a refusal.
    void ask(const QString& text, std::function<void(bool)> answer) const;
    void askReview(const VantriNewPosition::DepositReview& review, std::function<void(bool)> answer) const;

signals:
    void changed();

private:
    std::string wallet_;
    VantriNewPosition::DepositInput input_;
    QString amount_;
    VantriNewPosition::Progress progress_;
    bool confirmed_ = false;
    std::optional<VantriNewPosition::Outcome> outcome_;
    bool seen_ = false;
    uint64_t applied_ = 0;
    Asker asker_;
};

class DepositRuns : public QObject {
    Q_OBJECT
public:
    // The runs of the host's session, made on first use as the host's child.
    static DepositRuns& of(PortalHost& host);

    // The wallet's run that has not ended; none without one.
    DepositRun* running(const std::string& wallet) const;
    // The wallet's run that ended while no page showed it, to be shown once; none without one. A
    // run the user turned down has nothing to tell.
    DepositRun* unseen(const std::string& wallet) const;
    // A new run for the wallet; none while one of the wallet's is still going. A run that ended
    // done marks the session's deposit made.
    DepositRun* begin(const std::string& wallet, VantriNewPosition::DepositInput input, QString amount);

private:
    explicit DepositRuns(PortalHost& host);

    PortalHost& host_;
    std::map<std::string, QPointer<DepositRun>> runs_;
};

} // namespace kovra
