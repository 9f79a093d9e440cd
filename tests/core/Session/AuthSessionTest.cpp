/*
 * Exercises the password unlock and lock life of a wallet session: counted failures and their
 * lockouts, choice of the active account, loading from damaged or unreachable storage, auto-lock
 * on lost focus, and reads from a second thread. Most tests seed the fixture's stores, rebuild
 * stores and session over them, act on the session, then compare its getters, the stored records
 * and the fixture's event log. Time comes from a manual clock, so a lockout ends only when a test
 * moves it. The log also collects reports from loads and restarts, so tests clear it before the
 * action whose reports they check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "ScriptedSecretStore.hpp"
#include "SessionSupport.hpp"
#include "Storage/SecretStore.hpp"

using namespace kovra;
using kovra::test::kStartMs;
using Answer = kovra::test::ScriptedSecretStore::Answer;
using kovra::test::SessionFixture;
using State = AuthSession::State;

namespace {

constexpr std::string_view kPassword = "Correct-h0rse";
constexpr std::string_view kWrong = "Wrong-h0rse";

// The stored rate-limit record as (count, end time); (-1, -1) when absent or unreadable.
std::pair<int64_t, double> storedRecord(const SessionFixture& f)
{
    // Reads the app store directly rather than asking the session, so a count that lives only in
    // memory cannot pass for a saved one.
    auto value = f.rateLimit();
    if (!value || !value->find("failedAttempts") || !value->find("lockoutUntil")) return {-1, -1};
    return {value->find("failedAttempts")->exactInt64().value_or(-1), value->find("lockoutUntil")->number().value_or(-1)};
}

// One attempt and what must hold after it. Clock moves add up from row to row, while
// `lockoutEndsAt` is always measured from the start of the test, so a refused attempt has to
// repeat the end time of the row before it.
struct TimelineStep {
    const char* what;
    int64_t advanceMs;     // clock moves before the attempt
    bool restartFirst;     // new stores and session over the same folder, then load()
    bool rightPassword;
    bool unlocks;
    int64_t failedAfter;
    int64_t lockoutEndsAt; // offset from the start; -1 for "no lockout time" (stored 0)
    double remainingAfter; // seconds
};

// The first four failures are free; from the fifth on the delay is 5 s doubled per further failure
// and runs from the moment of that failure. The 6th comes at 5,000 ms and costs 10,000, so its
// lockout ends at 15,000. An attempt made exactly at the end time is checked again, which is why
// rows reach it in two moves, such as 4,000 + 999 and then 1.
TEST(AuthSession, RateLimitTimelineSurvivesARestartAndEndsWithASuccess)
{
    SessionFixture f;
    f.storeLogin(kPassword);
    f.restart();
    ASSERT_EQ(f.session->state(), State::locked) << "a stored login is never a first run";

    const TimelineStep steps[] = {
        {"1st failure", 0, false, false, false, 1, -1, 0},
        {"2nd failure", 0, false, false, false, 2, -1, 0},
        {"3rd failure", 0, false, false, false, 3, -1, 0},
        {"4th failure: still no delay", 0, false, false, false, 4, -1, 0},
        {"5th failure: 5 s", 0, false, false, false, 5, 5000, 5},
        {"right password during the lockout is refused", 4000, false, true, false, 5, 5000, 1},
        {"a restart keeps the lockout", 999, true, true, false, 5, 5000, 0.001},
        {"6th failure at the end of the lockout: 10 s", 1, false, false, false, 6, 15000, 10},
        {"7th failure: 20 s", 10000, false, false, false, 7, 35000, 20},
        {"8th failure: 40 s", 20000, false, false, false, 8, 75000, 40},
        {"9th failure: 80 s", 40000, false, false, false, 9, 155000, 80},
        {"10th failure: 160,000 ms", 80000, false, false, false, 10, 315000, 160},
        {"refused again after a restart", 159999, true, true, false, 10, 315000, 0.001},
        {"right password after the lockout resets the count", 1, false, true, true, 0, -1, 0},
        {"a failure after the reset costs nothing again", 0, false, false, false, 1, -1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        f.advanceMs(step.advanceMs);
        if (step.restartFirst) {
            f.restart();
            EXPECT_EQ(f.session->state(), State::locked);
        }
        // A restart has just logged "state locked"; without clearing it, the check for a silent
        // refusal below would fail.
        f.events.clear();
        EXPECT_EQ(f.session->unlock(SecretString(step.rightPassword ? kPassword : kWrong)), step.unlocks);
        // The end time is a whole number of milliseconds held in a double, so it can be compared
        // exactly; the remaining seconds come out as a fraction and are compared with a tolerance.
        const double end = step.lockoutEndsAt < 0 ? 0 : static_cast<double>(kStartMs + step.lockoutEndsAt);
        EXPECT_EQ(f.session->failedAttempts(), step.failedAfter);
        EXPECT_EQ(f.session->lockoutUntil(), end);
        EXPECT_DOUBLE_EQ(f.session->lockoutRemaining(), step.remainingAfter);
        // Refused rows are compared too: at 4,000 ms the right password must leave the record at 5
        // failures ending at 5,000, neither counted nor reset.
        if (step.unlocks || step.failedAfter > 0) {
            auto [count, until] = storedRecord(f);
            EXPECT_EQ(count, step.failedAfter);
            EXPECT_EQ(until, end);
        }
        if (!step.unlocks) {
            EXPECT_TRUE(f.events.empty()) << "a refused or failed unlock reports nothing";
        }
    }
    // The last row was a wrong password given to an open session: it is counted, but it does not
    // lock the session.
    EXPECT_EQ(f.session->state(), State::unlocked);
}

// The delay is capped at 5000 × 2^40 ms, about 5.5 × 10^15. Added to the start time this stays
// below 2^53, so the double holds the exact millisecond and the comparisons need no tolerance.
TEST(AuthSession, LockoutDelayStopsDoublingSoTheRecordIsAlwaysWrittenAndKept)
{
    // Near 1,000 failures 5000 × 2^(n − 5) is infinite in floating point; the end time must
    // stay finite and be stored, or a restart would clear the lockout.
    struct Case {
        int64_t storedCount;
        int64_t countAfter;
    };
    // The 45th failure gives the exponent 45 − 5 = 40, the cap itself. The 1,100th would give
    // 1,095, beyond what a double can hold, and must end at the same time. At the largest count
    // one more failure leaves the count where it is, since adding to it would overflow.
    const Case cases[] = {
        {44, 45},                                      // 2^40: the last doubling
        {1099, 1100},                                  // far beyond: clamped
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()}, // no wrap-around
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedCount);
        SessionFixture f;
        f.storeLogin(kPassword);
        // The end time of 0 matters: with a lockout still running the attempt would be refused
        // without being counted, and the delay under test would never be computed.
        f.stack.app->setObject("__authRateLimit", test::rateLimitJson(c.storedCount, 0));
        f.restart();
        ASSERT_EQ(f.session->failedAttempts(), c.storedCount);

        EXPECT_FALSE(f.session->unlock(SecretString(kWrong)));
        const double expected = static_cast<double>(kStartMs) + std::ldexp(5000.0, 40);
        EXPECT_EQ(f.session->failedAttempts(), c.countAfter);
        EXPECT_EQ(f.session->lockoutUntil(), expected);
        auto [count, until] = storedRecord(f);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(until, expected);

        // A year is about 3.2 × 10^10 ms, tiny beside the capped delay, so the lockout must still
        // hold after the restart, even for the right password.
        f.advanceMs(365LL * 24 * 3600 * 1000);
        f.restart();
        EXPECT_EQ(f.session->lockoutUntil(), expected);
        EXPECT_GT(f.session->lockoutRemaining(), 0);
        EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
    }
}

// The window may offer the unlock screen before the session has loaded: an attempt made then
// still counts against the failures and the lockout an earlier run stored, and a load that runs
// beside it never puts older counters back.
TEST(AuthSession, AnUnlockBeforeTheLoadCountsTheStoredFailures)
{
    {
        SCOPED_TRACE("four stored failures: the fifth starts the lockout");
        SessionFixture f;
        f.storeLogin(kPassword);
        f.stack.app->setObject("__authRateLimit", test::rateLimitJson(4, 0));
        // No load happens here, so the session can know of the four failures only by reading the
        // record during the attempt itself. Starting from zero it would store 1 and impose no
        // delay.
        f.restart(false);
        EXPECT_FALSE(f.session->unlock(SecretString(kWrong)));
        EXPECT_EQ(f.session->failedAttempts(), 5);
        EXPECT_EQ(storedRecord(f), std::make_pair(int64_t{5}, static_cast<double>(kStartMs + 5000)));
        f.session->load();
        EXPECT_EQ(f.session->failedAttempts(), 5) << "the load reads what the attempt stored";
    }
    {
        SCOPED_TRACE("a stored lockout refuses the right password");
        SessionFixture f;
        f.storeLogin(kPassword);
        f.stack.app->setObject("__authRateLimit", test::rateLimitJson(5, static_cast<double>(kStartMs + 5000)));
        f.restart(false);
        EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
        // The session was never loaded, so the check asks only that it did not open and leaves the
        // exact state open.
        EXPECT_NE(f.session->state(), State::unlocked);
    }
    {
        SCOPED_TRACE("loads beside failing attempts lose none of them");
        SessionFixture f;
        f.storeLogin(kPassword);
        f.restart(false);
        std::atomic<bool> done = false;
        // The thread uses `f` and `done` by reference, so it has to be joined before the block
        // ends.
        std::thread loads([&] {
            while (!done) f.session->load();
        });
        // Three failures stay under the five that start a lockout, so each attempt is really
        // checked and counted rather than refused.
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(f.session->unlock(SecretString(kWrong)));
        // A load already under way may finish after the last attempt. It must still leave the
        // count at 3, so a load may not publish counters it read before an attempt saved newer
        // ones.
        done = true;
        loads.join();
        EXPECT_EQ(f.session->failedAttempts(), 3);
        EXPECT_EQ(storedRecord(f).first, 3);
    }
}

TEST(AuthSession, MissingOrUnusableLoginRefusesWithoutCounting)
{
    // The rows cover no item, values that are not objects, objects without a password, and
    // passwords that are empty, a number or null. None gives a hash to compare with, so the
    // attempt says nothing about the user's guess and must not bring a lockout nearer.
    const char* logins[] = {nullptr, "{}", "[]", "\"text\"", "{\"email\":\"\"}", "{\"password\":\"\"}",
                            "{\"password\":7}", "{\"password\":null}"};
    for (const char* login : logins) {
        SCOPED_TRACE(login ? login : "none");
        SessionFixture f;
        if (login) f.stack.storage->setJSON("login", asBytes(login));
        f.restart();
        f.events.clear();
        EXPECT_FALSE(f.session->unlock(SecretString(kPassword)));
        EXPECT_EQ(f.session->failedAttempts(), 0);
        // No record may be written at all; one holding a count of zero would fail here too.
        EXPECT_FALSE(f.rateLimit().has_value());
        EXPECT_TRUE(f.events.empty());
    }
}

TEST(AuthSession, UnlockStoresItsValuesAndCallsTheHooksInOrder)
{
    SessionFixture f;
    f.storeLogin(kPassword);
    Wallets lists;
    lists.EVM = {test::account("EVM", "0xA", "Account 1"), test::account("EVM", "0xB", "Account 2")};
    // The second account is the active one, so falling back to the first EVM account would show up
    // as a wrong result.
    lists.ACTIVE = lists.EVM[1];
    f.stack.secure->set("wallets", lists);
    // The password itself, as earlier versions stored it at every unlock.
    f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
    f.restart();
    ASSERT_EQ(f.session->state(), State::locked);
    // Moves the clock off the start time, so that the stored unlock time proves to be the moment
    // of the unlock and not that of the fixture's setup.
    f.advanceMs(1234);

    f.events.clear();
    // The hooks read the session back: none runs while the session holds its lock.
    std::optional<AccountInfo> seenInHook;
    // Replaces the fixture's own hook, so it has to log the same text itself for the order check
    // below. Reading the session here would hang or fail if the hook ran under a non-recursive
    // lock.
    f.session->startHeartbeat = [&] {
        f.events.push_back("start heartbeat");
        seenInHook = f.session->activeAccount();
        EXPECT_EQ(f.session->state(), State::unlocked);
    };
    // The unlocked report already carries the active account: a listener on another thread may
    // read it before unlock returns.
    std::optional<AccountInfo> seenWithState;
    f.session->onStateChange = [&](AuthSession::State s) {
        f.events.push_back("state " + test::stateName(s));
        seenWithState = f.session->activeAccount();
    };
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    // Listeners learn of the open session first, then the heartbeat starts, and the password is
    // handed on last.
    EXPECT_EQ(f.events, (std::vector<std::string>{"state unlocked", "start heartbeat", std::string("password ") + std::string(kPassword)}));
    EXPECT_EQ(f.session->activeAccount(), lists.EVM[1].info());
    EXPECT_EQ(seenInHook, lists.EVM[1].info());
    EXPECT_EQ(seenWithState, lists.EVM[1].info());
    EXPECT_FALSE(f.hasItem("appPassword")) << "the stored password is gone, and not written again";
    EXPECT_EQ(f.stack.app->object("lastWalletUnlocked")->exactInt64(), kStartMs + 1234);
    // A success writes a zero record even when no failure came before it.
    EXPECT_EQ(storedRecord(f), (std::pair<int64_t, double>{0, 0}));
}

// The lists' ACTIVE wins over list order; without it the first account is taken, Ulvar ahead of
// NON-EVM. Lists that exist but are empty clear the active account, whereas absent lists leave the
// session's earlier value alone.
TEST(AuthSession, UnlockChoosesTheActiveAccountFromTheStoredLists)
{
    const auto evm = test::account("EVM", "0xE", "E");
    const auto ulvar = test::account("Ulvar", "0xU", "U");
    const auto solana = test::account("NON-EVM", "So1", "S");
    const auto previous = test::account("EVM", "0xP", "P");
    struct Case {
        const char* what;
        std::optional<Wallets> lists;
        std::optional<AccountInfo> expected;
    };
    Wallets withActive;
    withActive.EVM = {evm};
    withActive.Ulvar = {ulvar};
    withActive.ACTIVE = ulvar;
    Wallets ulvarOnly;
    ulvarOnly.Ulvar = {ulvar};
    ulvarOnly.nonEVM = {solana};
    Wallets solanaOnly;
    solanaOnly.nonEVM = {solana};
    const Case cases[] = {
        {"the lists' ACTIVE", withActive, ulvar.info()},
        {"no ACTIVE, no EVM: the first Ulvar account", ulvarOnly, ulvar.info()},
        {"only NON-EVM", solanaOnly, solana.info()},
        {"empty lists: none", Wallets{}, std::nullopt},
        {"no lists: the previous value stays", std::nullopt, previous.info()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.storeLogin(kPassword);
        f.restart();
        // This has to come before the lists are stored: with lists present, `activate` would write
        // the previous account into their ACTIVE and decide the outcome of the row.
        f.session->activate(previous.info()); // no lists stored: only the session's value
        if (c.lists) f.stack.secure->set("wallets", *c.lists);
        ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
        EXPECT_EQ(f.session->activeAccount(), c.expected);
    }
}

TEST(AuthSession, LoadReadsTheRateLimitAndWhetherReadableListsExist)
{
    struct Case {
        const char* what;
        const char* walletsItem;   // raw "wallets" item; nullptr: none; "lists", "login", "mnemonic": that record
        const char* rateLimit;     // JSON stored in the settings file, or nullptr
        State state;
        int64_t failed;
        double until;
    };
    // Empty but readable lists, a login alone or a phrase alone each count as an existing wallet,
    // so the state is locked and not noAccount. A counter record that cannot be read is taken as a
    // fifth failure at the time of the load: count 5, ending 5,000 ms after the start.
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, State::noAccount, 0, 0},
        {"readable lists", "lists", "{\"failedAttempts\":6,\"lockoutUntil\":1700000009000}", State::locked, 6, 1700000009000},
        {"lists that cannot be decrypted", "v3:AAAA", nullptr, State::unavailable, 0, 0},
        {"lists that are not text", "\xff\xfe", nullptr, State::unavailable, 0, 0},
        {"a login left by an unfinished sign-up", "login", nullptr, State::locked, 0, 0},
        {"a phrase without lists", "mnemonic", nullptr, State::locked, 0, 0},
        // A record that does not read is a lockout from the load on, never a count of zero.
        {"a record without lockoutUntil", "lists", "{\"failedAttempts\":6}", State::locked, 5, kStartMs + 5000},
        {"a record of wrong types", "lists", "{\"failedAttempts\":\"6\",\"lockoutUntil\":1}", State::locked, 5,
         kStartMs + 5000},
        {"a fractional count", "lists", "{\"failedAttempts\":6.5,\"lockoutUntil\":1}", State::locked, 5, kStartMs + 5000},
        {"not an object", "lists", "[6,1]", State::locked, 5, kStartMs + 5000},
        {"not JSON", "lists", "{failedAttempts", State::locked, 5, kStartMs + 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        const std::string_view item = c.walletsItem ? c.walletsItem : "";
        // The named items go through the secure store in its own format. Other text is written
        // straight to the keychain, past that store, so the load meets bytes it did not produce.
        if (item == "lists") f.stack.secure->set("wallets", Wallets{});
        else if (item == "login") f.storeLogin(kPassword);
        else if (item == "mnemonic") f.stack.secure->setJSON("mnemonic", asBytes("\"abandon\""));
        else if (!item.empty()) f.keychain->write("kovra-desktop", "wallets", asBytes(item));
        if (c.rateLimit) f.stack.app->setJSON("__authRateLimit", asBytes(c.rateLimit));
        f.restart(false);
        EXPECT_EQ(f.session->state(), State::loading);
        f.session->load();
        EXPECT_EQ(f.session->state(), c.state);
        // The load reports once, with its final state; building the session before it reports
        // nothing.
        EXPECT_EQ(f.events, std::vector<std::string>{"state " + test::stateName(c.state)});
        EXPECT_EQ(f.session->failedAttempts(), c.failed);
        EXPECT_EQ(f.session->lockoutUntil(), c.until);
    }
}

// A keyring that cannot answer when the session loads is never a first run: the onboarding would
// write a new wallet over the stored one.
TEST(AuthSession, LoadThatCannotReadTheStoredItemsIsUnavailableUntilARetryReadsThem)
{
    struct Case {
        const char* what;
        bool walletStored;
        std::vector<Answer> reads; // the keychain's answers to the load's reads, in order
        std::string problem;
        State afterRetry;
    };
    // The last case lets two reads succeed and refuses the third. Having found no lists is then
    // not enough to report noAccount, because the unread login might belong to a wallet.
    const Case cases[] = {
        {"locked, with a wallet", true, {Answer::locked}, "The keychain is locked. (-25308)", State::locked},
        {"failing, with a wallet", true, {Answer::error}, "The keychain reported an error. (-36)", State::locked},
        {"locked, nothing stored", false, {Answer::locked}, "The keychain is locked. (-25308)", State::noAccount},
        {"the lists are absent but the login cannot be read", false, {Answer::normal, Answer::normal, Answer::locked},
         "The keychain is locked. (-25308)", State::noAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scripted = std::make_shared<test::ScriptedSecretStore>();
        test::SessionFixture f(scripted, false);
        if (c.walletStored) {
            f.storeLogin(kPassword);
            f.stack.secure->set("wallets", Wallets{});
        }
        f.restart(false);
        // The answers are queued after the stores have been reopened, so reads made during setup
        // cannot use them up before the load does.
        for (Answer answer : c.reads) scripted->script("read", answer);
        f.session->load();
        EXPECT_EQ(f.session->state(), State::unavailable);
        EXPECT_EQ(f.session->storageProblem(), c.problem);
        EXPECT_EQ(f.events, std::vector<std::string>{"state unavailable"});

        f.events.clear();
        // The queued answers are spent, so this load reads normally. It must replace the
        // unavailable state and clear the problem text without a new session being built.
        f.session->load();
        EXPECT_EQ(f.session->state(), c.afterRetry);
        EXPECT_EQ(f.session->storageProblem(), std::nullopt);
        EXPECT_EQ(f.events, std::vector<std::string>{"state " + test::stateName(c.afterRetry)});
    }
}

TEST(AuthSession, AutoLockAfterMoreThanThreeHundredSecondsWithoutFocus)
{
    struct Case {
        const char* what;
        bool unlockedAtBlur;
        bool blur;
        int64_t awayMs;
        State after;
    };
    // The limit is exclusive: 300,000 ms away keeps the session open and 300,001 locks it. Only a
    // blur recorded while unlocked starts the measurement, so the last two rows stay as they were
    // even after 900 s.
    const Case cases[] = {
        {"300 s exactly stays unlocked", true, true, 300000, State::unlocked},
        {"300.001 s locks", true, true, 300001, State::locked},
        {"301 s locks", true, true, 301000, State::locked},
        {"no blur recorded: nothing", true, false, 900000, State::unlocked},
        {"blur while locked: nothing, whatever the time", false, true, 900000, State::locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.storeLogin(kPassword);
        f.stack.secure->set("wallets", Wallets{});
        f.restart();
        if (c.unlockedAtBlur) {
            ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
        }
        f.events.clear();
        if (c.blur) f.session->windowDidResignKey();
        f.advanceMs(c.awayMs);
        f.session->windowDidBecomeKey();
        EXPECT_EQ(f.session->state(), c.after);
        // In the last row the session was locked all along, so ending up locked is no change and
        // must not be reported.
        const bool locks = c.unlockedAtBlur && c.after == State::locked;
        EXPECT_EQ(f.events, locks ? std::vector<std::string>{"state locked"} : std::vector<std::string>{})
            << "the auto-lock does not stop the heartbeat";
        // The blur time is used once: regaining focus again later changes nothing.
        f.events.clear();
        // This second absence is longer than the limit on its own. Rows still unlocked would lock
        // now if the first return had not used up the blur time.
        f.advanceMs(900000);
        f.session->windowDidBecomeKey();
        EXPECT_TRUE(f.events.empty());
    }
}

TEST(AuthSession, BlurWhileLockedIsKeptUntilTheSessionIsUnlocked)
{
    // A blur recorded while unlocked stays when focus returns in another state.
    SessionFixture f;
    f.storeLogin(kPassword);
    f.restart();
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    f.session->windowDidResignKey();
    f.session->lock();
    f.session->windowDidBecomeKey(); // locked: nothing, the blur time stays
    // Neither the lock, the return of focus nor this unlock clears the blur time.
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    // The clock has stood still since the blur, so these 301 s count from there, although the
    // session was locked and opened again in between.
    f.advanceMs(301000);
    f.events.clear();
    f.session->windowDidBecomeKey();
    EXPECT_EQ(f.events, std::vector<std::string>{"state locked"});
}

TEST(AuthSession, LockStopsTheHeartbeatAndKeepsTheActiveAccount)
{
    SessionFixture f;
    f.storeLogin(kPassword);
    Wallets lists;
    lists.EVM = {test::account("EVM", "0xA", "Account 1")};
    f.stack.secure->set("wallets", lists);
    f.restart();
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    f.events.clear();
    f.session->lock();
    // `lock` does not check whether the session is already locked, so callers must expect its
    // hooks to run at each call.
    f.session->lock(); // reported again although nothing changes
    EXPECT_EQ(f.events, (std::vector<std::string>{"stop heartbeat", "state locked", "stop heartbeat", "state locked"}));
    EXPECT_EQ(f.session->activeAccount(), lists.EVM[0].info());

    // The next unlock sets it again from the stored lists.
    Wallets changed;
    // The new lists have no ACTIVE and no longer hold the first account. The value kept through
    // the lock therefore has to give way to the first EVM account.
    changed.EVM = {test::account("EVM", "0xB", "Account 2")};
    f.stack.secure->set("wallets", changed);
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(f.session->activeAccount(), changed.EVM[0].info());
}

TEST(AuthSession, ActivateStoresTheAccountOrPassesTheSaveErrorOn)
{
    const auto a = test::account("EVM", "0xA", "Account 1");
    const auto b = test::account("EVM", "0xB", "Account 2");
    const AccountInfo shownA = a.info(), shownB = b.info();
    {
        SCOPED_TRACE("no stored lists: only the session's value");
        SessionFixture f;
        f.session->activate(shownB);
        EXPECT_EQ(f.session->activeAccount(), shownB);
        // Activating an account must not create lists where none were stored.
        EXPECT_FALSE(f.session->accounts().wallets().has_value());
    }
    {
        SCOPED_TRACE("stored lists: their ACTIVE too");
        SessionFixture f;
        Wallets lists;
        lists.EVM = {a, b};
        f.stack.secure->set("wallets", lists);
        f.session->activate(shownB);
        EXPECT_EQ(f.session->activeAccount(), shownB);
        EXPECT_EQ(f.session->accounts().wallets()->ACTIVE, b);
    }
    {
        SCOPED_TRACE("the lists cannot be saved: the active account is unchanged");
        auto scripted = std::make_shared<test::ScriptedSecretStore>();
        SessionFixture f(scripted, false);
        Wallets lists;
        lists.EVM = {a, b};
        f.stack.secure->set("wallets", lists);
        // Done while writes still work, so that the failed call below has a known earlier value to
        // preserve.
        f.session->activate(shownA);
        // From here on writes fail. A caller that catches the error must still see the first
        // account as active, so that memory and storage do not disagree.
        scripted->always("write", test::ScriptedSecretStore::Answer::error);
        EXPECT_THROW(f.session->activate(shownB), KeychainError);
        EXPECT_EQ(f.session->activeAccount(), shownA);
    }
}

TEST(AuthSession, StateCanBeReadFromAnotherThreadWhileUnlockDerivesTheKey)
{
    // The password check runs on a worker in the application; reading the session from the UI
    // thread meanwhile must neither block for the derivation nor see torn values.
    SessionFixture f;
    f.storeLogin(kPassword);
    f.restart();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_TRUE(f.session->unlock(SecretString(kPassword)));
        done = true;
    });
    int reads = 0;
    // `done` is set only after `unlock` has returned, so the reader may already see the unlocked
    // state while the loop is running. Both states are therefore accepted.
    while (!done) {
        auto state = f.session->state();
        EXPECT_TRUE(state == State::locked || state == State::unlocked);
        EXPECT_GE(f.session->lockoutRemaining(), 0);
        ++reads;
    }
    worker.join();
    // If the getters waited for the derivation, the loop would get through about one pass before
    // the worker finished.
    EXPECT_GT(reads, 1) << "the reader was held up for the whole derivation";
    EXPECT_EQ(f.session->state(), State::unlocked);
}

} // namespace

// A stored password that cannot be deleted (the keychain refuses) does not stand in the way of
// the unlock, and nothing writes the password in its place.
TEST(AuthSession, UnlockGoesOnWhenTheOldPasswordCannotBeDeleted)
{
    auto scripted = std::make_shared<test::ScriptedSecretStore>();
    SessionFixture f(scripted, false);
    f.storeLogin(kPassword);
    f.stack.secure->setJSON("appPassword", asBytes("\"" + std::string(kPassword) + "\""));
    f.restart();
    // Only one removal is told to fail, which lets the second unlock below delete the item. It is
    // queued after the restart so that the unlock is what meets it.
    scripted->script("remove", test::ScriptedSecretStore::Answer::error);
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_EQ(f.session->state(), State::unlocked);
    // The old item is left exactly as it was, and the failed removal neither counts as a failed
    // unlock nor reaches the caller as an error.
    EXPECT_EQ(test::text(f.stack.secure->json("appPassword")), "\"" + std::string(kPassword) + "\"");
    // The next unlock deletes it.
    f.session->lock();
    ASSERT_TRUE(f.session->unlock(SecretString(kPassword)));
    EXPECT_FALSE(f.hasItem("appPassword"));
}
