// The revealed private key on a real X server (Qt's xcb platform, under xvfb-run): its one way off
// the page is the copy button, through the secret clipboard. A label that can be selected would
// hand the key to the PRIMARY selection on a double-click (readable by every X client, kept by
// clipboard managers) and to the clipboard on Ctrl+C, unmarked and never cleared.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>

#include "Kit/Button.hpp"
#include "Kit/SecretClipboard.hpp"
#include "SettingsBench.hpp"
#include "Views/Settings/RevealViews.hpp"

using namespace kovra;
using test::SettingsBench;
using test::until;

namespace {

const std::string kAddress = "0x52908400098527886E0F7030069857D2E4169EE7";
const QString kKey = QStringLiteral("0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");

// Whether the clipboard of that mode holds the key without the password managers' mark.
bool holdsUnmarked(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && data->text().contains(kKey) && data->data(SecretClipboard::hintFormat) != "secret";
}

} // namespace

TEST(RevealKeyOnX11, OnlyTheCopyButtonTakesTheKeyOut)
{
    SettingsBench bench;
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    bench.storeWallet({{kAddress, kKey.toStdString()}}, "");
    bench.restart();
    ASSERT_TRUE(bench.host.session_->unlock(SecretString(test::kWalletPassword)));
    bench.host.setPublicKey(kAddress);

    ShowPrivateKeyView view(new ShowPrivateKeyModel(bench.host), true);
    view.resize(900, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(until([&] { return view.model().isLoaded(); }));
    view.model().setPassword(QString::fromLatin1(test::kWalletPassword.data(), test::kWalletPassword.size()));
    view.model().verify();
    ASSERT_TRUE(until([&] { return view.model().isRevealed(); }));
    QLabel* key = view.keyLabel();
    ASSERT_EQ(key->text(), kKey);
    ASSERT_TRUE(key->isVisible());

    clipboard->setText(QStringLiteral("before"), QClipboard::Clipboard);
    clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
    // A double-click picks the key as a word; then Ctrl+C, and select-all with Ctrl+C.
    const QPoint centre = key->rect().center();
    QTest::mouseDClick(key, Qt::LeftButton, {}, centre);
    QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(key, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(key->hasSelectedText());
    EXPECT_FALSE(holdsUnmarked(QClipboard::Selection)) << "a double-click put the key in PRIMARY";
    EXPECT_FALSE(holdsUnmarked(QClipboard::Clipboard)) << "Ctrl+C copied the key unmarked";
    // The copy button: the key on the clipboard, marked for password managers, never in PRIMARY,
    // and taken off again (the timer, a lock and the quit call the same clearing).
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    const QMimeData* copied = clipboard->mimeData(QClipboard::Clipboard);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), kKey);
    EXPECT_EQ(copied->data(SecretClipboard::hintFormat), "secret");
    EXPECT_FALSE(holdsUnmarked(QClipboard::Selection));
    SecretClipboard::clearIfUnchanged();
    EXPECT_FALSE(clipboard->text(QClipboard::Clipboard).contains(kKey));
}
