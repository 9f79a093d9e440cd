// The reposition dialog's rules over the stand-in's portal: the availability load, the amount
// field, the phases and texts, the submission with the portal session's wallet only, and results
// for a dialog that is gone.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Encoding/JS.hpp"
#include "EventuallyTrue.hpp"
#include "PortfolioRig.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;
using Phase = RepositionDialogModel::Phase;

namespace {

class RepositionModel : public ::testing::Test {
protected:
    test::PortfolioRig portal;

    std::unique_ptr<RepositionDialogModel> open(double total = 5797.3)
    {
        auto model = std::make_unique<RepositionDialogModel>(portal.services(), total);
        model->start();
        return model;
    }
    static bool loaded(RepositionDialogModel& model)
    {
        return test::settles([&] { return !model.isLoading(); });
    }
    static bool finished(RepositionDialogModel& model)
    {
        return test::settles([&] { return !model.isSubmitting(); });
    }
    int posts() const { return portal.rig.count("POST", "/api/v2/portal/brisel/reposition"); }
};

RepositionState ready(double maxUsd, double deposited = 0)
{
    return {maxUsd, deposited, true, false, false, false};
}

} // namespace

TEST_F(RepositionModel, LoadsWhatMayMoveAndShowsIt)
{
    auto model = open();
    EXPECT_EQ(model->phase(), Phase::loading);
    EXPECT_EQ(model->primaryTitle(), "Loading balance…");
    EXPECT_FALSE(model->primaryEnabled());
    EXPECT_FALSE(model->maxEnabled());
    EXPECT_EQ(model->availableText(), "loading balance…");
    model->useMax(); // nothing while loading
    EXPECT_EQ(model->amount(), "");

    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(*model->availability(), (RepositionState{1500.25, 1000, true, false, false, false}));
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(model->totalText(), "$5,797.30");
    EXPECT_EQ(model->availableText(), "$1,500.25");
    EXPECT_EQ(model->alreadyInBriselText(), "$1,000.00");
    EXPECT_EQ(model->destinationText(), "$0.00");
    EXPECT_EQ(model->primaryTitle(), "Confirm & sign");
    EXPECT_FALSE(model->primaryEnabled()); // no amount yet
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(model->previewData());
    EXPECT_EQ(portal.rig.count("GET", "/api/v2/portal/brisel/reposition/availability"), 1);
    EXPECT_EQ(model->signerText(), QString::fromStdString(TextCase::lower(portal.key0.address)));

    // A given availability is not asked for again; nothing at all without a client.
    RepositionDialogModel given(portal.services(), 10, ready(5));
    given.start();
    RepositionDialogModel clientless({nullptr, portal.key0.address}, 10);
    clientless.start();
    ASSERT_TRUE(test::poolDrained()); // a load either might have started has ended
    EXPECT_EQ(portal.rig.count("GET", "/api/v2/portal/brisel/reposition/availability"), 1);
    EXPECT_TRUE(clientless.isLoading());
}

TEST_F(RepositionModel, TheAmountField)
{
    RepositionDialogModel model(portal.services(), 5000, ready(1500.25));
    struct Case {
        QString typed;
        QString kept;
        QString destination;
        bool tooBig;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"12a.5.3", "12.53", "$12.53", false, true},
        {"$1,234.50", "1234.50", "$1,234.50", false, true},
        {"", "", "$0.00", false, false},
        {".", ".", "$0.00", false, false},
        {"0", "0", "$0.00", false, false},
        {"1500.25", "1500.25", "$1,500.25", false, true},
        {"1500.26", "1500.26", "$1,500.26", true, false},
        {"0.1234567", "0.1234567", "$0.123457", false, true},
        // Read digit by digit: the nearest double lies below 4.1507605 and would round down.
        {"4.1507605", "4.1507605", "$4.150761", false, true},
        {"0.0000004", "0.0000004", "$0.00", false, false},
        // Past what the portal reads exactly: shown in cents, refused.
        {"99999999999999999999", "99999999999999999999", "$100,000,000,000,000,000,000.00", true, false},
        // More digits than any amount carries: too large as well, never "no amount".
        {QString(250, '9'), QString(250, '9'), "Too large", true, false},
        {"1e400", "1400", "$1,400.00", false, true},
    };
    for (const Case& c : cases) {
        model.setAmount(c.typed);
        EXPECT_EQ(model.amount(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(model.destinationText(), c.destination) << c.typed.toStdString();
        EXPECT_EQ(model.tooBig(), c.tooBig) << c.typed.toStdString();
        EXPECT_EQ(model.isValid(), c.valid) << c.typed.toStdString();
        EXPECT_EQ(model.primaryEnabled(), c.valid) << c.typed.toStdString();
        // A disabled button always says why.
        EXPECT_EQ(model.primaryHint().has_value(), !c.valid) << c.typed.toStdString();
    }
    model.setAmount("1500.26");
    EXPECT_EQ(model.primaryHint(), "Amount exceeds your available portfolio value ($1,500.25).");
    model.setAmount("");
    EXPECT_EQ(model.primaryHint(), QString::fromUtf8(RepositionText::enterAmount.data(), RepositionText::enterAmount.size()));
    model.useMax();
    EXPECT_EQ(model.amount(), "1500.25");
    RepositionDialogModel whole(portal.services(), 5000, ready(2000));
    whole.useMax();
    EXPECT_EQ(whole.amount(), "2000");

    EXPECT_EQ(RepositionDialogModel::exactMoney(12'500'000), "$12.50");
    EXPECT_EQ(RepositionDialogModel::exactMoney(1'234'567'891'000), "$1,234,567.891");
    EXPECT_EQ(RepositionDialogModel::exactMoney(1'000'000'000'000'000'000), "$1,000,000,000,000.00");
    EXPECT_EQ(RepositionDialogModel::exactMoney(8'589'934'592'000'001), "$8,589,934,592.000001");
    EXPECT_EQ(RepositionDialogModel::exactMoney(1), "$0.000001");
    EXPECT_EQ(RepositionDialogModel::exactMoney(0), "$0.00");
    EXPECT_EQ(RepositionDialogModel::exactMoney(-5), "$0.00");
}

TEST_F(RepositionModel, NoticesWhenNothingMayMove)
{
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::optional<QString> notice;
        bool preview;
    };
    const std::vector<Case> cases = {
        {"running", [&] { portal.availability("in_progress", true); },
         "A reposition is already in progress. Try again once it completes.", false},
        {"not enabled", [&] { portal.availability("enabled", false); },
         "Reposition into Brisel isn\u2019t enabled for this portfolio yet.", false},
        {"a failing portal", [&] { portal.fault("GET", "brisel/reposition/availability", 500); },
         "Reposition into Brisel isn\u2019t enabled for this portfolio yet.", false},
        {"no answer", [&] { portal.fault("GET", "brisel/reposition/availability", 200, std::string(5 << 20, ' ')); },
         "Vantri did not answer how much may move. Close this dialog and try again.", false},
        {"a missing endpoint: the preview", [&] { portal.fault("GET", "brisel/reposition/availability", 404); },
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        portal.rig.state.reset();
        c.arrange();
        auto model = open();
        ASSERT_TRUE(loaded(*model)) << c.name;
        EXPECT_EQ(model->notice(), c.notice) << c.name;
        EXPECT_EQ(model->previewData(), c.preview) << c.name;
        model->setAmount("10");
        EXPECT_EQ(model->primaryEnabled(), !c.notice) << c.name;
        if (c.preview) {
            EXPECT_EQ(model->availableText(), "$5,797.30") << c.name; // the portfolio total
        }
    }
}

TEST_F(RepositionModel, SubmitsWithThePortalWalletAndShowsItQueued)
{
    auto model = open();
    ASSERT_TRUE(loaded(*model));
    model->setAmount("250");
    QSignalSpy closes(model.get(), &RepositionDialogModel::closeRequested);
    model->submit();
    EXPECT_EQ(model->phase(), Phase::submitting);
    EXPECT_EQ(model->primaryTitle(), "Waiting for signature…");
    EXPECT_FALSE(model->primaryEnabled());
    EXPECT_FALSE(model->canClose());
    model->close(); // a signed request is on its way: no closing
    model->submit(); // and no second one
    ASSERT_TRUE(finished(*model));
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(model->phase(), Phase::queued);
    EXPECT_EQ(model->done(), 250'000'000);
    EXPECT_EQ(model->queuedText(), "$250.00 is queued to move into Brisel.");
    EXPECT_FALSE(model->error());
    EXPECT_EQ(posts(), 1);
    EXPECT_DOUBLE_EQ(portal.buffer(), 85.4 + 250);
    model->close();
    EXPECT_EQ(closes.count(), 1);
}

// What the dialog shows is what is signed and sent: the wallet line and the micro-USD line.
TEST_F(RepositionModel, TheShownAmountAndWalletAreSigned)
{
    RepositionDialogModel model(portal.services("  " + TextCase::upper(portal.key0.address.substr(2)).insert(0, "0x")),
                                5000, ready(1500));
    model.setAmount("4.1507605");
    EXPECT_EQ(model.destinationText(), "$4.150761");
    EXPECT_EQ(model.signerText(), QString::fromStdString(TextCase::lower(portal.key0.address)));
    model.submit();
    ASSERT_TRUE(finished(model));
    ASSERT_EQ(model.done(), 4'150'761);
    const auto requests = portal.rig.portal.requests();
    const Json body = Json::parse(requests.back().body);
    EXPECT_EQ(body.find("amount_usd")->dump(), "4.150761");
    const std::string message = repositionMessage(TextCase::lower(portal.key0.address), 4'150'761,
                                                  *body.find("nonce")->string());
    EXPECT_NE(message.find("\nAmount(micro-USD): 4150761\n"), std::string::npos);
    EXPECT_NE(message.find("\nWallet: " + model.signerText().toStdString() + "\n"), std::string::npos);
    EXPECT_EQ(*body.find("signature")->string(),
              Ethereum::signMessage(message, test::unhex(portal.key0.privateKey.substr(2))));
}

// The request went out and nothing came back: it may be queued, so the dialog says so and sends
// nothing more; closing it (the page then loads again) is the way on.
TEST_F(RepositionModel, NoAnswerToASignedRequestSendsNothingMore)
{
    RepositionDialogModel model(portal.services(), 5000, ready(1500));
    model.setAmount("30");
    portal.fault("POST", "brisel/reposition", 200, std::string(5 << 20, ' '));
    model.submit();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.phase(), Phase::ready);
    EXPECT_FALSE(model.done());
    EXPECT_EQ(model.error(), QString::fromUtf8(RepositionText::noAnswer.data(), RepositionText::noAnswer.size()));
    EXPECT_TRUE(model.isUnanswered());
    EXPECT_FALSE(model.primaryEnabled());
    model.setAmount("31");
    EXPECT_FALSE(model.primaryEnabled());
    model.submit();
    EXPECT_FALSE(model.isSubmitting());
    EXPECT_EQ(posts(), 1);
    QSignalSpy closes(&model, &RepositionDialogModel::closeRequested);
    model.close();
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(RepositionModel, ARefusalShowsThePortalsSentenceAndAllowsAnotherTry)
{
    auto model = open();
    ASSERT_TRUE(loaded(*model));
    model->setAmount("250");
    portal.availability("in_progress", true); // started elsewhere after the dialog opened
    model->submit();
    ASSERT_TRUE(finished(*model));
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(model->error(), "A reposition is already in progress.");
    EXPECT_TRUE(model->primaryEnabled());
    portal.availability("in_progress", false);
    model->submit();
    EXPECT_FALSE(model->error()); // cleared as the new one starts
    ASSERT_TRUE(finished(*model));
    EXPECT_EQ(model->phase(), Phase::queued);

    // A problem found before anything is sent is shown the same way.
    RepositionDialogModel over(portal.services(), 5000, ready(100));
    over.setAmount("100.5");
    over.submit();
    EXPECT_EQ(over.error(), "Amount exceeds your available portfolio value ($100.00).");
    EXPECT_FALSE(over.isSubmitting());
}

// The dialog shows and signs with the portal session's wallet alone: when the session would now
// choose another one for the account, or none, nothing is signed.
TEST_F(RepositionModel, OnlyThePortalSessionsWalletSigns)
{
    const QString connect = RepositionDialogModel::connectWalletText;
    const std::string lower = TextCase::lower(portal.key0.address);
    struct Case {
        std::string name;
        std::function<void(Wallets&)> accounts;
        std::string active;
        std::optional<QString> error; // none: queued
    };
    const std::vector<Case> cases = {
        {"the active account, written another way", [](Wallets&) {},
         "  " + TextCase::upper(lower.substr(2)).insert(0, "0x") + "\n", std::nullopt},
        {"its account is gone: never the active one instead",
         [](Wallets& w) {
             w.EVM.erase(w.EVM.begin());
             w.ACTIVE = w.EVM.front();
         },
         portal.key0.address, connect},
        {"its key is gone",
         [](Wallets& w) {
             w.EVM.front().privateKey = SecretString();
             w.ACTIVE = w.EVM.front();
         },
         portal.key0.address, connect},
        {"no accounts stored", [](Wallets& w) { w = Wallets(); }, portal.key0.address, connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page loaded the seed's wallet, then the account lists changed.
        auto session = portal.chosen(c.active);
        const Wallets stored = portal.wallets;
        c.accounts(portal.wallets);
        portal.storeWallets();
        RepositionDialogModel model({session, c.active}, 5000, ready(1500));
        EXPECT_EQ(model.signerText().toStdString(), lower);
        model.setAmount("10");
        const int before = posts();
        model.submit();
        ASSERT_TRUE(finished(model));
        EXPECT_EQ(model.error(), c.error);
        EXPECT_EQ(model.done().has_value(), !c.error);
        EXPECT_EQ(posts() - before, c.error ? 0 : 1);
        portal.wallets = stored;
        portal.storeWallets();
    }

    // The session chose for another account: that wallet is the one shown and signed for.
    RepositionDialogModel other({portal.chosen(portal.key1.address), portal.key1.address}, 5000, ready(1500));
    EXPECT_EQ(other.signerText().toStdString(), TextCase::lower(portal.key1.address));

    // A session that has chosen no wallet, and none at all: nothing to show or sign with.
    for (const auto& session : {portal.chosen(std::nullopt), std::shared_ptr<VantriPortal>()}) {
        RepositionDialogModel unchosen({session, portal.key0.address}, 10, ready(50));
        EXPECT_EQ(unchosen.signerText(), "");
        unchosen.setAmount("10");
        unchosen.submit();
        EXPECT_EQ(unchosen.error(), connect);
        EXPECT_FALSE(unchosen.isSubmitting());
    }

    // A locked wallet signs nothing and says so.
    portal.unlocked.lock();
    RepositionDialogModel locked(portal.services(), 5000, ready(1500));
    locked.setAmount("10");
    const int before = posts();
    locked.submit();
    ASSERT_TRUE(finished(locked));
    EXPECT_EQ(locked.error(), QString::fromUtf8(VantriPortalSession::lockedWallet.data(),
                                                static_cast<qsizetype>(VantriPortalSession::lockedWallet.size())));
    EXPECT_EQ(posts(), before);
    portal.unlocked.unlock();
}

TEST_F(RepositionModel, AMissingSubmissionEndpointQueuesNothing)
{
    const QString notAvailable = QString::fromUtf8(RepositionText::notAvailable.data(), RepositionText::notAvailable.size());
    portal.fault("GET", "brisel/reposition/availability", 404);
    auto model = open();
    ASSERT_TRUE(loaded(*model));
    EXPECT_TRUE(model->previewData());
    portal.fault("POST", "brisel/reposition", 405);
    model->setAmount("1200");
    model->submit();
    ASSERT_TRUE(finished(*model));
    EXPECT_FALSE(model->done());
    EXPECT_EQ(model->error(), notAvailable);
    EXPECT_TRUE(model->previewData()); // the figures still are the preview's

    // A real availability stays unmarked when the submission's endpoint is missing.
    RepositionDialogModel real(portal.services(), 5000, ready(1500));
    portal.fault("POST", "brisel/reposition", 404);
    real.setAmount("5");
    real.submit();
    ASSERT_TRUE(finished(real));
    EXPECT_FALSE(real.done());
    EXPECT_EQ(real.error(), notAvailable);
    EXPECT_FALSE(real.previewData());
}

TEST_F(RepositionModel, AnOutcomeForADialogThatIsGoneGoesNowhere)
{
    test::Gate gate;
    portal.rig.hold("POST", "/api/v2/portal/brisel/reposition", gate);
    auto model = std::make_unique<RepositionDialogModel>(portal.services(), 5000, ready(1500));
    model->setAmount("20");
    model->submit();
    ASSERT_TRUE(gate.held(1));
    model.reset();
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the outcome has come, for no one
    // The request the user signed still reached the portal.
    EXPECT_DOUBLE_EQ(portal.buffer(), 85.4 + 20);
}
