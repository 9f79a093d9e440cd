/*
 * Keeps the shared portal client alive and refers to the caller's clock.
 */
#include "Backend/VantriService.hpp"

namespace kovra {

VantriService::VantriService(std::shared_ptr<VantriClient> client, const Clock& clock)
    : client_(std::move(client)), clock_(clock)
{
    (void)clock_;
}

} // namespace kovra
