// Which stored account signs a swap from a chain, named without its key.
#include <gtest/gtest.h>

#include <type_traits>

#include "Accounts/WalletAccount.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The address ends in the length of the name, so "e1" ends in 2 and "e22" in 3. Names must stay
// under ten characters to keep 40 digits. Names of equal length share an address, as "u1" and "e1"
// do, so the check below goes by accountName.
WalletAccount account(const std::string& name, const std::string& type)
{
    WalletAccount a;
    a.privateKey = SecretString("0x" + std::string(64, '1'));
    a.publicKey = "0x" + std::string(39, '0') + std::to_string(name.size());
    a.accountName = name;
    a.type = type;
    return a;
}

} // namespace

// On the Ulvar chain the order is the active account if it is Ulvar, the first Ulvar account, the
// active account if it is EVM, the first EVM account, then none. On an EVM chain it is the active
// EVM account, the first EVM account, then none; an Ulvar account does not sign there.
TEST(SwapAccount, TheSignerOfEachChain)
{
    struct Case {
        const char* name;
        int64_t chain;
        // List order matters, because the fallback takes the first entry: {"e22", "e1"} with no
        // active account gives e22.
        std::vector<std::string> ulvar, evm;
        std::optional<std::pair<std::string, std::string>> active; // name, type
        std::optional<std::string> expected;
    };
    const int64_t U = kUlvarChain;
    const Case cases[] = {
        {"Ulvar: active EVM, no Ulvar accounts", U, {}, {"e1", "e22"}, std::pair{"e22", "EVM"}, "e22"},
        {"Ulvar: active EVM, two Ulvar accounts", U, {"u1", "u22"}, {"e333"}, std::pair{"e333", "EVM"}, "u1"},
        {"Ulvar: active Ulvar", U, {"u1", "u22"}, {}, std::pair{"u22", "Ulvar"}, "u22"},
        // A Solana account has no key for the chain: the EVM account signs, else none does.
        {"Ulvar: active NON-EVM, no Ulvar accounts", U, {}, {"e1"}, std::pair{"n4444", "NON-EVM"}, "e1"},
        {"Ulvar: active NON-EVM, Ulvar accounts", U, {"u1"}, {"e1"}, std::pair{"n4444", "NON-EVM"}, "u1"},
        {"Ulvar: active NON-EVM, nothing else", U, {}, {}, std::pair{"n4444", "NON-EVM"}, std::nullopt},
        {"Ulvar: no active, Ulvar first", U, {"u1"}, {"e22"}, std::nullopt, "u1"},
        {"Ulvar: no active, no Ulvar", U, {}, {"e22", "e1"}, std::nullopt, "e22"},
        {"Ulvar: nothing", U, {}, {}, std::nullopt, std::nullopt},
        {"EVM chain: active EVM", 1, {"u1"}, {"e1", "e22"}, std::pair{"e22", "EVM"}, "e22"},
        {"EVM chain: active Ulvar, no EVM accounts", 1, {"u1"}, {}, std::pair{"u1", "Ulvar"}, std::nullopt},
        {"EVM chain: active Ulvar, EVM accounts", 56, {"u1"}, {"e333", "e1"}, std::pair{"u1", "Ulvar"}, "e333"},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case keeps one case's stored wallets from reaching the next.
        SwapRig rig;
        Wallets wallets;
        for (const auto& name : c.ulvar) wallets.Ulvar.push_back(account(name, "Ulvar"));
        for (const auto& name : c.evm) wallets.EVM.push_back(account(name, "EVM"));
        if (c.active) wallets.ACTIVE = account(c.active->first, c.active->second);
        // Stored after the rig is built, so swapAccount has to read the wallets from storage when
        // it is called.
        rig.store.storage.setObject("wallets", wallets.toJson());
        auto chosen = rig.swap->balances().swapAccount(c.chain);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->accountName) : std::nullopt, c.expected) << c.name;
        // The run names the account by its address; its key stays in storage.
        static_assert(std::is_same_v<decltype(chosen), std::optional<AccountInfo>>);
    }

    // Here the test stores no wallets object at all, unlike the cases above whose lists are merely
    // empty; the answer is still no account.
    SwapRig empty;
    EXPECT_EQ(empty.swap->balances().swapAccount(1), std::nullopt);
}
