// The password check of the reveal pages over the real Secret Service (the private gnome-keyring
// of tests/peers/with-keyring): it shares the unlock's rate limit, reads a secret only after a
// right password, and reveals only the named account's key.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Session/SessionError.hpp"
#include "SessionSupport.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::SessionFixture;
using Check = AuthSession::PasswordCheck;

namespace {

constexpr std::string_view kPassword = "Keyring p4ss!";
constexpr std::string_view kFirstKey = "0x1111111111111111111111111111111111111111111111111111111111111111";
constexpr std::string_view kSecondKey = "0x2222222222222222222222222222222222222222222222222222222222222222";
constexpr std::string_view kFirst = "0x19E7E376E7C213B7E7e7e46cc70A5dD086DAff2A";
constexpr std::string_view kSecond = "0x1563915e194D8CfBA1943570603F7606A3115508";

std::string checkName(Check check)
{
    switch (check) {
    case Check::noPassword: return "noPassword";
    case Check::mismatch: return "mismatch";
    case Check::match: return "match";
    case Check::lockedOut: return "lockedOut";
    }
    return "?";
}

// A fresh wallet in the shared keyring: the password, two EVM accounts (the second active) and
// a phrase whose stored text is `phrase`, unlocked.
void storeWallet(SessionFixture& f, std::string_view phraseJson = R"("alpha  beta gamma")")
{
    f.restart();
    if (f.session->state() != AuthSession::State::noAccount) f.session->resetWallet();
    f.storeLogin(kPassword);
    Wallets wallets;
    wallets.EVM.push_back(test::account("EVM", std::string(kFirst), "Account 1"));
    wallets.EVM.back().privateKey = SecretString(kFirstKey);
    wallets.EVM.push_back(test::account("EVM", std::string(kSecond), "Account 2"));
    wallets.EVM.back().privateKey = SecretString(kSecondKey);
    wallets.ACTIVE = wallets.EVM.back();
    f.stack.storage->set("wallets", wallets);
    f.stack.secure->setJSON("mnemonic", asBytes(phraseJson));
    f.restart();
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
}

} // namespace

TEST(RevealCheck, StoredLoginTable)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    storeWallet(f);
    struct Case {
        const char* name;
        std::optional<std::string> login; // JSON text of "login"; none removes it
        std::string typed;
        Check expected;
    };
    const std::string right = "{\"password\":\"" + PasswordHash::hash(SecretString(kPassword), asBytes("0123456789abcdef")) + "\"}";
    const Case cases[] = {
        {"no login", std::nullopt, std::string(kPassword), Check::noPassword},
        {"no password member", R"({"email":"a@b.c"})", std::string(kPassword), Check::noPassword},
        {"empty password", R"({"password":""})", std::string(kPassword), Check::noPassword},
        {"password not a text", R"({"password":5})", std::string(kPassword), Check::noPassword},
        {"malformed hash", R"({"password":"$pbkdf2$zz"})", std::string(kPassword), Check::mismatch},
        {"wrong", right, "Keyring p4ss?", Check::mismatch},
        {"surrounding spaces are typed", right, " " + std::string(kPassword) + " ", Check::mismatch},
        {"right", right, std::string(kPassword), Check::match},
    };
    for (const Case& c : cases) {
        if (c.login)
            f.stack.secure->setJSON("login", asBytes(*c.login));
        else
            f.stack.secure->remove("login");
        // Each row starts with no failures counted, so no row runs into a lockout.
        f.stack.app->setObject("__authRateLimit", test::rateLimitJson(0, 0));
        f.restart();
        EXPECT_EQ(checkName(f.session->checkPassword(SecretString(c.typed))), checkName(c.expected)) << c.name;
    }

    // A "login" that is stored but does not read is not a missing password: the check says so.
    f.stack.secure->setJSON("login", asBytes(std::string("not json")));
    f.stack.app->setObject("__authRateLimit", test::rateLimitJson(0, 0));
    f.restart();
    try {
        f.session->checkPassword(SecretString(kPassword));
        ADD_FAILURE() << "an unreadable login was taken as no password";
    } catch (const SessionError& error) {
        EXPECT_EQ(std::string(error.what()), SessionError::unreadableLogin);
    }
}

TEST(RevealCheck, FailuresShareTheUnlockLockoutAcrossARestart)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    storeWallet(f, R"(not json)");
    for (int i = 0; i < 5; ++i) {
        // A wrong password reads no phrase: the stored text that does not parse is never reached.
        auto reveal = f.session->revealRecoveryPhrase(SecretString("wrong"));
        EXPECT_EQ(checkName(reveal.check), "mismatch") << i;
        EXPECT_FALSE(reveal.secret);
    }
    EXPECT_EQ(f.session->failedAttempts(), 5);
    EXPECT_GT(f.session->lockoutRemaining(), 4.9);
    EXPECT_EQ(f.rateLimit()->find("failedAttempts")->exactInt64(), 5);

    // The unlock screen after a restart sees the same lockout and refuses a right password.
    f.restart();
    EXPECT_GT(f.session->lockoutRemaining(), 4.9);
    EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(checkName(f.session->checkPassword(SecretString(kPassword))), "lockedOut");
    EXPECT_EQ(checkName(f.session->revealRecoveryPhrase(SecretString(kPassword)).check), "lockedOut");
    EXPECT_EQ(f.session->failedAttempts(), 5) << "a refused check is not counted";

    // Once it ends, a right password resets the count for both screens.
    f.advanceMs(5001);
    EXPECT_EQ(checkName(f.session->checkPassword(SecretString(kPassword))), "match");
    EXPECT_EQ(f.session->failedAttempts(), 0);
    EXPECT_EQ(f.rateLimit()->find("failedAttempts")->exactInt64(), 0);
    EXPECT_THROW(f.session->revealRecoveryPhrase(SecretString(kPassword)), SessionError);
}

TEST(RevealCheck, AnUnreadableCounterRecordLocksOutAndIsKeptUntilARightPassword)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    storeWallet(f);
    const std::string stored = R"({"failedAttempts":"9","lockoutUntil":1})";
    f.stack.app->setJSON("__authRateLimit", asBytes(stored));
    auto storedText = [&f] {
        auto json = f.stack.app->json("__authRateLimit");
        return json ? std::string(json->begin(), json->end()) : std::string("(none)");
    };

    // Read at the load or at the first attempt without one, it is a lockout, never zero failures.
    for (bool load : {true, false}) {
        SCOPED_TRACE(load ? "after a load" : "before a load");
        f.restart(load);
        EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
        EXPECT_EQ(checkName(f.session->checkPassword(SecretString(kPassword))), "lockedOut");
        EXPECT_GT(f.session->lockoutRemaining(), 4.9);
        EXPECT_EQ(storedText(), stored);
    }

    // A retry of the load does not start the lockout again.
    f.advanceMs(3000);
    f.session->load();
    EXPECT_LT(f.session->lockoutRemaining(), 2.1);

    // Failures after it count in memory and leave the record as it is.
    f.advanceMs(2001);
    EXPECT_EQ(checkName(f.session->checkPassword(SecretString("wrong"))), "mismatch");
    EXPECT_EQ(f.session->failedAttempts(), 6);
    EXPECT_GT(f.session->lockoutRemaining(), 9.9);
    EXPECT_EQ(storedText(), stored);

    // A right password after the lockout resets the counters and replaces the record.
    f.advanceMs(10001);
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(f.rateLimit()->find("failedAttempts")->exactInt64(), 0);
    EXPECT_EQ(checkName(f.session->checkPassword(SecretString("wrong"))), "mismatch");
    EXPECT_EQ(f.rateLimit()->find("failedAttempts")->exactInt64(), 1);
}

TEST(RevealCheck, RevealsOnlyTheNamedAccountsKey)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    storeWallet(f);
    auto first = f.session->revealPrivateKey(SecretString(kPassword), kFirst);
    ASSERT_TRUE(first.secret);
    EXPECT_EQ(first.secret->reveal(), kFirstKey);
    EXPECT_EQ(f.session->revealPrivateKey(SecretString(kPassword), kSecond).secret->reveal(), kSecondKey);

    // An address no stored account has (one removed after the page loaded) reveals nothing, not
    // the active account's key.
    auto gone = f.session->revealPrivateKey(SecretString(kPassword), "0x0000000000000000000000000000000000000001");
    EXPECT_EQ(checkName(gone.check), "match");
    EXPECT_FALSE(gone.secret);
    auto wrong = f.session->revealPrivateKey(SecretString("wrong"), kFirst);
    EXPECT_EQ(checkName(wrong.check), "mismatch");
    EXPECT_FALSE(wrong.secret);
}

TEST(RevealCheck, PhraseTextComesBackExactlyAsStored)
{
    SessionFixture f(std::make_shared<SystemKeychain>());
    storeWallet(f);
    auto phrase = f.session->revealRecoveryPhrase(SecretString(kPassword));
    ASSERT_TRUE(phrase.secret);
    EXPECT_EQ(phrase.secret->reveal(), "alpha  beta gamma");

    f.stack.secure->remove("mnemonic");
    EXPECT_FALSE(f.session->revealRecoveryPhrase(SecretString(kPassword)).secret);
    f.stack.secure->setJSON("mnemonic", asBytes(R"("")"));
    EXPECT_FALSE(f.session->revealRecoveryPhrase(SecretString(kPassword)).secret);
    f.stack.secure->setJSON("mnemonic", asBytes(R"(["a"])"));
    EXPECT_FALSE(f.session->revealRecoveryPhrase(SecretString(kPassword)).secret);
}
