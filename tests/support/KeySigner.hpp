#pragma once
// Signers for tests that hold keys: core's signer over a record of exactly the given accounts, as
// the session's would read it from storage.
#include <initializer_list>
#include <string>
#include <string_view>

#include "Accounts/WalletAddress.hpp"
#include "Keys/Accounts.hpp"
#include "Session/WalletsSigner.hpp"

namespace kovra::test {

// The accounts of these key texts: an EVM key ("0x" optional) becomes an EVM account, anything
// else a Solana account of its Base58 secret.
inline WalletsSigner signerOf(std::initializer_list<std::string_view> keys)
{
    Wallets record;
    for (std::string_view key : keys) {
        WalletAccount account;
        account.privateKey = SecretString(key);
        try {
            account.publicKey = Accounts::evm(key).address;
            account.type = "EVM";
            record.EVM.push_back(std::move(account));
        } catch (const Error&) {
            account.publicKey = Accounts::solana(key).publicKey;
            account.type = "NON-EVM";
            record.nonEVM.push_back(std::move(account));
        }
    }
    return WalletsSigner::of(std::move(record));
}
inline WalletsSigner signerOf(std::string_view key) { return signerOf({key}); }

// One account of this address whose stored key text is as given, a key of it or not.
inline WalletsSigner signerWith(const std::string& address, std::string_view keyText)
{
    Wallets record;
    WalletAccount account;
    account.publicKey = address;
    account.privateKey = SecretString(keyText);
    const bool evm = WalletAddress::comparable(address).starts_with("0x");
    account.type = evm ? "EVM" : "NON-EVM";
    (evm ? record.EVM : record.nonEVM).push_back(std::move(account));
    return WalletsSigner::of(std::move(record));
}

} // namespace kovra::test
