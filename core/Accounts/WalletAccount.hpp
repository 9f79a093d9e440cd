#pragma once
// The user's accounts as stored, keys and all: one WalletAccount per account, and the Wallets record
// that holds them all, grouped by account type, with the active account. Wallets is kept as JSON
// under the keychain key "wallets"; the earlier desktop application wrote and read the same form.
// Read only inside core (the session, signing, wallet import) and by the import-key and reveal
// screens: everything else sees the keyless AccountInfo.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Accounts/AccountInfo.hpp"
#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

struct WalletAccount {
    SecretString privateKey; // "0x" + 64 hex digits (EVM, Ulvar), Base58 of 64 bytes (NON-EVM)
    std::string publicKey;   // the account's address; what identifies it within its list
    std::string accountName;
    std::string type;        // one of AccountTypes
    int64_t createdAt = 0;   // milliseconds since 1970, UTC
    std::string icon;        // data URL of the type's icon, or empty
    bool createdFromSeed = false;

    // All seven members are required with their JSON types (an integral createdAt, a Boolean
    // createdFromSeed); other members are ignored. Throws JsonError naming the member, never a value.
    static WalletAccount fromJson(const Json& value);
    Json toJson() const;

    // Everything but the key.
    AccountInfo info(bool hidden = false) const;
    // The entry of an account known only by what screens hold: no key.
    static WalletAccount keyless(const AccountInfo& info);

    bool operator==(const WalletAccount&) const = default;
};

struct Wallets {
    std::vector<WalletAccount> Ulvar;
    std::vector<WalletAccount> EVM;
    std::vector<WalletAccount> nonEVM;
    std::optional<WalletAccount> ACTIVE;

    // The list of a type: "EVM", "Ulvar", and the NON-EVM list for any other text.
    std::vector<WalletAccount>& list(std::string_view type);
    const std::vector<WalletAccount>& list(std::string_view type) const;
    // Every account: EVM, then Ulvar, then NON-EVM, each list in stored order.
    std::vector<WalletAccount> all() const;
    // The same lists without a key: what screens hold, which name accounts and never sign (the
    // session signs for them). An account whose public key is in `hidden` is marked hidden.
    AccountInfos infos(const std::vector<std::string>& hidden = {}) const;

    // The three arrays are required and "ACTIVE" may be missing or null; one bad account makes the
    // whole value unreadable (JsonError). Writing always gives all four members.
    static Wallets fromJson(const Json& value);
    Json toJson() const;

    bool operator==(const Wallets&) const = default;
};

// The account store's one error; what() is the sentence shown to the user.
class AccountError : public Error {
public:
    static constexpr std::string_view invalidPrivateKey = "Invalid private key. Please try with valid private key.";
    static constexpr std::string_view createFailed = "Failed to create account. Please try again.";
    static constexpr std::string_view nameExists = "Account name already exist. Please try with different account name.";
    static constexpr std::string_view accountExists = "Account already exist. Please try with different private key.";
    static constexpr std::string_view emptyName = "Account name cannot be empty.";
    static constexpr std::string_view invalidAccount = "Invalid account. Try with valid account.";
    static constexpr std::string_view nameTaken = "Another account already uses that name.";
    static constexpr std::string_view onlyAccount = "This is the only account on this device, so it cannot be deleted.";
    // Accounts are stored but cannot be read: adding one must not replace them with a new list.
    static constexpr std::string_view unreadableAccounts = "Your saved accounts could not be read, so nothing was changed.";
    // The hidden accounts are stored but cannot be read: a new list must not replace them.
    static constexpr std::string_view unreadableHidden =
        "The stored list of hidden accounts cannot be read, so it was not changed.";

    explicit AccountError(std::string_view message) : Error(std::string(message)) {}
    std::string_view message() const noexcept { return what(); }
    bool operator==(const AccountError& other) const noexcept { return message() == other.message(); }
};

} // namespace kovra
