// The send flow's rules over real storage and the scripted engines: the form's derived values, Max
// and the mode switch, every check, the review with its fee, which engine and which account send,
// and the send itself (once, its result kept whatever becomes of the page).
#include <gtest/gtest.h>

#include <QThreadPool>

#include "App/RouteState.hpp"
#include "Network/EVMClient.hpp"
#include "Session/SessionError.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/TransferCompleteModel.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "WalletLocales.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using test::until;

namespace {

using Step = SendTokenModel::Step;
using Mode = SendTokenModel::InputMode;

// Written in the mixed-case checksum form. The tests compare it letter for letter, so it also
// shows that the model hands an address on with its case unchanged.
constexpr const char* friendAddress = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

Json token(const std::string& json) { return Json::parse(json); }

// The shape of a native coin's record: an empty tokenAddress with isNative set, and balance and
// usdRate as plain numbers. At the default rate of 2000, the 0.123456789012345678 ETH used below
// is worth $246.91.
Json coin(double balance, double rate = 2000)
{
    Json record = token(R"({"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","decimals":18,"networkSymbol":"ETH"})");
    record.set("balance", balance);
    record.set("usdRate", rate);
    return record;
}

// A contract token with 6 decimals, so one unit is 1000000 base units. The default rate of 1 makes
// its dollar figures equal its token figures, and tests that need to tell them apart pass another
// rate.
Json usdc(double balance, double rate = 1)
{
    Json record = token(R"({"name":"USD Coin","symbol":"USDC","isNative":false,"decimals":6,"networkSymbol":"ETH",
        "tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48"})");
    record.set("balance", balance);
    record.set("usdRate", rate);
    return record;
}

// Members are built in this order and destroyed in reverse, so the locale is in place before the
// bench exists and outlasts it. The expected texts with grouped digits, such as "2,450.75", need
// that locale.
class SendTokenModelTest : public ::testing::Test {
protected:
    // Signed up with the seed's phrase (so the store holds its accounts) and unlocked on chain 1.
    void SetUp() override
    {
        // The password is saved before sign-up is finished, and only then are the accounts read.
        // The check for an empty list has to come before front(), and when it fails GoogleTest
        // skips the test body.
        const standin::Seed seed = test::standinSeed();
        bench.model->hub().session()->savePassword(seed.demoWallet.password);
        bench.model->hub().session()->finishSignUp(seed.demoWallet.phrase);
        wallets = *bench.model->hub().session()->accounts().wallets();
        ASSERT_FALSE(wallets.EVM.empty());
        bench.unlock(wallets.EVM.front().publicKey);
    }

    // The route must be set before the model is built, because the model takes its token from the
    // route's state on construction. Each call moves the shell to /wallet/send, and the model does
    // its background work on the bench's own pool.
    std::unique_ptr<SendTokenModel> open(const Json& record)
    {
        bench.model->shell().go("/wallet/send", false, {{QStringLiteral("token"), RouteState::record(record)}});
        return std::make_unique<SendTokenModel>(*bench.host, &bench.pool);
    }

    // Fills the form and runs the checks; true when the review is shown.
    bool review(SendTokenModel& send, const QString& recipient, const QString& amount)
    {
        // A refused check leaves its sentence as soon as reviewStep() returns, so that case
        // answers false without waiting. An accepted form reaches the review later, once the fee
        // has been asked for in the background, hence the polling.
        send.setRecipient(recipient);
        send.setAmount(amount);
        send.reviewStep();
        if (!send.error().isEmpty()) return false;
        return until([&] { return send.step() == Step::review; });
    }

    test::GroupingLocale english{"en_US"};
    test::WalletBench bench;
    Wallets wallets;
};

} // namespace

// Max on a coin leaves 0.01 of it behind for the fee. 2 becomes 1.990000, and at a rate of 3 in
// dollar mode 1.99 * 3 gives 5.97. A balance of 0.004 is below that reserve and gives zero, not a
// negative number. A token pays its fee in another coin, so all of its 100 is offered.
TEST_F(SendTokenModelTest, MaxCutsTowardZeroAndKeepsACentForTheCoin)
{
    struct Case {
        Json token;
        Mode mode;
        QString amount;
    };
    const Case cases[] = {
        {coin(0.004), Mode::token, "0.000000"},
        {coin(2), Mode::token, "1.990000"},
        {coin(2, 3), Mode::usd, "5.97"},
        {usdc(1.2345678), Mode::token, "1.234567"}, // never rounded up past the balance
        {usdc(100), Mode::token, "100.000000"},
    };
    for (const auto& c : cases) {
        auto send = open(c.token);
        // The switch comes before max(), which writes the amount in whichever unit is current. The
        // field is still empty here, so the switch itself converts nothing.
        if (c.mode == Mode::usd) send->switchMode();
        send->max();
        EXPECT_EQ(send->amount(), c.amount) << c.token.dump();
        EXPECT_EQ(send->canReview(), false); // no recipient yet
        send->setRecipient(friendAddress);
        // With a recipient set, only the amount can still hold the button back, and a Max that
        // came out as zero does so.
        EXPECT_EQ(send->canReview(), c.amount != "0.000000") << c.token.dump();
    }
}

// Switching converts the typed amount into the other unit: 1.5 USDC at a rate of 20 becomes 30.00,
// and 30 becomes 1.500000 again. The conversion text always shows the unit that is not being typed
// here.
TEST_F(SendTokenModelTest, TheModeSwitchKeepsTheWorth)
{
    auto send = open(usdc(1000, 20));
    send->switchMode();
    EXPECT_EQ(send->amount(), ""); // nothing typed: nothing to convert
    send->switchMode();
    send->setAmount("1.5");
    EXPECT_EQ(send->conversionText(), "$30.00");
    send->switchMode();
    EXPECT_EQ(send->inputMode(), Mode::usd);
    EXPECT_EQ(send->amount(), "30.00");
    EXPECT_EQ(send->conversionText(), "1.500000 USDC");
    // The title names the unit the switch would lead to, not the current one: the token while in
    // dollars, and USD while in the token.
    EXPECT_EQ(send->modeTitle(), "USDC");
    send->setAmount("30");
    send->switchMode();
    EXPECT_EQ(send->amount(), "1.500000");
    EXPECT_EQ(send->modeTitle(), "USD");

    // The round trip loses digits because dollars keep two decimals. 1.234567 * 20 is 24.69134,
    // cut to 24.69, and 24.69 / 20 comes back as 1.234500.
    send->setAmount("1.234567");
    send->switchMode();
    EXPECT_EQ(send->amount(), "24.69");
    send->switchMode();
    EXPECT_EQ(send->amount(), "1.234500");

    // Without a price there is no dollar mode: the form says so, nothing claims "$0.00", and the
    // amount stays in the token.
    for (const Json& record : {usdc(10, 0), usdc(10, -1), token(R"({"symbol":"USDC","balance":10,"decimals":6})")}) {
        // A zero rate, a negative rate and a missing rate all count as no price. The switch then
        // changes nothing, the available text drops its dollar part, and the form can still be
        // reviewed in the token.
        auto unpriced = open(record);
        EXPECT_FALSE(unpriced->offersDollarMode());
        unpriced->switchMode();
        EXPECT_EQ(unpriced->inputMode(), Mode::token);
        unpriced->setAmount("5");
        unpriced->setRecipient(friendAddress);
        EXPECT_EQ(unpriced->conversionText(), "No USD price is known for USDC, so the amount is entered in USDC.");
        EXPECT_EQ(unpriced->availableText(), "Available: 10.00 USDC");
        EXPECT_TRUE(unpriced->canReview());
    }
    EXPECT_TRUE(open(usdc(10, 1))->offersDollarMode());
}

// The button reads as much of the text as forms a number. "1.5abc" counts as 1.5 and "1e0" as 1,
// while "abc1" starts with no number and "1e999999" is too large to be one. Exactly the balance of
// 2 is allowed, and 2.0000001 is over it.
TEST_F(SendTokenModelTest, TheFormReadsTheLeadingNumber)
{
    auto send = open(usdc(2, 1));
    EXPECT_EQ(send->availableText(), "Available: 2.00 USDC ($2.00)");
    // These extra pages replace the route while the first model lives on. Its later answers still
    // follow its own balance of 2, so a model keeps the token it was opened with.
    EXPECT_EQ(open(usdc(2450.75))->availableText(), "Available: 2,450.75 USDC ($2,450.75)"); // grouped as the lists are
    EXPECT_EQ(open(usdc(0.1234567))->availableText(), "Available: 0.123456 USDC ($0.12)");
    // With a known price an empty amount is worth "$0.00". Only an unpriced token gets the
    // sentence about entering the amount in the token.
    EXPECT_EQ(send->conversionText(), "$0.00");
    send->setRecipient(friendAddress);
    struct Case {
        QString amount;
        bool canReview;
    };
    for (const Case& c : {Case{"", false}, Case{"1.5abc", true}, Case{"abc1", false}, Case{"2", true}, Case{"2.0000001", false},
                          Case{"0", false}, Case{"-1", false}, Case{"1e0", true}, Case{"1e999999", false}}) {
        send->setAmount(c.amount);
        EXPECT_EQ(send->canReview(), c.canReview) << c.amount.toStdString();
    }
}

TEST_F(SendTokenModelTest, EveryCheckHasItsSentence)
{
    struct Case {
        Json token;
        QString recipient;
        QString amount;
        QString error; // "" when the review is reached
    };
    // An address in a single case carries no checksum, so the all-lower and all-upper forms are
    // accepted. Mixed case must match the checksum exactly. Upper-casing also changes the prefix,
    // which is why the table turns "0X" back into "0x".
    const std::string friendLower = TextCase::lower(friendAddress);
    std::string badChecksum = friendAddress;
    badChecksum[10] = 'c'; // one letter of the checksum form in the other case
    // Blanks and tabs around an address are trimmed before the check. The wrong shapes are a
    // missing 0x, 41 digits instead of 40, and letters that are not hex. Amounts are judged after
    // the cut to base units: 0.0000004 at 6 decimals is 0.4 of a unit, hence nothing, and so is
    // 0.6 of a token with no decimals. Decimals that are fractional or as large as 300 are
    // refused.
    const Case cases[] = {
        {usdc(10), QString("  ") + friendAddress + "\t", "1", ""},
        {usdc(10), QString::fromStdString(friendLower), "1", ""},
        {usdc(10), QString::fromStdString(TextCase::upper(friendLower)).replace("0X", "0x"), "1", ""},
        {usdc(10), QString::fromStdString(badChecksum), "1", SendTokenModel::invalidChecksum},
        {usdc(10), QString(friendAddress).mid(2), "1", SendTokenModel::invalidEVMAddress},
        {usdc(10), "\n\n", "1", SendTokenModel::invalidEVMAddress},
        {usdc(10), QString(friendAddress) + "0", "1", SendTokenModel::invalidEVMAddress},
        {usdc(10), "0x" + QString(40, 'g'), "1", SendTokenModel::invalidEVMAddress},
        {usdc(10), friendAddress, "10.5", SendTokenModel::insufficientBalance},
        // Cut to the token's 6 decimals it is nothing.
        {usdc(10), friendAddress, "0.0000004", SendTokenModel::amountNotPositive},
        {token(R"({"symbol":"WHOLE","balance":5,"decimals":0,"tokenAddress":"0x1"})"), friendAddress, "0.6",
         SendTokenModel::amountNotPositive},
        {token(R"({"symbol":"ODD","balance":5,"decimals":1.5,"tokenAddress":"0x1"})"), friendAddress, "1", SendTokenModel::invalidDecimals},
        {token(R"({"symbol":"ODD","balance":5,"decimals":300,"tokenAddress":"0x1"})"), friendAddress, "1", SendTokenModel::invalidDecimals},
    };
    for (const auto& c : cases) {
        auto send = open(c.token);
        send->setRecipient(c.recipient);
        send->setAmount(c.amount);
        // The button only asks whether the field holds something, while the check trims it first.
        // Two line breaks therefore enable Continue and are then refused as an address.
        if (c.recipient == "\n\n") {
            EXPECT_TRUE(send->canReview()); // line breaks count for the button
        }
        send->reviewStep();
        EXPECT_EQ(send->error(), c.error) << c.recipient.toStdString() << " " << c.amount.toStdString();
        if (c.error.isEmpty()) EXPECT_TRUE(until([&] { return send->step() == Step::review; }));
        else EXPECT_EQ(send->step(), Step::form);
        // The next edit clears the sentence.
        send->setAmount(c.amount);
        EXPECT_TRUE(send->error().isEmpty() || send->step() != Step::form);
    }
}

// The account's type picks the address rule. Solana addresses are base58 text of 32 to 44
// characters, and that alphabet has no "0". The 42 characters of a 0x address fit the length but
// not the alphabet, and 31 characters are one too few.
TEST_F(SendTokenModelTest, SolanaAccountsTakeSolanaAddresses)
{
    const std::string solanaKey = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
    EXPECT_EQ(SendTokenModel::recipientProblem(solanaKey, std::string("NON-EVM")), std::nullopt);
    EXPECT_EQ(SendTokenModel::recipientProblem(friendAddress, std::string("NON-EVM")), SendTokenModel::invalidSolanaAddress);
    EXPECT_EQ(SendTokenModel::recipientProblem(solanaKey.substr(0, 31), std::string("NON-EVM")), SendTokenModel::invalidSolanaAddress);
    EXPECT_EQ(SendTokenModel::recipientProblem(solanaKey + "0", std::string("NON-EVM")), SendTokenModel::invalidSolanaAddress);
    EXPECT_EQ(SendTokenModel::recipientProblem(solanaKey, std::string("EVM")), SendTokenModel::invalidEVMAddress);
    // Ulvar accounts and no account send to 0x addresses.
    EXPECT_EQ(SendTokenModel::recipientProblem(friendAddress, std::string("Ulvar")), std::nullopt);
    EXPECT_EQ(SendTokenModel::recipientProblem(friendAddress, std::nullopt), std::nullopt);
}

// The fee is the gas estimate times the gas price in wei: 21000 * 1000000000 is 21000000000000, or
// 0.000021 ETH. A result too small for six decimals shows as "<0.000001". A failed estimate and an
// absent one have different texts, and neither keeps the review from opening.
TEST_F(SendTokenModelTest, TheReviewShowsWhatWillBeSignedWithItsFee)
{
    struct Case {
        std::function<std::optional<std::string>(const FeeRequest&)> estimate;
        std::optional<std::string> gasPrice;
        QString fee;
    };
    const Case cases[] = {
        {[](const FeeRequest&) { return std::optional<std::string>("21000"); }, "1000000000", "~0.000021 ETH"},
        {[](const FeeRequest&) { return std::optional<std::string>("0"); }, "1000000000", "<0.000001 ETH"},
        {[](const FeeRequest&) -> std::optional<std::string> { throw WalletError("down"); }, "1", "Unable to estimate ETH"},
        {[](const FeeRequest&) { return std::optional<std::string>(); }, std::nullopt, "Unknown ETH"},
    };
    for (const auto& c : cases) {
        bench.script->estimate = c.estimate;
        bench.script->gasPrice = c.gasPrice;
        auto send = open(coin(1));
        ASSERT_TRUE(review(*send, QString("  ") + friendAddress, "0.123456789012345678"));
        EXPECT_EQ(send->feeText(), c.fee);
        EXPECT_EQ(send->title(), "Review Sending");
        // This amount has 18 significant digits, more than a double can hold, so it has to stay
        // decimal text from the form to the engine. Only the dollar value is rounded, from
        // 246.9135 to $246.91.
        EXPECT_EQ(send->sendingText(), "0.123456789012345678 ETH"); // every digit that is sent
        EXPECT_EQ(send->usdValueText(), "$246.91");
        EXPECT_EQ(send->networkText(), "Ethereum");
        // The recipient was typed with leading blanks. The review holds the trimmed address, which
        // is also the one passed to the estimate.
        EXPECT_EQ(send->review()->recipient, friendAddress);
    }
    // The estimate is asked in base units for exactly the reviewed amount.
    ASSERT_FALSE(bench.script->estimates.empty());
    EXPECT_EQ(bench.script->estimates.back(), FeeRequest::transfer(friendAddress, "123456789012345678"));

    // More digits than the token holds are cut, never rounded up; a whole-unit token sends 1 for 1.6.
    auto cut = open(usdc(10));
    // The cut happens before the estimate: 1.2345678 becomes 1.234567, so the engine is asked
    // about 1234567 base units. Fee and transfer would otherwise speak of different amounts.
    ASSERT_TRUE(review(*cut, friendAddress, "1.2345678"));
    EXPECT_EQ(cut->sendingText(), "1.234567 USDC");
    EXPECT_EQ(bench.script->estimates.back(),
              FeeRequest::token("0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48", friendAddress, "1234567"));
    auto whole = open(token(R"({"symbol":"WHOLE","balance":5,"decimals":0,"tokenAddress":"0x1"})"));
    ASSERT_TRUE(review(*whole, friendAddress, "1.6"));
    EXPECT_EQ(whole->sendingText(), "1.000000 WHOLE");

    // Back keeps the entries.
    whole->back();
    EXPECT_EQ(whole->step(), Step::form);
    EXPECT_EQ(whole->amount(), "1.6");
    EXPECT_EQ(whole->recipient(), friendAddress);
}

// The estimate is the fee itself, in the coin's smallest unit: 5000 at 9 decimals is 5000 /
// 1000000000, or 0.000005 SOL.
TEST_F(SendTokenModelTest, SolanaFeesAreLamports)
{
    const std::string solanaKey = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
    bench.chains = {test::network("\"101\"", "Solana", "SOL")};
    // This account has no private key. None is needed, because the test stops at the review and
    // signing only starts with send().
    WalletAccount account;
    account.type = "NON-EVM";
    account.publicKey = solanaKey;
    account.accountName = "Sol";
    bench.model->activeAccount().activateAccount(account, "101");
    bench.script->estimate = [](const FeeRequest&) { return std::optional<std::string>("5000"); };
    auto send = open(token(R"({"symbol":"SOL","isNative":true,"balance":2,"decimals":9,"usdRate":100})"));
    ASSERT_TRUE(review(*send, "GsbwXfJraMomNxBcjYLcG3mxkBUiyWXAB32fGbSMQRdW", "1"));
    EXPECT_EQ(send->feeText(), "~0.000005 SOL");
    EXPECT_EQ(send->usdValueText(), "$100.00");

    // No price for SOL: the review's USD value is unknown, not $0.00.
    auto unpriced = open(token(R"({"symbol":"SOL","isNative":true,"balance":2,"decimals":9,"usdRate":0})"));
    ASSERT_TRUE(review(*unpriced, "GsbwXfJraMomNxBcjYLcG3mxkBUiyWXAB32fGbSMQRdW", "1"));
    EXPECT_EQ(unpriced->usdValueText(), "\u2014");
}

// The token's networkSymbol is matched against the EVM chains without regard to case, so "bnb"
// finds chain 56. A new engine is made only for a known network other than the active one. An
// empty or unknown symbol falls back to the active engine.
TEST_F(SendTokenModelTest, ATokenOfAnotherNetworkGoesThroughItsOwnEngine)
{
    const auto probe = [&](const std::string& networkSymbol) {
        Json record = usdc(10);
        record.set("networkSymbol", networkSymbol);
        return SendTokenModel::sendEngine(record, wallets.EVM.front().publicKey, bench.model->activeAccount().engine(),
                                          EVMWallet::allChains(*bench.model->hub().storage()), [&](const std::string& chainId) {
                                              return bench.model->activeAccount().engineMaker()("EVM", wallets.EVM.front().publicKey, chainId);
                                          });
    };
    EXPECT_EQ(probe("ETH"), bench.model->activeAccount().engine());   // the active network's own
    EXPECT_EQ(probe(""), bench.model->activeAccount().engine());      // no network named
    EXPECT_EQ(probe("SOL"), bench.model->activeAccount().engine());   // no EVM network of that name
    const auto bnb = probe("bnb");
    ASSERT_TRUE(bnb);
    EXPECT_NE(bnb, bench.model->activeAccount().engine());
    EXPECT_EQ(bnb->chainId(), "56");
    // Without a public key there is no account to build another engine for, so the active one is
    // returned and the empty maker is not needed. Without an active engine the answer is null,
    // even though a key is given.
    EXPECT_EQ(SendTokenModel::sendEngine(usdc(1), "", bench.model->activeAccount().engine(), {}, {}), bench.model->activeAccount().engine());
    EXPECT_EQ(SendTokenModel::sendEngine(usdc(1), "0xabc", nullptr, {}, {}), nullptr);

    // Sent there, while the active network stays.
    Json record = usdc(10);
    record.set("networkSymbol", "BNB");
    auto send = open(record);
    ASSERT_TRUE(review(*send, friendAddress, "2"));
    // The page gives its token to the engine chosen for BNB, so the recorded transfer carries
    // chain 56. The active account's engine must still answer 1 afterwards, since sending must not
    // switch the user's network.
    send->send();
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
    ASSERT_EQ(bench.script->sends.size(), 1u);
    EXPECT_EQ(bench.script->sends[0].chainId, "56");
    EXPECT_EQ(bench.model->activeAccount().engine()->chainId(), "1");
}

TEST_F(SendTokenModelTest, TheSignerIsTheEnginesAccountNotTheStoredActiveOne)
{
    // The stored active account is the first; the page shows and sends from the second.
    bench.model->hub().session()->accounts().createAccount("EVM", "Second");
    const WalletAccount second = bench.model->hub().session()->accounts().wallets()->EVM.at(1);
    bench.model->hub().session()->accounts().activate(wallets.EVM.front());
    ASSERT_EQ(bench.model->hub().session()->accounts().wallets()->ACTIVE->publicKey, wallets.EVM.front().publicKey);
    // This moves the engine to the second account while the stored ACTIVE entry remains the first.
    // Had the signer been taken from ACTIVE, the transfer would leave an account the page does not
    // show.
    bench.unlock(second.publicKey);
    auto send = open(coin(1));
    ASSERT_TRUE(review(*send, friendAddress, "0.5"));
    send->send();
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
    ASSERT_EQ(bench.script->sends.size(), 1u);
    EXPECT_EQ(bench.script->sends[0].publicKey, second.publicKey);
    // Compared inside EXPECT_TRUE, so a failure prints the expression and not the two private
    // keys, as EXPECT_EQ would.
    EXPECT_TRUE(bench.script->sends[0].privateKey == second.privateKey.reveal());

    // An engine whose key no stored account has: nothing is signed.
    bench.unlock("0x00000000000000000000000000000000000000AA");
    // The review needs no key and opens as usual. The lookup of the signer fails only on send,
    // which raises the alert, leaves the page on the review and adds nothing to the one transfer
    // already recorded.
    auto stranger = open(coin(1));
    ASSERT_TRUE(review(*stranger, friendAddress, "0.5"));
    stranger->send();
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(bench.model->shell().alert()->title, "Transfer Failed");
    EXPECT_EQ(bench.model->shell().alert()->message.toStdString(), SessionError::noSuchAccount);
    EXPECT_EQ(stranger->step(), Step::review);
    EXPECT_EQ(bench.script->sends.size(), 1u);

    // A session locked after the review: the engine is given no key.
    bench.model->shell().clearAlert();
    bench.unlock(second.publicKey);
    auto locked = open(coin(1));
    ASSERT_TRUE(review(*locked, friendAddress, "0.5"));
    bench.model->hub().session()->lock();
    locked->send();
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(bench.model->shell().alert()->message.toStdString(), SessionError::locked);
    EXPECT_EQ(bench.script->sends.size(), 1u);
}

// The hint names one obstacle at a time. Too large an amount comes first, even with no recipient,
// then the missing recipient, then the missing amount. In dollar mode the worth is compared: $3000
// at a rate of 1 is 3000 USDC, above 2,450.75. The exact balance passes.
TEST_F(SendTokenModelTest, ADisabledContinueSaysWhy)
{
    struct Case {
        QString recipient;
        QString amount;
        bool usd;
        QString hint; // "" when Continue is enabled
    };
    const Case cases[] = {
        {"", "", false, SendTokenModel::enterRecipient},
        {friendAddress, "", false, SendTokenModel::enterAmount},
        {friendAddress, "0", false, SendTokenModel::enterAmount},
        {friendAddress, "2450.76", false, "Insufficient balance: you have 2,450.75 USDC."},
        {"", "2450.76", false, "Insufficient balance: you have 2,450.75 USDC."},
        {friendAddress, "2450.75", false, ""},
        {friendAddress, "3000", true, "Insufficient balance: you have 2,450.75 USDC."},
    };
    for (const auto& c : cases) {
        auto send = open(usdc(2450.75));
        if (c.usd) send->switchMode();
        send->setRecipient(c.recipient);
        send->setAmount(c.amount);
        EXPECT_EQ(send->formHint(), c.hint) << c.recipient.toStdString() << " " << c.amount.toStdString();
        // Button and hint must agree: Continue is enabled exactly when there is no sentence, so it
        // is never disabled without a reason shown.
        EXPECT_EQ(send->canReview(), c.hint.isEmpty());
    }
    // Without a price there are no dollars to read: the amount stays in the token, and Continue
    // opens.
    auto unpriced = open(usdc(5, 0));
    unpriced->switchMode();
    EXPECT_EQ(unpriced->inputMode(), Mode::token);
    unpriced->setRecipient(friendAddress);
    unpriced->setAmount("1");
    EXPECT_EQ(unpriced->formHint(), "");
}

TEST_F(SendTokenModelTest, TheCostsBeyondTheFeeAndWhatTheCoinCannotPay)
{
    // Fee, rent and balance are whole base units held as text. An absent fee means none is known
    // in the coin's units, and an absent balance means it could not be read, which differs from a
    // balance of "0".
    auto cost = [](std::optional<std::string> fee, std::string rent, std::optional<std::string> balance, int decimals) {
        TransferCost out;
        out.networkFee = std::move(fee);
        out.accountCreation = std::move(rent);
        out.coinBalance = std::move(balance);
        out.coinDecimals = decimals;
        return out;
    };
    using Texts = SendTokenModel::CostTexts;
    // The amount joins the total only for a native coin, since a token's units cannot be added to
    // the coin's. With 1 ETH and a fee of 21000000000000 wei, 999979000000000000 wei is the most
    // that fits, and one wei more is refused. A balance below the fee itself gets the sentence
    // without a maximum. For a new Solana account 2039280 + 5000 = 2044280 lamports are needed, so
    // 2044279 falls short. With no known fee all three texts stay empty.
    struct Case {
        const char* name;
        TransferCost cost;
        std::string symbol;
        bool native;
        std::string amount;
        Texts texts;
    } cases[] = {
        // A coin sent with its fee in the same coin: the total is what leaves the balance, to the wei.
        {"a coin that covers amount and fee", cost("21000000000000", "0", "1000000000000000000", 18), "ETH", true,
         "999979000000000000", {"", "1.0 ETH", ""}},
        {"a SOL transfer", cost("5000", "0", "1000000000", 9), "SOL", true, "500000000", {"", "0.500005 SOL", ""}},
        {"one wei short", cost("21000000000000", "0", "1000000000000000000", 18), "ETH", true, "999979000000000001",
         {"", "1.000000000000000001 ETH",
          "Your balance of 1.0 ETH does not cover the amount and the network fee. You can send at most 0.999979 ETH."}},
        {"the whole balance of a coin", cost("21000000000000", "0", "1000000000000000000", 18), "ETH", true,
         "1000000000000000000",
         {"", "1.000021 ETH", "Your balance of 1.0 ETH does not cover the amount and the network fee. You can send at most 0.999979 ETH."}},
        {"a coin below the fee", cost("21000000000000", "0", "20000000000000", 18), "ETH", true, "1",
         {"", "0.000021000000000001 ETH", "Your balance of 0.00002 ETH does not cover the network fee (0.000021 ETH). Add ETH to send this."}},
        {"a token without the coin for its fee", cost("21000000000000", "0", "0", 18), "ETH", false, "5000000",
         {"", "", "Your balance of 0.0 ETH does not cover the network fee (0.000021 ETH). Add ETH to send this."}},
        {"a token to a new Solana account", cost("5000", "2039280", "1000000000", 9), "SOL", false, "100000",
         {"0.00203928 SOL", "0.00204428 SOL", ""}},
        {"a new account the SOL cannot pay", cost("5000", "2039280", "2044279", 9), "SOL", false, "100000",
         {"0.00203928 SOL", "0.00204428 SOL",
          "Your balance of 0.002044279 SOL does not cover the network fee and the creation of the recipient's token account "
          "(0.00204428 SOL). Add SOL to send this."}},
        {"exactly enough for the new account", cost("5000", "2039280", "2044280", 9), "SOL", false, "100000",
         {"0.00203928 SOL", "0.00204428 SOL", ""}},
        {"an unread balance refuses nothing", cost("5000", "2039280", std::nullopt, 9), "SOL", false, "1",
         {"0.00203928 SOL", "0.00204428 SOL", ""}},
        {"no fee in the coin's units", cost(std::nullopt, "0", "0", 18), "ETH", true, "1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts texts = SendTokenModel::costTexts(c.cost, c.symbol, c.native, c.amount);
        EXPECT_EQ(texts.accountCreation, c.texts.accountCreation);
        EXPECT_EQ(texts.totalCost, c.texts.totalCost);
        EXPECT_EQ(texts.shortfall, c.texts.shortfall);
    }
}

// The review says, before Send, that the coin does not cover amount and fee; Send stays disabled
// with that sentence and sends nothing.
TEST_F(SendTokenModelTest, TheReviewRefusesWhatTheCoinCannotPay)
{
    // 21000 gas at 1000000000 wei costs 0.000021 ETH, and the coin balance is exactly 1 ETH. The
    // form lets the whole 1 through because it compares the amount alone with the balance. The fee
    // is only known on the review, so the refusal belongs there.
    bench.script->estimate = [](const FeeRequest&) { return std::optional<std::string>("21000"); };
    bench.script->gasPrice = "1000000000";
    bench.script->coinBalance = "1000000000000000000";
    auto send = open(coin(1));
    ASSERT_TRUE(review(*send, friendAddress, "1"));
    EXPECT_FALSE(send->canSend());
    EXPECT_EQ(send->sendHint(),
              "Your balance of 1.0 ETH does not cover the amount and the network fee. You can send at most 0.999979 ETH.");
    send->send();
    EXPECT_EQ(send->step(), Step::review);
    // Draining the pool first means a transfer wrongly queued by send() would have been recorded
    // by now. Without it the empty list could merely be early.
    bench.pool.waitForDone();
    EXPECT_TRUE(bench.script->sends.empty());

    send->back();
    // 0.999979 + 0.000021 is exactly 1, so the maximum named in the hint must itself be accepted.
    send->setAmount("0.999979");
    send->reviewStep();
    ASSERT_TRUE(until([&] { return send->step() == Step::review; }));
    EXPECT_TRUE(send->canSend());
    EXPECT_EQ(send->sendHint(), "");
}

TEST_F(SendTokenModelTest, SendActsOnceAndHandsOverExactlyWhatWasSent)
{
    auto send = open(coin(1));
    ASSERT_TRUE(review(*send, QString("  ") + friendAddress + "  ", "0.123456789012345678"));
    send->send();
    // The first call has already moved the step to sending before it returns, so the second finds
    // nothing to review and does nothing. Two recorded transfers would mean the money left twice.
    send->send(); // a double click
    EXPECT_EQ(send->step(), Step::sending);
    EXPECT_EQ(send->title(), "Send Token");
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
    ASSERT_EQ(bench.script->sends.size(), 1u);
    const auto& sent = bench.script->sends[0];
    EXPECT_EQ(sent.to, friendAddress);
    EXPECT_EQ(sent.amount, "0.123456789012345678");
    EXPECT_EQ(sent.decimals, 18);
    EXPECT_EQ(sent.token, "");

    // The result page is built from the host alone, so everything it shows must have been handed
    // over by the send: the full-precision amount, the trimmed recipient, the hash and the dollar
    // value.
    TransferCompleteModel result(*bench.host);
    EXPECT_TRUE(result.isComplete());
    EXPECT_FALSE(result.isPending());
    EXPECT_EQ(result.title(), "Transfer Complete");
    EXPECT_EQ(result.amountText(), "0.123456789012345678 ETH");
    EXPECT_EQ(result.hash(), "0xhash-1-1");
    EXPECT_EQ(result.recipient(), friendAddress);
    EXPECT_EQ(result.approxValue(), "$246.91");
    EXPECT_EQ(result.explorerButtonURL(), "https://explorer.example/tx/0xhash-1-1");
    // Going back from the result never returns to the filled form.
    bench.model->shell().back();
    EXPECT_NE(bench.model->shell().path(), "/wallet/send");
}

TEST_F(SendTokenModelTest, FailuresKeepTheReviewAndPendingIsNoFailure)
{
    // A WalletError's own text is shown to the user. Any other exception is replaced by a general
    // sentence, since its text may hold internals such as a key. The fee rise is thrown here as a
    // plain WalletError, so it is recognised by its sentence and not by its type.
    struct Case {
        std::function<SentTransfer(const test::EngineScript::Sent&)> send;
        QString alert;   // "" when the result page opens
        bool pending = false;
        Step after = Step::review; // where a failure leaves the page
    };
    // The last two cases did reach the network. The third value of SentTransfer marks a transfer
    // as pending. The text in the second, here about the history, is no failure: the result page
    // opens as complete and without a note.
    const Case cases[] = {
        // A fee that rose past the review: back to the form, so the next review shows the new fee.
        {[](const auto&) -> SentTransfer { throw WalletError(std::string(FeeRiseError::sentence)); },
         QString::fromUtf8(FeeRiseError::sentence.data(), static_cast<qsizetype>(FeeRiseError::sentence.size())), false,
         Step::form},
        {[](const auto&) -> SentTransfer { throw WalletError("Native transfers are not available on this network."); },
         "Native transfers are not available on this network."},
        {[](const auto&) -> SentTransfer { throw std::runtime_error("socket closed, key 0x…"); }, SendTokenModel::transactionFailed},
        {[](const auto&) { return SentTransfer{"0xpending", std::nullopt, true}; }, "", true},
        {[](const auto&) { return SentTransfer{"0xrecorded", std::string("history unavailable"), false}; }, ""},
    };
    for (const auto& c : cases) {
        // Each round starts without an alert and away from the result page. The waits below look
        // at just those two things and would otherwise end on what the previous case left.
        bench.model->shell().setAlert(std::nullopt);
        bench.model->shell().go("/wallet");
        bench.script->send = c.send;
        auto send = open(usdc(10));
        ASSERT_TRUE(review(*send, friendAddress, "1"));
        send->send();
        if (!c.alert.isEmpty()) {
            ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
            EXPECT_EQ(bench.model->shell().alert()->title, "Transfer Failed");
            EXPECT_EQ(bench.model->shell().alert()->message, c.alert);
            EXPECT_EQ(send->step(), c.after);
            EXPECT_EQ(bench.model->shell().path(), "/wallet/send");
            continue;
        }
        ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
        TransferCompleteModel result(*bench.host);
        EXPECT_EQ(result.isPending(), c.pending);
        EXPECT_EQ(result.title(), c.pending ? "Transfer Pending" : "Transfer Complete");
        EXPECT_EQ(result.note().isEmpty(), !c.pending);
    }
}

TEST_F(SendTokenModelTest, TheSendOutlivesItsPage)
{
    // The scripted engine blocks on this gate, which keeps the transfer in flight until the test
    // opens it. The gate is shared and captured by value, so it lives as long as the engine's
    // callback does.
    auto gate = std::make_shared<test::EngineScript::Gate>();
    bench.script->send = [this, gate](const auto&) {
        std::unique_lock lock(bench.script->mutex);
        bench.script->wake.wait(lock, [&] { return gate->open; });
        return SentTransfer{"0xlate", std::nullopt, false};
    };
    {
        auto send = open(usdc(10));
        ASSERT_TRUE(review(*send, friendAddress, "1"));
        send->send();
        // During sending, back() leaves for the wallet and not for the form. The model is then
        // destroyed at the end of the scope, before the gate opens, so the send may not rely on
        // the page for anything it needs to finish.
        send->back(); // leaves the page
    }
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
    bench.script->open(gate);
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/transfer-complete"; }));
    EXPECT_EQ(TransferCompleteModel(*bench.host).hash(), "0xlate");

    // Locked meanwhile: the result is raised as an alert, not lost.
    auto second = std::make_shared<test::EngineScript::Gate>();
    bench.script->send = [this, second](const auto&) {
        std::unique_lock lock(bench.script->mutex);
        bench.script->wake.wait(lock, [&] { return second->open; });
        return SentTransfer{"0xwhilelocked", std::nullopt, true};
    };
    bench.model->shell().go("/wallet");
    auto send = open(usdc(10));
    ASSERT_TRUE(review(*send, friendAddress, "1"));
    send->send();
    // Locked while the engine is still waiting, so the outcome arrives in a shell that may not
    // open the result page. The alert has to carry the hash, and its title tells a pending
    // transfer from a failed one.
    bench.model->shell().setState(AuthSession::State::locked);
    bench.script->open(second);
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(bench.model->shell().alert()->title, "Transfer Pending");
    EXPECT_TRUE(bench.model->shell().alert()->message.contains("0xwhilelocked"));
}

// The list is read from storage on each openContacts(), so a change made after the first opening
// shows on the next one.
TEST_F(SendTokenModelTest, ContactsComeFromStorage)
{
    auto send = open(usdc(10));
    send->openContacts();
    EXPECT_TRUE(send->showsContacts());
    EXPECT_TRUE(send->contacts().empty());
    send->closeContacts();

    // The second record has a number as its name and no address. It stays in the list with both
    // texts empty, which keeps the indexes used by pickContact() in line with storage.
    bench.model->hub().storage()->setObject("contacts", Json::parse(R"([{"id":"1","name":"Ana","address":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","chainType":"EVM"},
        {"id":"2","name":7,"chainType":"EVM"}])"));
    send->openContacts();
    ASSERT_EQ(send->contacts().size(), 2u);
    EXPECT_EQ(send->contacts()[1], (SendTokenModel::Contact{"", ""}));
    send->pickContact(0);
    EXPECT_FALSE(send->showsContacts());
    EXPECT_EQ(send->recipient(), friendAddress);
    EXPECT_EQ(send->selectedContactName(), "Ana");
    // Typing another recipient drops the contact's name, which would otherwise stand beside an
    // address that is not that contact's.
    send->setRecipient("0x1");
    EXPECT_EQ(send->selectedContactName(), "");

    // Not a list of records: none.
    bench.model->hub().storage()->setObject("contacts", Json::parse(R"([{"name":"A"}, 3])"));
    send->openContacts();
    EXPECT_TRUE(send->contacts().empty());
}

TEST_F(SendTokenModelTest, WithoutATokenThereIsNothingToSend)
{
    // Opened without route state and not through open(), which always attaches a token. Each call
    // must then do nothing: the step stays on the form and no transfer is recorded.
    bench.model->shell().go("/wallet/send");
    SendTokenModel send(*bench.host, &bench.pool);
    EXPECT_FALSE(send.token());
    send.setRecipient(friendAddress);
    send.setAmount("1");
    send.reviewStep();
    send.send();
    EXPECT_EQ(send.step(), Step::form);
    EXPECT_TRUE(bench.script->sends.empty());
}
