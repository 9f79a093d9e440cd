#pragma once
// The Vantri portal's sign-in and access routes on the "portal" service (the portal's web
// origin), answered in the portal envelope:
//   POST   api/v2/portal/auth/nonce       {"wallet_address"} → a single-use nonce and the message to sign
//   POST   api/v2/portal/auth/connect     {"chain","nonce","signature","wallet_address"} → session_token, user, has_positions
//   DELETE api/v2/portal/auth/session     ends the session
//   GET    api/v2/portal/me, PATCH …/me  the profile ("agent_name", "settings")
//   GET    api/v2/portal/access-status    {"allowed": true only on the allow-list}
//   POST   api/v2/portal/platform-touch   recorded; no session needed
// Every other portal route needs a live session of its wallet (else 401) and an allow-listed
// wallet (else 403 "Wallet is not on the whitelist"); routes no issue has added yet then answer
// 404. A later portal route file calls signedIn() first.
#include <optional>
#include <string>
#include <string_view>

#include "Crypto/Hashes.hpp"
#include "Router.hpp"

namespace kovra::standin::PortalRoutes {

inline constexpr std::string_view deniedMessage = "Wallet is not on the whitelist";

void add(RouteSet& routes);

// The wallet (lower case) of the request's session, after the checks of a signed-in route: a
// live X-Session-Token, bound to the wallet the request names (X-Wallet-Address, or "wallet" or
// "wallet_address" in the query or the JSON body) and, when asked, on the allow-list. Otherwise
// the 401 or 403 answer is given and the result is none.
std::optional<std::string> signedIn(Exchange& exchange, bool allowListed = true);

// The signer (lower case) of a 32-byte digest from "0x" + r ‖ s ‖ v; none when it does not read.
std::optional<std::string> digestSigner(const Hash256& digest, const std::string& signature);
// The EIP-191 signer of the message (lower case); none when the signature does not read.
std::optional<std::string> signer(const std::string& message, const std::string& signature);

} // namespace kovra::standin::PortalRoutes
