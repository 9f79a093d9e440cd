#pragma once
// The processing screen's rules ("/swap/processing"): the reviewed swap ("execution") is run once
// through its SwapRun and shown with its timed steps; a swap handed over already submitted
// ("submitted") is shown at once. A submitted swap is followed by the screen's own poller; once
// delivered (or at once with nothing to follow) its record is confirmed and the success screen
// takes over; a cancelled or failed one is marked failed. A swap broadcast without a receipt stays
// shown as submitted and pending, with its hash: never as a failure, never to be sent again.
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapSteps.hpp"
#include "Swap/SwapSubmitted.hpp"
#include "Views/Swap/SwapRun.hpp"

namespace kovra {

class SwapHost;
class SwapPollerModel;

class SwapProcessingModel : public QObject {
    Q_OBJECT
public:
    enum class Page { empty, running, submitted };

    explicit SwapProcessingModel(SwapHost& host, QObject* parent = nullptr);

    // The screen is on show: the run of the execution is found or started.
    void shown();

    Page page() const;
    SwapRun* run() const { return run_; }
    SwapPollerModel& poller() const { return *poller_; }
    // The swap shown on the submitted page.
    std::optional<SwapSubmitted> shownSwap() const;

    // Header of either page.
    bool failed() const;
    QString title() const;
    QString message() const;

    struct Side {
        QString amount;
        QString symbol;
        SwapToken token;
        SwapNetwork network;
    };
    Side fromSide() const;
    Side toSide() const;

    // Running page.
    SwapStep step() const;
    // The step the run failed at, marked on the failure page; none otherwise.
    std::optional<SwapStep> failedStep() const;
    // "The swap failed while approving the token." above the failure's sentence; "" otherwise.
    QString failedStepLine() const;
    bool nativeSource() const;

    // Submitted page: label and value rows, and the explorer link ("" for no button).
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows() const;
    QString explorerLink() const;

    void goBack();
    void backToWallet();
    void openExplorer();

signals:
    void changed();

private:
    void update();
    void settle(const SwapSubmitted& swap);

    SwapHost& host_;
    std::optional<SwapHandoff> execution_;
    std::optional<SwapSubmitted> passed_;
    QPointer<SwapRun> run_;
    SwapPollerModel* poller_;
    bool settled_ = false;
    std::shared_ptr<void> pendingWatch_;
};

} // namespace kovra
