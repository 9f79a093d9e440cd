/*
 * Keeps the active wallet's reward as an optional JSON answer plus a few flags, from which
 * phase(), rows() and verifyTitle() derive what the page shows. load() and a change of account
 * both go through read(), which asks the rewards client on loadTask_. verify() sends the claim on
 * claimTask_ and, once it is accepted, reads the reward back quietly. State changes are announced
 * with changed().
 */
#include "Views/Settings/AirdropEligibilityModel.hpp"

#include "Backend/RewardsClient.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

// Nothing is requested here: loading_ starts out true, so phase() reports loading until the first
// load().
AirdropEligibilityModel::AirdropEligibilityModel(SettingsHost& host, QObject* parent)
    : QObject(parent), host_(host), loadTask_(this), claimTask_(this)
{
    connect(&host_, &SettingsHost::publicKeyChanged, this, [this] {
        // A claim for the account left behind is no longer this page's business.
        claimTask_.cancel();
        // verify() returns early while this is set, so a leftover true would block claims for the
        // next account.
        claiming_ = false;
        // Nothing of the previous account stays on screen, whatever comes next.
        reward_.reset();
        verified_ = false;
        failed_ = false;
        load();
    });
}

AirdropEligibilityModel::Phase AirdropEligibilityModel::phase() const
{
    // Order matters: a retry leaves failed_ set until its answer arrives, and must show as loading
    // meanwhile.
    if (loading_) return Phase::loading;
    if (failed_) return Phase::failed;
    return reward_ ? Phase::reward : Phase::none;
}

std::vector<AirdropEligibility::Row> AirdropEligibilityModel::rows() const
{
    return reward_ ? AirdropEligibility::rows(*reward_) : std::vector<AirdropEligibility::Row>{};
}

QString AirdropEligibilityModel::verifyTitle() const
{
    return claiming_ ? QStringLiteral("Verifying...") : QStringLiteral("Verify Eligibility");
}

void AirdropEligibilityModel::load() { read(false); }

void AirdropEligibilityModel::read(bool quietly)
{
    const std::optional<std::string>& key = host_.publicKey();
    if (!key || key->empty()) {
        loadTask_.cancel();
        loading_ = false;
        emit changed();
        return;
    }
    if (!quietly) {
        loading_ = true;
        emit changed();
    }
    auto client = host_.rewards();
    // The client and wallet are captured by value, so the request does not depend on the host's
    // key, which may change meanwhile.
    loadTask_.run(
        QString::fromStdString(*key), [client, wallet = *key] { return client->xpRewards(wallet); },
        [this](Json answer) {
            reward_ = AirdropEligibility::acceptedReward(answer);
            verified_ = reward_ && AirdropEligibility::isVerified(*reward_);
            failed_ = false;
            loading_ = false;
            emit changed();
        },
        [this, quietly](std::exception_ptr) {
            // A read-back after a claim that fails leaves the page as the claim left it.
            if (quietly) return;
            reward_.reset();
            verified_ = false;
            failed_ = true;
            loading_ = false;
            emit changed();
        });
}

void AirdropEligibilityModel::verify()
{
    const std::optional<std::string>& key = host_.publicKey();
    if (!reward_ || !key || key->empty() || claiming_) return;
    claiming_ = true;
    emit changed();
    auto client = host_.rewards();
    // Shared by both ways to fail: an answer that reports refusal and an exception.
    auto refused = [this] {
        claiming_ = false;
        host_.raiseAlert(QStringLiteral("Verification Failed"), QStringLiteral("Failed to verify eligibility."));
        emit changed();
    };
    claimTask_.run(
        QString::fromStdString(*key),
        [client, user = AirdropEligibility::userUuid(*reward_), wallet = *key] { return client->claimXp(user, wallet); },
        [this, refused](Json answer) {
            if (AirdropEligibility::claimRefused(answer)) return refused();
            // Set before the quiet read, so the claim still shows as verified if that read fails.
            verified_ = true;
            claiming_ = false;
            emit changed();
            // What the service now holds decides what stays on screen.
            read(true);
        },
        [refused](std::exception_ptr) { refused(); });
}

void AirdropEligibilityModel::back()
{
    if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/settings/rewards"));
}

} // namespace kovra
