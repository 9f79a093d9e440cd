// The send flow and the receive page as a person uses them: the real widgets offscreen, typed
// into, clicked and read, over the scripted engines and real storage.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include "App/RouteState.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/QRCodeView.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Wallet/ReceiveModel.hpp"
#include "Views/Wallet/ReceiveView.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Views/Wallet/SelectTokenView.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/SendTokenView.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"
#include "Views/Wallet/TransferCompleteView.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "WalletLocales.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using test::until;

namespace {

// The mixed case is part of the value: the letters' case carries the address checksum. The send
// test types the same address with one letter in lower case to have it refused.
constexpr const char* friendAddress = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

// Matches the whole title and skips buttons hidden below the root, so a control of a step that is
// not on screen counts as absent. Returns the first match, or null when there is none.
Button* buttonTitled(QWidget& root, const QString& title)
{
    for (auto* button : root.findChildren<Button*>())
        if (button->text() == title && button->isVisibleTo(&root)) return button;
    return nullptr;
}

// Compares a label's whole text, not a part of it. A check that a text is absent therefore also
// passes when the wording merely differs, so those checks need the exact sentence.
bool showsText(QWidget& root, const QString& text)
{
    for (auto* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root)) return true;
    return false;
}

// Clicks a widget once it is laid out and scrolled into view.
void click(QWidget& root, QWidget* widget)
{
    // A failed ASSERT leaves only this helper, not the test that called it: a null widget is
    // reported here and the caller runs on.
    ASSERT_TRUE(widget);
    ASSERT_TRUE(until([&] { return widget->isVisibleTo(&root) && widget->isVisible(); }));
    // The mouse event goes to the middle of the widget, so the widget is first brought into the
    // first scroll area found, and the pending events are run to settle the layout.
    if (auto* scroll = root.findChild<QScrollArea*>()) scroll->ensureWidgetVisible(widget);
    QApplication::processEvents();
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Each test gets a signed-up wallet on scripted engines, and one window that holds whichever views
// it places. No router runs here: a test reads the shell's path and builds the next page itself.
class SendViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Many checks read the widgets right after a click without waiting, so no transition may
        // still be under way.
        Motion::setAnimated(false);
        const standin::Seed seed = test::standinSeed();
        // The account can only be read once sign-up has finished; front() needs at least one EVM
        // wallet to be there.
        bench.model->hub().session()->savePassword(seed.demoWallet.password);
        bench.model->hub().session()->finishSignUp(seed.demoWallet.phrase);
        account = bench.model->hub().session()->accounts().wallets()->EVM.front();
        // The portfolio service answers with an empty list, so the two rows scripted for chain 1
        // are the only tokens the picker has to show.
        test::services().portfolio("[]");
        bench.script->setRows("1", R"([
          {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000,"decimals":18},
          {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1,"decimals":6}
        ])");
        bench.model->hub().portfolio()->clearCache();
        // These two values make up the network fee: 21000 gas at 1000000000 wei is 21000000000000
        // wei, or 0.000021 ETH. The review's fee text and the largest sendable amount both depend
        // on them.
        bench.script->estimate = [](const FeeRequest&) { return std::optional<std::string>("21000"); };
        bench.script->gasPrice = "1000000000";
        window.resize(1000, 900);
        // The window owns the host. The contact test reaches it through ModalHost::of(view), which
        // needs the view to sit in this window.
        new ModalHost(&window);
    }
    // The window takes ownership of the view. A child added to a window already on screen stays
    // hidden until it is shown itself, hence the second show(). Earlier views are not removed, so
    // a test must search the view it means and not the window.
    template <typename View>
    View* place(View* view)
    {
        view->setParent(&window);
        view->setGeometry(0, 0, 1000, 900);
        window.show();
        view->show();
        QApplication::processEvents();
        return view;
    }
    SendTokenView* sendView(const Json& token)
    {
        // The token travels in the route state, so the route has to be set before the model is
        // built; without that entry the page reports that no token is selected.
        bench.model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(token)}});
        return place(new SendTokenView(new SendTokenModel(*bench.host, &bench.pool)));
    }

    // Member order matters: the locale is in place before the others are built, and the window,
    // declared last, goes first and takes its views along while the bench and the warm tokens
    // still exist.
    test::GroupingLocale english{"en_US"};
    test::WalletBench bench;
    WalletAccount account;
    WarmTokens warm{{&bench.clock, &bench.timers, &bench.pool}};
    QWidget window;
};

// Holds the same values as the USDC row of the fixture: 100 coins at a rate of 1 give the
// "$100.00" on the form, and 6 decimals give amounts such as "12.500000".
Json usdc()
{
    return Json::parse(R"({"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48",
        "balance":100,"usdRate":1,"decimals":6,"isNative":false})");
}

} // namespace

TEST_F(SendViewsTest, ThePickerListsTokensAndOpensTheForm)
{
    bench.unlock(account.publicKey);
    // The gate must be held before the view is built; otherwise the list could arrive before the
    // placeholders are counted.
    auto gate = bench.script->hold("1"); // the engine's list is slow
    auto* view = place(new SelectTokenView(new SelectTokenModel(*bench.host, &warm)));
    EXPECT_EQ(view->findChildren<Skeleton*>().size(), 4);
    bench.script->open(gate);
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    // The model may finish loading before the view has swapped its placeholders for rows, so the
    // pending events run first.
    QApplication::processEvents();
    auto rows = view->findChildren<TokenRow*>();
    // Fatal on purpose, because the next step indexes the second row.
    ASSERT_EQ(rows.size(), 2);
    click(*view, rows[1]);
    EXPECT_EQ(bench.model->shell().path(), "/wallet/send");
    // Choosing a row leaves its record under the same "token" entry that sendView() fills by hand
    // for the other tests.
    EXPECT_EQ(*RouteState::record(bench.model->shell().routeState(), "token")->find("symbol"), Json("USDC"));
}

TEST_F(SendViewsTest, TypedEntriesReachTheReviewAndOneSend)
{
    bench.unlock(account.publicKey);
    auto* view = sendView(usdc());
    EXPECT_TRUE(showsText(*view, "Available: 100.00 USDC ($100.00)"));
    // The network is named before anything is reviewed.
    EXPECT_TRUE(showsText(*view, "Network: Ethereum"));
    auto* next = buttonTitled(*view, "Continue");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isEnabled());

    // A mistyped checksum is refused in red; the next edit clears it.
    QTest::keyClicks(view->recipientField()->edit(), "0x70997970c51812dc3A010C7d01b50e0d17dc79C8");
    QTest::keyClicks(view->amountField()->edit(), "12.5");
    EXPECT_TRUE(showsText(*view, "$12.50"));
    // The form accepts an address of the right shape; its checksum is judged only when Continue is
    // pressed.
    ASSERT_TRUE(next->isEnabled());
    click(*view, next);
    EXPECT_TRUE(showsText(*view, SendTokenModel::invalidChecksum));
    // keyClicks types into what is already there, so the field is emptied before the right address
    // goes in.
    view->recipientField()->edit()->clear();
    QTest::keyClicks(view->recipientField()->edit(), friendAddress);
    EXPECT_FALSE(showsText(*view, SendTokenModel::invalidChecksum));

    // Dollars: the switch keeps the worth.
    click(*view, buttonTitled(*view, "USD"));
    // At a rate of 1 the figure itself cannot change: 12.5 USDC is 12.50 dollars. The two decimals
    // here and the six in the line below show that the units have swapped.
    EXPECT_EQ(view->amountField()->text(), "12.50");
    EXPECT_TRUE(showsText(*view, "12.500000 USDC"));
    click(*view, buttonTitled(*view, "Max"));
    EXPECT_EQ(view->amountField()->text(), "100.00");
    click(*view, buttonTitled(*view, "USDC"));
    // Max left the whole balance in the field. Typing 12.5 again in coins sets the exact text
    // expected in the recorded send.
    view->amountField()->edit()->clear();
    QTest::keyClicks(view->amountField()->edit(), "12.5");

    click(*view, next);
    ASSERT_TRUE(until([&] { return view->model().step() == SendTokenModel::Step::review; }));
    QApplication::processEvents();
    EXPECT_TRUE(showsText(*view, "Review Sending"));
    EXPECT_TRUE(showsText(*view, "12.500000 USDC"));
    EXPECT_TRUE(showsText(*view, friendAddress)); // the whole address
    EXPECT_TRUE(showsText(*view, "~0.000021 ETH"));
    auto* send = buttonTitled(*view, "Send");
    ASSERT_TRUE(send);
    click(*view, send);
    // A plain mouseClick, since click() would first wait for the button to be visible. The single
    // entry in sends below proves that this press started nothing.
    QTest::mouseClick(send, Qt::LeftButton); // a second click finds the progress block
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
    ASSERT_EQ(bench.script->sends.size(), 1u);
    // The engine gets the amount as typed, not the padded "12.500000" shown on the review.
    EXPECT_EQ(bench.script->sends[0].amount, "12.5");
    EXPECT_EQ(bench.script->sends[0].decimals, 6);

    // The result page is given only the host, so the amount and token it shows come from what the
    // send left there.
    auto* result = place(new TransferCompleteView(new TransferCompleteModel(*bench.host)));
    // A page of the flow with its own title.
    auto* title = result->findChild<PageTitle*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->titleLabel()->text(), "Transfer Result");
    EXPECT_TRUE(showsText(*result, "Transfer Complete"));
    EXPECT_TRUE(showsText(*result, "12.500000 USDC"));
    EXPECT_NE(buttonTitled(*result, "View on Explorer"), nullptr);
    click(*result, buttonTitled(*result, "Back to Wallet"));
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}

// A disabled Continue or Send always has its sentence on screen: an amount over the balance, and a
// coin that cannot pay amount and fee together.
TEST_F(SendViewsTest, EveryDisabledButtonSaysWhy)
{
    bench.unlock(account.publicKey);
    // The chain holds 1 ETH while the token record below claims 1.5. The form judges by the record
    // and the review by the chain, so an amount of 1 passes the first and fails the second.
    bench.script->coinBalance = "1000000000000000000";
    auto* view = sendView(Json::parse(R"({"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,
        "usdRate":2000,"decimals":18,"networkSymbol":"ETH"})"));
    auto* next = buttonTitled(*view, "Continue");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(showsText(*view, SendTokenModel::enterRecipient));
    QTest::keyClicks(view->recipientField()->edit(), friendAddress);
    // 2 is above the record's 1.5, so the form itself refuses it.
    QTest::keyClicks(view->amountField()->edit(), "2");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(showsText(*view, "Insufficient balance: you have 1.50 ETH."));
    view->amountField()->edit()->clear();
    QTest::keyClicks(view->amountField()->edit(), "1");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(showsText(*view, "Insufficient balance: you have 1.50 ETH."));

    click(*view, next);
    ASSERT_TRUE(until([&] { return view->model().step() == SendTokenModel::Step::review; }));
    QApplication::processEvents();
    auto* send = buttonTitled(*view, "Send");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    // 1 ETH less the fee of 0.000021 leaves 0.999979.
    EXPECT_TRUE(showsText(*view, "Your balance of 1.0 ETH does not cover the amount and the network fee. You can send at most 0.999979 ETH."));
    QTest::mouseClick(send, Qt::LeftButton);
    // Drains the pool first, so that a send wrongly started by the click would be recorded before
    // the list is checked.
    bench.pool.waitForDone();
    EXPECT_TRUE(bench.script->sends.empty());
}

TEST_F(SendViewsTest, AContactFillsTheRecipient)
{
    bench.unlock(account.publicKey);
    bench.model->hub().storage()->setObject("contacts", Json::parse(R"([{"id":"1","name":"Ana","address":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8"}])"));
    auto* view = sendView(usdc());
    // This button is found by its object name, not by its title.
    click(*view, view->findChild<Button*>("contacts"));
    ASSERT_TRUE(until([&] { return ModalHost::of(view)->isShowingModal(); }));
    QWidget* sheet = ModalHost::of(view)->topContent();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(showsText(*sheet, "Select Contact"));
    EXPECT_TRUE(showsText(*sheet, "Ana"));
    // The short form keeps the first 8 characters, 0x included, and the last 6.
    EXPECT_TRUE(showsText(*sheet, "0x709979...dc79C8"));
    auto rows = sheet->findChildren<QAbstractButton*>();
    QAbstractButton* ana = nullptr;
    for (auto* row : rows)
        if (row->findChild<QLabel*>() && row->findChild<QLabel*>()->text() == "Ana") ana = row;
    ASSERT_TRUE(ana);
    QTest::mouseClick(ana, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !ModalHost::of(view)->isShowingModal(); }));
    EXPECT_EQ(view->recipientField()->text(), friendAddress);
    EXPECT_TRUE(showsText(*view, "Selected contact: Ana"));
    // One removed character makes the text differ from the contact's address, so the contact's
    // name must go too.
    QTest::keyClick(view->recipientField()->edit(), Qt::Key_Backspace);
    EXPECT_FALSE(showsText(*view, "Selected contact: Ana"));
}

TEST_F(SendViewsTest, WithoutATokenAndPendingResults)
{
    bench.unlock(account.publicKey);
    bench.model->shell().go("/wallet/send");
    auto* empty = place(new SendTokenView(new SendTokenModel(*bench.host, &bench.pool)));
    EXPECT_TRUE(showsText(*empty, "No token selected"));
    // Null means that Continue is missing or hidden, not merely disabled.
    EXPECT_EQ(buttonTitled(*empty, "Continue"), nullptr);

    bench.model->shell().go("/wallet/transfer-complete", true,
                    {{"amount", "1.000000"}, {"recipient", friendAddress}, {"hash", "0xabc"}, {"explorerUri", "https://x.example/tx/"},
                     {"token", RouteState::record(usdc())}, {"pending", true}});
    auto* pending = place(new TransferCompleteView(new TransferCompleteModel(*bench.host)));
    EXPECT_TRUE(showsText(*pending, "Transfer Pending"));
    EXPECT_FALSE(showsText(*pending, "Transfer Complete"));

    // Going to the same path without state drops the details given above, which leaves the page
    // with nothing to show.
    bench.model->shell().go("/wallet/transfer-complete");
    auto* missing = place(new TransferCompleteView(new TransferCompleteModel(*bench.host)));
    EXPECT_TRUE(showsText(*missing, "Missing transfer details"));
    ASSERT_NE(missing->findChild<PageTitle*>(), nullptr);
    click(*missing, missing->findChild<PageTitle*>()->findChild<ArrowBackButton*>());
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}

TEST_F(SendViewsTest, ReceiveShowsAScannableAddressAndCopiesIt)
{
    bench.unlock(account.publicKey);
    auto* view = place(new ReceiveView(new ReceiveModel(*bench.host)));
    EXPECT_TRUE(showsText(*view, "Ethereum"));
    EXPECT_TRUE(showsText(*view, QString::fromStdString(account.publicKey)));
    EXPECT_TRUE(showsText(*view, "Only send ETH and supported assets on this network to this address."));
    EXPECT_EQ(view->model().explorerURL(), "https://explorer.example/address/" + QString::fromStdString(account.publicKey));

    // The picture as drawn reads back as the address, nothing more.
    const auto zbarimg = QStandardPaths::findExecutable("zbarimg");
    ASSERT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is needed: run scripts/setup";
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "receive.png").string());
    // The parent is grabbed rather than the code alone, so the picture includes what surrounds it;
    // scanners need a quiet margin around a QR code.
    ASSERT_TRUE(view->qrCode()->parentWidget()->grab().toImage().save(file));
    QProcess zbar;
    // With --raw the tool prints the content without the code type in front, and -q leaves out its
    // summary. The output still ends in a line break, hence the trimming below.
    zbar.start(zbarimg, {"--raw", "-q", file});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QString::fromStdString(account.publicKey));

    struct Case {
        const char* button;
        const char* message;
    };
    for (const Case& c : {Case{"Copy", "Wallet address copied to clipboard."}, Case{"Share", "Address copied and ready to share."}}) {
        // Both buttons copy the same address and raise the same title, so the clipboard and the
        // alert are reset each time; otherwise Share could pass on what Copy left behind.
        QGuiApplication::clipboard()->setText("something else");
        bench.model->shell().setAlert(std::nullopt);
        click(*view, buttonTitled(*view, c.button));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(account.publicKey)) << c.button;
        ASSERT_TRUE(bench.model->shell().alert());
        EXPECT_EQ(bench.model->shell().alert()->title, "Copied");
        EXPECT_EQ(bench.model->shell().alert()->message, c.message);
    }

    // Another network: the page follows.
    bench.model->activeAccount().changeActiveNetwork(bench.chains[1]);
    QApplication::processEvents();
    EXPECT_TRUE(showsText(*view, "BNB Smart Chain"));
    EXPECT_TRUE(showsText(*view, "Only send BNB and supported assets on this network to this address."));
}

TEST_F(SendViewsTest, ReceiveWithoutAnAccount)
{
    // A separate bench, because the fixture's own has signed up in SetUp.
    test::WalletBench fresh; // never signed up
    auto* view = place(new ReceiveView(new ReceiveModel(*fresh.host)));
    EXPECT_TRUE(showsText(*view, "Unknown Network"));
    EXPECT_TRUE(showsText(*view, "No address available"));
    EXPECT_TRUE(showsText(*view, "Wallet"));
    EXPECT_TRUE(showsText(*view, "Only send tokens and supported assets on this network to this address."));
    // With no address there is nothing to encode, so the code is hidden and the explorer link
    // stays empty.
    EXPECT_FALSE(view->qrCode()->isVisibleTo(view));
    EXPECT_EQ(view->model().explorerURL(), "");
}
