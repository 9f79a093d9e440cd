#pragma once
// The confirmation screen's rules ("/swap/confirm"): the reviewed swap under "execution" with its
// sides, fee rows and estimated time; "Confirm Swap" runs it once (the same checks and record as
// the processing screen's run) while the steps advance on the run's timetable, then hands the
// submitted swap to "/swap/processing". A failure stays here with its sentence and "Go Back".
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

    const std::optional<SwapExecution>& execution() const { return execution_; }
    SwapStep step() const { return step_; }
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

    void confirm();
    void back();

signals:
    void changed();

private:
    void fail(const QString& error);
    void follow(SwapRun& run, bool navigate);
    void sync(bool navigate);

    SwapHost& host_;
    std::optional<SwapExecution> execution_;
    SwapStep step_ = SwapStep::idle;
    QString error_;
    SwapRun* run_ = nullptr; // owned by the application's registry
    bool handedOver_ = false;
};

} // namespace kovra
