#pragma once
// What the withdrawal-complete page shows from its route state ({amount, tx_hash}): the amount
// (none when the state has none, as after a deep link), the payout hash trimmed, its explorer
// link (only for a 0x-prefixed 64-digit hash on BNB Chain's configured explorer), the wallet, and
// the copy mark that clears 1.5 s after a copy unless another copy came since. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "App/Timers.hpp"

namespace kovra {

class WithdrawalReceipt : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds copiedFor{1500};

    WithdrawalReceipt(const QVariantMap& state, QString wallet, TimerSource& timers, QObject* parent = nullptr);

    const std::optional<double>& amount() const { return amount_; }
    const QString& hash() const { return hash_; }
    bool validHash() const;
    QString explorerLink() const;
    const QString& wallet() const { return wallet_; }
    // "wallet", "tx" or empty.
    const QString& copied() const { return copied_; }
    // Puts the full value of the field on the clipboard and marks it.
    void copy(const QString& field);

    // The failed page's texts from its route state.
    static QString failedTitle(const QVariantMap& state);
    static QString failedMessage(const QVariantMap& state);

signals:
    void changed();

private:
    std::optional<double> amount_;
    QString hash_;
    QString wallet_;
    QString copied_;
    TimerSource& timers_;
    std::vector<std::unique_ptr<ScheduledTimer>> checks_;
};

} // namespace kovra
