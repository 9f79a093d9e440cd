#include "Tesmo/TesmoClient.hpp"

namespace kovra {

TesmoClient::TesmoClient(std::string baseURL, std::shared_ptr<URLSession> session,
                         std::shared_ptr<UlvarBackendAuth> auth, std::shared_ptr<UlvarClient> ulvar,
                         AccountProvider authAccount, AccountProvider stakeAccount)
    : http_(std::move(baseURL), std::move(session)), auth_(std::move(auth)), ulvar_(std::move(ulvar)),
      authAccount_(std::move(authAccount)), stakeAccount_(std::move(stakeAccount))
{
    // Its requests carry the backend's bearer token and signed stakes.
    http_.redirects = HTTPRequest::Redirects::sameOrigin;
}

} // namespace kovra
