#pragma once
// The DAdi page ("/settings/rewards/dadi"): whether the active wallet qualifies for the play
// service's gaming rewards and is verified, and the verification: the user reads the ownership
// sentence and the address that signs it, confirms, and the session signs it (EIP-191) with that
// EVM or Ulvar account's own key on a worker; address and signature go to the play service. Nothing
// is signed before the confirmation, nor for an account that is not an EVM one of this wallet. A
// failed check says so with Retry instead of passing for "Not Eligible".
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"

namespace kovra {

class SettingsHost;

class DAdiRewardsModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, unavailable, known };

    explicit DAdiRewardsModel(SettingsHost& host, QObject* parent = nullptr);

    Phase phase() const;
    bool isEligible() const { return eligible_.value_or(false); }
    bool isVerified() const { return verified_; }
    bool isVerifying() const { return verifying_; }
    // The sentence and the address are on screen, waiting for the user's word.
    bool isConfirming() const { return confirming_; }
    // Retry is offered: a check was made and failed.
    bool canRetry() const { return failed_; }
    QString shortAddress() const;
    // The full address that signs, and what it signs.
    QString signingAddress() const;
    static QString sentence();
    QString verifyTitle() const;

    void load();
    // Asks for the confirmation, after checking that the active account can sign.
    void verify();
    void cancelVerify();
    // Signs and sends: only from the confirmation.
    void confirmVerify();
    void back();

signals:
    void changed();

private:
    void reset();

    SettingsHost& host_;
    KeyedTask loadTask_;
    KeyedTask verifyTask_;
    std::optional<bool> eligible_;
    bool verified_ = false;
    bool loading_ = true;
    bool failed_ = false;
    bool verifying_ = false;
    bool confirming_ = false;
};

} // namespace kovra
