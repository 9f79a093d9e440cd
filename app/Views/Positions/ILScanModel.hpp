#pragma once
// The impermanent-loss scan page ("/vantri/il-scan"): an EVM or Solana address (the active
// account's at first) is checked, the portal's cached estimate is asked for, else its streamed scan
// runs and its result is saved on the portal. A bar advances from 8 by 4 every 250 ms up to 96
// while the scan runs. The results card shows the estimated loss and the positions analysed, and
// takes an e-mail address for updates.
//
// Leaving the page (destroying the model) or a change of the active account ends the stream
// itself and drops its answer. Without a portal client a scan fails at once ("Failed to scan.").
// Main thread only; requests run on the pool.
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class PortalHost;

class ILScanModel : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, invalid, scanning, complete };
    static constexpr const char* invalidText = "Invalid address format. Enter a valid EVM or Solana address.";
    static constexpr const char* failedText = "Failed to scan.";
    static constexpr const char* emptyText = "No results yet. Start a scan to stream the IL estimate.";
    static constexpr std::chrono::milliseconds tick{250};

    ILScanModel(PortalHost& host, TimerSource& timers = TimerSource::main(), QObject* parent = nullptr);

    // The first showing fills the address field with the active account's public key, once.
    void seed();

    const QString& address() const { return address_; }
    void setAddress(const QString& address);
    const QString& email() const { return email_; }
    void setEmail(const QString& email);

    Status status() const { return status_; }
    double progress() const { return progress_; }
    const QString& error() const { return error_; }
    const std::optional<Json>& results() const { return results_; }
    bool emailSubmitting() const { return emailSubmitting_; }
    bool emailSubmitted() const { return emailSubmitted_; }

    bool canScan() const;
    bool canSubmitEmail() const;
    // "Scanning 0xf39F...2266 for impermanent loss exposure."
    QString scanningLine() const;
    // "$37.42" and "4" of the results (missing or null members count as 0).
    QString lossText() const;
    QString positionsText() const;
    // The operator's site for "Learn More"; empty unless it is an http(s) address.
    static QString learnMoreLink();

    void startScan();
    void submitEmail();

    // "evm", "solana", or none for an address the scan does not take (trimmed first).
    static std::optional<std::string> walletType(const QString& address);

signals:
    void changed();

private:
    struct Outcome {
        Json results;
        bool streamed = false;
    };
    void stopTicker();

    PortalHost& host_;
    TimerSource& timers_;
    KeyedTask scan_;
    std::unique_ptr<ScheduledTimer> ticker_;
    bool seeded_ = false;
    std::optional<std::string> seededKey_;
    QString address_;
    QString email_;
    Status status_ = Status::idle;
    double progress_ = 0;
    QString error_;
    std::optional<Json> results_;
    bool emailSubmitting_ = false;
    bool emailSubmitted_ = false;
};

} // namespace kovra
