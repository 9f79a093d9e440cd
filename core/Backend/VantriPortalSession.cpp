/*
 * Picks the portal's wallet by trying the preferred address, then the active account, then the
 * list in order. Addresses are compared in normalised form, but the wallet returned carries the
 * stored text unchanged.
 */
#include "Backend/VantriPortalSession.hpp"

#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"

namespace kovra::VantriPortalSession {
namespace {

// Blanks and line breaks at both ends go.
std::string normalised(std::string_view text)
{
    // Removing one kind of character can expose the other, so passes repeat until one removes
    // nothing: line break, space, "A" needs a second pass to lose the space.
    for (;;) {
        auto before = text.size();
        text = Blanks::trim(text);
        while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (text.size() == before) break;
    }
    return TextCase::lower(text);
}

Wallet walletOf(const WalletAccount& account)
{
    return {account.publicKey, account.privateKey};
}

} // namespace

std::optional<Wallet> resolveEvmWallet(const std::optional<Wallets>& wallets, const std::optional<std::string>& preferred)
{
    if (!wallets) return std::nullopt;
    auto wanted = normalised(preferred.value_or(""));
    // Without this test, a blank preference would match an account whose address is empty.
    if (!wanted.empty()) {
        for (const auto& account : wallets->EVM)
            if (!account.privateKey.empty() && normalised(account.publicKey) == wanted) return walletOf(account);
    }
    const auto& active = wallets->ACTIVE;
    if (active && active->type == "EVM" && !active->publicKey.empty() && !active->privateKey.empty())
        return walletOf(*active);
    for (const auto& account : wallets->EVM)
        if (!account.publicKey.empty() && !account.privateKey.empty()) return walletOf(account);
    return std::nullopt;
}

} // namespace kovra::VantriPortalSession
