// Which account signs in to the portal and to the maker's backend, and which signs stakes.
#include <gtest/gtest.h>

#include "Vantri/VantriPortalSession.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {
namespace {

WalletAccount account(std::string type, std::string publicKey, std::string privateKey)
{
    WalletAccount a;
    a.type = std::move(type);
    a.publicKey = std::move(publicKey);
    a.privateKey = SecretString(privateKey);
    // Copied from the member, because the parameter of the same name has already been moved from.
    a.accountName = a.publicKey;
    return a;
}

// An empty string marks a missing key or address. The addresses all differ, so comparing an
// address is enough to tell which account was picked. Their mixed case lets the tests check
// matching that ignores case.
const WalletAccount evmA = account("EVM", "0xAAaa", "0x11");
const WalletAccount evmB = account("EVM", "0xBbBb", "22");
const WalletAccount evmNoKey = account("EVM", "0xCCCC", "");
const WalletAccount evmNoAddress = account("EVM", "", "0x33");
const WalletAccount ulvarU = account("Ulvar", "0xUUUU", "0x44");
const WalletAccount solana = account("NON-EVM", "So1", "base58");

Wallets lists(std::vector<WalletAccount> evm, std::vector<WalletAccount> ulvar, std::optional<WalletAccount> active)
{
    Wallets w;
    w.EVM = std::move(evm);
    w.Ulvar = std::move(ulvar);
    // The Solana account is in every set of lists, so each case also shows that it is not picked
    // from there.
    w.nonEVM = {solana};
    w.ACTIVE = std::move(active);
    return w;
}

std::string addressOf(const std::optional<VantriPortalSession::Wallet>& wallet)
{
    // The marker cannot be mistaken for an account's address, so "nothing chosen" compares like
    // any other result.
    return wallet ? wallet->address : "<none>";
}

std::string addressOf(const std::optional<WalletAccount>& chosen)
{
    return chosen ? chosen->publicKey : "<none>";
}

TEST(VantriPortalSession, ResolvesThePortalWallet)
{
    struct Case {
        const char* name;
        std::optional<Wallets> wallets;
        std::optional<std::string> preferred;
        const char* address;
    };
    // The order is the preferred address, then the active account, then the first EVM account with
    // both address and key. " \t0xAAAA\n" becomes "0xaaaa", matches evmA and wins over the active
    // evmB; the result keeps the account's own spelling, "0xAAaa". A candidate lacking a key or
    // address, or of another type, is passed over without ending the search, and an empty
    // preference acts like none.
    const Case cases[] = {
        {"no lists", std::nullopt, "0xaaaa", "<none>"},
        {"preferred, trimmed and lower-cased", lists({evmA, evmB}, {}, evmB), " \t0xAAAA\n", "0xAAaa"},
        {"preferred without a key falls through to the active", lists({evmNoKey, evmB}, {}, evmB), "0xcccc", "0xBbBb"},
        {"preferred Ulvar account is not an EVM account", lists({evmA}, {ulvarU}, std::nullopt), "0xuuuu", "0xAAaa"},
        {"active EVM account", lists({evmA, evmB}, {}, evmB), std::nullopt, "0xBbBb"},
        {"active Ulvar account is skipped", lists({evmA, evmB}, {ulvarU}, ulvarU), std::nullopt, "0xAAaa"},
        {"active without address is skipped", lists({evmNoAddress, evmB}, {}, evmNoAddress), std::nullopt, "0xBbBb"},
        {"first with both keys", lists({evmNoKey, evmNoAddress, evmB}, {}, std::nullopt), "", "0xBbBb"},
        {"none qualifies", lists({evmNoKey, evmNoAddress}, {ulvarU}, solana), std::nullopt, "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressOf(VantriPortalSession::resolveEvmWallet(c.wallets, c.preferred)), c.address) << c.name;

}

TEST(TesmoData, ChoosesTheSignInAndStakingAccounts)
{
    struct Case {
        const char* name;
        std::optional<Wallets> wallets;
        const char* signIn;
        const char* stake;
    };
    // Sign-in takes the active account if it is a usable EVM one, otherwise the first EVM account
    // with both keys. Staking also accepts an active Ulvar account, and its fallback tries Ulvar
    // before EVM: with no active account, evmA signs in while ulvarU stakes.
    const Case cases[] = {
        {"no lists", std::nullopt, "<none>", "<none>"},
        {"active EVM account signs both", lists({evmA, evmB}, {ulvarU}, evmB), "0xBbBb", "0xBbBb"},
        {"active Ulvar account stakes; sign-in takes the first EVM", lists({evmA}, {ulvarU}, ulvarU), "0xAAaa", "0xUUUU"},
        {"active Solana account is skipped: the first Ulvar stakes", lists({evmA}, {ulvarU}, solana), "0xAAaa", "0xUUUU"},
        {"active Solana account is skipped: the first EVM stakes", lists({evmNoKey, evmB}, {}, solana), "0xBbBb", "0xBbBb"},
        {"no active: first Ulvar stakes", lists({evmNoKey, evmA}, {ulvarU}, std::nullopt), "0xAAaa", "0xUUUU"},
        {"no Ulvar: first EVM with keys stakes", lists({evmNoAddress, evmB}, {}, evmNoKey), "0xBbBb", "0xBbBb"},
        {"nothing with both keys", lists({evmNoKey, evmNoAddress}, {}, std::nullopt), "<none>", "<none>"},
    };
    // Both choices are made from the same lists, so a row shows directly where sign-in and staking
    // part.
    for (const auto& c : cases) {
        EXPECT_EQ(addressOf(TesmoData::authAccount(c.wallets)), c.signIn) << c.name;
        EXPECT_EQ(addressOf(TesmoData::stakeAccount(c.wallets)), c.stake) << c.name;
    }
}

} // namespace
} // namespace kovra
