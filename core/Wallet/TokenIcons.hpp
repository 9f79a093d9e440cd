#pragma once
// The icon of a token or a network, as one text: the file name of one of the application's own
// images ("ethereum.svg"), a web address, or the token's own "icon" text. Turning it into an image
// is the views' job. The tables are fixed.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::TokenIcons {

using Table = std::map<std::string, std::string, std::less<>>;

// Network symbol → app image.
const Table& chainIcons();
// Token symbol → app image, for coins on any network.
const Table& generic();
// Network symbol → (token symbol → app image).
const std::map<std::string, Table, std::less<>>& byNetwork();
// Network symbol → chain folder of the public token-logo repository.
const Table& trustWallet();

// The bundle setting that names the logo repository's raw-file root for its "master" branch.
inline constexpr std::string_view logoRootSetting = "tokenLogoRoot";

// The image of a network symbol in any case, or none.
std::optional<std::string> chain(std::string_view networkSymbol);

// The icon of a token record ("symbol", "tokenAddress" or "address", "isNative", "icon") on a
// network: for a native coin its generic image, else the network's, else the image of its own
// symbol; for a token its own icon (unless it is one of the catalogue's account-type pictures,
// which name no token), the network's table, the repository logo of its EIP-55
// address, its generic image, or the image of its symbol as a network.
std::optional<std::string> token(const Json& token, std::optional<std::string_view> networkSymbol);
// The same with the repository root given (the other reads it from the bundle settings).
std::optional<std::string> token(const Json& token, std::optional<std::string_view> networkSymbol, std::string_view logoRoot);

} // namespace kovra::TokenIcons
