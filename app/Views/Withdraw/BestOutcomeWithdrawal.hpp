#pragma once
// Follows the wallet's best-outcome withdrawal: on open it asks the portal for the active intent,
// publishes it, and while it is not final asks for it again 5 s after each answer (a failed ask is
// retried 5 s later). It only reads. The client is held weakly; answers that arrive after close,
// for another intent, or for another open are dropped unpublished. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class VantriClient;

class BestOutcomeWithdrawal : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{5000};

    explicit BestOutcomeWithdrawal(TimerSource& timers, std::optional<JsonObject> intent = std::nullopt,
                                   QObject* parent = nullptr);

    // Asks afresh for the active intent of the client's wallet (`wallet`, the scope of the requests).
    void open(const std::shared_ptr<VantriClient>& client, std::optional<std::string> wallet);
    // Stops polling; the intent keeps its last value.
    void close();

    const std::optional<JsonObject>& intent() const { return intent_; }
    const std::optional<std::string>& pollingId() const { return pollingId_; }
    bool stopped() const { return stopped_; }

signals:
    void changed();

private:
    void begin(JsonObject intent);
    void schedule(const std::string& id);
    void poll(const std::string& id);

    TimerSource& timers_;
    std::optional<JsonObject> intent_;
    std::optional<std::string> pollingId_;
    std::unique_ptr<ScheduledTimer> timer_;
    bool stopped_ = false;
    std::weak_ptr<VantriClient> client_;
    std::optional<std::string> wallet_;
    KeyedTask openTask_;
    KeyedTask pollTask_;
};

} // namespace kovra
