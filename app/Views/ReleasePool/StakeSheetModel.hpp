#pragma once
// The stake sheet's state for one slot: the amount as typed, the balance of the staking account,
// the three steps (amount, confirmation, result) and the submission. The amount the user confirms
// is one normalised plain decimal text, and that same text is shown, signed and reported; it never
// passes through a double. A submission that may have reached the backend is never offered again.
// The model outlives its sheet while a submission runs (its owner keeps it), so a stake that ends
// after the sheet closed still reports. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {

class TesmoClient;

namespace StakeAmount {

// Keeps the ASCII digits and points of typed or pasted text, in order; everything else goes.
QString numberInput(const QString& text);
// The amount as a plain decimal without redundant zeros ("0.50" gives "0.5", "007" gives "7"),
// or none for anything that is not a plain decimal above zero with at most 18 decimals.
std::optional<std::string> normalised(std::string_view text);
// MAX: the smaller of the slot's limit and the balance (the limit alone without a balance), cut
// toward zero to 2 decimals, as plain decimal text without trailing zeros.
QString maxAmount(double limit, const std::optional<Decimal>& balance);
// Above the limit, compared digit for digit (500.0000005 is above 500); an amount that does not
// read is never too big.
bool tooBig(const QString& amount, double limit);
// Above the balance, compared digit for digit; never while the balance is unknown.
bool overBalance(const QString& amount, const std::optional<Decimal>& balance);
// The integer part of a category id (2.7 gives 2); none for an id that is not a finite positive number.
std::optional<int64_t> categoryId(double id);

} // namespace StakeAmount

class StakeSheetModel : public QObject {
    Q_OBJECT
public:
    enum class Step { amount, confirm, result, unknown };

    static constexpr const char* invalidAmount = "Enter a valid amount.";
    static constexpr const char* overBalanceText = "Staking amount exceeds your account balance.";
    static constexpr std::chrono::milliseconds copiedFor{1500};

    // `client` may be null (every submission then fails); `timers` paces "Copied" (the
    // application's own when null).
    StakeSheetModel(TesmoData::Slot slot, QString address, std::shared_ptr<TesmoClient> client,
                    TimerSource* timers = nullptr, QObject* parent = nullptr);

    // Reads the staking account's balance once, on a worker.
    void loadBalance();

    const TesmoData::Slot& slot() const { return slot_; }
    const QString& address() const { return address_; }
    const QString& amount() const { return amount_; }
    // Stores an edit through the input filter.
    void setAmount(const QString& typed);
    void applyMax();
    bool canMax() const { return slot_.max > 0; }

    bool busy() const { return busy_; }
    Step step() const;
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<Decimal>& balance() const { return balance_; }
    bool tooBig() const { return StakeAmount::tooBig(amount_, slot_.max); }
    bool overBalance() const { return StakeAmount::overBalance(amount_, balance_); }
    // The one error line under the balance: the limit first.
    std::optional<QString> fieldError() const;
    bool canReview() const { return !tooBig() && !overBalance() && !busy_; }

    // Texts of the steps.
    QString title() const;
    QString limitText() const;   // "500.00 Ulvar"
    QString balanceText() const; // "…" until read
    QString shortAddress() const;
    QString depositAddress() const;
    // The normalised amount that is confirmed, sent and reported ("0.5 Ulvar").
    QString reviewedText() const;
    const QString& txHash() const { return txHash_; }
    QString shownHash() const { return txHash_.isEmpty() ? QStringLiteral("—") : txHash_; }
    // The explorer page of the hash, for a hash of "0x" and 64 hex digits on a web address only.
    std::optional<QString> explorerURL() const;
    bool copied() const { return copied_; }
    bool reloadWhenClosed() const { return reloadWhenClosed_; }

    // The "Stake" button: checks the amount and shows the confirmation.
    void review();
    void back();
    // Signs and submits the reviewed amount; returns at once while a submission runs.
    void confirm();
    // The hash was copied: "Copied" for 1.5 s after each press.
    void markCopied();
    // Done on the result step.
    void done();

signals:
    void changed();
    // Done after a stake went through.
    void staked();
    // The stake failed with an authentication error.
    void authFailed();
    // The staking account is no longer the reviewed one: nothing was signed.
    void accountChanged();
    // A submission ended (whatever the outcome).
    void finished();

private:
    TesmoData::Slot slot_;
    QString address_;
    std::shared_ptr<TesmoClient> client_;
    TimerSource& timers_;

    QString amount_;
    std::string reviewed_;
    bool busy_ = false;
    bool confirming_ = false;
    bool unknown_ = false;
    bool reloadWhenClosed_ = false;
    std::optional<QString> result_; // the hash once a stake went through (possibly empty)
    QString txHash_;
    bool copied_ = false;
    std::vector<std::unique_ptr<ScheduledTimer>> copyResets_;
    std::optional<QString> notice_;
    std::optional<Decimal> balance_;
    KeyedTask balanceTask_;
};

} // namespace kovra
