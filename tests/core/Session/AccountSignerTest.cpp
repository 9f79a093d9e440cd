// The account signer: a key is lent only for the stored account of exactly the address asked for
// (EVM, Ulvar, Solana), only while the session is unlocked, and every refusal comes before any key
// is lent, with its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Encoding/Base58.hpp"
#include "Encoding/TextCase.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "SessionSupport.hpp"
#include "Session/SessionError.hpp"
#include "Session/WalletsSigner.hpp"
#include "Signing/Ethereum.hpp"
#include "Signing/Solana.hpp"
#include "Storage/SecretStore.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::SessionFixture;
using State = AuthSession::State;

namespace {

constexpr std::string_view kPassword = "Signer-p4ss!";

// Both are text as the fixture holds them: an EVM private key is hex with "0x", a Solana one is
// Base58, and a Solana address is the public key.
struct Key {
    std::string privateKey, address;
};

const nlohmann::json& sequence()
{
    // Read once, at the first call, and kept for the whole run, so the returned reference stays
    // valid.
    static const nlohmann::json fixture = test::fixture("keys/account-sequence.json");
    return fixture;
}

Key evmKey(int index)
{
    const auto& entry = sequence()["evm"][static_cast<std::size_t>(index)];
    return {entry["privateKey"], entry["address"]};
}
// Belongs to no account in `lists()`, so it serves as the address that must be refused.
Key otherEVM() { return {sequence()["otherEVM"]["privateKey"], sequence()["otherEVM"]["address"]}; }
Key solanaKey() { return {sequence()["solana"][0]["privateKey"], sequence()["solana"][0]["publicKey"]}; }
Key otherSolana() { return {sequence()["otherSolana"]["privateKey"], sequence()["otherSolana"]["publicKey"]}; }

WalletAccount account(std::string_view type, const std::string& address, const std::string& privateKey)
{
    WalletAccount a = test::account(std::string(type), address, "Account");
    a.privateKey = SecretString(privateKey);
    return a;
}

// EVM: the first key; Ulvar: the second; Solana: the phrase's first.
Wallets lists()
{
    Wallets record;
    record.EVM = {account(AccountTypes::EVM, evmKey(0).address, evmKey(0).privateKey)};
    record.Ulvar = {account(AccountTypes::Ulvar, evmKey(1).address, evmKey(1).privateKey)};
    record.nonEVM = {account(AccountTypes::nonEVM, solanaKey().address, solanaKey().privateKey)};
    // A copy of the first EVM account. A test that replaces the `EVM` list still has the old
    // account here.
    record.ACTIVE = record.EVM.front();
    return record;
}

// The address that made an EIP-191 signature of the text.
std::string signerOf(std::string_view message, const std::string& signature)
{
    // After "0x" come 65 bytes: r in 0 to 31, s in 32 to 63 and the recovery byte at 64. That byte
    // is 27 or 28, so subtracting 27 gives the recovery id 0 or 1.
    const Bytes bytes = test::unhex(std::string_view(signature).substr(2));
    Secp256k1::RecoverableSignature parts;
    std::copy_n(bytes.begin(), 32, parts.r.begin());
    std::copy_n(bytes.begin() + 32, 32, parts.s.begin());
    parts.recoveryId = static_cast<uint8_t>(bytes.at(64) - 27);
    const Hash256 digest = Ethereum::personalMessageHash(asBytes(message));
    // The address is worked out from the signature alone, so comparing it with the expected one
    // shows which key signed.
    return Accounts::address(Secp256k1::recover(digest, parts, false));
}

// What a signing attempt came to: the refusal's sentence, or "lent" once `use` ran.
std::string attempt(const std::function<void(const std::function<void()>&)>& lend)
{
    bool lent = false;
    try {
        lend([&] { lent = true; });
    } catch (const SessionError& error) {
        // A refusal thrown after the key went out would still carry the right sentence, so the
        // flag is checked as well.
        EXPECT_FALSE(lent) << "a key was lent before the refusal";
        return error.what();
    }
    // The second text exposes a signer that returns without running `use` and without throwing; it
    // equals no expected outcome.
    return lent ? "lent" : "neither lent nor refused";
}

std::string evmAttempt(const AccountSigner& signer, std::string_view address)
{
    return attempt([&](const auto& done) { signer.lendEVMKey(address, [&](BytesView) { done(); }); });
}
std::string solanaAttempt(const AccountSigner& signer, std::string_view publicKey)
{
    return attempt([&](const auto& done) { signer.lendSolanaKey(publicKey, [&](std::string_view) { done(); }); });
}

} // namespace

TEST(WalletsSigner, SignsWithTheKeyOfEachAccountType)
{
    const WalletsSigner signer = WalletsSigner::of(lists());
    const std::string message = "Sign in to Vantri\nNonce: 42";
    // The EVM and the Ulvar account, each by its own key, under any spelling of its address.
    for (const Key& key : {evmKey(0), evmKey(1)}) {
        // The address as stored, in lower case and without "0x" must all find the same account.
        for (const std::string& asked : {key.address, TextCase::lower(key.address), key.address.substr(2)}) {
            EXPECT_EQ(signerOf(message, signer.signMessage(asked, message)), key.address) << asked;
            // The key is lent as raw bytes, and `withEVMKey` returns what the callback returns;
            // hex with "0x" in front must be the fixture's text again.
            EXPECT_EQ(signer.withEVMKey(asked, [](BytesView lent) { return "0x" + hex(lent); }), key.privateKey) << asked;
        }
    }
    // The Solana account lends its Base58 secret; a signature made with it verifies for its key.
    const Key solana = solanaKey();
    // The signing happens inside the callback, so only the signature leaves it, not the secret.
    const std::string signature =
        signer.withSolanaKey(solana.address, [&](std::string_view lent) { return Solana::signMessage(message, lent); });
    EXPECT_TRUE(Solana::verify(*Base58::decode(signature), asBytes(message), solana.address));
    // Space around a Solana key is ignored, but its letter case is not, as the refusals below
    // show.
    EXPECT_EQ(signer.withSolanaKey(" " + solana.address + "\n", [](std::string_view lent) { return std::string(lent); }),
              solana.privateKey);
}

TEST(WalletsSigner, RefusesBeforeLendingAnyKey)
{
    Wallets record = lists();
    // A stored key that is another account's, one that is no key, and an account without a key.
    record.EVM.push_back(account(AccountTypes::EVM, evmKey(2).address, otherEVM().privateKey));
    // The length is right for a key, but "g" is no hex digit, so decoding has to fail.
    record.EVM.push_back(account(AccountTypes::EVM, evmKey(3).address, "0x" + std::string(64, 'g')));
    record.EVM.push_back(account(AccountTypes::EVM, evmKey(4).address, ""));
    // Zero is outside the range of valid secp256k1 private keys, so no address can be derived from
    // it to compare.
    record.Ulvar.push_back(account(AccountTypes::Ulvar, "0x" + std::string(40, '0'), "0x" + std::string(64, '0')));
    Key mixed = otherSolana();
    // The secret is a good one but makes the first Solana key, not this address, so only a
    // comparison of the two finds the mismatch.
    record.nonEVM.push_back(account(AccountTypes::nonEVM, mixed.address, solanaKey().privateKey));
    const WalletsSigner signer = WalletsSigner::of(record);

    // `none` means the lookup found no account with a key, which includes an account whose key is
    // empty. `foreign` means an account was found but its stored key does not give its address.
    const std::string none(SessionError::noSuchAccount), foreign(SessionError::foreignKey);
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string outcome;
    };
    const Case cases[] = {
        {"an EVM account", [&] { return evmAttempt(signer, evmKey(0).address); }, "lent"},
        {"an address no account has", [&] { return evmAttempt(signer, otherEVM().address); }, none},
        {"an empty address", [&] { return evmAttempt(signer, ""); }, none},
        {"an account without a key", [&] { return evmAttempt(signer, evmKey(4).address); }, none},
        {"a stored key of another address", [&] { return evmAttempt(signer, evmKey(2).address); }, foreign},
        {"a stored key that is not hex", [&] { return evmAttempt(signer, evmKey(3).address); }, foreign},
        {"a zero key", [&] { return evmAttempt(signer, "0x" + std::string(40, '0')); }, foreign},
        {"a Solana key asked for as an EVM key", [&] { return evmAttempt(signer, solanaKey().address); }, none},
        {"a Solana account", [&] { return solanaAttempt(signer, solanaKey().address); }, "lent"},
        {"a Solana key in another letter case", [&] { return solanaAttempt(signer, TextCase::lower(solanaKey().address)); }, none},
        {"a Solana secret of another key", [&] { return solanaAttempt(signer, mixed.address); }, foreign},
        {"an EVM address asked for as a Solana key", [&] { return solanaAttempt(signer, evmKey(0).address); }, none},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.outcome) << c.name;

    EXPECT_TRUE(signer.holds(evmKey(0).address));
    EXPECT_TRUE(signer.holds(TextCase::lower(evmKey(1).address)));
    EXPECT_TRUE(signer.holds(solanaKey().address));
    EXPECT_FALSE(signer.holds(otherEVM().address));
    // `holds` wants an account with a key; the address alone is not enough.
    EXPECT_FALSE(signer.holds(evmKey(4).address));
    // Base58 tells upper from lower case, so the lowered text is a different key. An EVM address,
    // as above, is found in any case.
    EXPECT_FALSE(signer.holds(TextCase::lower(solanaKey().address)));
    EXPECT_FALSE(signer.holds(""));
}

TEST(WalletsSigner, AnUnreadableRecordRefusesWithItsSentence)
{
    const KeychainError locked(KeychainError::interactionNotAllowed, "scripted");
    // The record is read through this function when a key is asked for, not when the signer is
    // built, so the error shows up in the attempts. `attempt` catches `SessionError`, so the
    // keychain's failure has to arrive as one with its sentence unchanged.
    const WalletsSigner signer([&]() -> Wallets { throw locked; });
    EXPECT_EQ(evmAttempt(signer, evmKey(0).address), locked.what());
    EXPECT_EQ(solanaAttempt(signer, solanaKey().address), locked.what());
    // `holds` answers false when the record cannot be read; it does not throw.
    EXPECT_FALSE(signer.holds(evmKey(0).address));
}

TEST(AuthSession, SignsOnlyWhileUnlocked)
{
    SessionFixture f;
    f.storeLogin(kPassword);
    f.stack.storage->set("wallets", lists());
    f.restart();
    ASSERT_EQ(f.session->state(), State::locked);
    // The session is itself the signer, and this one reference is used through locked, unlocked
    // and locked again.
    const AccountSigner& signer = *f.session;
    const std::string locked(SessionError::locked);

    // The accounts are in the store already, so the refusal comes from the lock and not from a
    // missing account.
    EXPECT_EQ(evmAttempt(signer, evmKey(0).address), locked);
    EXPECT_EQ(evmAttempt(signer, evmKey(1).address), locked);
    EXPECT_EQ(solanaAttempt(signer, solanaKey().address), locked);
    EXPECT_FALSE(signer.holds(evmKey(0).address));

    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(evmAttempt(signer, evmKey(0).address), "lent");
    EXPECT_EQ(evmAttempt(signer, evmKey(1).address), "lent");
    EXPECT_EQ(solanaAttempt(signer, solanaKey().address), "lent");
    EXPECT_EQ(evmAttempt(signer, otherEVM().address), SessionError::noSuchAccount);
    EXPECT_TRUE(signer.holds(evmKey(0).address));
    EXPECT_EQ(signerOf("hello", signer.signMessage(evmKey(1).address, "hello")), evmKey(1).address);

    // The stored record is read at each signing: an account added since signs, one removed does not.
    Wallets changed = lists();
    // Only the `EVM` list changes; `ACTIVE` still holds the account of `evmKey(0)`. Its refusal
    // below shows that the signer does not look there.
    changed.EVM = {account(AccountTypes::EVM, otherEVM().address, otherEVM().privateKey)};
    f.stack.storage->set("wallets", changed);
    EXPECT_EQ(evmAttempt(signer, otherEVM().address), "lent");
    EXPECT_EQ(evmAttempt(signer, evmKey(0).address), SessionError::noSuchAccount);

    f.session->lock();
    // This address signed a moment ago, so locking takes effect at once on the same signer.
    EXPECT_EQ(evmAttempt(signer, otherEVM().address), locked);
    EXPECT_FALSE(signer.holds(otherEVM().address));
}

TEST(AuthSession, SignsOverARecordTheCallerReadOnlyWhileUnlocked)
{
    SessionFixture f;
    f.storeLogin(kPassword);
    f.stack.storage->set("wallets", lists());
    f.restart();
    // Taking the signer while locked is allowed; the lock is checked at each use, which is why the
    // same object starts to lend after the unlock.
    const auto held = f.session->signerOver(lists());
    EXPECT_EQ(evmAttempt(*held, evmKey(0).address), SessionError::locked);
    EXPECT_FALSE(held->holds(evmKey(0).address));

    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(evmAttempt(*held, evmKey(1).address), "lent");
    EXPECT_EQ(solanaAttempt(*held, solanaKey().address), "lent");
    EXPECT_TRUE(held->holds(evmKey(0).address));
    // The record given is the one that signs: the store is not read again.
    f.stack.storage->set("wallets", Wallets{});
    EXPECT_EQ(signerOf("again", held->signMessage(evmKey(0).address, "again")), evmKey(0).address);
    // The session's own signer does read the store, now empty, so it refuses the very address that
    // `held` has just signed for.
    EXPECT_EQ(evmAttempt(*f.session, evmKey(0).address), SessionError::noSuchAccount);

    f.session->lock();
    // Holding a record gives no lasting right to its keys: after `lock()` a signer handed out
    // earlier refuses too.
    EXPECT_EQ(evmAttempt(*held, evmKey(0).address), SessionError::locked);
}
