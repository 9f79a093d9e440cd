#include "P2P/P2PClient.hpp"

namespace kovra {

P2PClient::P2PClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock)
    : http_(std::move(baseURL), std::move(session)), clock_(clock)
{
    (void)clock_;
}

} // namespace kovra
