// The swap form's rules from tables over an engine of the tests' script: amounts as the form
// reads them (exactly, never through a double or the process locale), the main button's labels in
// their order, canSwap, Max, the toggle, reverse, the quote's pause and its stale answers, and the
// reviewed swap handed on.
#include <gtest/gtest.h>

#include <QUuid>

#include "SwapRig.hpp"
#include "Views/Swap/SwapViewModel.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

using Mode = SwapViewModel::InputMode;
using Side = SwapViewModel::PickerSide;

// Each test scripts the host's balances, prices and quote answer first, then builds a
// SwapViewModel over it, since the model asks for them as soon as it exists. A typed amount
// becomes a token amount, waits out a pause on the test's clock, and is then sent for a quote,
// whose answer feeds the button's label, canSwap and review. advance moves that clock and settle
// lets started work land, so a test needs advance before settle to see a quote. A gate on the host
// holds answers back, which lets a test act while a request is in flight.
class SwapForm : public SwapRig {
protected:
    // A form whose accounts, prices and balances have arrived.
    std::unique_ptr<SwapViewModel> form()
    {
        auto model = std::make_unique<SwapViewModel>(host);
        for (int i = 0; i < 4; ++i) settle();
        return model;
    }
    // A quote for whatever amount is asked, worth $12.50.
    void quoteEverything()
    {
        // "echo" makes the scripted engine answer with the amount it was asked for, so a test can
        // tell which request an answer belongs to.
        host.quoteAnswer.output = "echo";
        host.quoteAnswer.outputUsd = 12.5;
    }
    // Types and lets the pause and the engine's answer pass.
    void typeAndQuote(SwapViewModel& model, const QString& amount)
    {
        model.setAmount(amount);
        // The request leaves only when the pause ends, so the settle that brings its answer has to
        // come after this.
        advance(SwapViewModel::quotePause);
        settle();
    }
    // Key of the form's first source in the host's balances: chain id, colon, symbol.
    std::string eth() const { return "1:ETH"; }
};

TEST_F(SwapForm, ReadsAmountsExactlyAndRefusesWhatIsNoPlainNumber)
{
    host.balances[eth()] = "1000";
    auto model = form();
    struct Case {
        const char* typed;
        const char* tokenAmount; // "" for no amount: "Enter an amount"
    };
    // Accepted text comes out in one plain form: the exponent expanded ("1.5e-3" gives "0.0015"),
    // a missing leading zero added, and a plus sign, trailing zeros or bare point dropped. Spaces,
    // hex, "inf" and "nan", which strtod would take, are refused, and zero or a negative number
    // counts as no amount. One model runs through the whole table, so each entry must also replace
    // what the one before it left.
    const Case cases[] = {
        {"", ""},          {"abc", ""},        {"1,5", ""},          {" 1", ""},        {"1 ", ""},
        {"0", ""},         {"-1", ""},         {"0x1p3", ""},        {"inf", ""},       {"infinity", ""},
        {"nan", ""},       {"1e2", "100"},     {"1.5e-3", "0.0015"}, {".5", "0.5"},     {"+2", "2"},
        {"0.500", "0.5"},  {"5.", "5"},        {"12", "12"},
    };
    for (const Case& c : cases) {
        model->setAmount(QString::fromUtf8(c.typed));
        EXPECT_EQ(model->tokenAmount(), c.tokenAmount) << c.typed;
        const bool refused = std::string(c.tokenAmount).empty();
        // Checked both ways: the label shows for every refused text and for no accepted one.
        EXPECT_EQ(model->buttonTitle() == "Enter an amount", refused) << c.typed;
    }
}

TEST_F(SwapForm, DollarAmountsBecomeTokenAmountsCutToTheTokensDecimals)
{
    // ODD at $3 gives a quotient that never ends, so cutting its digits can be seen; NOPRICE is
    // left out of the table on purpose.
    host.prices = {{"ETH", 2000}, {"USDT", 1}, {"ODD", 3}};
    auto model = form();
    model->toggleMode();
    ASSERT_EQ(model->inputMode(), Mode::usd);
    model->setAmount(QStringLiteral("100"));
    settle();
    // 100 / 2000 = 0.05, carried with eight decimals for the engine and six for display.
    EXPECT_EQ(model->tokenAmount(), "0.05000000");
    EXPECT_EQ(model->tokenEquivalent(), "0.050000");
    EXPECT_DOUBLE_EQ(model->inputUsd(), 100);
    EXPECT_EQ(model->amountCaption(), "0.050000 ETH");

    // A 6-decimal token: 8 digits would fail the engine's conversion, so they are cut toward zero.
    model->choose(Side::source, network(1, "Ethereum", "ETH"), token("ODD", 6, "0x00000000000000000000000000000000000000dd"));
    // The amount is not typed again: choosing another source keeps the 100 and dollar mode, and
    // only the conversion is redone.
    settle();
    EXPECT_EQ(model->tokenAmount(), "33.333333"); // 33.33333333 cut, never rounded up
    EXPECT_EQ(model->tokenEquivalent(), "33.333333");

    // Without a price there is no token amount, no quote and no swap.
    model->choose(Side::source, network(1, "Ethereum", "ETH"), token("NOPRICE"));
    settle();
    EXPECT_EQ(model->tokenAmount(), "");
    EXPECT_EQ(model->tokenEquivalent(), "");
    EXPECT_EQ(model->amountCaption(), "0 NOPRICE");
    // The clock has not moved until here, so the quotes due for ETH and ODD were still waiting
    // when the source changed. The empty list below therefore also shows that neither outlived its
    // token.
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_TRUE(host.quotes().empty());
    EXPECT_FALSE(model->canSwap());
}

TEST_F(SwapForm, TheToggleConvertsAtTheSourcePrice)
{
    host.prices = {{"ETH", 2000}};
    auto model = form();
    EXPECT_EQ(model->amountCaption(), "$0.00");
    model->setAmount(QStringLiteral("0.5"));
    EXPECT_EQ(model->amountCaption(), "$1000.00");
    model->toggleMode();
    // The toggle rewrites the typed text as well as the mode: 0.5 * 2000 gives dollars with two
    // decimals, and 1000 / 2000 goes back with six.
    EXPECT_EQ(model->amount(), "1000.00");
    model->toggleMode();
    EXPECT_EQ(model->amount(), "0.500000");
    EXPECT_EQ(model->inputMode(), Mode::token);
    // No price: the amount empties either way.
    host.prices.clear();
    // A new form is needed, as the first one already holds the price of 2000.
    auto unpriced = form();
    unpriced->setAmount(QStringLiteral("0.5"));
    unpriced->toggleMode();
    EXPECT_EQ(unpriced->amount(), "");
    unpriced->setAmount(QStringLiteral("10"));
    unpriced->toggleMode();
    EXPECT_EQ(unpriced->amount(), "");
}

TEST_F(SwapForm, TheMainButtonSaysWhatIsMissingInItsOrder)
{
    host.balances[eth()] = "0.5";
    auto model = form();
    EXPECT_EQ(model->buttonTitle(), "Enter an amount");
    // Over the balance by one ten-millionth, so the comparison may not round either side.
    model->setAmount(QStringLiteral("0.5000001"));
    EXPECT_EQ(model->buttonTitle(), "Insufficient funds");
    model->setAmount(QStringLiteral("0.5")); // equal is enough
    EXPECT_EQ(model->buttonTitle(), "Confirm Swap"); // no quote yet: the label and canSwap differ
    EXPECT_FALSE(model->canSwap());

    // The limit comes before the error text and before the wallet and loading tests.
    host.quoteAnswer.error = "Quote exceeds allowed limit";
    host.quoteAnswer.isQuoteExceeded = true;
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_EQ(model->buttonTitle(), "WUlvar swap limit exceeded");
    EXPECT_TRUE(model->showsLimitWarning());
    EXPECT_FALSE(model->canSwap());

    // Resets the whole answer, or the limit flag would remain and hide the error text under test.
    host.quoteAnswer = {};
    host.quoteAnswer.error = "No quote available for this pair";
    model->setAmount(QStringLiteral("0.25"));
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_EQ(model->buttonTitle(), "No quote available for this pair");

    // With the gate closed the request stays in flight once the pause ends, which holds the
    // loading state still long enough to read it.
    host.quoteGate.close();
    model->setAmount(QStringLiteral("0.3"));
    advance(SwapViewModel::quotePause);
    EXPECT_EQ(model->buttonTitle(), "Fetching quote...");
    EXPECT_EQ(model->outputText(), "...");
    EXPECT_EQ(model->outputUsdText(), "");
    // The held request is released and settled before the answer is rewritten, so that the next
    // amount starts with nothing in flight.
    host.quoteGate.open();
    settle();

    host.quoteAnswer = {};
    host.quoteAnswer.output = "100.000000";
    model->setAmount(QStringLiteral("0.2"));
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_EQ(model->buttonTitle(), "Confirm Swap");
    EXPECT_TRUE(model->canSwap());
}

// Without an account the form takes the balance as "0" rather than unread, so any token amount is
// short and that label comes before the one about the wallet.
TEST_F(SwapForm, WithoutAnAccountTheBalanceIsZeroAndNeverAsked)
{
    host.evmWallet.clear();
    host.prices = {{"ETH", 2000}};
    auto model = form();
    EXPECT_EQ(host.balanceWallets.size(), 1u); // the Ulvar side only
    model->setAmount(QStringLiteral("1"));
    EXPECT_EQ(model->buttonTitle(), "Insufficient funds");
    EXPECT_EQ(*model->srcBalance(), "0");
    // In dollar mode without a price there is no token amount, so the wallet test speaks.
    host.prices.clear();
    auto unpriced = form();
    unpriced->toggleMode();
    unpriced->setAmount(QStringLiteral("5"));
    // The typed 5 is a valid amount, so "Enter an amount" does not apply although there is no
    // token amount to compare with the balance.
    EXPECT_EQ(unpriced->buttonTitle(), "No wallet for selected chain");
    EXPECT_FALSE(unpriced->canSwap());
}

TEST_F(SwapForm, CanSwapNeedsEveryPart)
{
    host.balances[eth()] = "2";
    quoteEverything();
    // Builds a new form on each call, so a change to the host is in force from the form's first
    // request on.
    auto ready = [&] {
        auto model = form();
        typeAndQuote(*model, QStringLiteral("1"));
        return model;
    };
    // The unchanged setup must pass, or the refusals below would prove nothing about the part each
    // case removes.
    EXPECT_TRUE(ready()->canSwap());

    struct Case {
        const char* what;
        std::function<void(FakeSwapHost&)> change;
    };
    // Each case breaks one part of a setup that otherwise can swap. The short balance is 0.9
    // against an amount of 1; an unread one also blocks the swap, though the form does not call it
    // short.
    const Case cases[] = {
        {"no wallet", [](FakeSwapHost& h) { h.evmWallet.clear(); }},
        {"short balance", [](FakeSwapHost& h) { h.balances["1:ETH"] = "0.9"; }},
        {"unread balance", [](FakeSwapHost& h) { h.balances["1:ETH"] = std::nullopt; }},
        {"no output", [](FakeSwapHost& h) { h.quoteAnswer.output.clear(); }},
        {"quote error", [](FakeSwapHost& h) { h.quoteAnswer.error = "No quote available for this pair"; }},
        {"over the limit", [](FakeSwapHost& h) { h.quoteAnswer.isQuoteExceeded = true; }},
    };
    for (const Case& c : cases) {
        // The host is shared by all cases, so every part is restored first; otherwise the wallet
        // cleared by the first case would make the later ones pass for the wrong reason. The
        // change comes last because some cases edit the quote set up here.
        host.evmWallet = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
        host.balances[eth()] = "2";
        host.quoteAnswer = {};
        quoteEverything();
        c.change(host);
        EXPECT_FALSE(ready()->canSwap()) << c.what;
    }
}

TEST_F(SwapForm, AnUnreadBalanceShowsUnavailableAndIsNeverShort)
{
    host.balances[eth()] = std::nullopt;
    auto model = form();
    EXPECT_EQ(model->srcBalanceText(), "Balance: unavailable");
    EXPECT_FALSE(model->canMax());
    model->setAmount(QStringLiteral("5"));
    // Unknown is not zero: read as 0, the missing balance would make 5 short.
    EXPECT_NE(model->buttonTitle(), "Insufficient funds");
    model->max(); // does nothing without a balance
    EXPECT_EQ(model->amount(), "5");
}

TEST_F(SwapForm, BalancesShowFourDigits)
{
    struct Case {
        std::optional<std::string> balance;
        const char* shown;
    };
    // Display rounds where Max cuts: 12.345678 shows as 12.3457. Text that is no number shows as
    // zero.
    const Case cases[] = {{"12.345678", "Balance: 12.3457"}, {"0", "Balance: 0.0000"}, {"abc", "Balance: 0.0000"},
                          {"123456789.123456789012345678", "Balance: 123456789.1235"}};
    for (const Case& c : cases) {
        host.balances[eth()] = c.balance;
        auto model = form();
        EXPECT_EQ(model->srcBalanceText(), c.shown) << c.shown;
    }
    host.balanceGate.close();
    SwapViewModel loading(host);
    ASSERT_TRUE(eventually([&] { return loading.loadingSrc(); }));
    EXPECT_EQ(loading.srcBalanceText(), "Loading balance...");
    EXPECT_FALSE(loading.canMax());
    // Releases the balance requests held at the gate, so none is left waiting when the test ends.
    host.balanceGate.open();
}

TEST_F(SwapForm, MaxLeavesGasOnANativeCoinAndNeverExceedsTheBalance)
{
    struct Case {
        const char* balance;
        bool native;
        Mode mode;
        double price;
        const char* amount;
    };
    // A native coin keeps 0.01 back for gas: 2 gives 1.99, and 0.005 gives 0 rather than a
    // negative amount. Other tokens give the whole balance. In dollar mode the product is cut to
    // cents: 1.999999 * 3 = 5.999997 gives 5.99. A price of 0 stands for no price.
    const Case cases[] = {
        {"2", true, Mode::token, 0, "1.99"},
        {"0.005", true, Mode::token, 0, "0"},
        {"12", false, Mode::token, 0, "12"},
        {"12.0", false, Mode::token, 0, "12"},
        {"2", false, Mode::usd, 1.5, "3.00"},
        {"1.999999", false, Mode::usd, 3, "5.99"}, // cut: "6.00" would be more than the wallet holds
        {"2", false, Mode::usd, 0, "2"}, // no price: the token figure, the mode kept
        // 27 digits: a double would give 123456789.12345679, above the balance.
        {"123456789.123456789012345678", false, Mode::token, 0, "123456789.123456789012345678"},
        {"123456789.123456789012345678", true, Mode::token, 0, "123456789.113456789012345678"},
    };
    for (const Case& c : cases) {
        host.prices = {{"TKN", c.price}, {"ETH", c.price}};
        host.balances["1:" + std::string(c.native ? "ETH" : "TKN")] = c.balance;
        auto model = form();
        // The form starts on ETH, the native coin, so the other cases have to choose a token
        // first.
        if (!c.native) model->choose(Side::source, network(1, "Ethereum", "ETH"), token("TKN"));
        settle();
        if (c.mode == Mode::usd) model->toggleMode();
        model->max();
        EXPECT_EQ(model->amount(), c.amount) << c.balance;
        EXPECT_EQ(model->inputMode(), c.mode);
        // Max's figure is read back through the form's own comparison with the balance, so a last
        // digit rounded up would show here as a shortage.
        if (c.mode == Mode::token && std::string(c.amount) != "0") {
            EXPECT_NE(model->buttonTitle(), "Insufficient funds") << c.balance;
        }
    }
}

TEST_F(SwapForm, ReverseSwapsTheSidesAndStartsAfresh)
{
    host.prices = {{"ETH", 2000}};
    auto model = form();
    // Dollar mode and an amount are set first, so that both resets can be seen after the reverse.
    model->toggleMode();
    model->setAmount(QStringLiteral("10"));
    model->reverse();
    EXPECT_EQ(model->effectiveSource().token.symbol, "WUlvar");
    EXPECT_EQ(model->effectiveSource().network.chainId, ulvarChain());
    EXPECT_EQ(model->effectiveDest().token.symbol, "ETH");
    EXPECT_EQ(model->amount(), "");
    EXPECT_EQ(model->inputMode(), Mode::token);
}

TEST_F(SwapForm, TheQuoteWaitsForTypingToStopAndAsksOnceForTheLastAmount)
{
    host.balances[eth()] = "1000";
    quoteEverything();
    auto model = form();
    for (const char* typed : {"1", "12", "123"}) {
        model->setAmount(QString::fromUtf8(typed));
        EXPECT_TRUE(model->quote().output.empty());
        // Less than the pause, and each new text starts it again: 1500 ms pass in this loop
        // without a request, and "123" is asked 800 ms after it was typed.
        advance(500ms);
        settle();
    }
    EXPECT_TRUE(host.quotes().empty());
    advance(300ms);
    settle();
    ASSERT_EQ(host.quotes(), std::vector<std::string>{"123"});
    EXPECT_EQ(model->quote().output, "123");
    EXPECT_TRUE(model->quoteFetched());
    EXPECT_EQ(model->outputUsdText(), "$12.50");
    // The exponent reaches the engine expanded.
    typeAndQuote(*model, QStringLiteral("1e2"));
    EXPECT_EQ(host.quotes().back(), "100");
}

TEST_F(SwapForm, AQuoteThatLandsAfterTheAmountChangedIsDropped)
{
    host.balances[eth()] = "1000";
    quoteEverything();
    auto model = form();
    host.quoteGate.close();
    model->setAmount(QStringLiteral("5"));
    advance(SwapViewModel::quotePause);
    EXPECT_TRUE(model->quoteLoading());
    model->setAmount(QStringLiteral("6"));
    EXPECT_FALSE(model->quoteLoading()); // the new amount owns the state, waiting for its pause
    host.quoteGate.open();
    settle();
    // The echoed answer would read "5" here had it been accepted.
    EXPECT_TRUE(model->quote().output.empty());
    EXPECT_FALSE(model->quoteLoading());
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_EQ(model->quote().output, "6");
}

TEST_F(SwapForm, AnswersForAnotherSideOrAccountAreDropped)
{
    host.balances[eth()] = "7";
    host.balances["1:TKN"] = "3";
    host.prices = {{"ETH", 2000}, {"TKN", 4}};
    host.balanceGate.close();
    SwapViewModel model(host);
    // Both sides' first balances are on their way when the source changes.
    ASSERT_TRUE(eventually([&] { return host.inFlight == 2; }));
    model.choose(Side::source, network(1, "Ethereum", "ETH"), token("TKN"));
    host.balanceGate.open();
    settle();
    // The old source's 7 and 2000 and the new one's 3 and 4 differ, so an answer taken from the
    // wrong side would show.
    EXPECT_EQ(*model.srcBalance(), "3");
    EXPECT_DOUBLE_EQ(model.srcPrice(), 4);
    EXPECT_FALSE(model.loadingSrc());
}

TEST_F(SwapForm, AnUnsupportedPairIsNeverQuoted)
{
    host.unsupported = {56};
    host.balances[eth()] = "10";
    auto model = form();
    model->choose(Side::dest, network(56, "BNB Chain", "BNB"), token("USDT"));
    model->setAmount(QStringLiteral("1"));
    // The error stands at once, before any pause, because the pair is judged without asking the
    // engine. The balance of 10 covers the amount, so the shortage label does not hide it.
    EXPECT_EQ(model->quote().error, "Unsupported swap pair");
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_TRUE(host.quotes().empty());
    EXPECT_FALSE(model->quoteFetched());
    EXPECT_EQ(model->buttonTitle(), "Unsupported swap pair");
}

TEST_F(SwapForm, TheQuoteWaitsWhileTheApplicationIsInTheBackground)
{
    host.balances[eth()] = "10";
    quoteEverything();
    host.active = false;
    auto model = form();
    model->setAmount(QStringLiteral("1"));
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_TRUE(host.quotes().empty());
    host.setActive(true);
    // The pause that ran out in the background sent nothing; once active again, the form asks by
    // itself within one more pause, without new typing, and only once.
    advance(SwapViewModel::quotePause);
    settle();
    EXPECT_EQ(host.quotes(), std::vector<std::string>{"1"});
}

TEST_F(SwapForm, QuoteRowsShowWhatIsPaidAndWhatComesOut)
{
    host.balances[eth()] = "10";
    auto model = form();
    EXPECT_TRUE(model->quoteRows().empty());
    EXPECT_EQ(model->outputText(), "0.0");
    EXPECT_EQ(model->outputUsdText(), "$0.00");
    struct Case {
        SwapQuote quote;
        std::vector<SwapViewModel::Row> rows;
    };
    // Zero figures and empty wei strings mean "not given", and their rows are left out.
    auto quote = [](double usd, double fee, double time, std::string pay = "", std::string native = "") {
        SwapQuote q;
        q.output = "1.000000";
        q.outputUsd = usd;
        q.feeUsd = fee;
        q.estTime = time;
        q.payAmountWei = std::move(pay);
        q.nativeValueWei = std::move(native);
        return q;
    };
    // A fee of 0.004 is below a cent and shows as "< $0.01"; 90 seconds are 1.5 minutes and round
    // to "~2min", while 45 stay seconds. With 18 decimals, 1500000000000000 wei is 0.0015 ETH.
    const Case cases[] = {
        {quote(12.5, 0.004, 0), {{"Output", "$12.50"}, {"Fee", "< $0.01"}}},
        {quote(0, 0, 90), {{"Est. Time", "~2min"}}},
        {quote(12.5, 1.25, 45, "1000000000000000000", "1500000000000000"),
         {{"You pay", "1 ETH"}, {"Network value", "0.0015 ETH"}, {"Output", "$12.50"}, {"Fee", "$1.25"}, {"Est. Time", "~45s"}}},
    };
    for (const Case& c : cases) {
        host.quoteAnswer = c.quote;
        // The amount alternates between 1 and 2, so every case types a new value and gets a quote
        // of its own.
        typeAndQuote(*model, model->amount() == "1" ? QStringLiteral("2") : QStringLiteral("1"));
        EXPECT_EQ(model->quoteRows(), c.rows);
    }
}

TEST_F(SwapForm, ReviewHandsOnTheSwapOnlyWhenItMayStart)
{
    host.balances[eth()] = "2";
    quoteEverything();
    auto model = form();
    // Written with an exponent to tell the two apart: the handoff carries the plain "1", the form
    // keeps the text as typed.
    model->setAmount(QStringLiteral("1e0"));
    model->review(); // no quote yet
    EXPECT_TRUE(host.visited.empty());
    advance(SwapViewModel::quotePause);
    settle();
    ASSERT_TRUE(model->canSwap());
    host.authState = AuthSession::State::locked;
    // canSwap holds here, so only the locked session stops this one.
    model->review();
    EXPECT_TRUE(host.visited.empty());
    host.authState = AuthSession::State::unlocked;
    model->review();
    ASSERT_EQ(host.visited, std::vector<QString>{"/swap/confirm"});
    // value() on another type would return a default handoff, so the type is asserted before it is
    // read.
    ASSERT_TRUE(host.lastState.value(QStringLiteral("execution")).canConvert<SwapHandoff>());
    const auto execution = host.lastState.value(QStringLiteral("execution")).value<SwapHandoff>();
    EXPECT_EQ(execution.tokenAmount, "1");
    EXPECT_EQ(execution.walletAddress, host.evmWallet);
    EXPECT_EQ(execution.source.token.symbol, "ETH");
    EXPECT_EQ(execution.dest.token.symbol, "WUlvar");
    EXPECT_EQ(execution.swapType, SwapType::wulvarSwap);
    EXPECT_FALSE(execution.review); // the confirmation asks the engine what it will sign
    EXPECT_EQ(execution.quote.outputUsd, 12.5);
    // 32 hex digits and four hyphens make 36 characters: a UUID without the braces that QUuid's
    // toString adds by default.
    EXPECT_EQ(execution.executionId.size(), 36u);
    EXPECT_EQ(QString::fromStdString(execution.executionId), QString::fromStdString(execution.executionId).toLower());
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(execution.executionId)).isNull());
    // Each review is a new execution.
    model->review();
    EXPECT_NE(host.lastState.value(QStringLiteral("execution")).value<SwapHandoff>().executionId, execution.executionId);
    // The amount stays on the form.
    EXPECT_EQ(model->amount(), "1e0");
}

TEST_F(SwapForm, HeaderNavigationWaitsForAnUnlockedWallet)
{
    auto model = form();
    host.authState = AuthSession::State::locked;
    model->goBack();
    model->openHistory();
    model->openAccounts();
    EXPECT_TRUE(host.visited.empty());
    host.authState = AuthSession::State::unlocked;
    model->goBack();
    model->openHistory();
    model->openAccounts();
    // Three visits, not six: what was pressed while locked is dropped, not kept for after the
    // unlock.
    EXPECT_EQ(host.visited, (std::vector<QString>{"/wallet", "/swap/history", "/wallet/accounts"}));
}

} // namespace
