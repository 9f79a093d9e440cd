#pragma once
// A portal host of the test's own: the lock state, the route, the public key, the portal client and
// the session are what the test sets (none unless it does); navigation, steps back and notifications are recorded.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra::test {

class FakePortalHost final : public PortalHost {
public:
    AuthSession::State state() const override { return state_; }
    QString basePath() const override { return path_.section('#', 0, 0); }
    QString hash() const override { return path_.contains('#') ? '#' + path_.section('#', 1) : QString(); }
    QVariantMap routeState() const override { return routeState_; }
    void go(const QString& path, bool replace = false, const QVariantMap& state = {}) override
    {
        visited.push_back(path);
        replaced.push_back(replace);
        routeState_ = state;
        path_ = path;
        emit pathChanged();
    }
    void back() override
    {
        ++backs;
        emit pathChanged();
    }
    bool announcementsOpen() const override { return open_; }
    void setAnnouncementsOpen(bool open) override
    {
        open_ = open;
        emit announcementsOpenChanged();
    }
    void notify(const QString& title, const QString& body) override { notified.emplace_back(title, body); }
    const std::optional<std::string>& publicKey() const override { return key_; }
    std::shared_ptr<VantriClient> vantri() const override { return client; }
    // The portal session over the client and the session the test gives: one while they stay.
    std::shared_ptr<VantriPortal> portal() const override
    {
        if (!authSession) return nullptr;
        if (!portal_ || portal_->client() != client || portalSession_ != authSession) {
            portal_ = std::make_shared<VantriPortal>(client, authSession);
            portalSession_ = authSession;
        }
        return portal_;
    }
    std::shared_ptr<const AccountsPort> accounts() const override { return authSession; }
    std::shared_ptr<const AccountSigner> signer() const override { return authSession; }
    std::shared_ptr<AppStoreVantriSessions> portalSessions() const override { return nullptr; }
    std::shared_ptr<VantriNewPosition::Store> deposits() const override { return nullptr; }

    void setState(AuthSession::State state)
    {
        state_ = state;
        emit stateChanged();
    }

    void setPublicKey(std::optional<std::string> key)
    {
        key_ = std::move(key);
        emit publicKeyChanged();
    }

    // None unless the test gives them.
    std::shared_ptr<VantriClient> client;
    std::shared_ptr<AuthSession> authSession;
    std::vector<QString> visited;
    std::vector<bool> replaced;
    QVariantMap routeState_;
    int backs = 0;
    std::vector<std::pair<QString, QString>> notified;

private:
    AuthSession::State state_ = AuthSession::State::unlocked;
    QString path_ = QStringLiteral("/vantri");
    bool open_ = false;
    std::optional<std::string> key_;
    mutable std::shared_ptr<VantriPortal> portal_;
    mutable std::shared_ptr<AuthSession> portalSession_;
};

} // namespace kovra::test
