#include "Backend/UlvarBackendAuth.hpp"

#include "Encoding/TextCase.hpp"

namespace kovra {

UlvarBackendAuth::UlvarBackendAuth(std::string origin, std::shared_ptr<URLSession> session, const Clock& clock)
    : http_(std::move(origin), std::move(session), {}, timeoutSeconds), now_(clock)
{
    (void)now_;
    // The sign-in posts a signature and its answer is a bearer token: both stay on this origin.
    http_.redirects = HTTPRequest::Redirects::sameOrigin;
}

void UlvarBackendAuth::clear(std::string_view address)
{
    std::lock_guard lock(lock_);
    if (auto found = cache_.find(TextCase::lower(address)); found != cache_.end()) cache_.erase(found);
}

} // namespace kovra
