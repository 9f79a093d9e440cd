// The create-account and import-key pages over a real account store and the private keyring: the
// key's type, the store's failures as the pages' sentences, the new account made active with its
// engine, and the key's text gone from the page once imported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include <QLineEdit>

#include "AccountsBench.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "ProcessLog.hpp"
#include "ReleaseMark.hpp"
#include "Storage/SecretStore.hpp"
#include "Views/Wallet/AccountForm.hpp"
#include "Views/Wallet/CreateAccountModel.hpp"
#include "Views/Wallet/CreateAccountView.hpp"
#include "Views/Wallet/ImportPrivateKeyModel.hpp"
#include "Views/Wallet/ImportPrivateKeyView.hpp"

using namespace kovra;
using test::AccountsBench;
using test::until;

namespace {

// 64 hex digits without the digit 0: also 64 characters of the Base58 alphabet.
const std::string hexWithoutZero = "1a2b3c4d5e6f7a8b9c1d2e3f4a5b6c7d8e9f1a2b3c4d5e6f7a8b9c1d2e3f4a5b";

} // namespace

// Takes accounts from form input to the stored, active wallet, and checks what each page shows on
// the way. A form model's submit() checks the fields, then runs the store call on the bench's
// pool, so tests wait with until() before they read the outcome. Success moves the shell to
// /wallet, while failure leaves the path alone and sets an alert. Two tests call
// AccountForm::submit directly with a store call of their own, to control how it fails or to see
// when it is released. The last one works the real views.
TEST(AccountForms, KeyTypes)
{
    const std::string solana88 = test::AccountKeys().otherSolanaKey();
    // The cases below cut this key to exact lengths, so they mean what they say only if it has 88
    // characters.
    ASSERT_EQ(solana88.size(), 88u);
    struct Case {
        std::string key;
        const char* type;
    };
    // Pins the order and the limits of the check. 64 hex digits, with or without 0x, are tried
    // first; then Base58 text counts as NON-EVM at 43 and at 88 characters, but not at 42 or 89.
    // Whatever fits neither form falls back to EVM, even an empty key, so the answer EVM does not
    // mean that the key is valid.
    const Case cases[] = {
        {"0x" + hexWithoutZero, "EVM"},
        {hexWithoutZero, "EVM"}, // hex first: Base58 would take it
        {"0x" + std::string(64, 'A'), "EVM"},
        {std::string(64, 'f'), "EVM"},
        {std::string(63, 'f') + "0", "EVM"},
        {solana88, "NON-EVM"},
        {solana88.substr(0, 43), "NON-EVM"},
        {solana88.substr(0, 42), "EVM"},
        {solana88 + "1", "EVM"},            // 89 characters
        {solana88.substr(0, 60) + "0", "EVM"}, // 0 is no Base58 digit
        {"0x" + std::string(63, 'a'), "EVM"},
        {"", "EVM"},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportPrivateKeyModel::keyType(c.key), c.type) << c.key;
}

TEST(AccountForms, CreateMakesTheNewAccountActive)
{
    AccountsBench bench;
    CreateAccountModel page(*bench.host, &bench.pool);
    page.setName(QStringLiteral("  \t"));
    EXPECT_FALSE(page.canSubmit());
    // A newline gets past canSubmit(), which stops spaces and tabs, so here submit() itself has to
    // refuse the name. It does so before any work starts, which is why the alert is read without
    // waiting.
    page.setName(QStringLiteral("\n"));
    EXPECT_TRUE(page.canSubmit());
    page.submit();
    EXPECT_EQ(bench.alertText(), "Error: Account name cannot be empty.");
    EXPECT_FALSE(page.isLoading());

    // The path must start somewhere other than /wallet for the later check to prove that the page
    // moved on.
    bench.model->shell().go(QStringLiteral("/wallet/create-account"));
    page.setName(QStringLiteral(" Savings "));
    page.submit();
    // The store works on the pool: the page shows that it does.
    EXPECT_TRUE(page.isLoading());
    EXPECT_EQ(page.buttonTitle(), "Creating Account...");
    // While the store works, the form takes no second submission.
    EXPECT_FALSE(page.canSubmit());
    ASSERT_TRUE(until([&] { return !page.isLoading(); }));
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
    // Looked up without the typed spaces: the name is trimmed before it is stored.
    const AccountInfo savings = bench.stored("EVM", "Savings");
    // The active account, its engine and the store's own ACTIVE entry must all name the new
    // wallet; if one lagged behind, the app would show one account and act for another.
    EXPECT_EQ(bench.model->activeAccount().account()->publicKey, savings.publicKey);
    EXPECT_EQ(bench.model->activeAccount().engine()->publicKey(), savings.publicKey);
    EXPECT_EQ(bench.wallets().ACTIVE->publicKey, savings.publicKey);
    ASSERT_EQ(bench.reported.size(), 1u);
    EXPECT_EQ(bench.reported[0], savings.publicKey);

    // The same name again fails with the store's sentence; other letters are another name.
    bench.model->shell().go(QStringLiteral("/wallet/create-account"));
    page.setName(QStringLiteral("Savings"));
    page.submit();
    ASSERT_TRUE(until([&] { return !page.isLoading(); }));
    EXPECT_EQ(bench.alertText(), "Error: Account name already exist. Please try with different account name.");
    EXPECT_EQ(bench.model->shell().path(), "/wallet/create-account");
    // A refused name stays in the field so that the user can change it.
    EXPECT_EQ(page.name(), "Savings");
    page.setName(QStringLiteral("SAVINGS"));
    page.submit();
    ASSERT_TRUE(until([&] { return !page.isLoading(); }));
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "SAVINGS");
    // "Account 1" from the bench, "Savings" and "SAVINGS". The refused duplicate added nothing.
    EXPECT_EQ(bench.wallets().EVM.size(), 3u);
}

TEST(AccountForms, TheDeletedAccountsOfThePhraseCanBeMadeAgain)
{
    AccountsBench bench; // "Account 1": the phrase's first EVM account, alone
    const std::string account1 = bench.stored("EVM", "Account 1").publicKey;
    struct Case {
        int choice;
        const char* type;
        std::string publicKey; // the phrase's first account of the type
        bool reported;         // only EVM wallets are reported
    };
    // An Ulvar account has the same public key as the phrase's first EVM account, so it can be
    // made while "Account 1" exists: the same key under another type is no duplicate.
    const Case cases[] = {
        {2, "NON-EVM", bench.keys.file["solana"][0]["publicKey"], false},
        {1, "Ulvar", account1, false},
    };
    // Titles and stored types differ: choice 2 reads "Solana" on the page but gives the type
    // "NON-EVM".
    EXPECT_EQ(CreateAccountModel::typeTitles(), (QStringList{"EVM", "Ulvar", "Solana"}));
    for (const Case& c : cases) {
        // Made, deleted, and made again: the same account of the phrase comes back.
        for (const char* name : {"Phrase account", "Phrase account again"}) {
            bench.reported.clear();
            bench.model->shell().go(QStringLiteral("/wallet/create-account"));
            // A new page for each round, so the type starts at EVM again and the choice has to be
            // made anew.
            CreateAccountModel page(*bench.host, &bench.pool);
            EXPECT_EQ(page.type(), "EVM");
            page.setTypeIndex(c.choice);
            EXPECT_EQ(page.type(), c.type);
            page.setName(QString::fromLatin1(name));
            page.submit();
            ASSERT_TRUE(until([&] { return !page.isLoading(); })) << c.type;
            EXPECT_EQ(bench.alertText(), "") << c.type;
            const AccountInfo made = bench.stored(c.type, name);
            EXPECT_EQ(made.publicKey, c.publicKey) << c.type;
            EXPECT_TRUE(made.createdFromSeed) << c.type;
            EXPECT_EQ(bench.model->activeAccount().account()->type, c.type);
            EXPECT_EQ(bench.model->activeAccount().engine()->publicKey(), c.publicKey);
            EXPECT_EQ(bench.reported.empty(), !c.reported) << c.type;
            EXPECT_EQ(bench.model->shell().path(), "/wallet");
            // Without this the second round would find the phrase's first account of this type
            // still in place.
            bench.store().deleteAccount(made);
        }
    }
    EXPECT_EQ(bench.wallets().all().size(), 1u);
}

TEST(AccountForms, ImportsEVMAndSolanaKeys)
{
    AccountsBench bench;
    struct Case {
        const char* name;
        std::string key;
        const char* type;
        std::string address;
        bool reported;
    };
    const test::AccountKeys keys;
    // Kept in a variable because it is used twice without its first two characters, the 0x: as
    // typed input and in the log search at the end.
    std::string evmKey = keys.otherEVMKey();
    const Case cases[] = {
        {"EVM without 0x, spaces around", "  " + evmKey.substr(2) + "\n", "EVM", keys.otherEVMAddress(), true},
        {"hex without a 0 digit", hexWithoutZero, "EVM", "", true},
        {"Solana", " " + keys.otherSolanaKey() + " ", "NON-EVM", keys.otherSolanaAddress(), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Imported " + std::to_string(++n);
        // Cleared so that the count below belongs to this import alone.
        bench.reported.clear();
        bench.model->shell().go(QStringLiteral("/wallet/import-key"));
        ImportPrivateKeyModel page(*bench.host, &bench.pool);
        page.setName(QString::fromStdString(name));
        page.setKey(QString::fromStdString(c.key));
        EXPECT_TRUE(page.canSubmit()) << c.name;
        page.submit();
        EXPECT_EQ(page.buttonTitle(), "Importing...") << c.name;
        ASSERT_TRUE(until([&] { return !page.isLoading(); })) << c.name;
        EXPECT_EQ(bench.model->shell().path(), "/wallet") << c.name << " " << bench.alertText().toStdString();
        const AccountInfo added = bench.stored(c.type, name);
        // A case without a known address is still checked for its type, its name and its place as
        // the active account.
        if (!c.address.empty()) {
            EXPECT_EQ(added.publicKey, c.address) << c.name;
        }
        EXPECT_EQ(bench.model->activeAccount().account()->publicKey, added.publicKey) << c.name;
        EXPECT_EQ(bench.model->activeAccount().account()->type, c.type) << c.name;
        // The latest engine request must be for the imported account, with the type found from the
        // key.
        EXPECT_EQ(bench.engines.back(), (test::EngineRequest{c.type, added.publicKey, ""})) << c.name;
        EXPECT_EQ(bench.reported.size(), c.reported ? 1u : 0u) << c.name;
        // After success the page no longer holds the key; after a failure it does, as the next
        // test checks.
        EXPECT_FALSE(page.hasKey()) << c.name;
    }
    // Neither key reached the log.
    const std::string log = test::readFile(test::processLog());
    // Searching without the 0x finds the key in a log line whether or not the prefix was written.
    EXPECT_EQ(log.find(evmKey.substr(2)), std::string::npos);
    EXPECT_EQ(log.find(keys.otherSolanaKey()), std::string::npos);
}

TEST(AccountForms, ImportFailuresKeepTheFormAndSayOneSentence)
{
    AccountsBench bench;
    const test::AccountKeys keys;
    bench.model->shell().go(QStringLiteral("/wallet/import-key"));
    ImportPrivateKeyModel page(*bench.host, &bench.pool);
    // Blank spaces do not count as a name, so a key alone is not enough to submit.
    page.setName(QStringLiteral("   "));
    page.setKey(QStringLiteral("abc"));
    EXPECT_FALSE(page.canSubmit());
    // As on the create page, a newline passes canSubmit() and is refused by submit(), before the
    // store is asked.
    page.setName(QStringLiteral("\n"));
    page.submit();
    EXPECT_EQ(bench.alertText(), "Error: Account name and private key are required.");

    // The store says what is wrong.
    struct Case {
        const char* name;
        QString accountName;
        std::string key;
        const char* sentence;
    };
    const QString taken = QString::fromStdString(bench.wallets().EVM.at(0).accountName);
    // Each case has one fault, so its sentence can come from that fault alone: the account's own
    // key goes with a free name, and the name in use goes with a new key. The 42 characters are
    // one short of the Solana minimum, so they are tried as an EVM key and refused.
    const Case cases[] = {
        {"not a key", "Other", "not a key at all", "Invalid private key. Please try with valid private key."},
        {"42 Base58 characters", "Other", keys.otherSolanaKey().substr(0, 42),
         "Invalid private key. Please try with valid private key."},
        {"the key of an account already there", "Other",
         test::fixture("keys/account-sequence.json")["evm"][0]["privateKey"],
         "Account already exist. Please try with different private key."},
        {"a name in use", taken, keys.otherEVMKey(),
         "Account name already exist. Please try with different account name."},
    };
    for (const Case& c : cases) {
        // The first two cases expect the same sentence; an alert left over from one would let the
        // next pass unproved.
        bench.model->shell().setAlert(std::nullopt);
        page.setName(c.accountName);
        page.setKey(QString::fromStdString(c.key));
        page.submit();
        ASSERT_TRUE(until([&] { return !page.isLoading(); })) << c.name;
        EXPECT_EQ(bench.alertText(), QStringLiteral("Error: ") + c.sentence) << c.name;
        EXPECT_TRUE(page.hasKey()) << c.name; // to be corrected
        EXPECT_EQ(bench.model->shell().path(), "/wallet/import-key") << c.name;
    }
    // None of the failed imports left an account behind.
    EXPECT_EQ(bench.wallets().all().size(), 1u);
}

TEST(AccountForms, OnlyAnUnexpectedFailureSaysTheFormsOwnSentence)
{
    AccountsBench bench;
    bench.model->shell().go(QStringLiteral("/wallet/create-account"));
    struct Case {
        const char* name;
        // Takes the place of the store call, so a case can throw exactly the failure it wants.
        std::function<void(AccountsPort&)> add;
        QString alert;
    };
    // The expected text is read from the error itself, so the test follows its wording.
    const std::string locked = KeychainError(KeychainError::interactionNotAllowed).what();
    // A KeychainError carries a sentence meant for the user and is shown as it is. The text of a
    // std::length_error would tell the user nothing, so the submission's own failure sentence
    // replaces it.
    const Case cases[] = {
        {"another library's failure", [](AccountsPort&) { throw std::length_error("basic_string::_M_create"); },
         QStringLiteral("Error: Failed to create account.")},
        {"a locked keyring", [](AccountsPort&) { throw KeychainError(KeychainError::interactionNotAllowed); },
         QStringLiteral("Error: ") + QString::fromStdString(locked)},
    };
    for (const Case& c : cases) {
        bench.model->shell().setAlert(std::nullopt);
        // Empty until the callback runs, which keeps "not finished yet" apart from "finished and
        // failed".
        std::optional<bool> added;
        AccountForm::Submission submission;
        submission.add = c.add;
        submission.type = std::string(AccountTypes::EVM);
        submission.name = "Any";
        submission.failure = QStringLiteral("Failed to create account.");
        // A bare QObject is enough for submit(), so the shared code is tested without either form.
        QObject page;
        AccountForm::submit(*bench.host, &page, std::move(submission), [&](bool ok) { added = ok; }, &bench.pool);
        ASSERT_TRUE(until([&] { return added.has_value(); })) << c.name;
        EXPECT_FALSE(*added) << c.name;
        EXPECT_EQ(bench.alertText(), c.alert) << c.name;
        EXPECT_EQ(bench.model->shell().path(), "/wallet/create-account") << c.name;
    }
    EXPECT_EQ(bench.wallets().all().size(), 1u);
}

// The store call holds the key or phrase: it is let go as soon as the call ends, before the page
// hears how it went, whether the account was added or not.
TEST(AccountForms, TheStoreCallIsLetGoAsSoonAsItEnds)
{
    AccountsBench bench;
    const test::AccountKeys keys;
    bench.model->shell().go(QStringLiteral("/wallet/import-key"));
    struct Case {
        const char* name;
        std::string key;
        bool added;
    };
    const Case cases[] = {
        {"not a key", "not a key at all", false},
        {"a key", keys.otherEVMKey(), true},
    };
    for (const Case& c : cases) {
        // Shared by the mark and the callback, so both write to one list and their order can be
        // compared.
        const auto events = std::make_shared<std::vector<std::string>>();
        AccountForm::Submission submission;
        // The mark is captured beside the key, so both go when the call's captures are destroyed.
        // Its "released" entry therefore tells when the key was let go.
        submission.add = [mark = test::ReleaseMark::in(events), key = std::make_shared<SecretString>(c.key),
                          name = std::string(c.name)](AccountsPort& accounts) {
            accounts.importPrivateKey(AccountTypes::EVM, *key, name);
        };
        submission.type = std::string(AccountTypes::EVM);
        submission.name = c.name;
        submission.failure = QStringLiteral("Failed to import private key.");
        QObject page;
        std::optional<bool> added;
        // The submission has to be moved in. A copy left in this scope would keep the mark alive
        // past the callback, and "released" would not come first.
        AccountForm::submit(*bench.host, &page, std::move(submission), [&, events](bool ok) {
            added = ok;
            events->push_back("finished");
        }, &bench.pool);
        // Waits for both entries, not just for the callback, so the order is compared once the
        // list is complete.
        ASSERT_TRUE(until([&] { return events->size() == 2; })) << c.name;
        EXPECT_EQ(added, c.added) << c.name;
        EXPECT_EQ(*events, (std::vector<std::string>{"released", "finished"})) << c.name;
    }
}

TEST(AccountFormViews, TheKeyFieldIsMaskedAndEmptiedOnceImported)
{
    AccountsBench bench;
    bench.model->shell().go(QStringLiteral("/wallet/import-key"));
    ImportPrivateKeyView view(new ImportPrivateKeyModel(*bench.host, &bench.pool));
    view.resize(800, 600);
    view.show();
    EXPECT_EQ(view.keyField()->edit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view.submitButton()->isEnabled());
    QTest::keyClicks(view.nameField()->edit(), QStringLiteral("Cold"));
    // A name without a key is not enough.
    EXPECT_FALSE(view.submitButton()->isEnabled());
    // Text set by code must reach the model just as typed text does, or the button would stay
    // disabled.
    view.keyField()->setText(QString::fromStdString(bench.keys.otherEVMKey()));
    ASSERT_TRUE(view.submitButton()->isEnabled());
    EXPECT_EQ(view.submitButton()->text(), "Import Wallet");
    view.submitButton()->click();
    EXPECT_EQ(view.submitButton()->text(), "Importing...");
    // A second click during the import can do nothing.
    EXPECT_FALSE(view.submitButton()->isEnabled());
    ASSERT_TRUE(until([&] { return bench.model->shell().path() == "/wallet"; }));
    // Reaching /wallet and the end of loading are waited for separately, so the field is read only
    // after both.
    ASSERT_TRUE(until([&] { return !view.model().isLoading(); }));
    // The widget has a text of its own, so emptying the model alone would leave the key on the
    // page.
    EXPECT_TRUE(view.keyField()->text().isEmpty());
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "Cold");

    // The shell is already at /wallet from the import, so the path cannot show that this creation
    // is done; the wait below watches isLoading() instead.
    CreateAccountView create(new CreateAccountModel(*bench.host, &bench.pool));
    create.show();
    EXPECT_FALSE(create.submitButton()->isEnabled());
    QTest::keyClicks(create.nameField()->edit(), QStringLiteral("Spending"));
    EXPECT_TRUE(create.submitButton()->isEnabled());
    EXPECT_EQ(create.submitButton()->text(), "Create Account");
    EXPECT_EQ(create.typePicker()->current(), 0);
    // Segment 2 is the "Solana" title, stored as "NON-EVM".
    create.typePicker()->segment(2)->click();
    EXPECT_EQ(create.model().type(), "NON-EVM");
    create.submitButton()->click();
    EXPECT_EQ(create.submitButton()->text(), "Creating Account...");
    // The type is locked while the account is being made, so the page keeps showing the type that
    // was submitted.
    EXPECT_FALSE(create.typePicker()->isEnabled());
    ASSERT_TRUE(until([&] { return !create.model().isLoading(); }));
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "Spending");
    EXPECT_EQ(bench.model->activeAccount().account()->type, "NON-EVM");
}
