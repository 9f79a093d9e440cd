#pragma once
// The live fee counter switch ("/settings/live-fee-counter"): the portal profile's
// "live_fee_counter_enabled", read through the portal session already stored for the wallet's EVM
// account (the page never signs in) and written back with the whole settings object. When the
// portal holds no choice yet, the default is written once; the switch waits for that write, so a
// change the user makes is never overwritten by it, and the page ends showing what the portal holds.
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class SettingsHost;

class LiveFeeCounterModel : public QObject {
    Q_OBJECT
public:
    explicit LiveFeeCounterModel(SettingsHost& host, QObject* parent = nullptr);

    bool isAvailable() const { return available_; }
    bool isEnabled() const { return enabled_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    // The default write is under way.
    bool isSettling() const { return settling_; }
    bool canToggle() const { return available_ && !loading_ && !saving_ && !settling_; }
    const JsonObject& settings() const { return settings_; }
    const std::string& walletAddress() const { return walletAddress_; }
    QString description() const;
    QString status() const;

    // Reads the profile's setting; run each time the page comes on screen.
    void load();
    // Stores the new position; the switch shows it once the portal has answered.
    void toggle(bool value);

signals:
    void changed();

private:
    void write(JsonObject next, bool byUser);

    SettingsHost& host_;
    KeyedTask loadTask_;
    KeyedTask writeTask_;
    std::string walletAddress_;
    bool available_ = false;
    bool enabled_ = true;
    bool loading_ = true;
    bool saving_ = false;
    bool settling_ = false;
    JsonObject settings_;
};

} // namespace kovra
