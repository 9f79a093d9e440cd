/*
 * Serves a fixed list of two programme cards and turns a card's position in that list into a
 * navigation request on the host.
 */
#include "Views/Settings/RewardsModel.hpp"

#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

RewardsModel::RewardsModel(SettingsHost& host, QObject* parent) : QObject(parent), host_(host) {}

const std::vector<RewardsModel::Card>& RewardsModel::cards()
{
    static const std::vector<Card> list = {
        {QStringLiteral("gift"), QStringLiteral("Airdrop Eligibility"),
         QStringLiteral("Check your UlvarP points and eligible token rewards."), QStringLiteral("/settings/rewards/eligibility")},
        {QStringLiteral("trophy"), QStringLiteral("DAdi Rewards"),
         QStringLiteral("Verify your DAdi rewards eligibility with the connected wallet."),
         QStringLiteral("/settings/rewards/dadi")},
    };
    return list;
}

void RewardsModel::open(std::size_t index)
{
    // The bounds test runs before the list is indexed: with two cards, index 2 does nothing. A
    // click while the wallet is not unlocked is dropped as well.
    if (index >= cards().size() || host_.state() != AuthSession::State::unlocked) return;
    host_.go(cards()[index].path);
}

void RewardsModel::back() { host_.back(); }

} // namespace kovra
