#pragma once
// Follows one submitted swap for one processing screen: the status loop runs on the pool and what
// it learns reaches the main thread while the model lives. It starts at most once in its life and
// stops when the model goes (the loop's wait ends at once).
#include <QObject>

#include "Base/CancelToken.hpp"
#include "Swap/SwapStatusPoller.hpp"

namespace kovra {

class SwapHost;

class SwapPollerModel : public QObject {
    Q_OBJECT
public:
    explicit SwapPollerModel(SwapHost& host, QObject* parent = nullptr);
    ~SwapPollerModel() override;

    // Follows the swap when there is something to follow; a later call changes nothing.
    void start(const SwapSubmitted& swap);
    void stop();
    bool started() const { return started_; }
    bool polling() const { return polling_; }
    const SwapPollState& state() const { return state_; }

signals:
    void changed();

private:
    SwapHost& host_;
    SwapPollState state_;
    CancelToken token_;
    bool started_ = false;
    bool polling_ = false;
};

} // namespace kovra
