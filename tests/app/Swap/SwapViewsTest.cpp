// The swap form's real widgets offscreen over an engine of the tests' script: typing, the unit
// toggle, Max and reverse through the real controls, a token chosen in the picker sheet, and the
// main button enabled only once the swap may start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "SheetWindow.hpp"
#include "SwapRig.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Views/Swap/SwapPickerModel.hpp"
#include "Views/Swap/SwapPickerView.hpp"
#include "Views/Swap/SwapView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Sends mouse and key events to a SwapView's own controls, then reads the result back from its
// labels, its buttons and the model behind it. A test fills the scripted host with balances,
// prices, tokens or a quote answer, and then calls show(), which builds the view over that host
// inside a sheet window. Typing changes the amount at once, but a quote arrives after a pause, so
// tests that need one call pass() before they look. The picker test also goes through the modal
// host that show() sets up.
class SwapScreen : public SwapRig {
protected:
    SwapView* show()
    {
        showSheetWindow(window, modals, QSize(1100, 900), false);
        // Created without a parent. Adding it to the layout makes it a child of the window, which
        // then deletes it.
        auto* view = new SwapView(new SwapViewModel(host));
        window->layout()->addWidget(view);
        for (int i = 0; i < 4; ++i) settle();
        return view;
    }
    void pass()
    {
        // Without this step the typed amount stays unquoted. The settle rounds then let the answer
        // reach the widgets.
        advance(SwapViewModel::quotePause);
        for (int i = 0; i < 3; ++i) settle();
    }
    // Members here are destroyed before those of SwapRig, so the view goes before the base's
    // members do.
    std::unique_ptr<QWidget> window;
    ModalHost* modals = nullptr;
};

TEST_F(SwapScreen, TypeToggleMaxAndReverseThroughTheControls)
{
    host.balances["1:ETH"] = "2";
    host.prices = {{"ETH", 2000}};
    SwapView* view = show();
    EXPECT_EQ(view->srcBalanceLabel()->text(), "Balance: 2.0000");
    EXPECT_EQ(view->mainButton()->text(), "Enter an amount");
    EXPECT_FALSE(view->mainButton()->isEnabled());

    QTest::keyClicks(view->amountField(), QStringLiteral("0.5"));
    EXPECT_EQ(view->model().amount(), "0.5");
    // 0.5 ETH at 2000 dollars each.
    EXPECT_EQ(view->captionLabel()->text(), "$1000.00");
    QTest::mouseClick(view->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view->amountField()->text(), "1000.00");
    EXPECT_EQ(view->captionLabel()->text(), "0.500000 ETH");
    QTest::mouseClick(view->toggleButton(), Qt::LeftButton);
    // Toggling twice returns the same amount but not the typed text: 1000.00 / 2000 is written
    // with six decimals.
    EXPECT_EQ(view->amountField()->text(), "0.500000");

    ASSERT_TRUE(view->maxButton()->isEnabled());
    QTest::mouseClick(view->maxButton(), Qt::LeftButton);
    // Max leaves 0.01 of the balance of 2 unspent.
    EXPECT_EQ(view->amountField()->text(), "1.99");

    QTest::mouseClick(view->reverseButton(), Qt::LeftButton);
    EXPECT_EQ(view->amountField()->text(), "");
    EXPECT_EQ(view->model().effectiveSource().token.symbol, "WUlvar");
}

TEST_F(SwapScreen, TheMainButtonWaitsForAQuoteWithinTheBalance)
{
    host.balances["1:ETH"] = "2";
    // With "echo" the output repeats the amount asked for, so typing 1 must show "1" below.
    host.quoteAnswer.output = "echo";
    host.quoteAnswer.outputUsd = 12.5;
    host.quoteAnswer.feeUsd = 0.004;
    SwapView* view = show();
    QTest::keyClicks(view->amountField(), QStringLiteral("3"));
    // 3 is over the balance of 2, which the button says without waiting for a quote.
    EXPECT_EQ(view->mainButton()->text(), "Insufficient funds");
    EXPECT_FALSE(view->mainButton()->isEnabled());
    // Key clicks add to the text already there; without clearing, the field would read "31".
    view->amountField()->clear();
    QTest::keyClicks(view->amountField(), QStringLiteral("1"));
    EXPECT_FALSE(view->mainButton()->isEnabled());
    pass();
    EXPECT_EQ(view->outputLabel()->text(), "1");
    EXPECT_EQ(view->mainButton()->text(), "Confirm Swap");
    ASSERT_TRUE(view->mainButton()->isEnabled());
    QTest::mouseClick(view->mainButton(), Qt::LeftButton);
    EXPECT_EQ(host.visited, std::vector<QString>{"/swap/confirm"});
}

TEST_F(SwapScreen, ServerTextsShowAsPlainText)
{
    host.balances["1:ETH"] = "2";
    host.quoteAnswer.error = "<b>No route</b>";
    SwapView* view = show();
    QTest::keyClicks(view->amountField(), QStringLiteral("1"));
    pass();
    EXPECT_TRUE(view->errorLabel()->isVisibleTo(view));
    // A QLabel left on its automatic format would render the tags instead of showing them.
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->errorLabel()->text(), "<b>No route</b>");
}

TEST_F(SwapScreen, ATokenChosenInTheSheetBecomesTheSide)
{
    host.networks = {network(1, "Ethereum", "ETH"), network(56, "BNB Chain", "BNB")};
    host.tokens[1] = {token("ETH", 18, "", true), token("USDT", 6, "0x01", false, "Tether USD")};
    host.tokens[56] = {token("BNB", 18, "", true), token("CAKE", 18, "0x0c", false, "PancakeSwap")};
    host.balances["56:CAKE"] = "4";
    SwapView* view = show();
    QTest::mouseClick(view->destSelector(), Qt::LeftButton);
    ASSERT_TRUE(modals->isShowingModal());
    auto* sheet = qobject_cast<SwapPickerView*>(modals->topContent());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(640, 560));
    for (int i = 0; i < 8; ++i) settle();
    ASSERT_EQ(sheet->networkRows().size(), 2);
    // Rows follow the order of host.networks, so index 1 is chain 56.
    QTest::mouseClick(sheet->networkRows()[1], Qt::LeftButton);
    for (int i = 0; i < 8; ++i) settle();
    QTest::keyClicks(sheet->searchField()->edit(), QStringLiteral("cake"));
    for (int i = 0; i < 8; ++i) settle();
    // The search drops BNB, the chain's other token.
    ASSERT_EQ(sheet->tokenRows().size(), 1);
    EXPECT_EQ(sheet->tokenRows()[0]->findChild<QLabel*>(QStringLiteral("balance"))->text(), "4.0000");
    QTest::mouseClick(sheet->tokenRows()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(modals->isShowingModal());
    EXPECT_FALSE(view->model().picker());
    ASSERT_TRUE(view->model().dest());
    EXPECT_EQ(view->model().dest()->token.symbol, "CAKE");
    EXPECT_EQ(view->model().dest()->network.chainId, 56);
}

} // namespace
