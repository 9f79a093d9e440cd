/*
 * Answers the receive page's questions straight from the wallet host on each call and keeps no
 * copy of its own. That is why the constructor need only pass the host's key, account and engine
 * signals on as changed(): whoever listens reads the getters again and gets current values. A
 * missing account or engine yields a fallback text, not an error. The view's buttons end in
 * copyWith() or back().
 */
#include "Views/Wallet/ReceiveModel.hpp"

#include "Views/Wallet/WalletHost.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

ReceiveModel::ReceiveModel(WalletHost& host, QObject* parent) : QObject(parent), host_(host)
{
    connect(&host_, &WalletHost::publicKeyChanged, this, &ReceiveModel::changed);
    connect(&host_, &WalletHost::accountChanged, this, &ReceiveModel::changed);
    connect(&host_, &WalletHost::engineChanged, this, &ReceiveModel::changed);
}

QString ReceiveModel::address() const
{
    return QString::fromStdString(host_.publicKey().value_or(""));
}

QString ReceiveModel::networkName() const
{
    return host_.engine() ? QString::fromStdString(host_.engine()->networkName()) : QStringLiteral("Unknown Network");
}

QString ReceiveModel::networkSymbol() const
{
    return host_.engine() ? QString::fromStdString(host_.engine()->networkSymbol()) : QStringLiteral("tokens");
}

QString ReceiveModel::accountName() const
{
    const auto& account = host_.account();
    return account && !account->accountName.empty() ? QString::fromStdString(account->accountName) : QStringLiteral("Wallet");
}

QString ReceiveModel::explorerURL() const
{
    // The link needs the engine's explorer base, so without an engine there is none to build.
    if (!host_.engine()) return {};
    return QString::fromStdString(WalletTokens::addressExplorerURL(host_.engine()->explorerURI(), address().toStdString()));
}

QString ReceiveModel::note() const
{
    return QStringLiteral("Only send ") + networkSymbol() + QStringLiteral(" and supported assets on this network to this address.");
}

void ReceiveModel::copyWith(const QString& message)
{
    if (copyText) copyText(address());
    host_.raiseAlert(QStringLiteral("Copied"), message);
}

void ReceiveModel::copy()
{
    copyWith(QStringLiteral("Wallet address copied to clipboard."));
}

void ReceiveModel::share()
{
    copyWith(QStringLiteral("Address copied and ready to share."));
}

void ReceiveModel::back()
{
    // While the wallet is not unlocked the press is ignored and the page stays.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
