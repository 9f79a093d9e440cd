// The new-position page's real widgets offscreen: typing in the amount field against the
// presets, the asset picker's search and its two ways out, and the deposit question in its box:
// Cancel leaves the page as it was, and a second press asks nothing more.
#include <future>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "EventuallyTrue.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Portal/AssetPicker.hpp"
#include "Kit/Portal/ConfirmDialog.hpp"
#include "Kit/Portal/DepositCards.hpp"
#include "Kit/Portal/DepositReviewList.hpp"
#include "Kit/WarningCard.hpp"
#include "NewPositionApp.hpp"
#include "QtTestApp.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Views/Positions/NewPositionView.hpp"

using namespace kovra;
namespace NP = kovra::VantriNewPosition;

namespace {

using test::until;

class NewPositionViewTest : public test::NewPositionApp {
protected:
    NewPositionView& shown()
    {
        serveLive();
        signIn(key0);
        window = std::make_unique<QWidget>();
        window->resize(1200, 1400);
        view = new NewPositionView(*portalHost, {}, nullptr, window.get());
        view->resize(1200, 1400);
        window->show();
        EXPECT_TRUE(until([&] { return !view->model().loading(); }));
        return *view;
    }
    // Away and back: a new page, as the router makes one per visit.
    NewPositionView& reopened()
    {
        delete view;
        view = new NewPositionView(*portalHost, {}, nullptr, window.get());
        view->resize(1200, 1400);
        view->show();
        EXPECT_TRUE(until([&] { return !view->model().loading(); }));
        QCoreApplication::processEvents();
        return *view;
    }
    void choose(const std::string& tokenId, const std::string& networkId)
    {
        view->model().select(NP::resolveAsset(view->model().assets(), tokenId, networkId));
    }
    std::vector<ConfirmDialog*> dialogs() const
    {
        std::vector<ConfirmDialog*> out;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ConfirmDialog*>(widget); dialog && dialog->isVisible()) out.push_back(dialog);
        return out;
    }
    // Types the amount, presses deposit and says yes to the question.
    void depositConfirmed(NewPositionView& v, const char* amount)
    {
        v.amountCard()->amountField()->clear();
        QTest::keyClicks(v.amountCard()->amountField(), amount);
        QTest::mouseClick(v.summaryBar()->depositButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return !dialogs().empty(); }));
        dialogs()[0]->accept();
    }
    // Every deposit route runs `flow` until the test ends.
    void everyRouteRuns(const NP::Flow& flow)
    {
        if (!savedFlows) savedFlows = NP::flows();
        for (NP::Route route : {NP::Route::collateral, NP::Route::briselBridge, NP::Route::briselHubDirect,
                                NP::Route::briselUlvarDirect, NP::Route::briselHubSwap, NP::Route::router})
            NP::flows()[route] = flow;
    }
    void TearDown() override
    {
        for (ConfirmDialog* dialog : dialogs()) dialog->reject();
        window.reset();
        NewPositionApp::TearDown();
        if (savedFlows) NP::flows() = *savedFlows;
    }

    std::unique_ptr<QWidget> window;
    NewPositionView* view = nullptr;
    std::optional<std::map<NP::Route, NP::Flow>> savedFlows;
};

} // namespace

TEST_F(NewPositionViewTest, TypingFiltersTheAmountWhilePresetsKeepTheExactTokens)
{
    auto& v = shown();
    choose("wsteth", "eth");
    QLineEdit* field = v.amountCard()->amountField();
    field->clear();
    QTest::keyClicks(field, "12a.5b");
    EXPECT_EQ(v.model().amount(), "12.5");
    EXPECT_EQ(field->text(), "12.5");
    EXPECT_FALSE(v.model().exactTokens());
    QTest::mouseClick(v.amountCard()->presetButton("MAX"), Qt::LeftButton);
    ASSERT_TRUE(v.model().exactTokens());
    EXPECT_EQ(field->text(), v.model().amount());
    const auto exact = v.model().exactTokens();
    // The preset's write to the field is no edit: the exact count stays.
    EXPECT_EQ(v.model().exactTokens(), exact);
    QTest::keyClicks(field, "9");
    EXPECT_FALSE(v.model().exactTokens());
}

TEST_F(NewPositionViewTest, ThePickerSearchesAndClosesOnEscapeOrTheBackdrop)
{
    auto& v = shown();
    choose("usdt", "bsc");
    QTest::mouseClick(v.amountCard()->assetButton(), Qt::LeftButton);
    ASSERT_TRUE(v.picker());
    EXPECT_EQ(v.picker()->rows().size(), v.model().pickerAssets().size());
    QTest::keyClicks(v.picker()->searchField(), "USDC");
    ASSERT_EQ(v.picker()->rows().size(), 1u);
    EXPECT_EQ(v.picker()->rows()[0].symbol, "USDC");
    QTest::keyClicks(v.picker()->searchField(), "zzz");
    EXPECT_TRUE(v.picker()->rows().empty());
    EXPECT_TRUE(v.picker()->showsNoMatches());
    QTest::keyClick(v.picker()->searchField(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v.model().pickerOpen());
    EXPECT_FALSE(v.picker());

    QTest::mouseClick(v.amountCard()->assetButton(), Qt::LeftButton);
    ASSERT_TRUE(v.picker());
    // A click on the panel itself keeps it open; one beside it closes it.
    QTest::mouseClick(v.picker(), Qt::LeftButton, {}, v.picker()->panel()->geometry().center());
    EXPECT_TRUE(v.model().pickerOpen());
    QTest::mouseClick(v.picker(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(v.model().pickerOpen());

    QTest::mouseClick(v.amountCard()->assetButton(), Qt::LeftButton);
    ASSERT_TRUE(v.picker());
    QTest::keyClicks(v.picker()->searchField(), "usdc");
    QWidget* row = v.picker()->rowWidget(0);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(v.model().pickerOpen());
    ASSERT_TRUE(v.model().asset());
    EXPECT_EQ(v.model().asset()->symbol, "USDC");
}

TEST_F(NewPositionViewTest, CancelInTheQuestionLeavesThePageAndADoublePressAsksOnce)
{
    auto& v = shown();
    choose("usdt", "bsc");
    v.amountCard()->amountField()->clear();
    QTest::keyClicks(v.amountCard()->amountField(), "50");
    QAbstractButton* button = v.summaryBar()->depositButton();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text().left(12), "Deposit USDT");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialogs().empty(); }));
    auto open = dialogs();
    ASSERT_EQ(open.size(), 1u);
    ConfirmDialog* dialog = open[0];
    EXPECT_EQ(dialog->windowTitle(), "Kovra Desktop");
    EXPECT_TRUE(dialog->message().contains("USDT")) << dialog->message().toStdString();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(v.summaryBar()->spinner()->isVisible());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !v.model().depositing(); }));
    // Every run has ended and shown what it had to: no second question.
    ASSERT_TRUE(test::poolDrained());
    EXPECT_TRUE(dialogs().empty()) << "one deposit, one question";
    EXPECT_TRUE(v.model().depError().isEmpty());
    EXPECT_FALSE(v.model().depDone());
    EXPECT_EQ(v.model().amount(), "50");
    EXPECT_EQ(v.model().asset()->symbol, "USDT");
    EXPECT_TRUE(v.progressBanner()->isHidden());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(v.summaryBar()->spinner()->isVisible());
}

// A confirmed deposit stays in view to its end: "Depositing…" before its first step, the stage
// it reached when the run clears its step (the router's end), every step ticked once done, and the
// balance read again after the tokens left.
TEST_F(NewPositionViewTest, ARunningDepositKeepsItsStagesInViewAndTheBalanceIsReadAgain)
{
    std::promise<void> started, signedOff;
    std::shared_future<void> start = started.get_future().share(), finish = signedOff.get_future().share();
    const std::string hash = "0x" + std::string(64, 'b');
    everyRouteRuns([start, finish, hash](NP::Run& run) {
        start.wait();
        run.set("sign", "Sign Ultra Safe deposit in Helvo…", hash);
        run.set("record", "Recording Ultra Safe deposit…");
        run.set("", std::nullopt);
        finish.wait();
        return NP::Outcome::done("Deposit complete — redirecting…", 1.4);
    });

    auto& v = shown();
    choose("usdt", "bsc");
    v.amountCard()->amountField()->clear();
    QTest::keyClicks(v.amountCard()->amountField(), "50");
    EXPECT_TRUE(v.amountCard()->balanceLabel()->text().contains("2,000")) << v.amountCard()->balanceLabel()->text().toStdString();
    QTest::mouseClick(v.summaryBar()->depositButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialogs().empty(); }));
    EXPECT_TRUE(v.progressBanner()->isHidden()) << "nothing runs before the user says yes";
    dialogs()[0]->accept();
    ASSERT_TRUE(until([&] { return v.progressBanner()->isVisible(); }));
    EXPECT_EQ(v.progressBanner()->headline(), "Depositing…");
    EXPECT_NE(v.progressBanner()->spinner(), nullptr);

    // The tokens leave while the run goes on.
    test::portal().portal.reply("GET", test::portalPath + std::string("wallet/multi-chain-balances"), 200,
                          R"({"ok":true,"data":[{"chain":"bsc","tokens":[{"contract":"0x55d398326f99059fF775485246999027B3197955",)"
                          R"("amount":1950,"usd_value":1950}]}]})");
    started.set_value();
    ASSERT_TRUE(until([&] { return v.model().progress().sub == "Recording Ultra Safe deposit…"; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.progressBanner()->isVisible());
    EXPECT_EQ(v.progressBanner()->headline(), "Recording Ultra Safe deposit…");
    EXPECT_EQ(v.progressBanner()->stepTexts(),
              (QStringList{"✓ Quote", "✓ Approve", "✓ Sign", "✓ Broadcast", "● Record"}));
    EXPECT_FALSE(v.progressBanner()->txText().isEmpty());
    // The deposit is mined: the balance shows what is left while the run records it.
    EXPECT_TRUE(until([&] {
        QCoreApplication::processEvents();
        return v.amountCard()->balanceLabel()->text().contains("1,950");
    })) << v.amountCard()->balanceLabel()->text().toStdString();
    // What is being sent takes no edits.
    QTest::keyClicks(v.amountCard()->amountField(), "7");
    QTest::mouseClick(v.amountCard()->presetButton("MAX"), Qt::LeftButton);
    QTest::mouseClick(v.amountCard()->assetButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.amountCard()->amountField()->text(), "50");
    EXPECT_EQ(v.model().amount(), "50");
    EXPECT_FALSE(v.amountCard()->presetButton("MAX")->isEnabled());
    EXPECT_FALSE(v.amountCard()->assetButton()->isEnabled());
    EXPECT_FALSE(v.model().pickerOpen());

    signedOff.set_value();
    ASSERT_TRUE(until([&] { return v.model().depDone(); }));
    EXPECT_EQ(v.progressBanner()->headline(), "Deposit complete — redirecting…");
    EXPECT_EQ(v.progressBanner()->stepTexts(),
              (QStringList{"✓ Quote", "✓ Approve", "✓ Sign", "✓ Broadcast", "✓ Record"}));
    ASSERT_TRUE(until([&] { return v.model().asset() && v.model().asset()->balance == 1950; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.amountCard()->balanceLabel()->text().contains("1,950")) << v.amountCard()->balanceLabel()->text().toStdString();
    EXPECT_EQ(v.model().asset()->symbol, "USDT");
}

// A run that has ended is over the moment it ends: the button says how it ended (done, or sent
// and not yet confirmed) and no longer spins while the page waits to move on, the run's sentence is
// in view, and pressing the button starts nothing.
TEST_F(NewPositionViewTest, ARunThatEndsStopsTheButtonAtOnceWithItsSentenceInView)
{
    const std::string hash = "0x" + std::string(64, 'c');
    struct Case {
        const char* name;
        NP::Outcome outcome;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"done", NP::Outcome::done("Received. Your position of $49.50 is open.", 3.5), DepositCards::depositComplete},
        {"pending", NP::Outcome::depositPending(hash), DepositCards::awaitingConfirmation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        everyRouteRuns([hash, outcome = c.outcome](NP::Run& run) {
            run.set("broadcast", "Broadcasting…", hash);
            return outcome;
        });
        auto& v = view ? reopened() : shown();
        choose("usdt", "bsc");
        depositConfirmed(v, "50");
        if (HasFatalFailure()) return;
        QAbstractButton* button = v.summaryBar()->depositButton();
        ASSERT_TRUE(until([&] { return v.model().depDone() && !v.model().depositing(); }));
        ASSERT_TRUE(test::poolDrained());
        QCoreApplication::processEvents();

        EXPECT_TRUE(v.progressBanner()->isVisible());
        EXPECT_EQ(v.progressBanner()->headline().toStdString(), c.outcome.message);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.label));
        EXPECT_FALSE(v.summaryBar()->spinner()->isVisible());
        EXPECT_FALSE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialogs().empty()) << "an ended run is not asked again";
    }
}

// Leaving the page does not stop the deposit, and the page opened again shows it: the stage in
// the banner, the form as sent and closed to edits, the button busy; then the run's end.
TEST_F(NewPositionViewTest, ThePageOpenedAgainMidDepositShowsTheRunNotAFreshForm)
{
    std::promise<void> signedOff;
    std::shared_future<void> finish = signedOff.get_future().share();
    const std::string hash = "0x" + std::string(64, 'd');
    everyRouteRuns([finish, hash](NP::Run& run) {
        run.set("sign", "Sign Ultra Safe deposit in Helvo…", hash);
        finish.wait();
        run.set("record", "Recording Ultra Safe deposit…");
        return NP::Outcome::done("Deposit complete — redirecting…", 1.4);
    });
    struct Release {
        std::promise<void>& promise;
        ~Release()
        {
            try {
                promise.set_value();
            } catch (const std::future_error&) {
            }
        }
    } release{signedOff};

    auto& v = shown();
    choose("usdc", "arbitrum");
    depositConfirmed(v, "30");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(until([&] { return v.model().progress().step == "sign"; }));

    NewPositionView& again = reopened();
    EXPECT_TRUE(again.progressBanner()->isVisible());
    EXPECT_EQ(again.progressBanner()->headline(), "Sign Ultra Safe deposit in Helvo…");
    EXPECT_EQ(again.progressBanner()->stepTexts(), (QStringList{"✓ Quote", "✓ Approve", "● Sign", "○ Broadcast", "○ Record"}));
    EXPECT_EQ(again.amountCard()->amountField()->text(), "30");
    EXPECT_TRUE(again.amountCard()->balanceLabel()->text().contains(QStringLiteral("USDC")))
        << again.amountCard()->balanceLabel()->text().toStdString();
    EXPECT_FALSE(again.amountCard()->presetButton("MAX")->isEnabled());
    EXPECT_FALSE(again.amountCard()->assetButton()->isEnabled());
    EXPECT_FALSE(again.summaryBar()->depositButton()->isEnabled());
    QTest::keyClicks(again.amountCard()->amountField(), "7");
    EXPECT_EQ(again.model().amount(), "30");

    signedOff.set_value();
    ASSERT_TRUE(until([&] { return again.model().depDone(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(again.progressBanner()->headline(), "Deposit complete — redirecting…");
    EXPECT_EQ(again.progressBanner()->stepTexts(), (QStringList{"✓ Quote", "✓ Approve", "✓ Sign", "✓ Broadcast", "✓ Record"}));
}

// A deposit left pending shows its sentence beside the stage it reached: neither ticked nor spinning.
TEST(ProgressBannerPending, ThePendingSentenceStandsBesideTheStageReached)
{
    test::qtApp();
    ProgressBanner banner;
    banner.setState(true, "Your deposit 0xab was sent and is not confirmed yet.", {}, {"broadcast", "Broadcasting…", "0xab"},
                    false, true);
    EXPECT_EQ(banner.headline(), "Your deposit 0xab was sent and is not confirmed yet.");
    EXPECT_EQ(banner.stepTexts(), (QStringList{"✓ Quote", "✓ Approve", "✓ Sign", "● Broadcast", "○ Record"}));
    EXPECT_EQ(banner.spinner(), nullptr);
    // The hash in the sentence reads "0x…": the text face's contextual "×" after a 0 is not drawn.
    const QLabel* headline = banner.findChild<QLabel*>(QStringLiteral("progressHeadline"));
    ASSERT_TRUE(headline);
    QTextLayout layout(QStringLiteral("0x6f"), headline->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    ASSERT_GE(runs[0].glyphIndexes().size(), 2);
    EXPECT_EQ(runs[0].glyphIndexes()[1], QRawFont::fromFont(headline->font()).glyphIndexesForString(QStringLiteral("x")).value(0));
}

// The review box lays out the engine's rows with the kit: the wallet that signs, each
// transaction's amount in the token's units, every address whole beside its role and never
// clipped, the native value, a warning on an amount that is not the confirmed one; OK answers yes
// once.
TEST(DepositReviewBox, EachTransactionShowsItsAmountRolesAndWholeAddresses)
{
    test::qtApp();
    const std::string usdt = "0x55d398326f99059fF775485246999027B3197955";
    const std::string router = "0x000000000000000000000000000000000000a038";
    NP::ReviewStep approval;
    approval.tx.to = usdt;
    approval.tx.data = NP::encodeCall("approve(address,uint256)", {Json(router), *BigUInt::fromText("80000000000000000000")});
    approval.party = "router";
    approval.symbol = "USDT";
    approval.confirmed = *BigUInt::fromText("80000000000000000000");
    NP::ReviewStep coin;
    coin.tx.to = router;
    coin.tx.data = "0x0efe6a8b";
    coin.tx.value = Json("17000000000000000");
    coin.action = "Deposit into Brisel";
    coin.target = "router";
    coin.movesValue = true;
    coin.confirmed = *BigUInt::fromText("16666666666666666");
    NP::DepositReview review = NP::reviewOf(56, {approval, coin});
    const std::string signer = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
    review.wallet = signer;

    bool answered = false, yes = false;
    ConfirmDialog* dialog = ConfirmDialog::ask(review, nullptr, [&](bool given) {
        EXPECT_FALSE(answered) << "answered once";
        answered = true;
        yes = given;
    });
    dialog->resize(dialog->sizeHint());
    QApplication::processEvents();
    ASSERT_TRUE(dialog->reviewList());
    EXPECT_EQ(nullptr, dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))) << "no monospace text box";
    EXPECT_EQ(QString::fromStdString(review.text()), dialog->message());
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
        EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
        if (label->text().startsWith("0x") && label->isVisible()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString() << " is clipped";
        }
    }
    for (const QString& expected :
         {QStringLiteral("Signing wallet"), QString::fromStdString(signer), QStringLiteral("1. Approve"), QStringLiteral("80 USDT"), QStringLiteral("Spender (router)"), QStringLiteral("Token"),
          QString::fromStdString(Accounts::checksum(router)), QString::fromStdString(usdt), QStringLiteral("2. Deposit into Brisel"),
          QStringLiteral("0.017 BNB"), QStringLiteral("Router"), QStringLiteral("Native value"), QStringLiteral("Function"),
          QStringLiteral("Not the amount you confirmed"), QStringLiteral("You confirmed 0.016666666666666666 BNB.")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(" | ").toStdString();
    EXPECT_EQ(1, dialog->reviewList()->card(1)->findChildren<WarningCard*>().size());
    EXPECT_TRUE(dialog->reviewList()->card(0)->findChildren<WarningCard*>().isEmpty());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(yes);
}

TEST(DepositCardsWidgets, TheBannerShowsOneOfItsThreeForms)
{
    test::qtApp();
    ProgressBanner banner;
    const std::string hash = "0x" + std::string(64, 'b');
    banner.setState(false, {}, {}, {"sign", "", hash});
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.headline(), "Working…");
    EXPECT_EQ(banner.stepTexts(), (QStringList{"✓ Quote", "✓ Approve", "● Sign", "○ Broadcast", "○ Record"}));
    EXPECT_EQ(banner.txText(), "tx: 0xbbbbbbbb…bbbbbbbb");
    EXPECT_TRUE(banner.spinner());
    // Done: the sentence, every step ticked, no spinner; the transaction stays.
    banner.setState(true, {}, {}, {"record", "Recording…", hash});
    EXPECT_EQ(banner.headline(), "Deposit complete — redirecting…");
    EXPECT_EQ(banner.stepTexts(), (QStringList{"✓ Quote", "✓ Approve", "✓ Sign", "✓ Broadcast", "✓ Record"}));
    EXPECT_FALSE(banner.spinner());
    EXPECT_EQ(banner.txText(), "tx: 0xbbbbbbbb…bbbbbbbb");
    // An error wins over completion and progress.
    banner.setState(true, "Done.", "Deposit failed: <b>no</b>", {"sign", "", hash});
    EXPECT_EQ(banner.errorText(), "Deposit failed: <b>no</b>"); // its words as they came, no markup drawn
    EXPECT_TRUE(banner.headline().isEmpty());
    EXPECT_TRUE(banner.stepTexts().isEmpty());
    // Nothing to say: no banner.
    banner.setState(false, {}, {}, {});
    EXPECT_TRUE(banner.isHidden());
}

// A run that ended while its page was closed: the page opened again shows its end once, the form
// as sent and closed to edits, and a button for a new deposit, which brings back the form.
TEST_F(NewPositionViewTest, ThePageOpenedAfterARunEndedUnseenShowsItsEndThenTheForm)
{
    std::promise<void> signedOff;
    std::shared_future<void> finish = signedOff.get_future().share();
    const std::string hash = "0x" + std::string(64, 'e');
    const std::string said = "Received. Your position of $29.70 is open.";
    everyRouteRuns([finish, hash, said](NP::Run& run) {
        run.set("sign", "Confirm the USDC transfer in your wallet…", hash);
        finish.wait();
        run.set("broadcast", std::nullopt, hash);
        return NP::Outcome::done(said, 3.5);
    });

    auto& v = shown();
    choose("usdc", "arbitrum");
    depositConfirmed(v, "30");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(until([&] { return v.model().progress().step == "sign"; }));
    // The page is closed; the run ends while no page shows it.
    delete view;
    view = nullptr;
    signedOff.set_value();
    ASSERT_TRUE(test::poolDrained());
    QCoreApplication::processEvents();

    NewPositionView& again = reopened();
    EXPECT_TRUE(again.progressBanner()->isVisible());
    EXPECT_EQ(again.progressBanner()->headline().toStdString(), said);
    EXPECT_EQ(again.progressBanner()->txText(), "tx: 0xeeeeeeee…eeeeeeee");
    EXPECT_EQ(again.amountCard()->amountField()->text(), "30");
    EXPECT_FALSE(again.amountCard()->presetButton("MAX")->isEnabled());
    QAbstractButton* button = again.summaryBar()->depositButton();
    EXPECT_TRUE(button->text().startsWith(QString::fromUtf8(DepositCards::newDeposit))) << button->text().toStdString();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(again.summaryBar()->spinner()->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs().empty()) << "the button brings back the form; it deposits nothing";
    EXPECT_TRUE(again.progressBanner()->isHidden());
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("Deposit USDC"))) << button->text().toStdString();
    EXPECT_TRUE(again.amountCard()->presetButton("MAX")->isEnabled());
    QTest::keyClicks(again.amountCard()->amountField(), "5");
    EXPECT_EQ(again.model().amount(), "305");

    // Seen once: the next visit opens on the form.
    NewPositionView& later = reopened();
    EXPECT_TRUE(later.progressBanner()->isHidden());
    const QString label = later.summaryBar()->depositButton()->text();
    EXPECT_TRUE(label.startsWith(QStringLiteral("Deposit "))) << label.toStdString();
}
