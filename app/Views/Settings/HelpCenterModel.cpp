/*
 * Builds the two help links once from the host's web-wallet origin and opens one by index, after
 * checking that its address is a web link.
 */
#include "Views/Settings/HelpCenterModel.hpp"

#include "Views/Settings/SettingsHost.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

HelpCenterModel::HelpCenterModel(SettingsHost& host, QObject* parent)
    : QObject(parent), host_(host), links_(linksOn(host.webWalletOrigin()))
{
}

std::vector<HelpCenterModel::Link> HelpCenterModel::linksOn(const QString& origin)
{
    // Trailing slashes are cut so that the join has exactly one: an origin ending in "//" loses
    // both before "/terms-conditions" is added.
    QString base = origin;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return {{QStringLiteral("Terms and Conditions"), base + QStringLiteral("/terms-conditions")},
            {QStringLiteral("Privacy Policy"), base + QStringLiteral("/privacy-policy")}};
}

void HelpCenterModel::open(std::size_t index)
{
    if (index >= links_.size()) return;
    const QString& address = links_[index].address;
    // An origin that is not set up leaves a bare path here, so the user gets an alert instead.
    if (!WalletTokens::isWebLink(address.toStdString())) {
        host_.raiseAlert(QStringLiteral("Link Unavailable"), QStringLiteral("This page's address is not set up in this build."));
        return;
    }
    host_.openLink(address);
}

void HelpCenterModel::back() { host_.back(); }

} // namespace kovra
