#pragma once
// The confirmation screen's rules ("/swap/confirm"), where the form's "Confirm Swap" leads: the
// swap under "execution" with its sides, fee rows and estimated time, and what the engine says it
// will sign (contract or deposit address, approval, coin sent, network fee), asked on opening.
// "Confirm Swap" is offered only once that review is shown, and runs the swap bound to it once
// (the same checks and record as the processing screen's run) while the steps advance on the
// run's timetable, then hands the submitted swap to "/swap/processing" — also when the screen is
// opened again for a run that already went on. A failure stays here with its sentence and "Go Back".
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapOutcome.hpp"
#include "Swap/SwapSteps.hpp"

namespace kovra {

class SwapHost;
class SwapRun;

class SwapConfirmModel : public QObject {
    Q_OBJECT
public:
    explicit SwapConfirmModel(SwapHost& host, QObject* parent = nullptr);

    const std::optional<SwapHandoff>& execution() const { return execution_; }
    SwapStep step() const { return step_; }
    // The step the run failed at, marked in the steps; none otherwise.
    std::optional<SwapStep> failedStep() const;
    // "The swap failed while approving the token." above the failure's sentence; "" otherwise.
    QString failedStepLine() const;
    const QString& error() const { return error_; }
    bool executing() const;

    QString sourceAmount() const; // "1.5 ETH"
    QString sourceUsd() const;    // "" when there is no dollar value
    QString destAmount() const;
    QString destUsd() const;
    std::vector<SwapOutcome::FeeRow> feeRows() const;
    QString estTime() const; // "" for no row
    QString confirmTitle() const;
    bool canConfirm() const;

    // The review: asked while none is shown; its failure is the error with "Try Again".
    bool reviewing() const { return reviewing_; }
    const std::optional<SwapReview>& review() const { return review_; }
    std::vector<SwapOutcome::ReviewRow> reviewRows() const;
    // Kovra could not read what the swap's transaction does: the review says so, and "Confirm
    // Swap" waits for the user to accept exactly that first.
    bool callUnread() const { return review_ && review_->callUnread; }
    bool unreadAccepted() const { return unreadAccepted_; }
    void acceptUnread();
    static constexpr std::string_view unreadWarning =
        "Kovra could not read what this transaction does: its contract is on this wallet's list for the network, but "
        "where it sends your tokens, and how much, is not known. Confirm it only if you trust this swap.";

    void confirm();
    void back();
    // Once the run's swap was handed on: "View Swap" opens its processing screen again.
    bool canView() const;
    void view();

signals:
    void changed();

private:
    void fail(const QString& error);
    void startReview();
    void follow(SwapRun& run, bool navigate);
    void sync(bool navigate);

    SwapHost& host_;
    std::optional<SwapHandoff> execution_;
    SwapStep step_ = SwapStep::idle;
    QString error_;
    SwapRun* run_ = nullptr; // owned by the application's registry
    KeyedTask reviewTask_{this};
    bool reviewing_ = false;
    std::optional<SwapReview> review_;
    bool unreadAccepted_ = false;
};

} // namespace kovra
