#pragma once
// The one lock/unlock session of the process: knows whether a wallet exists and whether it is
// locked, unlocks it with the wallet password under a rate limit that survives restarts, locks on
// request and after more than 300 s without window focus, keeps the session's active account, and
// creates (sign-up, extension sync) and resets the wallet. It is the process's signer: it lends a
// stored account's key to signing work in core only while unlocked (WalletsSigner over the stored
// record), so no screen holds a key.
//
// Thread safety: every member may be called from any thread. The fields are guarded by one mutex
// that is never held across a password derivation, a keychain call or a hook, so the UI thread can
// read `state()` or `lockoutRemaining()` while `unlock` derives the password key on a worker.
// Hooks run synchronously on the calling thread, after the change they report; install them
// before the first `load()`.
//
// Passwords, phrases and keys travel as SecretString and never reach an error text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Accounts/AccountStore.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Session/WalletsSigner.hpp"
#include "Signing/AccountSigner.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

class WalletStorage;

class AuthSession : public AccountSigner {
public:
    // `unavailable`: a wallet may be stored but could not be read (a locked or failing keyring, an
    // item that does not open); nothing may be created over it until a later load reads it.
    enum class State { loading, noAccount, locked, unlocked, unavailable };

    // The longest time without window focus that does not lock.
    static constexpr std::chrono::seconds autoLockInterval{300};
    // Failed checks allowed before the lockout starts; the lockout then lasts
    // 5000 ms × 2^(failedAttempts − 5).
    static constexpr int64_t freeAttempts = 4;
    static constexpr double baseLockoutMs = 5000;
    // The doubling stops here (5000 ms × 2^40 ≈ 174,000 years): the end time stays a finite,
    // exactly stored number, so the record can always be written and survives a restart.
    static constexpr int maxLockoutDoublings = 40;

    struct ConfirmationQuestion {
        int position = 0;                   // counts the phrase's words from 1
        std::vector<SecretString> choices;  // the right word and up to three others, shuffled
    };

    // The clock must outlive the session.
    explicit AuthSession(std::shared_ptr<const WalletStorage> storage, const Clock& clock = Clock::system());
    AuthSession(const AuthSession&) = delete;
    AuthSession& operator=(const AuthSession&) = delete;

    std::function<void(State)> onStateChange;
    std::function<void(const SecretString& password)> onPasswordUnlock;
    std::function<void()> startHeartbeat;
    std::function<void()> stopHeartbeat;
    // Called by a reset with the addresses of the accounts it removed, for what names them outside
    // the storage router (the user defaults' per-address entries).
    std::function<void(const std::vector<std::string>& addresses)> onWalletForgotten;

    State state() const;
    std::optional<WalletAccount> activeAccount() const;
    const AccountStore& accounts() const noexcept { return accounts_; }
    int64_t failedAttempts() const;
    double lockoutUntil() const; // milliseconds since 1970; 0 when none was set
    // Seconds until the lockout ends, never below 0.
    double lockoutRemaining() const;
    // Why the stored wallet could not be read, while the state is `unavailable`.
    std::optional<std::string> storageProblem() const;

    // Reads the rate limit (a stored record that does not read counts as a lockout starting now,
    // never as no failures) and what is stored: locked when readable account lists are stored, or
    // a phrase or login left by an unfinished sign-up; noAccount only when "wallets", "mnemonic"
    // and "login" are all cleanly absent; unavailable when any of them cannot be read. Safe to call
    // again (a retry) from any thread.
    void load();
    // True when unlocked. Refused without checking during a lockout; a missing or unusable
    // "login" record refuses without counting. Never throws. Reads the stored counters first
    // when load() has not yet, so an attempt made before the load still counts against them.
    bool unlock(const SecretString& password);

    // The wallet password checked again while unlocked, before a secret is shown: the same rate
    // limit as unlock (a mismatch counts and is stored, a lockout refuses without deriving, a
    // match resets the count). `noPassword` when no usable "login" is stored; a keychain that
    // cannot be read throws its error. Blocking (PBKDF2): call it on a worker.
    enum class PasswordCheck { noPassword, mismatch, match, lockedOut };
    PasswordCheck checkPassword(const SecretString& password);
    // A check that, on a match only, reads the stored secret: the key of the account whose public
    // key is given (none when no stored account has it or its key is empty), or the recovery
    // phrase (none when none is stored or it is not a non-empty text). Nothing is read otherwise.
    // An unreadable record throws (KeychainError, AccountError), never reads as none.
    struct Reveal {
        PasswordCheck check = PasswordCheck::noPassword;
        std::optional<SecretString> secret;
    };
    Reveal revealPrivateKey(const SecretString& password, std::string_view publicKey);
    Reveal revealRecoveryPhrase(const SecretString& password);
    void lock();
    void windowDidResignKey();
    void windowDidBecomeKey();
    // Throws the account store's error; the active account is then unchanged.
    void activate(const WalletAccount& account);

    // The signer of the stored accounts, reading the record at each call. While the state is not
    // unlocked it holds nothing and refuses (SessionError locked) before reading anything.
    bool holds(std::string_view address) const override;
    void lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const override;
    void lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const override;
    // The same over a record the caller has just read and chosen an account from, so that one
    // keychain read serves the choice and the signature; it refuses like the session whenever the
    // session is not unlocked. It must not outlive the session.
    std::unique_ptr<AccountSigner> signerOver(Wallets record) const;

    // The first broken rule's sentence, or none.
    static std::optional<std::string> passwordProblem(const SecretString& password, const SecretString& confirmation);
    // Up to three questions in ascending order of position.
    static std::vector<ConfirmationQuestion> confirmationQuestions(const SecretString& phrase);

    // Stores the password hash under "login". The password itself is never stored.
    void savePassword(const SecretString& password);
    // Stores the phrase and empty account lists, creates "Account 1" and unlocks.
    void finishSignUp(const SecretString& mnemonic);
    // Stores empty account lists (and the phrase when given), creates and imports the accounts
    // and unlocks. One account's failure does not stop the others: the result then summarises them.
    std::optional<std::string> finishSync(const std::optional<SecretString>& mnemonic,
                                          const std::vector<SyncPayload::HDAccount>& hdAccounts,
                                          const std::vector<SyncPayload::ImportedAccount>& importedAccounts);
    // The three above never write over a stored wallet: while a "wallets", "mnemonic" or "login"
    // item exists (other than the login this session's own savePassword wrote), or the keychain
    // cannot tell, they throw (SessionError, KeychainError) and write nothing. A reset removes them.

    // Removes the wallet's keys and every setting that belongs to it or names one of its addresses
    // (token tables, hidden accounts, portal sessions, the last-unlock time, settled market
    // payments; a payment that may have gone out keeps its record) and the copies of the store's
    // files that killed saves left (LeftoverCopies), resets the rate limit and calls
    // onWalletForgotten. Stops at the first failing step and passes its error on; the state then
    // follows what is still stored, as `load` reads it, and is reported.
    void resetWallet();

private:
    struct RateLimit;

    void setState(State state);
    // Writes the current counters; writers are serialised so the last write holds the latest values.
    // A stored record that did not read is replaced only by a `reset` (after a right password).
    void storeRateLimit(bool reset = false);
    // Counts a failed password; the caller holds attempts_.
    void countFailure();
    // Whether a lockout holds now; reads the counters first when load() has not. The caller holds
    // attempts_.
    bool lockedOut();
    // Reads the stored counters into memory; the caller holds attempts_.
    void readRateLimit();
    void completeUnlock();
    int64_t nowMs() const { return clock_.nowMilliseconds(); }
    // What the stored items say the state is, with the reason when they cannot be read.
    std::pair<State, std::optional<std::string>> storedState() const;
    void publishStoredState();
    void refuseOverStoredWallet() const;
    void refuseWhileLocked() const;
    // The addresses of every stored account, hidden ones included; none when the lists cannot be read.
    std::vector<std::string> storedAddresses() const;
    // Removes the settings that belong to the wallet or name one of the addresses.
    void forgetWalletSettings(const std::vector<std::string>& addresses) const;

    std::shared_ptr<const WalletStorage> storage_;
    const Clock& clock_;
    AccountStore accounts_;
    WalletsSigner keys_;

    std::mutex rateLimitWrite_;
    // Held across an unlock attempt and across load()'s reading of the counters, so an attempt
    // never runs on counters that a later read then replaces.
    std::mutex attempts_;
    mutable std::mutex mutex_;
    State state_ = State::loading;
    std::optional<WalletAccount> activeAccount_;
    int64_t failedAttempts_ = 0;
    double lockoutUntil_ = 0;
    std::optional<Clock::WallTime> lastBlur_;
    std::optional<std::string> storageProblem_;
    bool ownLogin_ = false; // the stored "login" is the one this session's savePassword wrote
    bool rateLimitRead_ = false;
    bool rateLimitUnreadable_ = false; // a stored record is there but did not read
};

} // namespace kovra
