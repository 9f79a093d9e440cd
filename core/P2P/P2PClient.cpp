#include "P2P/P2PClient.hpp"

namespace kovra {

P2PClient::P2PClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock)
    : http_(std::move(baseURL), std::move(session)), clock_(clock)
{
    (void)clock_;
    // Its requests carry the market session's token.
    http_.redirects = HTTPRequest::Redirects::sameOrigin;
}

} // namespace kovra
