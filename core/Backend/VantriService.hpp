#pragma once
// The portal data the screens share, cached per wallet over the portal client. Building it sends
// nothing; the caches start empty.
#include <memory>

#include "Backend/VantriClient.hpp"
#include "Base/Clock.hpp"

namespace kovra {

class VantriService {
public:
    // The clock must outlive the service.
    VantriService(std::shared_ptr<VantriClient> client, const Clock& clock = Clock::system());

    VantriClient& client() const noexcept { return *client_; }

private:
    std::shared_ptr<VantriClient> client_;
    const Clock& clock_;
};

} // namespace kovra
