// The reveal pages over a real storage stack in the private gnome-keyring: the session's rate
// limit behind the password check, only the chosen account's key, the phrase exactly as stored,
// the copy through the secret clipboard, and the secret gone at a lock.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/SecretClipboard.hpp"
#include "SettingsBench.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Views/Settings/RevealViews.hpp"
#include "Views/Settings/SettingsKit.hpp"

using namespace kovra;
using test::SettingsBench;
using test::until;

namespace {

const std::string kFirst = "0x19E7E376E7C213B7E7e7e46cc70A5dD086DAff2A";
const std::string kSecond = "0x1563915e194D8CfBA1943570603F7606A3115508";
const std::string kFirstKey = "0x" + std::string(64, '1');
const std::string kSecondKey = "0x" + std::string(64, '2');
const QString kRight = QString::fromLatin1(test::kWalletPassword.data(), static_cast<qsizetype>(test::kWalletPassword.size()));

struct RevealBench : SettingsBench {
    RevealBench(std::string_view phraseJson = R"("alpha beta  gamma")") : SettingsBench(std::make_shared<SystemKeychain>())
    {
        storeWallet({{kFirst, kFirstKey}, {kSecond, kSecondKey}}, phraseJson);
        restart();
        EXPECT_TRUE(host.session_->unlock(SecretString(test::kWalletPassword)));
    }
};

// Types the password and runs the check to its end.
void verifyWith(RevealModel& model, const QString& password)
{
    model.setPassword(password);
    model.verify();
    ASSERT_TRUE(until([&] { return !model.isVerifying(); }));
}

} // namespace

TEST(RevealPages, PrivateKeyOfTheChosenAccountOnly)
{
    RevealBench bench;
    bench.host.setPublicKey(kFirst);
    ShowPrivateKeyModel model(bench.host);
    model.load();
    ASSERT_TRUE(until([&] { return model.isLoaded(); }));
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items()[0].text, "Account 1  0x19E7E3...DAff2A");
    EXPECT_TRUE(model.items()[0].checked);
    EXPECT_EQ(model.selected().toStdString(), kFirst);
    EXPECT_EQ(model.shortAddress(), "0x19E7E3...DAff2A");

    verifyWith(model, QStringLiteral("wrong"));
    EXPECT_EQ(bench.host.lastAlert(), "Incorrect Password: The password you entered is not correct.");
    EXPECT_FALSE(model.isRevealed());
    EXPECT_TRUE(model.password().isEmpty()) << "a wrong password is typed afresh";
    EXPECT_FALSE(model.canVerify());

    // Surrounding spaces are part of what is checked.
    verifyWith(model, QStringLiteral(" ") + kRight);
    EXPECT_FALSE(model.isRevealed());
    verifyWith(model, kRight);
    ASSERT_TRUE(model.isRevealed());
    EXPECT_EQ(model.keyText().toStdString(), kFirstKey);
    EXPECT_TRUE(model.password().isEmpty()) << "the typed password goes with the check";

    // Choosing an account hides the key and empties the password.
    model.choose(QString::fromStdString(kSecond));
    EXPECT_FALSE(model.isRevealed());
    EXPECT_TRUE(model.password().isEmpty());
    verifyWith(model, kRight);
    EXPECT_EQ(model.keyText().toStdString(), kSecondKey);

    // While the check runs another account cannot be chosen, and a hide drops what the check finds:
    // a key never shows under another account's name.
    model.hide();
    model.setPassword(kRight);
    model.verify();
    ASSERT_TRUE(model.isVerifying());
    model.choose(QString::fromStdString(kFirst));
    EXPECT_EQ(model.selected().toStdString(), kSecond);
    model.hide();
    ASSERT_TRUE(until([&] { return !model.isVerifying(); }));
    EXPECT_FALSE(model.isRevealed());

    // An account removed after the page loaded: nothing, not another account's key.
    model.choose(QString::fromStdString(kSecond));
    Wallets kept = bench.host.session_->accounts().wallets().value();
    kept.EVM.pop_back();
    kept.ACTIVE = kept.EVM.front();
    bench.stack.storage->set("wallets", kept);
    bench.host.alerts.clear();
    verifyWith(model, kRight);
    EXPECT_FALSE(model.isRevealed());
    EXPECT_EQ(bench.host.lastAlert(), "Private Key Missing: No private key was found for the selected account.");
}

TEST(RevealPages, FiveWrongPasswordsLockBothPagesAndTheUnlockScreen)
{
    RevealBench bench;
    ShowRecoveryPhraseModel model(bench.host);
    for (int i = 0; i < 5; ++i) verifyWith(model, QStringLiteral("wrong"));
    EXPECT_EQ(bench.host.alerts.size(), 5u);
    EXPECT_GT(model.remaining(), 4.0);
    EXPECT_TRUE(model.lockoutNotice().startsWith(QStringLiteral("Too many attempts. Try again in "))) << model.lockoutNotice().toStdString();
    model.setPassword(kRight);
    EXPECT_FALSE(model.canVerify());
    model.verify();
    EXPECT_FALSE(model.isVerifying()) << "no check runs during the lockout";

    // The session the unlock screen reads after a restart holds the same lockout.
    bench.restart();
    EXPECT_GT(bench.host.session_->lockoutRemaining(), 4.0);
    EXPECT_FALSE(bench.host.session_->unlock(SecretString(test::kWalletPassword)));
}

TEST(RevealPages, PhraseWordsCopyAndLock)
{
    RevealBench bench;
    ShowRecoveryPhraseModel model(bench.host);
    EXPECT_TRUE(model.words().isEmpty());
    verifyWith(model, kRight);
    ASSERT_TRUE(model.isRevealed());
    EXPECT_EQ(model.words(), (QStringList{"alpha", "beta", "", "gamma"}));
    EXPECT_EQ(model.countBadge(), "4 words");

    model.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "alpha beta  gamma");
    EXPECT_EQ(data->data(SecretClipboard::hintFormat), "secret");
    EXPECT_EQ(bench.host.lastAlert(), "Copied: Recovery phrase copied to clipboard.");
    EXPECT_EQ(model.copyTitle(), "Copied!");
    SecretClipboard::clearIfUnchanged();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    model.copy();
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    SecretClipboard::clearIfUnchanged();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "mine");
    // The copy is known by the clipboard's own data, not by its text: whatever replaced it, even
    // the same words copied by hand, is the user's and stays.
    model.copy();
    EXPECT_TRUE(SecretClipboard::holdsCopy());
    QGuiApplication::clipboard()->setText(QStringLiteral("alpha beta  gamma"));
    EXPECT_FALSE(SecretClipboard::holdsCopy());
    SecretClipboard::clearIfUnchanged();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha beta  gamma");

    bench.host.setState(AuthSession::State::locked);
    EXPECT_FALSE(model.isRevealed());
    EXPECT_TRUE(model.password().isEmpty());
    EXPECT_EQ(model.copyTitle(), "Copy Recovery Phrase");
}

TEST(RevealPages, KeyCopyHoldsTheExactKey)
{
    RevealBench bench;
    bench.host.setPublicKey(kSecond);
    ShowPrivateKeyModel model(bench.host);
    model.load();
    ASSERT_TRUE(until([&] { return model.isLoaded(); }));
    verifyWith(model, kRight);
    model.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text().toStdString(), kSecondKey);
    EXPECT_EQ(data->data(SecretClipboard::hintFormat), "secret");
    EXPECT_EQ(bench.host.lastAlert(), "Copied: Private key copied to clipboard.");
    SecretClipboard::clearIfUnchanged();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(RevealPages, ViewShowsVerifyingAndKeepsTheTypedText)
{
    RevealBench bench;
    ShowRecoveryPhraseView view(new ShowRecoveryPhraseModel(bench.host), true);
    view.resize(900, 800);
    view.show();
    RevealPasswordField* field = view.entry()->field();
    Button* verify = view.entry()->verifyButton();
    QTest::keyClicks(field->input()->edit(), QStringLiteral(" \t "));
    EXPECT_FALSE(verify->isEnabled());
    field->input()->edit()->clear();

    // A wrong password is typed afresh: the emptied field has the keyboard again, before the alert.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClicks(field->input()->edit(), QStringLiteral("wrong"));
    verify->setFocus();
    QTest::mouseClick(verify, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !view.model().isVerifying(); }));
    EXPECT_EQ(bench.host.lastAlert(), "Incorrect Password: The password you entered is not correct.");
    EXPECT_TRUE(field->input()->edit()->text().isEmpty());
    EXPECT_TRUE(field->input()->edit()->hasFocus());

    QTest::keyClicks(field->input()->edit(), kRight);
    EXPECT_EQ(field->input()->edit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(field->toggle(), Qt::LeftButton);
    EXPECT_EQ(field->input()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->toggle()->text(), "Hide");
    QTest::mouseClick(field->toggle(), Qt::LeftButton);
    EXPECT_EQ(field->input()->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), kRight);
    ASSERT_TRUE(verify->isEnabled());

    QTest::mouseClick(verify, Qt::LeftButton);
    // The derivation runs on a worker: the page draws the busy button meanwhile.
    EXPECT_EQ(verify->text(), "Verifying...");
    EXPECT_TRUE(verify->busy());
    // The check holds the password from here: neither the model nor the field keeps it.
    EXPECT_TRUE(view.model().password().isEmpty());
    EXPECT_TRUE(field->input()->edit()->text().isEmpty());
    EXPECT_FALSE(view.grab().isNull());
    ASSERT_TRUE(until([&] { return view.model().isRevealed(); }));
    EXPECT_EQ(view.countBadge()->text(), "4 words");
    EXPECT_EQ(view.grid()->findChildren<QWidget*>(QStringLiteral("word")).size(), 4);
}
