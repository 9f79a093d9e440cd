#pragma once
// The portal's host over the application: the shell state, the active account and the service
// hub, which must outlive it.
#include "App/AppParts.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {

class AppPortalHost final : public PortalHost {
    Q_OBJECT
public:
    explicit AppPortalHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    QVariantMap routeState() const override;
    QString basePath() const override;
    QString hash() const override;
    void go(const QString& path, bool replace = false, const QVariantMap& state = {}) override;
    void back() override;
    bool announcementsOpen() const override;
    void setAnnouncementsOpen(bool open) override;
    void notify(const QString& title, const QString& body) override;
    const std::optional<std::string>& publicKey() const override;
    QString accountName() const override;
    // One map for the process, shared by every portal host.
    std::shared_ptr<VantriClient> vantri() const override;
    std::shared_ptr<VantriPortal> portal() const override;
    std::shared_ptr<const AccountsPort> accounts() const override;
    std::shared_ptr<const AccountSigner> signer() const override;
    std::shared_ptr<AppStoreVantriSessions> portalSessions() const override;
    std::shared_ptr<VantriNewPosition::Store> deposits() const override;
    std::shared_ptr<VantriService> vantriService() const override;

private:
    AppParts parts_;
};

} // namespace kovra
