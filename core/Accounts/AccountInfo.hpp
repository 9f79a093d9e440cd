#pragma once
// What the screens and hosts know of an account: everything of its stored record but the key,
// with whether the user hid it. AccountInfos is the keyless counterpart of the stored lists, grouped
// by type with the active account. The keyed record (WalletAccount) is read only inside core;
// an account is named to core by its type and public key (AccountIdentity).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// The texts that key the account lists, the catalogue lists, the account icons and the choice of
// wallet engine.
namespace AccountTypes {
inline constexpr std::string_view EVM = "EVM";
inline constexpr std::string_view Ulvar = "Ulvar";
inline constexpr std::string_view nonEVM = "NON-EVM"; // Solana
} // namespace AccountTypes

struct AccountInfo {
    std::string publicKey; // the account's address; what identifies it within its list
    std::string accountName;
    std::string type;      // one of AccountTypes
    int64_t createdAt = 0; // milliseconds since 1970, UTC
    std::string icon;      // data URL of the type's icon, or empty
    bool createdFromSeed = false;
    // In the stored "hiddenWallets" list when the lists were read; false where they were not.
    bool hidden = false;

    bool operator==(const AccountInfo&) const = default;
};

struct AccountInfos {
    std::vector<AccountInfo> Ulvar;
    std::vector<AccountInfo> EVM;
    std::vector<AccountInfo> nonEVM;
    std::optional<AccountInfo> ACTIVE;

    // The list of a type: "EVM", "Ulvar", and the NON-EVM list for any other text.
    const std::vector<AccountInfo>& list(std::string_view type) const;
    // Every account: EVM, then Ulvar, then NON-EVM, each list in stored order.
    std::vector<AccountInfo> all() const;

    bool operator==(const AccountInfos&) const = default;
};

} // namespace kovra
