#pragma once
// The XP and airdrop page ("/settings/rewards/eligibility"): the active wallet's UlvarP points,
// level and eligible Ulvar from the maker's rewards service, and the claim that marks the reward
// verified. Loads follow the active account (an answer for another one is dropped); a failed load
// says so with Retry instead of passing for "no rewards"; a claim whose answer reports failure is
// a failure, and a claim the service took is read back from the service.
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Backend/RewardsRules.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class SettingsHost;

class AirdropEligibilityModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, none, failed, reward };

    explicit AirdropEligibilityModel(SettingsHost& host, QObject* parent = nullptr);

    Phase phase() const;
    bool isVerified() const { return verified_; }
    bool isClaiming() const { return claiming_; }
    std::vector<AirdropEligibility::Row> rows() const;
    QString verifyTitle() const;

    // Reads the active account's reward (again); nothing is asked without an active account.
    void load();
    void verify();
    void back();

signals:
    void changed();

private:
    void read(bool quietly);

    SettingsHost& host_;
    KeyedTask loadTask_;
    KeyedTask claimTask_;
    std::optional<Json> reward_;
    bool loading_ = true;
    bool failed_ = false;
    bool claiming_ = false;
    bool verified_ = false;
};

} // namespace kovra
