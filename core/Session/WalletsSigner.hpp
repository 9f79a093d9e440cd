#pragma once
// The keys of a Wallets record as an AccountSigner. The record is asked for afresh at each call
// (the stored one, read only where a key is needed); the account is found by its address under
// the one address rule, and its key is read and checked to give that very address before it is
// lent. The unlocked session signs through one (AuthSession); tools and tests that hold a record
// use it as it is. Refusals are SessionError sentences.
#include <functional>

#include "Accounts/WalletAccount.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {

class WalletsSigner : public AccountSigner {
public:
    // Gives the record; a record that cannot be read throws, and the signing is refused with that
    // error's sentence.
    using Record = std::function<Wallets()>;

    explicit WalletsSigner(Record record);
    // Over a record held in memory.
    static WalletsSigner of(Wallets record);

    bool holds(std::string_view address) const override;
    void lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const override;
    void lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const override;

private:
    Wallets read() const;

    Record record_;
};

} // namespace kovra
