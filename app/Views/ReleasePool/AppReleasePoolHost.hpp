#pragma once
// The release pool's host over the application: the shell state and the service hub, which must
// outlive it.
#include "App/AppParts.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"

namespace kovra {

class AppReleasePoolHost final : public ReleasePoolHost {
    Q_OBJECT
public:
    explicit AppReleasePoolHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    void go(const QString& path) override;
    std::shared_ptr<TesmoClient> tesmo() const override;

private:
    AppParts parts_;
};

} // namespace kovra
