#pragma once
// The one text the wallet signs to sign in to the portal, without asking, with the portal
// wallet's key. The portal issues it beside a nonce, in five lines joined by "\n":
//
//   <host> wants you to sign in to Vantri with your wallet:
//   <address>
//
//   Nonce: <nonce>
//   Issued At: <UTC time, "2027-01-15T08:00:00Z", fractions of a second allowed>
//
// Because the portal picks the text, a portal (or whoever answers in its place) could otherwise
// have the wallet sign anything it can relay: a reposition the user never confirmed, another
// service's sign-in. So only this exact shape passes, naming the portal's own host, the wallet
// signing in and the nonce of the same answer; every other text is refused before any signature.
#include <cstddef>
#include <string_view>

namespace kovra::PortalSignIn {

inline constexpr std::string_view firstLineEnd = " wants you to sign in to Vantri with your wallet:";
// The longest nonce signed, in bytes.
inline constexpr std::size_t maximumNonceBytes = 128;

// Whether the message is exactly the portal's sign-in text for the host (the portal origin's
// host, with ":port" when the origin names one other than the scheme's default; letter case
// aside), the wallet ("0x" and 40 hex digits; letter case aside) and the nonce (letters, digits,
// "-" and "_"; exactly as received).
bool isSignInText(std::string_view message, std::string_view host, std::string_view wallet, std::string_view nonce);

} // namespace kovra::PortalSignIn
