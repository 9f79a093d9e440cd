#pragma once
// The market's host over the application: the shell state and the service hub, which must
// outlive it.
#include "App/AppParts.hpp"
#include "Views/Market/MarketHost.hpp"

namespace kovra {

class AppMarketHost final : public MarketHost {
    Q_OBJECT
public:
    explicit AppMarketHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    void go(const QString& path) override;
    void goWith(const QString& path, const QVariantMap& state) override;
    QString path() const override;
    QVariantMap routeState() const override;
    std::shared_ptr<P2PService> p2p() const override;

private:
    AppParts parts_;
};

} // namespace kovra
