#pragma once
// The user's accounts over the persisted Wallets record: creates accounts from the stored
// recovery phrase, imports private keys, and activates, renames, hides and deletes accounts. When
// an account is added, the native coin's row goes into the token table of every network the
// account can use.
//
// No state of its own: every operation reads the persisted values afresh, changes them and writes
// them back whole. Record-changing calls are serialised across the process, so screens may run
// them on worker threads without one write undoing another.
// Failures are AccountError sentences or the storage's own errors; no key or phrase ever reaches
// an error text.
//
// Identity: an account is its type's list plus its public key — the EIP-55 address for EVM and
// Ulvar accounts (one key gives the same address on both), the Base58 public key for NON-EVM.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Accounts/WalletAccount.hpp"
#include "Base/Clock.hpp"

namespace kovra {

class WalletStorage;

class AccountStore {
public:
    // The clock must outlive the store.
    explicit AccountStore(std::shared_ptr<const WalletStorage> storage, const Clock& clock = Clock::system());

    // The stored record; none when "wallets" is absent or cannot be read. Never fails. Core only:
    // it holds the keys.
    std::optional<Wallets> wallets() const;
    // The stored record for a screen that must not show an unreadable record as an empty one:
    // empty lists when none is stored; a KeychainError or AccountError unreadableAccounts when one
    // is stored but cannot be read.
    Wallets readableWallets() const { return recordToChange(); }
    // The stored "hiddenWallets" public keys, for showing them; empty when absent or not a list of
    // texts.
    std::vector<std::string> hiddenWallets() const;
    // The stored lists without a key, each account marked when it is in the hidden list: what
    // screens are given. None when "wallets" is absent or cannot be read; never fails.
    std::optional<AccountInfos> infos() const;
    // The same for a screen that must not show an unreadable record as no record: none when none is
    // stored; a KeychainError or AccountError unreadableAccounts when one is stored but cannot be
    // read.
    std::optional<AccountInfos> readableInfos() const;

    // Derives the next account of the type from the stored phrase ("EVM" and "Ulvar": the next
    // index after the phrase-derived accounts of the list; "NON-EVM": the list's size), adds it
    // and makes it active.
    void createAccount(std::string_view type, std::string_view name) const;
    // Adds the account of a key: Base58 secret key for "NON-EVM", hex with or without "0x" for the
    // other types. Blanks around the pasted key are dropped before it is checked and stored.
    void importPrivateKey(std::string_view type, const SecretString& privateKey, std::string_view name,
                          bool createdFromSeed) const;
    // Native coin rows for every network of the type (EVM: the catalogue with the user's networks
    // and overrides); tables that already hold the native symbol, or cannot be read, are left alone.
    void saveNativeTokens(std::string_view publicKey, std::string_view type) const;

    // The calls below name the account by its type and public key (AccountIdentity); the rest of
    // the AccountInfo is what a screen showed.
    //
    // Makes the account the active one: its stored entry, key and all; the keyless copy itself only
    // when no entry matches. Nothing when no record is stored.
    void activate(const AccountInfo& account) const;
    // Renames every entry of the account (and the active copy) to the trimmed name.
    void rename(const AccountInfo& account, std::string_view name) const;
    // Adds the account's public key to the hidden list, or removes it. A stored list that cannot be
    // read is left as it is (AccountError unreadableHidden).
    void toggleHidden(const AccountInfo& account) const;
    // Removes the account; when it was active, the first remaining account becomes active. The
    // only account of the device is refused (AccountError onlyAccount): nothing would stay active.
    // So is any account while the hidden list cannot be read (AccountError unreadableHidden): it
    // would keep the removed key.
    void deleteAccount(const AccountInfo& account) const;

private:
    // The record to change: the stored one, the empty one when none is stored, and an error when
    // one is stored but cannot be read (adding to an empty record would replace every account).
    Wallets recordToChange() const;
    void validate(const Wallets& record, std::string_view type, std::string_view name,
                  std::string_view publicKey, bool creating) const;
    void add(WalletAccount account, Wallets record) const;
    void save(const Wallets& record) const;
    // The hidden list to change; AccountError unreadableHidden when one is stored but cannot be read.
    std::vector<std::string> hiddenToChange() const;
    void storeHidden(const std::vector<std::string>& hidden) const;
    int64_t nowMs() const { return clock_.nowMilliseconds(); }

    std::shared_ptr<const WalletStorage> storage_;
    const Clock& clock_;
};

} // namespace kovra
