/*
 * Lends a stored account's private key to a callback once the key is shown to belong to the
 * address asked for. Each call gets the account lists through the record callable, picks the
 * account, derives the address or public key from its key and compares. A missing account or a
 * mismatch throws SessionError before the callback runs.
 */
#include "Session/WalletsSigner.hpp"

#include <memory>

#include "Accounts/WalletAddress.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/KeyText.hpp"
#include "Keys/Secp256k1.hpp"
#include "Session/SessionError.hpp"

namespace kovra {
namespace {

// The first account of the lists with this address and a key.
const WalletAccount* find(std::initializer_list<const std::vector<WalletAccount>*> lists, std::string_view address)
{
    // An entry without a key is passed over, so a later one with the same address can still serve.
    for (const auto* list : lists)
        for (const WalletAccount& account : *list)
            if (!account.privateKey.empty() && WalletAddress::same(account.publicKey, address)) return &account;
    return nullptr;
}

const WalletAccount& found(const WalletAccount* account)
{
    if (!account) throw SessionError(SessionError::noSuchAccount);
    return *account;
}

bool isEVMAddress(std::string_view address) { return WalletAddress::comparable(address).starts_with("0x"); }

} // namespace

WalletsSigner::WalletsSigner(Record record) : record_(std::move(record)) {}

WalletsSigner WalletsSigner::of(Wallets record)
{
    // Copies of the signer share this snapshot; changes stored afterwards are not seen.
    auto held = std::make_shared<const Wallets>(std::move(record));
    return WalletsSigner([held] { return *held; });
}

Wallets WalletsSigner::read() const
{
    try {
        return record_();
    } catch (const Error& error) {
        throw SessionError(error.what());
    }
}

bool WalletsSigner::holds(std::string_view address) const
{
    try {
        // Runs the full lending check with an empty callback, so an unreadable record or a foreign
        // key also answers false.
        if (isEVMAddress(address)) lendEVMKey(address, [](BytesView) {});
        else lendSolanaKey(address, [](std::string_view) {});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void WalletsSigner::lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const
{
    const Wallets lists = read();
    const WalletAccount& account = found(find({&lists.EVM, &lists.Ulvar}, address));
    const auto key = KeyText::privateKey(account.privateKey.reveal());
    bool own = false;
    try {
        own = key && WalletAddress::same(Accounts::address(Secp256k1::publicKey(*key, false)), address);
    } catch (const Error&) {
        // Zero, or past the curve's order: no account's key.
    }
    if (!own) throw SessionError(SessionError::foreignKey);
    // Called outside the try, so an Error from the signing work is not mistaken for a foreign key.
    use(*key);
}

void WalletsSigner::lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const
{
    const Wallets lists = read();
    const WalletAccount& account = found(find({&lists.nonEVM}, publicKey));
    bool own = false;
    try {
        own = WalletAddress::same(Accounts::solana(account.privateKey.reveal()).publicKey, publicKey);
    } catch (const Error&) {
        // Not Base58 of 64 bytes, or its second half is not the public key of its first.
    }
    if (!own) throw SessionError(SessionError::foreignKey);
    // The key belongs to the local lists, gone on return, so the callback must not keep the view.
    use(account.privateKey.reveal());
}

} // namespace kovra
