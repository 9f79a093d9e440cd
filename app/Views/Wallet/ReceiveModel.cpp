#include "Views/Wallet/ReceiveModel.hpp"

#include "Views/Wallet/WalletHost.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

ReceiveModel::ReceiveModel(WalletHost& app, QObject* parent) : QObject(parent), app_(app)
{
    connect(&app_, &WalletHost::publicKeyChanged, this, &ReceiveModel::changed);
    connect(&app_, &WalletHost::accountChanged, this, &ReceiveModel::changed);
    connect(&app_, &WalletHost::engineChanged, this, &ReceiveModel::changed);
}

QString ReceiveModel::address() const
{
    return QString::fromStdString(app_.publicKey().value_or(""));
}

QString ReceiveModel::networkName() const
{
    return app_.engine() ? QString::fromStdString(app_.engine()->networkName()) : QStringLiteral("Unknown Network");
}

QString ReceiveModel::networkSymbol() const
{
    return app_.engine() ? QString::fromStdString(app_.engine()->networkSymbol()) : QStringLiteral("tokens");
}

QString ReceiveModel::accountName() const
{
    const auto& account = app_.account();
    return account && !account->accountName.empty() ? QString::fromStdString(account->accountName) : QStringLiteral("Wallet");
}

QString ReceiveModel::explorerURL() const
{
    if (!app_.engine()) return {};
    return QString::fromStdString(WalletTokens::addressExplorerURL(app_.engine()->explorerURI(), address().toStdString()));
}

QString ReceiveModel::note() const
{
    return QStringLiteral("Only send ") + networkSymbol() + QStringLiteral(" and supported assets on this network to this address.");
}

void ReceiveModel::copyWith(const QString& message)
{
    if (copyText) copyText(address());
    app_.raiseAlert(QStringLiteral("Copied"), message);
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
    if (app_.state() != AuthSession::State::unlocked) return;
    app_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
