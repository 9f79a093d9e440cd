#pragma once
// Signs for an account named by its address, never by its key: the key stays in core, lent to one
// piece of signing work and wiped when that work returns. The unlocked session is the process's
// signer (AuthSession); engines, the portal sign-in and the programme clients take it, so no
// screen ever holds a key. Implementations may be called from any thread; a refusal is their own
// error with the sentence for the user, thrown before any key is lent.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Base/Bytes.hpp"

namespace kovra {

class AccountSigner {
public:
    virtual ~AccountSigner() = default;

    // Whether the key of the account with this address (EVM or Ulvar hex, Solana Base58) would be
    // lent now. Never throws.
    virtual bool holds(std::string_view address) const = 0;
    // Lends the 32-byte secp256k1 key of the stored EVM or Ulvar account with this address (one key
    // gives both the same address) to `use`, and wipes it when `use` returns or throws. Only a key
    // that gives exactly this address is lent.
    virtual void lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const = 0;
    // The same for the Solana account with this Base58 public key: its Base58 secret key of 64 bytes
    // (seed ‖ public key).
    virtual void lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const = 0;

    // The two above, giving back what `use` gives.
    template <typename Use>
    auto withEVMKey(std::string_view address, Use&& use) const
    {
        return lent<BytesView>([&](const auto& inner) { lendEVMKey(address, inner); }, use);
    }
    template <typename Use>
    auto withSolanaKey(std::string_view publicKey, Use&& use) const
    {
        return lent<std::string_view>([&](const auto& inner) { lendSolanaKey(publicKey, inner); }, use);
    }

    // The EVM account's personal-message signature (EIP-191) of the text, "0x" and 130 hex digits.
    std::string signMessage(std::string_view address, std::string_view message) const;

private:
    template <typename Key, typename Lend, typename Use>
    static auto lent(const Lend& lend, Use& use)
    {
        using Result = std::invoke_result_t<Use&, Key>;
        if constexpr (std::is_void_v<Result>) {
            lend(std::function<void(Key)>([&](Key key) { use(key); }));
        } else {
            std::optional<Result> result;
            lend(std::function<void(Key)>([&](Key key) { result.emplace(use(key)); }));
            if (!result) throw std::logic_error("the signer lent no key");
            return std::move(*result);
        }
    }
};

} // namespace kovra
