// The onboarding, sync, unlock and reset screens end to end: real widgets under the root view,
// typed into and clicked, over the storage stack in a temporary folder and the Secret Service of a
// private bus (tests/peers/with-keyring).
#include <gtest/gtest.h>

// Before Qt: GLib's headers use the word Qt defines as a keyword.
#include "KeyringControl.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThreadPool>

#include "App/FrameModel.hpp"
#include "Fixtures.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "OnboardingSupport.hpp"
#include "QtTestApp.hpp"
#include "SeedQuiz.hpp"
#include "ShownWidgets.hpp"
#include "Storage/SecretStore.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"
#include "Views/Onboarding/LoginModel.hpp"
#include "Views/Onboarding/LoginView.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/SeedModels.hpp"
#include "Views/Onboarding/SignUpViews.hpp"

using namespace kovra;
using kovra::test::SessionHost;

namespace {

const char* const kPassword = "Wallet#2024";

class Flows : public ::testing::Test, protected test::ShownWidgets {
protected:
    const QWidget& shownRoot() const override { return *root; }

    void SetUp() override
    {
        test::qtApp();
        Motion::setAnimated(false);
        static int run = 0;
        env = std::make_unique<SessionHost>(std::make_shared<SystemKeychain>(), "kovra-flows-" + std::to_string(++run));
        frame = std::make_unique<FrameModel>(env->shell);
        root = std::make_unique<RootView>(*env->host, *frame);
        root->resize(1200, 860);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), 30'000));
        ASSERT_EQ(root->shownScreen(), RootScreen::welcome);
    }

    void TearDown() override
    {
        root.reset();
        frame.reset();
        env.reset();
        // No pool thread outlives the test: the sanitizers' exit checks stop every thread.
        QThreadPool::globalInstance()->waitForDone();
    }

    // The password step of the shown sign-up flow.
    void enterNewPassword()
    {
        auto fields = visible<PasswordField>();
        ASSERT_EQ(fields.size(), 2);
        type(fields[0]->edit(), kPassword);
        type(fields[1]->edit(), kPassword);
        EXPECT_TRUE(showsText("Passwords match."));
        click("Continue");
    }
    bool until(const std::function<bool()>& condition) { return SessionHost::until(condition); }
    bool unlockedLayoutShown()
    {
        return until([&] { return root->shownScreen() == RootScreen::main; }) && qobject_cast<AppLayoutView*>(root->screen());
    }
    QString alertMessage() const { return env->host->alert() ? env->host->alert()->message : QString(); }
    void dismissAlert()
    {
        ASSERT_TRUE(showsText(alertMessage()));
        click("OK");
        EXPECT_FALSE(env->host->alert());
    }

    std::unique_ptr<SessionHost> env;
    std::unique_ptr<FrameModel> frame;
    std::unique_ptr<RootView> root;
};

} // namespace

TEST_F(Flows, CreateRevealQuizAndLandUnlocked)
{
    click("Create New Wallet");
    ASSERT_EQ(root->shownScreen(), RootScreen::signUp);
    EXPECT_TRUE(showsText("Step 1 of 3"));
    enterNewPassword();
    EXPECT_TRUE(showsText("Step 2 of 3"));

    auto* backup = root->findChild<BackupSeedStep*>();
    ASSERT_TRUE(backup);
    EXPECT_TRUE(backup->shownWords().isEmpty());
    click("Reveal seed phrase");
    QStringList words = backup->shownWords();
    ASSERT_EQ(words.size(), 12);
    click("Copy to Clipboard");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), words.join(' '));
    dismissAlert();
    click("I've Written It Down");
    EXPECT_TRUE(showsText("Step 3 of 3"));

    // Three questions; the first gets a wrong answer first.
    bool wrongTried = false;
    for (int round = 0; round < 3; ++round) {
        QTest::qWait(0);
        const int position = test::askedWordPosition(visible<QLabel>());
        ASSERT_GE(position, 1);
        ASSERT_LE(position, words.size());
        QString right = words[position - 1];
        if (!wrongTried) {
            QString wrong;
            for (const auto& w : words)
                if (w != right && findButton(w) && wrong.isEmpty()) wrong = w;
            ASSERT_FALSE(wrong.isEmpty());
            click(wrong);
            QTest::qWait(0);
            EXPECT_TRUE(showsText(QString("Incorrect. Word #%1 is not \"%2\".").arg(position).arg(wrong)));
            EXPECT_TRUE(showsText("1 of 3"));
            wrongTried = true;
        }
        click(right);
    }
    ASSERT_TRUE(unlockedLayoutShown());
    EXPECT_TRUE(frame->isUnlocked());
    EXPECT_EQ(env->session->accounts().wallets()->EVM.size(), 1u);
    // A brand-new address is on no invitation list: it opens on the wallet, not on the portal's
    // refusal.
    EXPECT_EQ(env->shell.basePath(), "/wallet");
}

TEST_F(Flows, ImportRefusesAnInvalidPhraseAndTakesAValidOne)
{
    click("Import Existing Wallet");
    EXPECT_TRUE(showsText("Step 1 of 2"));
    enterNewPassword();
    EXPECT_TRUE(showsText("Step 2 of 2"));
    auto* step = root->findChild<ImportWalletStep*>();
    ASSERT_TRUE(step);

    // Pressed with no words, the button says what is missing.
    click("Import Wallet");
    EXPECT_TRUE(showsText("Please enter all 12 words."));

    // Twelve list words with a wrong checksum, typed word by word with a space to move on.
    type(step->wordFields()[0], "abandon ");
    for (int i = 1; i < 12; ++i) {
        ASSERT_TRUE(step->wordFields()[i]->hasFocus()) << i;
        QTest::keyClicks(QApplication::focusWidget(), i < 11 ? "abandon " : "abandon");
    }
    EXPECT_TRUE(showsText("12 of 12 words entered"));
    EXPECT_FALSE(showsText("Please enter all 12 words.")) << "no stale error beside a complete phrase";
    click("Import Wallet");
    EXPECT_TRUE(showsText("Invalid recovery phrase. Please check the words and order."));
    EXPECT_EQ(env->host->state(), AuthSession::State::noAccount);
    // Mending a word takes the judgement away until the next import.
    QTest::keyClick(step->wordFields()[11], Qt::Key_Backspace);
    EXPECT_FALSE(showsText("Invalid recovery phrase. Please check the words and order."));

    QGuiApplication::clipboard()->setText(
        "Legal Winner Thank Year Wave Sausage Worth Useful Legal Winner Thank Yellow");
    click("Paste from Clipboard");
    EXPECT_EQ(step->wordFields()[11]->text(), "yellow");
    click("Import Wallet");
    ASSERT_TRUE(unlockedLayoutShown());
    EXPECT_EQ(env->shell.basePath(), "/vantri"); // an imported wallet may be invited
}

TEST_F(Flows, SyncWithSingleAndMultiPartPayloadsAndTheRightPin)
{
    auto data = test::fixture("walletimport/bcur.json");
    QString pin = QString::fromStdString(data["pin"].get<std::string>());
    QStringList parts;
    for (const auto& part : data["scenarios"]["reversed"]["parts"]) parts.append(QString::fromStdString(part.get<std::string>()));

    click("Sync from Extension");
    ASSERT_EQ(root->shownScreen(), RootScreen::sync);
    click("Continue to Sync Import");

    // Multi-part by the paste button first; going back from the PIN step shows an empty input again.
    QGuiApplication::clipboard()->setText(parts.join('\n'));
    click("Paste from Clipboard");
    ASSERT_TRUE(until([&] { return findButton("Decrypt & Continue") != nullptr; }));
    click("Back");
    ASSERT_TRUE(until([&] { return !visible<QPlainTextEdit>().isEmpty(); }));
    auto* box = visible<QPlainTextEdit>().first();
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_TRUE(showsText("0 part(s) detected"));

    // Single part typed into the text box, then "Decode Text".
    box->setPlainText(QString::fromStdString(data["single"].get<std::string>()));
    EXPECT_TRUE(showsText("1 part(s) detected"));
    click("Decode Text");
    ASSERT_TRUE(until([&] { return findButton("Decrypt & Continue") != nullptr; }));

    auto* field = visible<PasswordField>().first();
    EXPECT_FALSE(button("Decrypt & Continue")->isEnabled());
    type(field->edit(), "0000");
    click("Decrypt & Continue");
    ASSERT_TRUE(findButton("Decrypting..."));
    EXPECT_FALSE(findButton("Decrypting...")->isEnabled());
    const QString wrong = "Error: Error invoking remote method 'crypto:decrypt-aes-gcm': Error: Unsupported state or "
                          "unable to authenticate data";
    ASSERT_TRUE(until([&] { return showsText(wrong); }));
    field->edit()->clear();
    EXPECT_FALSE(showsText(wrong)); // editing clears the error
    field->edit()->insert(pin); // not typable by key clicks: it holds a non-ASCII letter
    QTest::keyClick(field->edit(), Qt::Key_Return);

    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::signUp; }));
    EXPECT_TRUE(env->host->syncPayload());
    EXPECT_TRUE(showsText("Step 1 of 2"));
    int signedUp = 0;
    env->host->onSignedUp = [&] { ++signedUp; };
    enterNewPassword();
    ASSERT_TRUE(unlockedLayoutShown());
    EXPECT_EQ(signedUp, 1);
    EXPECT_FALSE(env->host->syncPayload());
    // Keys the wallet cannot use are reported, the rest imported.
    ASSERT_TRUE(env->host->alert());
    EXPECT_EQ(env->host->alert()->title, "Sync Partially Complete");
    EXPECT_TRUE(alertMessage().startsWith("3 of 7 accounts imported.")) << alertMessage().toStdString();
    dismissAlert();
}

// A card keeps its top edge while helper texts appear in it (the password rules, the match line,
// an error, the revealed phrase, a quiz error): nothing above them moves under the pointer. A new
// step, and a new window size, centre the card afresh.
TEST_F(Flows, CardsKeepTheirTopEdgeWhileTheirContentGrows)
{
    // Where the card is; its left edge is kept too (a scroll bar shown for no reason would shift it).
    auto cardAt = [&] {
        QTest::qWait(0); // the page places the card once its layout has settled
        QCoreApplication::processEvents();
        auto cards = visible<Card>();
        return cards.size() == 1 ? cards.front()->mapTo(root.get(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    auto cardTop = [&] { return cardAt().y(); };
    // A window just tall enough for the grown password card, below its margins.
    root->resize(1200, 780);
    click("Create New Wallet");
    auto fields = visible<PasswordField>();
    ASSERT_EQ(fields.size(), 2);
    const QPoint top = cardAt();
    ASSERT_GT(top.y(), 0);
    type(fields[0]->edit(), "abc");
    EXPECT_EQ(cardAt(), top) << "the rules appeared";
    type(fields[1]->edit(), "x");
    EXPECT_EQ(cardAt(), top) << "the match line appeared";
    QTest::keyClick(fields[1]->edit(), Qt::Key_Return);
    ASSERT_TRUE(showsText("Password must be at least 8 characters."));
    EXPECT_EQ(cardAt(), top) << "the error appeared";

    fields[0]->edit()->clear();
    fields[1]->edit()->clear();
    type(fields[0]->edit(), kPassword);
    type(fields[1]->edit(), kPassword);
    click("Continue");
    int backupTop = cardTop();
    ASSERT_GT(backupTop, 0);
    click("Reveal seed phrase");
    EXPECT_EQ(cardTop(), backupTop) << "the phrase was revealed";
    auto* backup = root->findChild<BackupSeedStep*>();
    ASSERT_TRUE(backup);
    QStringList words = backup->shownWords();
    click("I've Written It Down");
    int quizTop = cardTop();
    const int position = test::askedWordPosition(visible<QLabel>());
    ASSERT_GE(position, 1);
    ASSERT_LE(position, words.size());
    QString wrong;
    for (auto* choice : visible<Button>())
        if (choice->text() != words[position - 1] && words.contains(choice->text())) wrong = choice->text();
    ASSERT_FALSE(wrong.isEmpty());
    click(wrong);
    ASSERT_TRUE(showsText(QStringLiteral("Incorrect. Word #%1 is not \"%2\".").arg(position).arg(wrong)));
    EXPECT_EQ(cardTop(), quizTop) << "the quiz error appeared";

    // A new window size centres the card again.
    root->resize(1200, 1060);
    int centred = cardTop();
    EXPECT_GT(centred, quizTop);
}

TEST_F(Flows, LockUnlockWithLockoutThenResetToWelcome)
{
    env->session->savePassword(SecretString(std::string_view(kPassword)));
    env->session->finishSignUp(SecretString(std::string_view(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about")));
    ASSERT_TRUE(unlockedLayoutShown());
    env->session->lock();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::login; }));
    auto* login = qobject_cast<LoginView*>(root->screen());
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->passwordField()->edit()->hasFocus());

    // Typed where the keyboard is, as a person types: only what is submitted from the field counts.
    QLineEdit* field = login->passwordField()->edit();
    QWidget* card = login->passwordField()->parentWidget();
    auto cardTop = [&] {
        QTest::qWait(0);
        return card->mapTo(root.get(), QPoint(0, 0)).y();
    };
    const int top = cardTop();
    auto keyboard = [] { return QApplication::focusWidget(); };
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(keyboard(), field);
        QTest::keyClicks(keyboard(), "Wrong#0000");
        EXPECT_EQ(field->text(), "Wrong#0000");
        if (attempt % 2) QTest::keyClick(keyboard(), Qt::Key_Return);
        else QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return env->host->alert().has_value(); }));
        EXPECT_EQ(alertMessage(), "Incorrect password.");
        EXPECT_EQ(field->text(), "") << "a wrong password is typed afresh";
        // The alert holds the keyboard: keys typed now never reach the field, and Return closes the
        // alert instead of trying again.
        ASSERT_TRUE(keyboard());
        EXPECT_TRUE(root->modalHost()->isAncestorOf(keyboard()));
        QTest::keyClicks(keyboard(), "Wrong#0000");
        EXPECT_EQ(field->text(), "");
        QTest::keyClick(keyboard(), Qt::Key_Return);
        EXPECT_FALSE(env->host->alert());
        EXPECT_EQ(env->session->failedAttempts(), attempt);
        EXPECT_EQ(keyboard(), field) << "the keyboard is back in the emptied field";
    }
    QTest::keyClicks(keyboard(), "Wrong#0000");
    QTest::keyClick(keyboard(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !login->model().isUnlocking(); }));
    EXPECT_FALSE(env->host->alert());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(keyboard(), field);
    EXPECT_EQ(cardTop(), top) << "the lockout notice leaves the card where it was";
    EXPECT_TRUE(showsText("Too many attempts. Try again in 5s."));
    EXPECT_EQ(login->unlockButton()->text(), "Locked (5s)");
    EXPECT_FALSE(login->unlockButton()->isEnabled());

    // The countdown moves with the session's clock on each tick.
    env->advance(std::chrono::milliseconds(2000));
    login->model().refresh();
    EXPECT_EQ(login->unlockButton()->text(), "Locked (3s)");
    env->advance(std::chrono::milliseconds(3000));
    login->model().refresh();
    EXPECT_EQ(login->unlockButton()->text(), "Unlock");
    EXPECT_FALSE(login->lockoutNotice()->isVisibleTo(root.get()));
    EXPECT_EQ(cardTop(), top) << "and so does its going: the link below stays under the pointer";

    login->passwordField()->edit()->clear();
    type(login->passwordField()->edit(), kPassword);
    QTest::mouseClick(login->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(unlockedLayoutShown());

    env->session->lock();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::login; }));
    click("Forgot Password?");
    auto* sheet = root->findChild<ResetWalletSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->resetButton()->isEnabled());
    type(sheet->confirmationField(), "reset");
    EXPECT_EQ(sheet->confirmationField()->text(), "RESET");
    EXPECT_TRUE(sheet->resetButton()->isEnabled());
    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::welcome; }));
    EXPECT_FALSE(env->stack.storage->json("mnemonic"));
    EXPECT_TRUE(showsText("Welcome to Kovra"));
}

// A keyring locked when the stored wallet is read (at a start, a dismissed unlock prompt) shows
// what failed and a retry, never the welcome screen whose sign-up would replace the wallet.
TEST_F(Flows, ALockedKeyringShowsStorageUnavailableAndTheRetryFindsTheWallet)
{
    const SecretString phrase(std::string_view(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    env->session->savePassword(SecretString(std::string_view(kPassword)));
    env->session->finishSignUp(phrase);
    ASSERT_TRUE(unlockedLayoutShown());

    struct Unlocker {
        ~Unlocker() { test::setDefaultCollectionLocked(false); }
    } unlockAtTheEnd;
    test::setDefaultCollectionLocked(true);
    env->session->load();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::unavailable; }));
    EXPECT_EQ(env->session->state(), AuthSession::State::unavailable);
    EXPECT_TRUE(showsText("Wallet storage unavailable"));
    EXPECT_TRUE(showsText("Details: The keychain is locked. (-25308)"));
    EXPECT_FALSE(findButton("Create New Wallet"));

    // Nothing may be created over the stored wallet meanwhile.
    const SecretString other(std::string_view(
        "legal winner thank year wave sausage worth useful legal winner thank yellow"));
    EXPECT_THROW(env->session->savePassword(SecretString(std::string_view("Other#2024"))), KeychainError);
    EXPECT_THROW(env->session->finishSignUp(other), KeychainError);
    EXPECT_THROW(env->session->finishSync(other, {{0, "A", "EVM"}}, {}), KeychainError);

    click("Try Again");
    // The screen may be rebuilt between two lookups: one lookup per check.
    ASSERT_TRUE(until([&] {
        QAbstractButton* again = findButton("Try Again");
        return again && again->isEnabled();
    }));
    EXPECT_EQ(root->shownScreen(), RootScreen::unavailable);

    test::setDefaultCollectionLocked(false);
    click("Try Again");
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::login; }));
    EXPECT_TRUE(env->session->unlock(SecretString(std::string_view(kPassword))));
    auto stored = env->stack.storage->object("mnemonic");
    ASSERT_TRUE(stored && stored->string());
    EXPECT_EQ(*stored->string(), phrase.reveal());
    EXPECT_EQ(env->session->accounts().wallets()->EVM.size(), 1u);
}

// The phrase copied while backing it up leaves the clipboard when the session locks, even before
// its 60-s timer ends.
TEST_F(Flows, ACopiedPhraseLeavesTheClipboardWhenTheSessionLocks)
{
    click("Create New Wallet");
    enterNewPassword();
    click("Reveal seed phrase");
    auto* backup = root->findChild<BackupSeedStep*>();
    ASSERT_TRUE(backup);
    const QString words = backup->shownWords().join(' ');
    click("Copy to Clipboard");
    dismissAlert();
    ASSERT_EQ(QGuiApplication::clipboard()->text(), words);

    env->session->finishSignUp(SecretString(words.toStdString()));
    ASSERT_TRUE(unlockedLayoutShown());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), words);
    env->session->lock();
    ASSERT_TRUE(until([&] { return root->shownScreen() == RootScreen::login; }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}
