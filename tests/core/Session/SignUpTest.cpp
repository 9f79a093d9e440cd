/*
 * Exercises how a wallet comes into being and how it is wiped: the password rules, the phrase
 * quiz, sign-up, account sync and reset, all through AuthSession. The static checks run on plain
 * values, while the wallet tests build a SessionFixture, whose restart() gives a session that
 * starts from what is stored. The order of calls matters: savePassword stores the login,
 * finishSignUp or finishSync then creates accounts and unlocks, and a stored wallet must be reset
 * before another can be made. The tests compare the session's own state with the recorded events
 * and with the keychain items and settings left in storage. Failures are brought about by a
 * ScriptedSecretStore that answers reads, writes or removals as told.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "Fixtures.hpp"
#include "ScriptedSecretStore.hpp"
#include "SessionSupport.hpp"
#include "Session/SessionError.hpp"
#include "Storage/FileError.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "Storage/SecretStore.hpp"

using namespace kovra;
using kovra::test::SessionFixture;
using State = AuthSession::State;
using Answer = kovra::test::ScriptedSecretStore::Answer;

namespace {

// Meets the password rules itself: twelve characters with a capital S, a digit 4, and a hyphen and
// a space as special characters. The reset test also searches the files on disk for this exact
// text.
constexpr std::string_view kPassword = "Sign-up p4ss";

// One phrase and its first accounts (ethers), and an unrelated EVM key.
struct Keys {
    std::string phrase;
    std::vector<std::string> evmAddresses;
    std::string otherKey, otherAddress;
    // Held without its first two characters, so that a text search finds the key whether or not a
    // prefix stands before it.
    std::string firstKeyHex;
};

const Keys& keys()
{
    // The function-local static is filled on the first call and not before main, so the fixture is
    // read once and a load failure shows up inside a test. The returned reference stays valid for
    // the whole run.
    static const Keys loaded = [] {
        auto fixture = test::fixture("keys/account-sequence.json");
        Keys k;
        k.phrase = fixture["phrase"];
        for (const auto& a : fixture["evm"]) k.evmAddresses.push_back(a["address"]);
        k.otherKey = fixture["otherEVM"]["privateKey"];
        k.otherAddress = fixture["otherEVM"]["address"];
        k.firstKeyHex = std::string(fixture["evm"][0]["privateKey"]).substr(2);
        return k;
    }();
    return loaded;
}

// Gives std::nullopt for an acceptable password, otherwise the text of the first rule broken.
std::optional<std::string> problem(std::string_view password, std::string_view confirmation)
{
    return AuthSession::passwordProblem(SecretString(password), SecretString(confirmation));
}

TEST(PasswordProblem, RulesInOrderWithTheirExactTexts)
{
    struct Case {
        const char* what;
        const char* password;
        const char* confirmation;
        std::optional<std::string> expected;
    };
    const std::string tooShort = "Password must be at least 8 characters.";
    // The rules are tried in the order length, capital, digit, special character, match, and each
    // row passes those before the one it targets. Length counts what a reader sees: "Ab1!" plus
    // three pairs of e and combining accent is 10 code points but 7 characters, and "Ab1!xy" plus
    // the joined family is 7 as well. Only A-Z counts as a capital, yet any accented letter counts
    // as special. In the last row é is one code point on one side and two on the other, so the
    // comparison must treat canonical equivalents as equal.
    const Case cases[] = {
        {"7 characters, whatever the rest", "Ab1!xyz", "other", tooShort},
        {"7 user-perceived characters in 10 bytes", "Ab1!e\u0301e\u0301e\u0301", "Ab1!e\u0301e\u0301e\u0301", tooShort},
        {"an emoji family is one character", "Ab1!xy\U0001F468\u200D\U0001F469\u200D\U0001F467", "", tooShort},
        {"the confirmation is not looked at first", "abc", "", tooShort},
        {"8 user-perceived characters with combining accents", "Ab1!e\u0301e\u0301e\u0301e\u0301", "Ab1!e\u0301e\u0301e\u0301e\u0301", std::nullopt},
        {"eight lower-case letters", "abcdefgh", "abcdefgh", "Password must include an uppercase letter."},
        {"an accented capital is not A-Z", "\u00C9bcdefg1!", "\u00C9bcdefg1!", "Password must include an uppercase letter."},
        {"upper case but no digit", "Abcdefgh!", "Abcdefgh!", "Password must include a number."},
        {"letters and digits only", "Abcdefg1", "Abcdefg1", "Password must include a special character."},
        {"a space is special", "Abcdefg 1", "Abcdefg 1", std::nullopt},
        {"an accented letter is special", "Abcdef\u00e91", "Abcdef\u00e91", std::nullopt},
        {"rules 1 to 4 pass, different confirmation", "Abcdefg1!", "Abcdefg1?", "Passwords do not match."},
        {"rules 1 to 4 pass, empty confirmation", "Abcdefg1!", "", "Passwords do not match."},
        {"equal confirmation", "Abcdefg1!", "Abcdefg1!", std::nullopt},
        {"canonically equivalent confirmation", "Abcdefg1\u00e9", "Abcdefg1e\u0301", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(problem(c.password, c.confirmation), c.expected);
    }
}

// The questions are random, so their rules are checked over 200 rounds. If three of twelve
// positions are drawn evenly, one position is missed with chance 3/4 a round, or about 1e-25 over
// all rounds, so the final check on the asked positions does not fail by chance.
TEST(ConfirmationQuestions, ThreeQuestionsOfFourChoicesWithOneRightWord)
{
    const SecretString phrase(keys().phrase);
    std::vector<std::string> words;
    // Splits at single spaces. After the last word find returns npos, which std::min caps at the
    // size, and start then becomes size + 1 and ends the loop. For "a bc" the ends are 1 and 4 and
    // the starts 0, 2 and 5.
    for (std::size_t start = 0; start < keys().phrase.size();) {
        auto end = std::min(keys().phrase.find(' ', start), keys().phrase.size());
        words.push_back(keys().phrase.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(words.size(), 12u);
    std::set<int> asked;
    for (int round = 0; round < 200; ++round) {
        auto questions = AuthSession::confirmationQuestions(phrase);
        ASSERT_EQ(questions.size(), 3u);
        // Starting from 0 and demanding a strictly greater value each time proves at once that
        // positions count from 1, rise in order and never repeat within a round.
        int previous = 0;
        for (const auto& q : questions) {
            EXPECT_GT(q.position, previous);
            EXPECT_LE(q.position, 12);
            previous = q.position;
            asked.insert(q.position);
            ASSERT_EQ(q.choices.size(), 4u);
            std::set<std::string> distinct;
            int right = 0;
            // The wrong choices must come from the phrase too, because a foreign word would give
            // itself away. Positions are 1-based, hence the minus one when looking up the right
            // word.
            for (const auto& choice : q.choices) {
                std::string word(choice.reveal());
                distinct.insert(word);
                EXPECT_NE(std::find(words.begin(), words.end(), word), words.end());
                if (word == words[static_cast<std::size_t>(q.position - 1)]) ++right;
            }
            EXPECT_EQ(distinct.size(), 4u);
            EXPECT_EQ(right, 1);
        }
    }
    EXPECT_EQ(asked.size(), 12u) << "every position is asked sooner or later";
}

TEST(ConfirmationQuestions, ShortRepeatedAndEmptyPhrases)
{
    struct Case {
        const char* phrase;
        std::vector<int> positions;
        std::size_t choices;
    };
    // Choices are distinct words, so a phrase of three words offers the right one and the two
    // others, and four times "echo" leaves a single choice. Runs of spaces and spaces at the ends
    // must not produce empty words: the last row still has positions 1 to 3.
    const Case cases[] = {
        {"alpha beta gamma", {1, 2, 3}, 3},
        {"echo echo echo echo", {}, 1}, // positions drawn at random: three of four
        {"", {}, 0},
        {"    ", {}, 0},
        {"  alpha   beta gamma  ", {1, 2, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        auto questions = AuthSession::confirmationQuestions(SecretString(c.phrase));
        // Which three of the four positions come up is random here, so the row's empty position
        // list is not compared and the loop moves on before that check.
        if (std::string_view(c.phrase).starts_with("echo")) {
            ASSERT_EQ(questions.size(), 3u);
            for (const auto& q : questions) {
                ASSERT_EQ(q.choices.size(), 1u);
                EXPECT_EQ(q.choices[0].reveal(), "echo");
            }
            continue;
        }
        // For phrases without words the loop below has nothing to visit, and the comparison of two
        // empty lists is what shows that no question was asked.
        std::vector<int> positions;
        for (const auto& q : questions) {
            positions.push_back(q.position);
            EXPECT_EQ(q.choices.size(), c.choices);
        }
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(SignUp, CreatedWalletReloadsLockedAndOpensWithItsPassword)
{
    SessionFixture f;
    f.restart();
    ASSERT_EQ(f.session->state(), State::noAccount);
    // This try must not count as a failure: the count is still 1 after the one wrong password
    // further down.
    EXPECT_FALSE(f.session->unlock(SecretString(kPassword))) << "no login yet";

    f.session->savePassword(SecretString(kPassword));
    EXPECT_EQ(f.session->state(), State::noAccount);
    auto login = f.stack.secure->object("login");
    ASSERT_TRUE(login && login->object());
    // Exactly two members, an empty email and the password hash, so nothing else about the
    // password can slip into the login unnoticed.
    EXPECT_EQ(login->object()->members().size(), 2u);
    EXPECT_EQ(*login->find("email")->string(), "");
    const std::string hash = *login->find("password")->string();
    EXPECT_TRUE(hash.starts_with("$pbkdf2$"));
    EXPECT_EQ(hash.size(), 105u);
    EXPECT_TRUE(PasswordHash::verify(SecretString(kPassword), hash));
    EXPECT_FALSE(f.hasItem("appPassword")) << "only the hash is stored";

    // A wrong try before the phrase is stored: sign-up does not reset the count.
    EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss")));
    // Going back to the password step replaces the login this session wrote.
    f.session->savePassword(SecretString(kPassword));

    // Drops the events recorded up to here, so that the comparison after finishSignUp sees that
    // call's events alone.
    f.events.clear();
    f.session->finishSignUp(SecretString(keys().phrase));
    EXPECT_EQ(f.events, std::vector<std::string>{"state unlocked"}) << "no heartbeat, no password hook";
    EXPECT_EQ(f.session->state(), State::unlocked);
    EXPECT_EQ(f.session->failedAttempts(), 1);
    ASSERT_TRUE(f.session->activeAccount());
    // The account made at sign-up is the first one derived from the phrase, so its address is
    // known beforehand from the fixture.
    EXPECT_EQ(f.session->activeAccount()->publicKey, keys().evmAddresses[0]);
    EXPECT_EQ(f.session->activeAccount()->accountName, "Account 1");
    auto lists = f.session->accounts().wallets();
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->EVM.size(), 1u);
    EXPECT_EQ(lists->EVM[0].publicKey, keys().evmAddresses[0]);
    EXPECT_EQ(*f.stack.secure->object("mnemonic")->string(), keys().phrase);

    // From here on the session has only storage to go by. The failure count survives too: the 1
    // from before sign-up becomes 2 with the next wrong try, and only the correct password brings
    // it back to 0.
    f.restart();
    EXPECT_EQ(f.session->state(), State::locked);
    EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss")));
    EXPECT_EQ(f.session->failedAttempts(), 2);
    EXPECT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(f.session->state(), State::unlocked);
    EXPECT_EQ(f.session->failedAttempts(), 0);
    EXPECT_EQ(f.session->activeAccount()->publicKey, keys().evmAddresses[0]);
}

TEST(SignUp, FailureIsPassedOnAndTheStateStays)
{
    auto scripted = std::make_shared<test::ScriptedSecretStore>();
    SessionFixture f(scripted, false);
    f.restart();
    // Set after restart, so the session has loaded normally and reached noAccount before writes
    // begin to fail.
    scripted->always("write", Answer::error);
    f.events.clear();
    EXPECT_THROW(f.session->savePassword(SecretString(kPassword)), KeychainError);
    // The failed savePassword stored nothing, and this call must fail with the keychain's own
    // error as well, without announcing a state it did not reach.
    EXPECT_THROW(f.session->finishSignUp(SecretString(keys().phrase)), KeychainError);
    EXPECT_EQ(f.session->state(), State::noAccount);
    EXPECT_TRUE(f.events.empty());
}

TEST(FinishSync, CreatesImportsAndSummarisesFailures)
{
    using HD = SyncPayload::HDAccount;
    // Plain strings for the table; the loop turns them into the payload type, whose key is a
    // SecretString.
    struct Imported {
        std::string key, name, type;
    };
    struct Case {
        const char* what;
        bool givePhrase;
        std::vector<HD> hd;
        std::vector<Imported> imported;
        // std::nullopt when every account was created, otherwise the exact text for the user. Its
        // total counts HD and imported accounts together.
        std::optional<std::string> summary;
        std::vector<std::pair<std::string, std::string>> evm; // name, address in stored order
        // Empty when no account is expected to be active.
        std::string active;
    };
    const auto& k = keys();
    // The given index only sets the order and does not choose the key: indexes 2, 1, 1 are created
    // as 1, 1, 2 and receive the first, second and third address of the phrase. Equal indexes keep
    // the order they came in. A failing account does not stop those after it, as "1 of 3" shows,
    // where both HD accounts fail and the import that follows succeeds.
    const Case cases[] = {
        {"HD accounts are created in index order", true,
         {{2, "Second", "EVM"}, {1, "First", "EVM"}, {1, "First again", "EVM"}}, {}, std::nullopt,
         {{"First", k.evmAddresses[0]}, {"First again", k.evmAddresses[1]}, {"Second", k.evmAddresses[2]}}, "First"},
        {"one of three fails", true,
         {{0, "Account 1", "EVM"}}, {{k.otherKey, "Imported", "EVM"}, {"0x1234", "Broken", "EVM"}},
         "2 of 3 accounts imported.\n\nFailed:\nBroken (EVM): failed",
         {{"Account 1", k.evmAddresses[0]}, {"Imported", k.otherAddress}}, "Account 1"},
        {"a duplicate name fails", true,
         {{0, "Same", "EVM"}, {1, "Same", "EVM"}}, {}, "1 of 2 accounts imported.\n\nFailed:\nSame (EVM): failed",
         {{"Same", k.evmAddresses[0]}}, "Same"},
        {"no phrase given or stored: every HD account fails, imports still work", false,
         {{0, "A", "EVM"}, {1, "B", "Ulvar"}}, {{k.otherKey, "Imp", "EVM"}},
         "1 of 3 accounts imported.\n\nFailed:\nA (EVM): failed\nB (Ulvar): failed", {{"Imp", k.otherAddress}}, "Imp"},
        {"everything fails: unlocked without an account", false,
         {{0, "A", "EVM"}}, {}, "0 of 1 accounts imported.\n\nFailed:\nA (EVM): failed", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.restart();
        f.session->savePassword(SecretString(kPassword));
        f.events.clear();

        std::vector<SyncPayload::ImportedAccount> imported;
        for (const auto& i : c.imported) imported.push_back({SecretString(i.key), i.name, i.type});
        auto summary = f.session->finishSync(c.givePhrase ? std::optional(SecretString(k.phrase)) : std::nullopt, c.hd, imported);
        EXPECT_EQ(summary, c.summary);
        // Holds for every row, the one where no account could be made included: sync ends unlocked
        // and reports failures through the summary, not by throwing.
        EXPECT_EQ(f.session->state(), State::unlocked);
        EXPECT_EQ(f.events, std::vector<std::string>{"state unlocked"});

        auto lists = f.session->accounts().wallets();
        ASSERT_TRUE(lists);
        std::vector<std::pair<std::string, std::string>> evm;
        for (const auto& a : lists->EVM) evm.emplace_back(a.accountName, a.publicKey);
        EXPECT_EQ(evm, c.evm);
        EXPECT_EQ(f.session->activeAccount() ? f.session->activeAccount()->accountName : "", c.active);
    }
}

// A wallet that is stored, or may be, is never written over: a keyring that was locked when the
// session loaded must not turn into a new wallet replacing the old one.
TEST(SignUp, NeverWritesOverAStoredWallet)
{
    struct Case {
        const char* what;
        // Puts the old wallet's traces in place while the store still answers normally.
        std::function<void(SessionFixture&)> before;
        Answer reads; // how the keychain answers reads from then on
        std::string error;
    };
    const std::string exists(SessionError::walletExists);
    // A single trace of a wallet is enough to refuse, be it lists, undecryptable lists, a phrase
    // or a login. The undecryptable row writes raw bytes straight to the keychain, past the
    // encrypting store. When the keychain cannot be read, the answer is unknown and counts as a
    // refusal too, but with the keychain's own message in place of walletExists.
    const Case cases[] = {
        {"account lists", [](SessionFixture& f) { f.stack.secure->set("wallets", Wallets{}); }, Answer::normal, exists},
        {"lists that cannot be decrypted",
         [](SessionFixture& f) { f.keychain->write("kovra-desktop", "wallets", asBytes("v3:AAAA")); }, Answer::normal,
         exists},
        {"a phrase without lists", [](SessionFixture& f) { f.stack.secure->setObject("mnemonic", Json(keys().phrase)); },
         Answer::normal, exists},
        {"another session's login", [](SessionFixture& f) { f.storeLogin("Old p4ss!"); }, Answer::normal, exists},
        {"a locked keyring", [](SessionFixture& f) { f.storeLogin("Old p4ss!"); }, Answer::locked,
         "The keychain is locked. (-25308)"},
        {"a keyring that fails", [](SessionFixture&) {}, Answer::error, "The keychain reported an error. (-36)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scripted = std::make_shared<test::ScriptedSecretStore>();
        SessionFixture f(scripted, false);
        c.before(f);
        // Leaves the session in the loading state, which the last check of the loop expects to
        // find unchanged.
        f.restart(false);
        // Taken after the preparation and the restart, so that later differences can only come
        // from the three operations.
        const auto itemsBefore = scripted->memory.items();
        const auto writesBefore = scripted->count("write");
        scripted->always("read", c.reads);
        f.events.clear();
        // These are the calls that would store a new wallet, and each has to refuse on its own,
        // without relying on an earlier one having failed.
        const std::vector<std::function<void()>> operations = {
            [&] { f.session->savePassword(SecretString(kPassword)); },
            [&] { f.session->finishSignUp(SecretString(keys().phrase)); },
            [&] { f.session->finishSync(SecretString(keys().phrase), {{0, "A", "EVM"}}, {}); },
        };
        for (const auto& operation : operations) {
            // Stays empty if nothing is thrown, which then differs from the expected text, so a
            // missing refusal fails the test too.
            std::string error;
            try {
                operation();
            } catch (const std::exception& e) {
                error = e.what();
            }
            EXPECT_EQ(error, c.error);
        }
        // The write count is compared as well as the items, since a write that put the same bytes
        // back would leave the items equal.
        EXPECT_EQ(scripted->count("write"), writesBefore);
        EXPECT_EQ(scripted->count("remove"), 0u);
        EXPECT_EQ(scripted->memory.items(), itemsBefore);
        EXPECT_TRUE(f.events.empty());
        EXPECT_EQ(f.session->state(), State::loading);
    }
}

TEST(SignUp, AResetClearsTheWayForANewWallet)
{
    SessionFixture f;
    f.storeLogin("Old p4ss!");
    f.stack.secure->setObject("mnemonic", Json(keys().phrase));
    f.restart();
    ASSERT_EQ(f.session->state(), State::locked);
    // Loaded as locked over the old wallet, the session refuses a new password until the reset
    // below has removed the old one.
    EXPECT_THROW(f.session->savePassword(SecretString(kPassword)), SessionError);
    f.session->resetWallet();
    f.session->savePassword(SecretString(kPassword));
    f.session->finishSignUp(SecretString(keys().phrase));
    EXPECT_EQ(f.session->state(), State::unlocked);
    // The wallet just created now counts as a stored one, even for the session that made it. Only
    // the password step can be repeated, and only before the phrase is stored.
    EXPECT_THROW(f.session->finishSignUp(SecretString(keys().phrase)), SessionError) << "a second finish";
    f.restart();
    EXPECT_TRUE(f.session->unlock(SecretString(kPassword)));
}

TEST(SignUp, AResetTakesTheStoresLeftoverCopiesAlong)
{
    SessionFixture f;
    f.storeLogin("Old p4ss!");
    f.restart();
    // Copies of the old wallet's files that a killed save left, and another file's temporary.
    const std::vector<std::string> leftovers = {".kovra-desktop-store.json.a1B2c3", ".kovra-desktop-keychain-fallback.json.a1B2c3"};
    // Has the same shape, a dot, a file name and a random ending, but the name is not one of the
    // wallet's stores, so the reset must leave it alone.
    const std::string other = ".kovra-window-state.json.a1B2c3";
    for (const std::string& name : {leftovers[0], leftovers[1], other}) {
        test::writeFile(f.dir / name, "{}");
        // A fatal assertion inside a helper only returns from that helper; this macro makes it end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(test::makeOld(f.dir / name));
    }
    f.session->resetWallet();
    for (const std::string& name : leftovers) EXPECT_FALSE(test::present(f.dir / name)) << name;
    EXPECT_TRUE(test::present(f.dir / other));
}

// No EVM account is synced here, so the choice falls between the other two types, and the Ulvar
// account must win. Both carry index 0, and the empty summary shows that neither was refused.
TEST(FinishSync, ActiveAccountPrefersEVMThenUlvarThenNonEVM)
{
    SessionFixture f;
    f.restart();
    auto summary = f.session->finishSync(SecretString(keys().phrase), {{0, "U", "Ulvar"}, {0, "S", "NON-EVM"}}, {});
    EXPECT_EQ(summary, std::nullopt);
    ASSERT_TRUE(f.session->activeAccount());
    EXPECT_EQ(f.session->activeAccount()->accountName, "U");
}

// Compares raw bytes, so a hit means that the text lies readable on disk. Reading stops at the
// first file that has it.
bool anyFileContains(const std::filesystem::path& folder, std::string_view needle)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && test::readFile(entry.path()).find(needle) != std::string::npos) return true;
    return false;
}

TEST(ResetWallet, RemovesEverySecretAndReturnsToNoAccount)
{
    SessionFixture f;
    f.restart();
    f.session->savePassword(SecretString(kPassword));
    f.session->finishSignUp(SecretString(keys().phrase));
    f.stack.app->setObject("activeNetwork", Json("ethereum"));
    // A dotted key addresses a member inside a parent entry. The checks after the reset ask for
    // both the member and the parent, so no emptied parent may stay behind.
    f.stack.app->setObject("activeNetworkByType.EVM", Json::parse(R"({"chainId":56})"));
    ASSERT_TRUE(f.stack.app->contains("activeNetworkByType.EVM"));
    f.stack.app->setObject("transactions", Json::emptyArray());
    f.stack.app->setObject("customNetworks", Json::emptyArray());
    f.stack.app->history().append(Json::parse(R"({"id":"0x1","hash":"0x1"})"));
    f.restart();
    EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss")));
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    // A wrong try counts even while unlocked. The successful unlock before it set the count to 0,
    // so this one leaves a count of 1 for the reset to clear.
    EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss")));
    // The password itself, as earlier versions left it behind.
    f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
    // Proves that all four items exist, so that their absence later means something. The old
    // password item had to be added after the successful unlock, because a successful unlock
    // deletes it.
    for (const char* key : {"wallets", "mnemonic", "login", "appPassword"}) ASSERT_TRUE(f.hasItem(key)) << key;

    f.events.clear();
    f.session->resetWallet();
    // The order is part of the check: the heartbeat stops before the new state is announced.
    EXPECT_EQ(f.events, (std::vector<std::string>{"stop heartbeat", "state noAccount"}));
    EXPECT_EQ(f.session->state(), State::noAccount);
    EXPECT_EQ(f.session->activeAccount(), std::nullopt);
    EXPECT_EQ(f.session->failedAttempts(), 0);
    EXPECT_EQ(f.session->lockoutUntil(), 0);
    EXPECT_EQ(*f.rateLimit(), test::rateLimitJson(0, 0));

    for (const char* key : {"wallets", "mnemonic", "login", "appPassword"}) EXPECT_FALSE(f.hasItem(key)) << key;
    EXPECT_TRUE(f.hasItem("corqik-yaxfwmo-ykufwz")) << "the master secret stays";
    EXPECT_FALSE(f.stack.app->object("activeNetwork"));
    EXPECT_FALSE(f.stack.app->contains("activeNetworkByType.EVM"));
    EXPECT_FALSE(f.stack.app->contains("activeNetworkByType"));
    EXPECT_FALSE(f.stack.app->object("transactions"));
    EXPECT_FALSE(f.stack.app->history().exists()) << "the history went with the wallet";
    EXPECT_TRUE(f.stack.app->object("customNetworks"));
    EXPECT_FALSE(f.stack.app->object("lastWalletUnlocked")) << "it belonged to the wallet";
    for (std::string_view secret : {kPassword, std::string_view(keys().phrase), std::string_view(keys().firstKeyHex)})
        EXPECT_FALSE(anyFileContains(f.dir.path(), secret));

    // The reset has to hold in storage and not just in memory, so a newly loaded session must find
    // no account and refuse the old password.
    f.restart();
    EXPECT_EQ(f.session->state(), State::noAccount);
    EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
}

// "Permanently removes all local wallet data": after a reset neither the settings file nor any of
// its decoded values names an address of the removed accounts (token tables, hidden accounts, portal
// sessions, pending transactions, the last-unlock time, settled market payments), while settings
// that do not belong to the wallet stay. A market payment that may have gone out keeps its record.
TEST(ResetWallet, NothingNamingARemovedAddressRemainsInTheSettings)
{
    SessionFixture f;
    f.restart();
    f.session->savePassword(SecretString(kPassword));
    f.session->finishSignUp(SecretString(keys().phrase));
    // A second account shows that the reset forgets every address and not just that of the active
    // account.
    f.session->accounts().createAccount("EVM", "Account 2");
    auto lists = f.session->accounts().wallets();
    ASSERT_TRUE(lists && lists->EVM.size() == 2);
    const std::string first = lists->EVM[0].publicKey;
    const std::string second = lists->EVM[1].publicKey;
    // Some settings use the address in lower case, and a search for the mixed-case form would miss
    // them. The cast to unsigned char is needed because std::tolower is undefined for negative
    // values.
    std::string lowered = first;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Used only up to the restart further down; after it the settings are reached through
    // f.stack.app again.
    auto& app = *f.stack.app;
    app.setObject("token-" + first + "-ETH-https://rpc.example.io/v1", Json::emptyArray());
    app.setObject("token-" + second + "-BSC-https://bsc.example.org", Json::emptyArray());
    app.setObject("hiddenWallets", Json(JsonArray{Json(second)}));
    Json sessions = Json::emptyObject();
    sessions.set(lowered, Json::emptyObject());
    app.setObject("vantri_sessions", sessions);
    app.setObject("pendingTransactions", Json::emptyArray());
    app.setObject("explorer.lastSearch", Json(lowered));
    app.setObject("customNetworks", Json::emptyArray());
    app.setObject("activeEnvironment", Json("https://rpc.example.io/v1"));
    // The two flags decide a record's fate in the reset. Signed and done is settled and goes,
    // never signed cannot have been sent and goes, but signed and not done may have been sent and
    // stays.
    auto payment = [&](const char* uuid, bool signedTx, bool done) {
        P2PPayment::Pending p;
        p.paymentUuid = uuid;
        p.buyer = first;
        p.signedTx = signedTx ? "0x02f8" : "";
        p.done = done;
        return p;
    };
    P2PPayment::Store payments(f.stack.app);
    payments.put(payment("settled", true, true));
    payments.put(payment("never-signed", false, false));
    payments.put(payment("in-flight", true, false));
    // Makes sure that a last-unlock time is stored, so that its removal can be checked.
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    ASSERT_TRUE(app.object("lastWalletUnlocked"));

    // Filled by the session during the reset. The checks look for both addresses without fixing
    // their order or ruling out further ones.
    std::vector<std::string> forgotten;
    f.session->onWalletForgotten = [&](const std::vector<std::string>& addresses) { forgotten = addresses; };
    f.session->resetWallet();
    ASSERT_EQ(f.session->state(), State::noAccount);
    EXPECT_NE(std::find(forgotten.begin(), forgotten.end(), first), forgotten.end());
    EXPECT_NE(std::find(forgotten.begin(), forgotten.end(), second), forgotten.end());

    // The file itself, as another program reads it, and every value decoded.
    f.restart();
    // The raw text and the decoded values are searched separately, because an address inside an
    // encoded value would not show in the file, and one inside a key would not show in the values.
    std::string file = test::readFile(f.dir / "kovra-desktop-store.json");
    for (const std::string& address : {first, second, lowered}) EXPECT_EQ(file.find(address), std::string::npos) << file;
    EXPECT_EQ(file.find("token-"), std::string::npos) << file;
    for (const auto& key : f.stack.app->keys()) {
        auto json = f.stack.app->json(key);
        std::string text = json ? std::string(json->begin(), json->end()) : "";
        // The payment kept on purpose still belongs to a removed buyer, so its decoded value is
        // exempt. The raw search above covers it all the same: the address must not be readable in
        // the file.
        if (key == P2PPayment::storeKey) continue;
        for (const std::string& address : {first, second, lowered})
            EXPECT_EQ(text.find(address), std::string::npos) << key << ": " << text;
    }
    for (const char* gone : {"hiddenWallets", "vantri_sessions", "pendingTransactions", "explorer.lastSearch",
                             "lastWalletUnlocked"})
        EXPECT_FALSE(f.stack.app->contains(gone)) << gone;
    for (const char* kept : {"customNetworks", "activeEnvironment"}) EXPECT_TRUE(f.stack.app->object(kept)) << kept;
    EXPECT_EQ(*f.rateLimit(), test::rateLimitJson(0, 0));

    // Opens a second store over the settings as they are after the restart, so the answers do not
    // depend on the object that wrote the records.
    P2PPayment::Store after(f.stack.app);
    EXPECT_TRUE(after.get("in-flight")) << "a payment that may have gone out is never forgotten";
    EXPECT_FALSE(after.get("settled"));
    EXPECT_FALSE(after.get("never-signed"));
}

// A reset that fails part-way stops there and leaves the session in the state the stored data
// now gives, never unlocked over a wallet whose keys are gone.
TEST(ResetWallet, FailurePartWayStopsAndLeavesATruthfulState)
{
    struct Case {
        const char* what;
        std::vector<Answer> removeAnswers; // answers of the keychain removals, in order
        bool blockSettingsFile;
        State after;
        std::vector<const char*> itemsLeft;
    };
    // The rows pin down the order of the reset: lists, phrase, login, settings, then appPassword.
    // A settings failure therefore leaves only appPassword, while a refused second removal leaves
    // phrase, login and appPassword. The state follows from what remains: locked as long as the
    // login is there, noAccount once it is gone.
    const Case cases[] = {
        {"the settings file cannot be saved: fails on activeNetwork", {}, true, State::noAccount, {"appPassword"}},
        {"the keychain refuses to remove the lists", {Answer::error}, false, State::locked,
         {"wallets", "mnemonic", "login", "appPassword"}},
        {"the keychain refuses to remove the phrase: the unlock screen and its reset stay", {Answer::normal, Answer::error},
         false, State::locked, {"mnemonic", "login", "appPassword"}},
        {"the keychain refuses to remove appPassword", {Answer::normal, Answer::normal, Answer::normal, Answer::error},
         false, State::noAccount, {"appPassword"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scripted = std::make_shared<test::ScriptedSecretStore>();
        SessionFixture f(scripted, false);
        f.restart();
        f.session->savePassword(SecretString(kPassword));
        f.session->finishSignUp(SecretString(keys().phrase));
        // The password itself, as earlier versions left it behind.
        f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
        f.stack.app->setObject("activeNetwork", Json("ethereum"));
        // Raises the failure count to 1, which must outlive the failed reset, and leaves the
        // session unlocked.
        EXPECT_FALSE(f.session->unlock(SecretString("Wrong p4ss")));
        ASSERT_EQ(f.session->state(), State::unlocked);
        // Queued only now, so that the answers meet the reset's own removals in order.
        for (Answer answer : c.removeAnswers) scripted->script("remove", answer);

        // Where the settings file should be saved, a plain file stands in for the folder.
        const auto folder = f.dir.path();
        const auto moved = folder.string() + "-moved";
        if (c.blockSettingsFile) {
            // With a plain file at the folder's path, opening anything below it fails with "Not a
            // directory". Unlike removed write permission, this also works when the tests run as
            // root. The temporary stream is closed at the end of its statement, so the file is in
            // place before the reset.
            std::filesystem::rename(folder, moved);
            std::ofstream(folder) << "not a folder";
        }
        f.events.clear();
        std::string error;
        try {
            f.session->resetWallet();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.blockSettingsFile) {
            std::filesystem::remove(folder);
            std::filesystem::rename(moved, folder);
            EXPECT_EQ(error, "cannot save kovra-desktop-store.json: Not a directory");
        } else {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_EQ(error.find(kPassword), std::string::npos);
        // Even a failed reset stops the heartbeat first and announces the state it ended in
        // exactly once.
        EXPECT_EQ(f.events, (std::vector<std::string>{"stop heartbeat", "state " + test::stateName(c.after)}));
        EXPECT_EQ(f.session->state(), c.after);
        // When the lists are already removed but the phrase is not, the locked session still
        // reports an active account.
        EXPECT_EQ(f.session->activeAccount().has_value(), c.after == State::locked);
        EXPECT_EQ(f.session->failedAttempts(), 1) << "the rate limit is reset only by a complete reset";
        for (const char* key : {"wallets", "mnemonic", "login", "appPassword"}) {
            // Compares through string_view because two const char pointers would compare addresses
            // and not text. Every item is checked both ways, so one removed too early fails just
            // like one left behind.
            const bool left = std::find_if(c.itemsLeft.begin(), c.itemsLeft.end(),
                                           [&](const char* k) { return std::string_view(k) == key; }) != c.itemsLeft.end();
            EXPECT_EQ(f.hasItem(key), left) << key;
        }
    }
}

} // namespace
