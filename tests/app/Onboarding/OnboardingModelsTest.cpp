// The rules of the onboarding and unlock screens, checked on their models without a window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>

#include "EventuallyTrue.hpp"
#include "Keys/Mnemonic.hpp"
#include "OnboardingSupport.hpp"
#include "QtTestApp.hpp"
#include "Views/Onboarding/CreatePasswordModel.hpp"
#include "Views/Onboarding/ImportWalletModel.hpp"
#include "Views/Onboarding/LoginModel.hpp"
#include "Kit/DurationText.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Kit/SecretText.hpp"
#include "Views/Onboarding/SeedModels.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"
#include "Views/Onboarding/StorageUnavailableModel.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/FileError.hpp"
#include "Storage/StartOver.hpp"
#include "Storage/StorageKeys.hpp"

using namespace kovra;
using kovra::test::SessionHost;
using State = AuthSession::State;

namespace {

// Eleven times "abandon" and then "about" make a valid recovery phrase. The last word carries the
// checksum, so the phrase cannot be altered freely: with "abandon" in the twelfth place too,
// PasteAndImportReportEachProblem expects it to be refused.
const char* const kPhrase = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The text goes through a string_view, so it must be a non-null, zero-terminated string, and its
// length is found by scanning for that zero.
SecretString secret(const char* text)
{
    return SecretString(std::string_view(text));
}

// Qt's clipboard and the event handling the models rely on need an application object, so SetUp
// asks for it before the body of a test runs. The fixture holds no data. Shell, host and session
// are built inside the tests, while the clipboard belongs to the whole process and keeps its
// content from one test to the next.
class Onboarding : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
};

} // namespace

// ---- Root screen and host ----------------------------------------------------------------------

TEST_F(Onboarding, RootScreenFollowsStateThenOnboardingScreen)
{
    struct Case {
        State state;
        AuthScreen screen;
        RootScreen expected;
    };
    // The state is judged first and the onboarding screen counts only under noAccount. The rows
    // therefore pair the other states with screens that would lead elsewhere: locked with an
    // import sign-up still gives login, and unavailable with a create sign-up still gives
    // unavailable.
    const Case cases[] = {
        {State::loading, AuthScreen::sync(), RootScreen::splash},
        {State::loading, AuthScreen::signUp(SignUpMode::create), RootScreen::splash},
        {State::noAccount, AuthScreen::welcome(), RootScreen::welcome},
        {State::noAccount, AuthScreen::signUp(SignUpMode::sync), RootScreen::signUp},
        {State::noAccount, AuthScreen::sync(), RootScreen::sync},
        {State::locked, AuthScreen::sync(), RootScreen::login},
        {State::locked, AuthScreen::signUp(SignUpMode::importPhrase), RootScreen::login},
        {State::unlocked, AuthScreen::sync(), RootScreen::main},
        {State::unavailable, AuthScreen::welcome(), RootScreen::unavailable},
        {State::unavailable, AuthScreen::signUp(SignUpMode::create), RootScreen::unavailable},
    };
    for (const auto& c : cases) EXPECT_EQ(rootScreen(c.state, c.screen), c.expected);
}

TEST_F(Onboarding, NoAccountBringsBackTheWelcomeScreenAndAlertsGetNewIds)
{
    ShellState shell;
    // A null session stands for stores that have not opened. The host still follows the shell, so
    // state changes can be played by hand with shell.setState and no wallet behind them.
    AuthHost host(shell, nullptr);
    shell.setState(State::unlocked);
    // The sync screen is set while the state is still unlocked, so that the change to noAccount
    // has something to replace. Without this step the welcome screen could simply be the starting
    // value.
    host.setAuthScreen(AuthScreen::sync());
    shell.setState(State::noAccount);
    EXPECT_EQ(host.authScreen(), AuthScreen::welcome());

    host.showAlert("Error", "one");
    // The id is copied because the second showAlert replaces the alert it was read from. A new id
    // is what tells two alerts apart even when they share a title, as these do.
    QString first = host.alert()->id;
    host.showAlert("Error", "two");
    EXPECT_NE(host.alert()->id, first);
    EXPECT_EQ(host.alert()->message, "two");
    host.clearAlert();
    EXPECT_FALSE(host.alert());
}

TEST_F(Onboarding, UnavailableStorageKeepsTheOnboardingScreenAndNeverShowsTheWelcome)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    shell.setState(State::noAccount);
    // A sign-up screen is left standing when the storage becomes unavailable, so the check shows
    // that the state wins over a screen which would otherwise be drawn.
    host.setAuthScreen(AuthScreen::signUp(SignUpMode::importPhrase));
    shell.setState(State::unavailable);
    EXPECT_EQ(rootScreen(host.state(), host.authScreen()), RootScreen::unavailable);
}

// The retry reads the stored items again on a worker; the texts say what failed.
TEST_F(Onboarding, StorageUnavailableRetriesTheLoadUntilTheKeyringAnswers)
{
    using Answer = test::ScriptedSecretStore::Answer;
    // The store is shared between the test and the session, which lets the test change how reads
    // are answered after the wallet has been written.
    auto keychain = std::make_shared<test::ScriptedSecretStore>();
    SessionHost env(keychain);
    // The wallet is stored while the keyring still answers normally. The later load then has items
    // to read, and the locked answer turns that read into a failure rather than into an empty
    // wallet.
    env.session->savePassword(secret("Wallet#2024"));
    env.session->finishSignUp(secret(kPhrase));
    keychain->always("read", Answer::locked);
    env.session->load();
    // The load ends asynchronously, so its result has to be waited for. The assertion stops the
    // test here because the texts below mean nothing in another state.
    ASSERT_TRUE(SessionHost::until([&] { return env.host->state() == State::unavailable; }));

    StorageUnavailableModel model(*env.host);
    EXPECT_EQ(model.title(), "Wallet storage unavailable");
    EXPECT_TRUE(model.message().startsWith("Kovra could not read the wallet stored on this computer."));
    EXPECT_EQ(model.detail(), "Details: The keychain is locked. (-25308)");
    EXPECT_EQ(model.buttonTitle(), "Try Again");
    EXPECT_TRUE(model.buttonEnabled());

    // The button must change within the call itself, before the worker has answered. That is why
    // the title and the disabled button are checked ahead of any waiting.
    model.retry();
    EXPECT_EQ(model.buttonTitle(), "Checking...");
    EXPECT_FALSE(model.buttonEnabled());
    // The state is unavailable before and after this failed attempt, so it cannot show that the
    // attempt has ended. isRetrying can.
    ASSERT_TRUE(SessionHost::until([&] { return !model.isRetrying(); }));
    EXPECT_EQ(env.host->state(), State::unavailable);

    // With reads answered normally the same retry finds the wallet stored above, and a stored
    // wallet reads as locked. The detail line empties because there is no failure left to
    // describe.
    keychain->always("read", Answer::normal);
    model.retry();
    ASSERT_TRUE(SessionHost::until([&] { return env.host->state() == State::locked; }));
    EXPECT_EQ(model.detail(), "");
}

TEST_F(Onboarding, WithoutStorageTheRetryRestartsTheApplication)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    // The problem is handed to the host before the state changes, so the reason is already there
    // when the screen for unavailable storage applies.
    host.setStorageOpenProblem("No keychain is available. (-25291)");
    shell.setState(State::unavailable);
    StorageUnavailableModel model(host);
    EXPECT_TRUE(model.message().endsWith("then restart Kovra."));
    EXPECT_EQ(model.detail(), "Details: No keychain is available. (-25291)");
    EXPECT_FALSE(model.canRetry()) << "nothing to retry without a way to restart";
    int restarts = 0;
    // The hook is set after the model was built and after canRetry was false. The model must
    // therefore look at the host's hooks when asked and not remember what it found at
    // construction.
    host.restartApplication = [&] { ++restarts; };
    EXPECT_EQ(model.buttonTitle(), "Restart Kovra");
    model.retry();
    EXPECT_EQ(restarts, 1);
}

// Storage that did not open (the keyring failed or did not answer) is opened again in place: no
// restart, and the button says so until the attempt has ended.
TEST_F(Onboarding, WithoutStorageTheRetryOpensItAgain)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    host.setStorageOpenProblem("The keychain did not answer in time. (-1001)");
    shell.setState(State::unavailable);
    int opens = 0;
    // The hook only counts. It neither opens anything nor reports a result, so the attempt stays
    // pending until the test reports one itself.
    host.retryStorage = [&] { ++opens; };
    // Both hooks are set, which makes the order of preference visible: opening in place comes
    // before restarting. FAIL returns from the function it stands in, which works here because the
    // lambda returns void.
    host.restartApplication = [] { FAIL() << "no restart while the storage can be opened again"; };
    StorageUnavailableModel model(host);
    EXPECT_TRUE(model.message().endsWith("(answer its password prompt if it shows one), then try again."));
    EXPECT_EQ(model.detail(), "Details: The keychain did not answer in time. (-1001)");
    EXPECT_EQ(model.buttonTitle(), "Try Again");
    model.retry();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(model.buttonTitle(), "Checking...");
    model.retry();
    EXPECT_EQ(opens, 1) << "one attempt at a time";
    // Reporting a problem is what ends the pending attempt. The text is the same as before on
    // purpose: the model must take the report itself as the end, not a difference in the words.
    host.setStorageOpenProblem("The keychain did not answer in time. (-1001)");
    EXPECT_EQ(model.buttonTitle(), "Try Again");
    EXPECT_TRUE(model.buttonEnabled());
}

namespace {

// A data folder holding a wallet's stored files and one file that has nothing to do with its keys.
struct StoredFolder {
    test::TempDir dir;
    // File names with their contents, kept so that the test can look for the same bytes after the
    // move. The last file is empty, so its presence is all it says. The window state file is
    // written separately in the constructor because it is expected to stay where it is.
    const std::map<std::string, std::string> stored = {{"kovra-desktop-store.json", R"({"a":"enc:76313011"})"},
                                                       {"kovra-desktop-keychain-fallback.json", R"({"s:a":"enc:7631"})"},
                                                       {"kovra-wallet-stored", ""}};
    StoredFolder()
    {
        for (const auto& [name, content] : stored) test::writeFile(dir / name, content);
        test::writeFile(dir / "kovra-window-state.json", "{}");
    }
    // Every file below the folder, by its path inside it.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        // The walk goes into subfolders and keys are relative to the folder, so a moved file shows
        // up as "moved-aside-.../name" and two snapshots can be compared directly. Directories are
        // skipped, which means an empty new folder would not appear in the map.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file())
                all[std::filesystem::relative(entry.path(), dir.path()).string()] = test::readFile(entry.path());
        return all;
    }
    std::optional<std::filesystem::path> moveAside() const
    {
        // A fixed time makes the folder name predictable. Counted from the epoch, 1,767,323,045
        // seconds is 2 January 2026, 03:04:05 UTC, which gives "moved-aside-2026-01-02T03-04-05Z"
        // with dashes in place of the colons.
        return StartOver::moveStoredFilesAside(dir.path(), Clock::WallTime{} + std::chrono::seconds(1'767'323'045));
    }
};

} // namespace

// The keyring does not hold the keys of what the folder stores: the card says so and offers the
// retry (after restoring the keyring) and a start over that asks first. Only the confirmation moves
// the stored files, into a dated folder beside them, byte for byte; nothing is deleted, and the
// storage is opened anew.
TEST_F(Onboarding, MissingKeysOfferTheRetryAndAConfirmedStartOver)
{
    StoredFolder folder;
    const auto before = folder.files();
    ShellState shell;
    AuthHost host(shell, nullptr);
    int opens = 0;
    host.retryStorage = [&] { ++opens; };
    // The hook runs the real move on the temporary folder, so the file checks below cover
    // StartOver as well as the model that calls it.
    host.moveStoredFilesAside = [&] { return folder.moveAside(); };
    // The second argument marks the problem as missing keys. It is this flag that brings the other
    // title, the longer message and the start over; OnlyMissingKeysOfferAStartOver leaves it out
    // and gets none of them.
    host.setStorageOpenProblem(std::string(KeysMissingError::sentence), true);
    shell.setState(State::unavailable);
    StorageUnavailableModel model(host);

    EXPECT_EQ(model.title(), "Wallet keys not in this keyring");
    EXPECT_EQ(model.message(),
              "The system keyring does not hold the keys of the wallet stored on this computer, so Kovra cannot open "
              "it, and it has changed nothing. This happens when the keyring was reset or replaced, or a home folder "
              "was restored without it. Restore the keyring that held the wallet's keys, then try again.");
    EXPECT_EQ(model.detail(), "") << "the message says it";
    EXPECT_EQ(model.buttonTitle(), "Try Again");
    EXPECT_TRUE(model.canStartOver());
    EXPECT_EQ(model.startOverTitle(), "Start Over");
    EXPECT_FALSE(model.isConfirmingStartOver());

    // The keyring is restored: the retry opens the storage again.
    model.retry();
    EXPECT_EQ(opens, 1);
    host.setStorageOpenProblem(std::string(KeysMissingError::sentence), true); // still missing
    EXPECT_EQ(model.buttonTitle(), "Try Again");

    // Nothing moves before the confirmation.
    model.startOver();
    // The startOver just above came before the question was asked and must do nothing. Its effect
    // is judged further down, where the files are unchanged and the storage has still been opened
    // just once, by the earlier retry.
    model.askToStartOver();
    EXPECT_TRUE(model.isConfirmingStartOver());
    EXPECT_EQ(model.confirmationTitle(), "Start over without this wallet?");
    EXPECT_EQ(model.confirmationMessage(),
              "Kovra will move the wallet's files on this computer into a new folder beside them, where they stay "
              "(nothing is deleted), and start with no wallet. You can then import your wallet with its recovery "
              "phrase, or create a new one. Without its recovery phrase or the keyring that held its keys, the old "
              "wallet cannot be opened again.");
    EXPECT_EQ(model.confirmTitle(), "Move Files and Start Over");
    EXPECT_EQ(model.cancelTitle(), "Cancel");
    model.cancelStartOver();
    EXPECT_FALSE(model.isConfirmingStartOver());
    // The move runs on a worker, so comparing the files at once could miss one that is still under
    // way. Draining the pool first makes the unchanged folder a real result.
    ASSERT_TRUE(test::poolDrained()); // a move it might have started has ended
    EXPECT_EQ(folder.files(), before);
    EXPECT_EQ(opens, 1);

    model.askToStartOver();
    // This time the question stands open, so the call starts the move. The card shows the work at
    // once, while the files are still being moved in the background.
    model.startOver();
    EXPECT_TRUE(model.isStartingOver());
    EXPECT_EQ(model.confirmTitle(), "Moving Files...");
    EXPECT_FALSE(model.buttonEnabled());
    // The count reaches 2 because a finished move asks for the storage to be opened again; the
    // first opening was the retry above. Waiting for the count therefore also waits for the move.
    ASSERT_TRUE(SessionHost::until([&] { return opens == 2; }));
    EXPECT_FALSE(model.isConfirmingStartOver());
    // The card goes from moving straight to checking. The opening it asked for is still pending,
    // since the hook only counts and no result has been reported yet.
    EXPECT_EQ(model.buttonTitle(), "Checking...");

    const std::string aside = "moved-aside-2026-01-02T03-04-05Z";
    // The map is not const because operator[] is used on it below, and that inserts an empty entry
    // for a name it does not find. The size is therefore compared before the lookups can add to
    // it.
    auto after = folder.files();
    EXPECT_EQ(after.size(), before.size()) << "nothing deleted, nothing added";
    for (const auto& [name, content] : folder.stored) EXPECT_EQ(after[aside + "/" + name], content) << name;
    EXPECT_EQ(after["kovra-window-state.json"], "{}");
    ASSERT_TRUE(host.alert());
    EXPECT_EQ(host.alert()->title, "Old Wallet Files Moved");
    EXPECT_EQ(host.alert()->message, "The old wallet's files are now in " +
                                         QString::fromStdString((folder.dir / aside).string()) + ". Nothing was deleted.");

    // The storage opened empty.
    host.setSession(SessionHost().session);
    EXPECT_FALSE(model.canStartOver());
    EXPECT_EQ(model.buttonTitle(), "Try Again");
}

TEST_F(Onboarding, OnlyMissingKeysOfferAStartOver)
{
    StoredFolder folder;
    // Both passes supply the hooks that a start over needs, so what holds it back is the kind of
    // problem and not a missing hook. The session differs because a failure can come before the
    // stores open or after.
    for (bool session : {false, true}) {
        SCOPED_TRACE(session ? "a stored item that cannot be read" : "a keyring that does not answer");
        ShellState shell;
        AuthHost host(shell, session ? SessionHost().session : nullptr);
        host.retryStorage = [] {};
        host.moveStoredFilesAside = [&] { return folder.moveAside(); };
        host.setStorageOpenProblem("The keychain did not answer in time. (-1001)");
        shell.setState(State::unavailable);
        StorageUnavailableModel model(host);
        EXPECT_FALSE(model.canStartOver());
        model.askToStartOver();
        EXPECT_FALSE(model.isConfirmingStartOver());
        // Asking was refused above, so this call comes without an open question and must leave the
        // folder alone, just as an early startOver does when keys are missing.
        model.startOver();
        EXPECT_EQ(model.title(), "Wallet storage unavailable");
    }
    ASSERT_TRUE(test::poolDrained()); // a move it might have started has ended
    // Both passes use the same folder, so one look at the end covers them: the file is still at
    // its old place directly inside it.
    EXPECT_TRUE(std::filesystem::exists(folder.dir / "kovra-wallet-stored"));
}

TEST_F(Onboarding, AStartOverThatCannotMoveTheFilesSaysSoAndOpensNothing)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    int opens = 0;
    host.retryStorage = [&] { ++opens; };
    // The return type is written out because the body only throws. Left to deduction it would be
    // void, which does not fit a hook that gives back an optional path.
    host.moveStoredFilesAside = []() -> std::optional<std::filesystem::path> {
        // The alert text below is put together from these three parts: the action, the file name
        // and the system's wording for EXDEV. That wording comes from the platform's C library, so
        // the expected message depends on it.
        throw FileError("cannot move aside", "kovra-desktop-store.json", EXDEV);
    };
    host.setStorageOpenProblem(std::string(KeysMissingError::sentence), true);
    shell.setState(State::unavailable);
    StorageUnavailableModel model(host);
    model.askToStartOver();
    model.startOver();
    ASSERT_TRUE(SessionHost::until([&] { return !model.isStartingOver(); }));
    // A failed move must not go on to open the storage, because the files whose keys are missing
    // are still in place and would fail the same way.
    EXPECT_EQ(opens, 0);
    ASSERT_TRUE(host.alert());
    EXPECT_EQ(host.alert()->title, "Files Not Moved");
    EXPECT_EQ(host.alert()->message, "Kovra could not move the wallet's files aside, so nothing was changed: cannot move "
                                     "aside kovra-desktop-store.json: Invalid cross-device link");
    // The question closes but the start over stays on offer, so after the alert the user can ask
    // for it again.
    EXPECT_FALSE(model.isConfirmingStartOver());
    EXPECT_TRUE(model.canStartOver());
}

TEST_F(Onboarding, ASecretCopyLeavesTheClipboardWhenTheSessionLocks)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    shell.setState(State::unlocked);
    SecretClipboard::copy(QString::fromLatin1(kPhrase));
    ASSERT_EQ(SecretClipboard::text(), QString::fromLatin1(kPhrase));
    shell.setState(State::locked);
    // text() may hold no value at all, so an absent text is turned into an empty string first.
    // Cleared or replaced are both accepted; what matters is that the phrase is gone.
    EXPECT_NE(SecretClipboard::text().value_or(QString()), QString::fromLatin1(kPhrase));

    // Something the user copied afterwards stays.
    shell.setState(State::unlocked);
    SecretClipboard::copy(QString::fromLatin1(kPhrase));
    // This goes to the clipboard directly and not through SecretClipboard, as a copy made by the
    // user would. Locking has to compare the current content with the copied secret before it
    // clears anything.
    QGuiApplication::clipboard()->setText("mine");
    shell.setState(State::locked);
    EXPECT_EQ(SecretClipboard::text(), "mine");
}

// ---- Unlock screen -----------------------------------------------------------------------------

TEST_F(Onboarding, CountdownTextRoundsUpToWholeSeconds)
{
    // Rounding comes before the choice of format. 59.4 becomes 60 and so reads "1m 0s", not "60s",
    // and 61.2 becomes 62, which is "1m 2s". There is no unit above minutes, so 3600 seconds stay
    // "60m 0s".
    const std::pair<double, const char*> cases[] = {
        {0.2, "1s"}, {5, "5s"}, {59, "59s"}, {59.4, "1m 0s"}, {61.2, "1m 2s"}, {100, "1m 40s"}, {3600, "60m 0s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText::countdown(seconds), text) << seconds;
    // A damaged record's absurd lockout still gives a text.
    EXPECT_FALSE(DurationText::countdown(1e300).isEmpty());
}

TEST_F(Onboarding, WrongPasswordsAlertUntilTheFifthStartsTheCountdown)
{
    SessionHost env;
    env.session->savePassword(secret("Correct#1"));
    env.session->finishSignUp(secret(kPhrase));
    env.session->lock();
    // Locking and the news of it reach the host through pending work, so that is let through
    // before the state is read.
    env.settle();
    ASSERT_EQ(env.host->state(), State::locked);

    LoginModel model(*env.host);
    EXPECT_EQ(model.buttonTitle(), "Unlock");
    // An empty password is not tried.
    model.unlock();
    // An empty field must not count as a wrong password, or pressing the button on an untouched
    // screen would bring the lockout closer.
    EXPECT_FALSE(model.isUnlocking());
    EXPECT_EQ(env.session->failedAttempts(), 0);

    int rejected = 0;
    QObject::connect(&model, &LoginModel::rejected, [&] { ++rejected; });
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // The alert of the previous pass is removed first, so the one checked below must come from
        // this attempt.
        env.host->clearAlert();
        model.setPassword("wrong");
        model.unlock();
        EXPECT_TRUE(model.isUnlocking());
        EXPECT_EQ(model.buttonTitle(), "Unlocking...");
        EXPECT_FALSE(model.buttonEnabled());
        // The password check runs in the background. Waiting for isUnlocking to end gives the
        // point where the alert, the emptied field and the rejected signal can be judged.
        ASSERT_TRUE(SessionHost::until([&] { return !model.isUnlocking(); }));
        ASSERT_TRUE(env.host->alert());
        EXPECT_EQ(env.host->alert()->title, "Error");
        EXPECT_EQ(env.host->alert()->message, "Incorrect password.");
        EXPECT_EQ(model.password(), "") << "a wrong password is typed afresh";
    }
    EXPECT_EQ(rejected, 4);

    env.host->clearAlert();
    model.setPassword("wrong");
    model.unlock();
    ASSERT_TRUE(SessionHost::until([&] { return !model.isUnlocking(); }));
    // The fifth failure starts the lockout, and the notice on the screen takes the place of the
    // alert. The rejected signal is still sent.
    EXPECT_FALSE(env.host->alert());
    EXPECT_EQ(rejected, 5) << "the try that starts the lockout empties the field too";
    EXPECT_EQ(model.password(), "");
    EXPECT_EQ(model.lockoutNotice(), "Too many attempts. Try again in 5s.");
    EXPECT_EQ(model.buttonTitle(), "Locked (5s)");
    EXPECT_FALSE(model.buttonEnabled());
    EXPECT_FALSE(model.showsArrow());

    // During the lockout nothing is tried or counted.
    model.setPassword("wrong");
    // A try during the lockout is turned away before any check starts, so isUnlocking stays false
    // and the count stays at 5. If it counted, repeated tries could lengthen the wait.
    model.unlock();
    EXPECT_FALSE(model.isUnlocking());
    EXPECT_EQ(env.session->failedAttempts(), 5);

    // The test moves the clock by hand. Of the 5 seconds, 3.8 remain after 1.2, and rounding up
    // shows 4s. Another 4 seconds make 5.2 in total, past the end of the lockout. refresh() makes
    // the model read the time left again.
    env.advance(std::chrono::milliseconds(1200));
    model.refresh();
    EXPECT_EQ(model.buttonTitle(), "Locked (4s)");
    env.advance(std::chrono::milliseconds(4000));
    model.refresh();
    EXPECT_EQ(model.buttonTitle(), "Unlock");
    EXPECT_TRUE(model.lockoutNotice().isEmpty());

    model.setPassword("Correct#1");
    model.unlock();
    ASSERT_TRUE(SessionHost::until([&] { return !model.isUnlocking(); }));
    EXPECT_TRUE(model.password().isEmpty());
    env.settle();
    EXPECT_EQ(env.host->state(), State::unlocked);
}

// The window opens on the unlock screen before the stores have opened (a stored wallet leaves a
// mark): an unlock waits, drawn as unlocking, until the stored wallet has been read, runs if it
// reads as locked, and otherwise ends without checking or counting anything.
TEST_F(Onboarding, AnUnlockWaitsUntilTheStoredWalletIsRead)
{
    // The same waiting unlock is ended by each of three read results. The wallet behind it is real
    // and the password right in all three, so the outcome depends on the state that is announced
    // and not on the password.
    for (State read : {State::locked, State::noAccount, State::unavailable}) {
        SCOPED_TRACE(static_cast<int>(read));
        SessionHost env;
        env.session->savePassword(secret("Correct#1"));
        env.session->finishSignUp(secret(kPhrase));
        env.session->lock();
        env.settle();

        ShellState shell;
        AuthHost host(shell, nullptr);
        // assumeState shows the locked screen without saying that the stores were read. With
        // setState the unlock would have no reason to wait.
        shell.assumeState(State::locked);
        LoginModel model(host);
        model.setPassword("Correct#1");
        model.unlock();
        EXPECT_TRUE(model.isUnlocking());
        EXPECT_EQ(model.buttonTitle(), "Unlocking...");

        // The stores opened; what they hold has not been read yet.
        host.setSession(env.session);
        ASSERT_TRUE(test::poolDrained()); // an unlock it might have started has ended
        EXPECT_TRUE(model.isUnlocking());
        // The password given is the right one, so a check made too early would have unlocked the
        // session. Still being locked shows that none was made.
        EXPECT_EQ(env.session->state(), State::locked) << "nothing is checked before the wallet is read";

        // For locked the value equals the assumed one, yet it has to count as news: the change
        // from assumed to read is what releases the waiting unlock.
        shell.setState(read);
        ASSERT_TRUE(SessionHost::until([&] { return !model.isUnlocking(); }));
        env.settle();
        // The real session stays locked in the other two passes because the shell's state is set
        // by hand here and the dropped unlock does not reach the session. No failed attempt is
        // counted for it either.
        EXPECT_EQ(env.session->state(), read == State::locked ? State::unlocked : State::locked);
        EXPECT_EQ(env.session->failedAttempts(), 0);
        EXPECT_FALSE(host.alert());
    }
}

TEST_F(Onboarding, ResetConfirmationIsUpperCasedAndMustReadReset)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    ResetWalletModel model(host);
    // Case is forgiven because the text is raised to capitals, but nothing is trimmed: "RESET "
    // with a trailing space does not match, and neither do a shorter or a longer word.
    const std::pair<const char*, bool> cases[] = {
        {"reset", true}, {"ReSeT", true}, {"RESET ", false}, {"RESE", false}, {"", false}, {"RESETS", false},
    };
    for (const auto& [typed, enabled] : cases) {
        model.setConfirmation(typed);
        EXPECT_EQ(model.confirmation(), QString(typed).toUpper());
        EXPECT_EQ(model.canReset(), enabled) << typed;
    }
    // Before the stores have opened nothing is erased: the dialog closes and says why.
    bool closed = false;
    // The host has no session, so the request is answered within the call: the signal and the
    // alert can be checked directly, without waiting.
    QObject::connect(&model, &ResetWalletModel::closeRequested, [&] { closed = true; });
    model.setConfirmation("reset");
    model.reset();
    EXPECT_TRUE(closed);
    ASSERT_TRUE(host.alert());
    EXPECT_EQ(host.alert()->message, "The wallet storage is not open yet. Try again in a moment.");
}

TEST_F(Onboarding, ResetErasesTheWalletAndTheStateBecomesNoAccount)
{
    SessionHost env;
    env.session->savePassword(secret("Correct#1"));
    env.session->finishSignUp(secret(kPhrase));
    env.session->lock();
    env.settle();
    // Setting another screen first makes the welcome screen at the end a result of the reset.
    env.host->setAuthScreen(AuthScreen::sync());
    ResetWalletModel model(*env.host);
    model.setConfirmation("reset");
    bool closed = false;
    QObject::connect(&model, &ResetWalletModel::closeRequested, [&] { closed = true; });
    model.reset();
    EXPECT_TRUE(model.isResetting());
    EXPECT_EQ(model.resetTitle(), "Resetting...");
    // The typed word still matches, so it is the running reset alone that blocks a second one.
    EXPECT_FALSE(model.canReset());
    ASSERT_TRUE(SessionHost::until([&] { return closed; }));
    env.settle();
    EXPECT_FALSE(model.isResetting());
    EXPECT_EQ(env.host->state(), State::noAccount);
    EXPECT_EQ(env.host->authScreen(), AuthScreen::welcome());
    EXPECT_FALSE(env.stack.storage->json("mnemonic"));
}

// ---- Password step -----------------------------------------------------------------------------

TEST_F(Onboarding, PasswordRulesUseTheirCharacterClasses)
{
    struct Case {
        QString password;
        bool length, upper, digit, special;
    };
    // A space counts as special. Ä is special but no capital, since only ASCII capitals satisfy
    // that rule. "Ae", a combining accent and "cdef1" take eight UTF-16 units but read as seven
    // characters, so the length rule fails. The literals are split because a hex escape would
    // otherwise swallow the letters after it, such as the b after \x84.
    const Case cases[] = {
        {"Abcdefg1", true, true, true, false},
        {QString::fromUtf8("\xc3\x84"
                           "bcdefg1"),
         true, false, true, true}, // Ä is no ASCII capital but is special
        {"abc defgh", true, false, false, true},
        // e + combining acute is one character: seven in all
        {QString::fromUtf8("Ae\xcc\x81"
                           "cdef1"),
         false, true, true, true},
        {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto rules = CreatePasswordModel::rules(c.password);
        // The checks below index the list, so a wrong size stops the test before it can read past
        // the end.
        ASSERT_EQ(rules.size(), 4u);
        EXPECT_EQ(rules[0].text, "8+ characters");
        EXPECT_EQ(rules[3].text, "1 special character");
        EXPECT_EQ(rules[0].met, c.length) << c.password.toStdString();
        EXPECT_EQ(rules[1].met, c.upper) << c.password.toStdString();
        EXPECT_EQ(rules[2].met, c.digit) << c.password.toStdString();
        EXPECT_EQ(rules[3].met, c.special) << c.password.toStdString();
    }
}

TEST_F(Onboarding, PasswordSubmitShowsTheFirstProblemOrTheSaveFailure)
{
    std::vector<std::string> saved;
    bool fail = false;
    // The callback stands for saving the password. It reads the flag at the time of the call, so
    // the same model can be made to fail and then to succeed.
    CreatePasswordModel model([&](const SecretString& p) {
        if (fail) throw Error("Keychain write failed.");
        saved.emplace_back(p.reveal());
    });
    // Each row breaks a single rule, and the confirmation matches in all but the last, so the
    // message can come from one cause only. "Short#1" has a capital, a digit and a special
    // character but just seven characters.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Short#1", "Short#1", "Password must be at least 8 characters."},
        {"lowercase#1", "lowercase#1", "Password must include an uppercase letter."},
        {"NoDigits#x", "NoDigits#x", "Password must include a number."},
        {"NoSpecial1", "NoSpecial1", "Password must include a special character."},
        {"Valid#123", "Valid#124", "Passwords do not match."},
    };
    for (const auto& [password, confirmation, message] : cases) {
        model.setPassword(password);
        model.setConfirmation(confirmation);
        EXPECT_FALSE(model.canContinue());
        // submit is called although canContinue is false. It has to check the rules itself and
        // name the problem, not rely on the button being disabled.
        model.submit();
        ASSERT_TRUE(model.error());
        EXPECT_EQ(*model.error(), message);
    }
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(model.matchLine(), "Passwords do not match yet.");

    model.setConfirmation("Valid#123");
    EXPECT_EQ(model.matchLine(), "Passwords match.");
    EXPECT_TRUE(model.canContinue());
    fail = true;
    model.submit();
    // An exception from the callback is caught by the model and its text becomes the error. Saving
    // has ended as well, otherwise the next submit could not go through.
    EXPECT_EQ(*model.error(), "Keychain write failed.");
    EXPECT_FALSE(model.isSaving());
    // A later success does not clear the shown failure.
    fail = false;
    model.submit();
    // One entry in the list means that this submit alone reached the store: the refused passwords
    // and the failed save left nothing behind.
    EXPECT_EQ(saved, std::vector<std::string>{"Valid#123"});
    EXPECT_EQ(*model.error(), "Keychain write failed.");
}

// ---- Backup and quiz ---------------------------------------------------------------------------

TEST_F(Onboarding, BackupHidesThePhraseUntilRevealedAndCopiesItAsASecret)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    BackupSeedModel model(host, secret(kPhrase), [] {}, [] {});
    EXPECT_TRUE(model.words().isEmpty());
    model.reveal();
    ASSERT_EQ(model.words().size(), 12);
    EXPECT_EQ(model.words().last(), "about");

    model.copy();
    // The clipboard owns this object, so the pointer is good only until the content changes. It is
    // read here before the clearing below.
    auto* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), kPhrase);
    // The copy carries a second format next to the plain text, with the value "secret", so that
    // programs which know the format can tell it from an ordinary copy.
    EXPECT_EQ(data->data(SecretClipboard::hintFormat), "secret");
    ASSERT_TRUE(host.alert());
    EXPECT_EQ(host.alert()->title, "Copied");
    EXPECT_EQ(host.alert()->message, "Recovery phrase copied to your clipboard.");
    // The clearing takes the phrase off the clipboard…
    SecretClipboard::clearIfUnchanged();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    // …but never what the user copied since.
    model.copy();
    // The newer text replaces the phrase without SecretClipboard being told, so the clearing has
    // to look at what the clipboard holds now.
    QGuiApplication::clipboard()->setText("something else");
    SecretClipboard::clearIfUnchanged();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "something else");
}

TEST_F(Onboarding, QuizKeepsAWrongQuestionAndFinishesAfterTheLastRightAnswer)
{
    // "legal", "winner" and "thank" each occur twice in this phrase. That puts the drawing of
    // choices to the test: a repeated word must still appear once among the four.
    const char* phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    int confirmed = 0;
    ConfirmSeedModel model(secret(phrase), [] {}, [&] { ++confirmed; });
    // The drawn quiz: three positions in order, four distinct choices holding the right word.
    ASSERT_EQ(model.questions().size(), 3u);
    QStringList words = QString(phrase).split(' ');
    int last = 0;
    for (const auto& q : model.questions()) {
        // Positions count from 1, hence the start at 0 and the index position - 1 below. Strictly
        // rising values also rule out asking for the same position twice.
        EXPECT_GT(q.position, last);
        last = q.position;
        EXPECT_EQ(q.choices.size(), 4);
        EXPECT_EQ(q.choices.count(words[q.position - 1]), 1);
        EXPECT_EQ(QSet<QString>(q.choices.begin(), q.choices.end()).size(), q.choices.size());
    }

    // The drawn quiz is random, so a fixed one replaces it to make the answers known. Words 4, 6
    // and 12 of the phrase are "year", "sausage" and "yellow".
    model.setQuestions({{4, {"year", "wave", "thank", "legal"}}, {6, {"sausage", "wave"}}, {12, {"yellow", "legal"}}});
    EXPECT_EQ(model.prompt(), "Select word #4 from your seed phrase.");
    EXPECT_EQ(model.progress(), "1 of 3");
    // The second argument is the index of the question being answered. A wrong word sets the error
    // and leaves that index where it is, so the same question is asked again.
    model.pick("wave", 0);
    EXPECT_EQ(*model.error(), "Incorrect. Word #4 is not \"wave\".");
    EXPECT_EQ(model.current(), 0);
    model.pick("year", 0);
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.progress(), "2 of 3");
    model.pick("sausage", 1);
    EXPECT_EQ(confirmed, 0);
    model.pick("yellow", 2);
    EXPECT_EQ(confirmed, 1);
    // After the last right answer there is no current question. Callers get a null pointer and
    // must check for it.
    EXPECT_EQ(model.question(), nullptr);
}

// ---- Phrase import -----------------------------------------------------------------------------

TEST_F(Onboarding, WordFieldsSpreadTypedAndPastedWords)
{
    struct Case {
        int field;
        QString typed;
        QStringList expectWords; // from `field` on
        std::optional<int> focus;
    };
    // Text without a separator stays in its field and moves no focus. Otherwise the focus goes to
    // the field after the last word, but not past 11: "zoo " in field 3 gives 4, and three words
    // typed in field 10 fill 10 and 11, drop the third and stop at 11. A lone space leaves its
    // field empty and still moves on. Line breaks, tabs and the wide space U+2003 all separate
    // words.
    const Case cases[] = {
        {0, "Abandon", {"abandon"}, std::nullopt},
        {3, "zoo ", {"zoo"}, 4},
        {11, "zoo ", {"zoo"}, 11},
        {2, " ", {""}, 3},
        {10, "one\ntwo\nthree", {"one", "two"}, 11},
        {0, "A\tB\u2003C", {"a", "b", "c"}, 3},
    };
    for (const auto& c : cases) {
        // Every row gets a fresh model, because words and focus left by an earlier row would blur
        // what this one did.
        ImportWalletModel model([] {}, [](const SecretString&) {});
        model.set(c.typed, c.field);
        for (int k = 0; k < c.expectWords.size(); ++k) EXPECT_EQ(model.words()[c.field + k], c.expectWords[k]);
        EXPECT_EQ(model.focused(), c.focus) << c.typed.toStdString();
    }
}

TEST_F(Onboarding, PasteAndImportReportEachProblem)
{
    std::vector<std::string> imported;
    ImportWalletModel model([] {}, [&](const SecretString& p) { imported.emplace_back(p.reveal()); });
    EXPECT_EQ(model.countLine(), "0 of 12 words entered");
    // No value means that the clipboard could not be read, which has its own message and is not
    // the same as a text with the wrong number of words.
    model.paste(std::nullopt);
    EXPECT_EQ(*model.error(), "Failed to read from clipboard.");
    // A paste with a wrong count is refused as a whole. The first twelve words are not taken,
    // which the unchanged count of 0 shows.
    model.paste(QString(kPhrase) + " extra");
    EXPECT_EQ(*model.error(), "Clipboard contains 13 words. Expected 12.");
    EXPECT_EQ(model.countLine(), "0 of 12 words entered");

    for (int i = 0; i < 11; ++i) model.set("abandon", i);
    model.submit();
    EXPECT_EQ(*model.error(), "Please enter all 12 words.");
    // All twelve words are now known ones, but together they fail the checksum. That is why the
    // message speaks of words and order and not of a missing word.
    model.set("abandon", 11);
    model.submit();
    EXPECT_EQ(*model.error(), "Invalid recovery phrase. Please check the words and order.");

    // Capitals and line breaks are evened out on the way in, so the phrase handed to the callback
    // equals kPhrase with its small letters and single spaces.
    model.paste(QString(kPhrase).toUpper().replace(' ', '\n'));
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.countLine(), "12 of 12 words entered");
    model.submit();
    // A single entry also shows that the two refused submits did not reach the callback.
    EXPECT_EQ(imported, std::vector<std::string>{kPhrase});
}

// An error goes once its cause is gone, and not before.
TEST_F(Onboarding, ImportErrorsLastUntilTheirCauseIsGone)
{
    ImportWalletModel model([] {}, [](const SecretString&) {});
    for (int i = 0; i < 10; ++i) model.set("abandon", i);
    model.submit();
    EXPECT_EQ(*model.error(), "Please enter all 12 words.");
    // Filling the eleventh field is a change, but the complaint is about missing words and one is
    // still missing, so the error has to stay.
    model.set("abandon", 10);
    EXPECT_EQ(*model.error(), "Please enter all 12 words.") << "a word is still missing";
    model.set("about", 11);
    EXPECT_FALSE(model.error()) << "every field holds a word: " << model.countLine().toStdString();

    model.set("zoo", 11);
    model.submit();
    EXPECT_EQ(*model.error(), "Invalid recovery phrase. Please check the words and order.");
    // Setting the value a field already holds is no change. Clearing the error here would hide a
    // problem that is still there.
    model.set("zoo", 11);
    EXPECT_TRUE(model.error()) << "nothing changed";
    model.set("abou", 11);
    EXPECT_FALSE(model.error()) << "the words changed: the phrase is judged again on import";
    model.submit();
    EXPECT_TRUE(model.error());

    // The refused paste leaves the typed words alone, and its count message replaces the error of
    // the last submit.
    model.paste(QStringLiteral("one two three"));
    EXPECT_EQ(*model.error(), "Clipboard contains 3 words. Expected 12.");
    model.set("about", 11);
    EXPECT_FALSE(model.error()) << "the words were typed instead";

    // Emptying a field brings back the missing-word error on submit. This time a whole valid paste
    // removes the cause in one step.
    model.set("", 4);
    model.submit();
    EXPECT_EQ(*model.error(), "Please enter all 12 words.");
    model.paste(QString(kPhrase));
    EXPECT_FALSE(model.error());
}

// ---- Sign-up flow ------------------------------------------------------------------------------

TEST_F(Onboarding, BadgeCountsTheStepsOfEachMode)
{
    SessionHost env;
    SignUpFlowModel create(*env.host, SignUpMode::create);
    EXPECT_EQ(create.badge(), "Step 1 of 3");
    // The flow is driven directly, past the password step's own fields. The password is saved
    // through the session and the flow then draws a phrase and moves on to the backup step.
    create.continueWithPassword(secret("Valid#123"));
    EXPECT_EQ(create.step(), SignUpFlowModel::Step::backup);
    EXPECT_EQ(create.badge(), "Step 2 of 3");
    // The phrase is copied out because the second pass replaces the one held by the flow. The copy
    // is compared twice: equal after going back one step, different after passing the password
    // step again.
    std::string first(create.mnemonic().reveal());
    EXPECT_TRUE(Mnemonic::isValid(first));
    create.backupStep()->done();
    EXPECT_EQ(create.badge(), "Step 3 of 3");
    create.confirmStep()->back();
    // Back on the backup step: the same phrase, hidden again.
    EXPECT_FALSE(create.backupStep()->isRevealed());
    EXPECT_EQ(std::string(create.mnemonic().reveal()), first);
    create.backupStep()->back();
    EXPECT_EQ(create.step(), SignUpFlowModel::Step::password);
    // A second pass makes a new phrase.
    create.continueWithPassword(secret("Valid#123"));
    EXPECT_NE(std::string(create.mnemonic().reveal()), first);

    SignUpFlowModel import(*env.host, SignUpMode::importPhrase);
    EXPECT_EQ(import.badge(), "Step 1 of 2");
    import.continueWithPassword(secret("Valid#123"));
    EXPECT_EQ(import.badge(), "Step 2 of 2");

    // The host holds no sync payload. The flow has nothing to store, so it stays on its first step
    // and explains itself with an alert.
    SignUpFlowModel sync(*env.host, SignUpMode::sync);
    EXPECT_EQ(sync.badge(), "Step 1 of 2");
    sync.continueWithPassword(secret("Valid#123"));
    EXPECT_EQ(sync.badge(), "Step 1 of 2");
    ASSERT_TRUE(env.host->alert());
    EXPECT_EQ(env.host->alert()->message, "Sync payload is missing. Return to sync and import again.");
}

TEST_F(Onboarding, WithoutStorageTheSignUpShowsAnErrorAndStays)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    int signedUp = 0;
    host.onSignedUp = [&] { ++signedUp; };
    SignUpFlowModel flow(host, SignUpMode::create);
    // Here the password goes in through the step's own fields, so the failure comes back to the
    // step as its error and the user can see it next to the input.
    flow.passwordStep()->setPassword("Valid#123");
    flow.passwordStep()->setConfirmation("Valid#123");
    flow.passwordStep()->submit();
    EXPECT_EQ(flow.step(), SignUpFlowModel::Step::password);
    EXPECT_EQ(*flow.passwordStep()->error(), SignUpFlowModel::noStorageMessage());

    SignUpFlowModel sync(host, SignUpMode::sync);
    // An empty payload is set so that the flow gets past the check for a missing one. What stops
    // it is then the missing storage, as the message shows.
    host.setSyncPayload(SyncPayload());
    sync.continueWithPassword(secret("Valid#123"));
    EXPECT_EQ(host.alert()->message, SignUpFlowModel::noStorageMessage());
    EXPECT_TRUE(host.syncPayload()); // kept for another try
    EXPECT_EQ(signedUp, 0);
}

// Over a folder that holds nothing the welcome screen shows before the stores have opened and been
// read: a sign-up begun meanwhile writes nothing until the state is read, and goes on from where it
// is once the read state confirms that nothing is stored.
TEST_F(Onboarding, ASignUpOnAnAssumedEmptyFolderWritesOnlyOnceTheStateIsRead)
{
    ShellState shell;
    // The state is only assumed, not read. It is enough to show the onboarding screens, but the
    // sign-up must not take it as proof that the folder is empty.
    shell.assumeState(State::noAccount);
    AuthHost host(shell, nullptr);
    shell.setAuthScreen(AuthScreen::signUp(SignUpMode::create));
    SignUpFlowModel flow(host, SignUpMode::create);
    flow.passwordStep()->setPassword("Valid#123");
    flow.passwordStep()->setConfirmation("Valid#123");
    flow.passwordStep()->submit();
    EXPECT_EQ(flow.step(), SignUpFlowModel::Step::password);
    EXPECT_EQ(*flow.passwordStep()->error(), SignUpFlowModel::storageOpeningMessage());

    // The stores opened; what they hold is not read yet: still nothing is written.
    SessionHost env;
    // Having a session is not enough to write. The same submit still fails with the same message,
    // because the shell has not been told what the stores hold.
    host.setSession(env.session);
    flow.passwordStep()->submit();
    EXPECT_EQ(flow.step(), SignUpFlowModel::Step::password);
    EXPECT_EQ(*flow.passwordStep()->error(), SignUpFlowModel::storageOpeningMessage());
    // "login" is the item the password step writes, as the check at the end of the test confirms.
    // Its absence shows that neither early submit got through to the storage.
    EXPECT_FALSE(env.stack.storage->secure().contains("login"));

    // Arriving at noAccount from another state brings back the welcome screen. Here the read state
    // only confirms the assumed one, so the sign-up screen stays.
    shell.setState(State::noAccount);
    EXPECT_EQ(shell.authScreen(), AuthScreen::signUp(SignUpMode::create)) << "the sign-up goes on";
    // Nothing is typed again: the fields have kept the password through both refused submits, so a
    // user can simply press the button once more.
    flow.passwordStep()->submit();
    EXPECT_EQ(flow.step(), SignUpFlowModel::Step::backup);
    EXPECT_TRUE(env.stack.storage->secure().contains("login"));
}

TEST_F(Onboarding, SyncSignUpStoresTheAccountsAndReportsThoseThatFailed)
{
    SessionHost env;
    int signedUp = 0;
    // The hook looks at the alert from inside the sign-up, the one moment when the order can be
    // seen. A summary shown before the hook would fail here.
    env.host->onSignedUp = [&] {
        ++signedUp;
        EXPECT_FALSE(env.host->alert()); // the summary follows the hook
    };
    SyncPayload payload;
    payload.mnemonic = secret(kPhrase);
    payload.hdAccounts = {{0, "Main", "EVM"}};
    // The key text is no valid key, so this account fails while the one derived from the phrase
    // succeeds. That is the "1 of 2" in the summary, which names the failed account with its
    // network.
    payload.importedAccounts = {{secret("not a key"), "Broken", "EVM"}};
    env.host->setSyncPayload(payload);
    SignUpFlowModel flow(*env.host, SignUpMode::sync);
    flow.continueWithPassword(secret("Valid#123"));
    EXPECT_EQ(signedUp, 1);
    // The payload is used up even though an account failed, unlike the case without storage, where
    // it is kept. The wallet itself exists by then, and the state ends as unlocked.
    EXPECT_FALSE(env.host->syncPayload());
    ASSERT_TRUE(env.host->alert());
    EXPECT_EQ(env.host->alert()->title, "Sync Partially Complete");
    EXPECT_EQ(env.host->alert()->message, "1 of 2 accounts imported.\n\nFailed:\nBroken (EVM): failed");
    env.settle();
    EXPECT_EQ(env.host->state(), State::unlocked);
}

TEST_F(Onboarding, SecretTextsBecomeSecretStringsAndAreWipedWithoutHarmingOtherCopies)
{
    // ü is one character in the QString and the two bytes c3 bc in the secret, so the comparison
    // shows that the secret holds UTF-8. The literal is split because the hex escape would
    // otherwise run on into "be".
    const QString typed = QString::fromUtf8("4829 \xc3\xbc" "ber");
    EXPECT_EQ(std::string(SecretText::toSecret(typed).reveal()), "4829 \xc3\xbc" "ber");

    QString own = typed + QStringLiteral(" more"); // a buffer of its own
    SecretText::wipe(own);
    EXPECT_TRUE(own.isEmpty());

    QString field = typed;
    // Copying a QString shares its buffer until one side changes. Overwriting that buffer in place
    // would blank the field too, so the wipe may overwrite just a buffer nobody else uses and
    // otherwise lets go of its share.
    QString shared = field; // the same buffer as the field's
    SecretText::wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(field, typed) << "the field's own copy stays";

    // The data of a QStringLiteral is constant and part of the program, so writing over it in
    // place is not possible. Wiping such a list must still end with it empty.
    QStringList words{QStringLiteral("abandon"), QStringLiteral("ability")};
    SecretText::wipe(words);
    EXPECT_TRUE(words.isEmpty());
}
