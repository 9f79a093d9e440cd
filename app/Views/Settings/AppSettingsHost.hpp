/*
 * Declares the concrete host that gives settings pages and their models access to the running
 * application through the SettingsHost interface.
 */
#pragma once
// The settings pages' host over the application's parts.
#include "App/AppParts.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

class AppSettingsHost : public SettingsHost {
    Q_OBJECT
public:
    AppSettingsHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    void go(const QString& path, bool replace = false) override;
    void raiseAlert(const QString& title, const QString& message) override;
    const std::optional<std::string>& publicKey() const override;
    std::shared_ptr<const AccountsPort> accounts() const override;
    std::shared_ptr<const AccountSigner> signer() const override;
    std::shared_ptr<VantriPortal> portal() const override;
    std::shared_ptr<SecretReveal> reveal() const override;
    ContactStore contacts() const override;
    NetworkStore networks() const override;
    void openLink(const QString& url) override;
    QString webWalletOrigin() const override;
    int64_t nowMs() const override;
    std::string activeChainId() const override;
    void changeActiveNetwork(const Json& network) override;
    void refreshNetworks() override;
    std::shared_ptr<URLSession> urlSession() const override;
    // Not const, unlike the other service getters, because the first call creates the client.
    std::shared_ptr<RewardsClient> rewards() override;
    std::shared_ptr<VantriClient> vantri() const override;

private:
    // A copy of the bundle, but the shell and active account in it are QObjects, which cannot be
    // copied, so they are referred to and must outlive this host.
    AppParts parts_;
    // Null until rewards() is first called.
    std::shared_ptr<RewardsClient> rewards_;
};

} // namespace kovra
