// The account list over a real account store and the private keyring: its order, search and hidden
// filter, switching the active account, copying, renaming, hiding and deleting, and the screen's
// real widgets offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "AccountsBench.hpp"
#include "App/FrameModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/ElidedLabel.hpp"
#include "Kit/Fields.hpp"
#include "Kit/RouteView.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SidebarView.hpp"
#include "Views/Wallet/AccountListModel.hpp"
#include "Views/Wallet/AccountRow.hpp"
#include "Views/Wallet/CreateAccountView.hpp"
#include "Views/Wallet/ImportPrivateKeyView.hpp"
#include "Views/Wallet/ImportTokenView.hpp"
#include "Views/Wallet/WalletRoutes.hpp"
#include "Views/Wallet/WalletListModel.hpp"
#include "Views/Wallet/WalletListView.hpp"

using namespace kovra;
using test::AccountsBench;
using test::until;

namespace {

// Fills the three fields that the filter test depends on: the type, the name and the address.
AccountInfo account(const std::string& type, const std::string& name, const std::string& key)
{
    AccountInfo a;
    a.type = type;
    a.accountName = name;
    a.publicKey = key;
    return a;
}

// The test has to be a template: for a type without privateKey the requires-expression then gives
// false, where the same expression outside a template would be a compile error.
template <typename Account>
constexpr bool holdsAKey = requires(const Account& account) { account.privateKey; };
// Shows that the check can succeed at all. If the field were renamed, the negative check on
// AccountInfo further down would still pass and prove nothing, but this line would stop the build.
static_assert(holdsAKey<WalletAccount>);

// Keeps the order of the accounts, so comparing two results checks the order as well as the
// content.
std::vector<std::string> names(const std::vector<AccountInfo>& accounts)
{
    std::vector<std::string> out;
    for (const auto& a : accounts) out.push_back(a.accountName);
    return out;
}

// A bench with one account of each kind besides the sign-up's "Account 1".
struct ListBench : AccountsBench {
    // Together with "Account 1" this makes four accounts. "Sol Main" is added before "Ulvar
    // Vault", yet the tests expect it after that one, so the order on screen is by kind and not by
    // time of creation.
    ListBench()
    {
        store().createAccount("EVM", "Savings");
        store().importPrivateKey("NON-EVM", SecretString(keys.otherSolanaKey()), "Sol Main", false);
        store().createAccount("Ulvar", "Ulvar Vault");
        // The store made the last one active; the model follows the first again.
        model->activeAccount().changeActiveAccount(stored("EVM", "Account 1"));
        // Drops what the set-up itself reported, so that the tests count reports from zero.
        reported.clear();
    }
    // The route and its state are set before the model is built, so the model can find returnTo
    // from the start. The accounts are read in the background on the pool, and waiting for the end
    // of that read lets callers index wallets() at once. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<WalletListModel> open(const QVariantMap& state = {})
    {
        model->shell().go(QStringLiteral("/wallet/accounts"), false, state);
        auto list = std::make_unique<WalletListModel>(*host, &pool);
        EXPECT_TRUE(until([&] { return !list->isLoading(); }));
        return list;
    }
    // Renaming, hiding and deleting finish after their call has returned. Tests wait here before
    // they read the result, and assert the outcome so that a hang shows up as a failure.
    static bool idle(WalletListModel& list) { return until([&] { return !list.isBusy(); }); }
};

} // namespace

TEST(WalletList, ListsEVMThenUlvarThenSolanaAsStored)
{
    ListBench bench;
    auto list = bench.open();
    EXPECT_EQ(names(list->wallets()), (std::vector<std::string>{"Account 1", "Savings", "Ulvar Vault", "Sol Main"}));
    // With an empty search and nothing hidden, the filter must leave the list and its order as
    // they are.
    EXPECT_EQ(names(list->visible()), names(list->wallets()));
    EXPECT_TRUE(list->isActive(list->wallets()[0]));
    EXPECT_FALSE(list->isActive(list->wallets()[1]));
    // "Ulvar Vault" has the address of "Account 1", but is another account: one row is the active one.
    ASSERT_EQ(list->wallets()[2].publicKey, list->wallets()[0].publicKey);
    // isActive() therefore has to compare more than the public key. With the key alone, rows 0 and
    // 2 would both be marked.
    EXPECT_FALSE(list->isActive(list->wallets()[2]));
    // The screen names accounts; what it holds of them has no key.
    static_assert(!holdsAKey<AccountInfo>);
}

// The filter is a static function of the accounts, the hidden keys, the search text and the
// switch, so the table runs without a bench or a store.
TEST(WalletList, SearchAndTheHiddenFilter)
{
    const std::vector<AccountInfo> wallets{account("EVM", "Main wallet", "0xAbCdEf0000000000000000000000000000001234"),
                                             account("EVM", "Trading", "0x9999000000000000000000000000000000005678"),
                                             account("NON-EVM", "Sol main", "C3HCkpmFfYjCAAKGEvwyZEsbBw34GobBUQwbqefGSG3k")};
    // Hidden accounts are listed by address, here that of "Trading".
    const std::vector<std::string> hidden{"0x9999000000000000000000000000000000005678"};
    struct Case {
        const char* search;
        bool showHidden;
        std::vector<std::string> shown;
    };
    // The search ignores case, looks in name and address, and is not trimmed. " main" finds "Sol
    // main", which has a space before the word, but not "Main wallet", which starts with it.
    // "wallet " finds nothing, as "Main wallet" ends without a space. The switch picks one of two
    // separate sets, so "main" with showHidden on gives no rows although two visible accounts
    // match.
    const Case cases[] = {
        {"", false, {"Main wallet", "Sol main"}},
        {"", true, {"Trading"}}, // only the hidden ones, not all
        {"MAIN", false, {"Main wallet", "Sol main"}},
        {"abcdef", false, {"Main wallet"}},    // the address, in other letters
        {"c3hckp", false, {"Sol main"}},
        {" main", false, {"Sol main"}},       // a leading space: only texts that hold it
        {"wallet ", false, {}},
        {"5678", false, {}},                  // hidden
        {"5678", true, {"Trading"}},
        {"trad", true, {"Trading"}},
        {"main", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(WalletListModel::filter(wallets, hidden, QString::fromUtf8(c.search), c.showHidden)), c.shown)
            << '"' << c.search << "\" " << c.showHidden;
    // The short form keeps the first eight characters, which are "0x" and six digits, and the last
    // six, and joins them with three dots.
    EXPECT_EQ(WalletListModel::shortAddress("0xAbCdEf0000000000000000000000000000001234"), "0xAbCdEf...001234");
}

TEST(WalletList, SelectActivatesAndGoesWhereTheListWasOpenedFrom)
{
    struct Case {
        const char* name;
        QVariantMap state;
        const char* path;
    };
    // In the last case returnTo holds the number 5. QVariant would readily turn it into the text
    // "5", so the model has to look at the type of the value, and goes home when it is not a text.
    const Case cases[] = {
        {"from the portal", {{QStringLiteral("returnTo"), QStringLiteral("/vantri")}}, "/vantri"},
        {"no state", {}, "/wallet"},
        {"not a text", {{QStringLiteral("returnTo"), 5}}, "/wallet"},
    };
    // Each case gets its own bench, because selecting an account changes the store, the active
    // account and the route.
    for (const Case& c : cases) {
        ListBench bench;
        auto list = bench.open(c.state);
        // The list's own copy, which has no key: the stored entry, key and all, becomes active.
        const AccountInfo savings = bench.stored("EVM", "Savings");
        ASSERT_TRUE(until([&] { return list->wallets().size() == 4; })) << c.name;
        ASSERT_EQ(list->wallets()[1].publicKey, savings.publicKey) << c.name;
        // Index 1 is "Savings" by the order of the list; the assertion above confirms it before
        // the selection is made.
        list->select(list->wallets()[1]);
        ASSERT_TRUE(until([&] { return bench.model->shell().path() == QString::fromLatin1(c.path); })) << c.name;
        ASSERT_TRUE(bench.model->activeAccount().account()) << c.name;
        EXPECT_EQ(bench.model->activeAccount().account()->publicKey, savings.publicKey) << c.name;
        // The whole stored record is compared, not just its address, so a switch that lost the
        // name or the type would fail here.
        EXPECT_EQ(bench.wallets().ACTIVE.value().info(), savings) << c.name;
        // One switch to another account must be reported exactly once.
        EXPECT_EQ(bench.reported.size(), 1u) << c.name;
        // The engine has to follow the account. If it stayed behind, the screens would show one
        // account while the engine worked for another.
        EXPECT_EQ(bench.model->activeAccount().engine()->publicKey(), savings.publicKey) << c.name;
    }
    // The back arrow goes home, whatever the list came from.
    ListBench bench;
    auto list = bench.open({{QStringLiteral("returnTo"), QStringLiteral("/vantri")}});
    // back() ignores returnTo, unlike select(): the same state that led to "/vantri" above leads
    // to "/wallet" here.
    list->back();
    EXPECT_EQ(bench.model->shell().path(), "/wallet");
}

TEST(WalletList, CopyPutsTheWholeAddressOnTheClipboard)
{
    ListBench bench;
    FrameModel frame(bench.model->shell());
    WalletListView view(new WalletListModel(*bench.host, &bench.pool), frame);
    view.resize(900, 800);
    view.show();
    // The rows appear after the background read, so the test waits for all four before it takes
    // one by index.
    ASSERT_TRUE(until([&] { return view.rows().size() == 4; }));
    AccountRow* row = view.rows()[3];
    EXPECT_EQ(row->nameLabel()->text(), "Sol Main");
    // The label shows a shortened address. This check makes the next one meaningful: the full
    // address on the clipboard cannot have been taken from the label.
    EXPECT_NE(row->addressLabel()->text().toStdString(), bench.keys.otherSolanaAddress());
    row->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), bench.keys.otherSolanaAddress());
    EXPECT_EQ(bench.alertText(), "Copied: Wallet address copied to clipboard.");
}

// Two checks guard a rename: canSave() judges the typed text, and the store has the last word when
// rename() runs. The test follows values that pass the first check and fail at the second.
TEST(WalletList, RenameShowsTheStoresSentencesAndKeepsTheSheetOpen)
{
    ListBench bench;
    auto list = bench.open();
    const AccountInfo savings = bench.stored("EVM", "Savings");
    list->startRename(savings);
    // The field starts with the current name, so the user edits it instead of typing it again.
    EXPECT_EQ(list->renameValue(), "Savings");

    // Spaces and tabs alone already disable saving. The line breaks in the table below get past
    // canSave() and are refused by the store.
    list->setRenameValue(QStringLiteral("  \t "));
    EXPECT_FALSE(list->canSave());
    struct Case {
        const char* value;
        const char* alert;
    };
    // Names must be unique across account types and regardless of case: "sol main" collides with
    // the Solana account's "Sol Main", although the account being renamed is an EVM one.
    const Case cases[] = {
        {"\n\n", "Error: Account name cannot be empty."},
        {"sol main", "Error: Another account already uses that name."}, // another type, other letters
        {"ACCOUNT 1", "Error: Another account already uses that name."},
    };
    for (const Case& c : cases) {
        list->setRenameValue(QString::fromUtf8(c.value));
        EXPECT_TRUE(list->canSave()) << c.value;
        list->rename();
        ASSERT_TRUE(ListBench::idle(*list));
        EXPECT_EQ(bench.alertText(), c.alert) << c.value;
        // After a refusal the sheet is still open and holds the typed text as it was, so the user
        // can correct it.
        ASSERT_TRUE(list->renaming()) << c.value;
        EXPECT_EQ(list->renameValue(), QString::fromUtf8(c.value));
    }
    // No account record to rename in.
    bench.stack.storage->remove("wallets");
    // The new name is a valid one, so the refusal that follows can only come from the missing
    // record.
    list->setRenameValue(QStringLiteral("Savings 2"));
    list->rename();
    ASSERT_TRUE(ListBench::idle(*list));
    EXPECT_EQ(bench.alertText(), "Error: Invalid account. Try with valid account.");
    EXPECT_TRUE(list->renaming());
    // The list keeps what it showed when the record cannot be read.
    EXPECT_EQ(names(list->wallets()), (std::vector<std::string>{"Account 1", "Savings", "Ulvar Vault", "Sol Main"}));
}

// The active account's name is held in several places besides the list. A rename has to reach all
// of them, without counting as a switch to another account.
TEST(WalletList, RenamingTheActiveAccountReactivatesItUnderTheTrimmedName)
{
    ListBench bench;
    auto list = bench.open();
    const AccountInfo first = bench.stored("EVM", "Account 1");
    list->startRename(first);
    list->setRenameValue(QStringLiteral("  Daily  "));
    list->rename();
    ASSERT_TRUE(ListBench::idle(*list));
    EXPECT_EQ(bench.alertText(), "Success: Account name updated.");
    // Success ends the rename and clears the field, the opposite of what a refusal does.
    EXPECT_FALSE(list->renaming());
    EXPECT_TRUE(list->renameValue().isEmpty());
    EXPECT_EQ(list->wallets()[0].accountName, "Daily");
    // The shell's active account, the stored ACTIVE entry and the session each give the name
    // separately, so each one is checked for the trimmed text.
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "Daily");
    EXPECT_EQ(bench.wallets().ACTIVE->accountName, "Daily");
    EXPECT_EQ(bench.model->hub().session()->activeAccount()->accountName, "Daily");
    EXPECT_TRUE(bench.reported.empty()); // the same account, not a new one
}

TEST(WalletList, HidingKeepsTheActiveAccountAndShowsOnlyHiddenOnesWhenAsked)
{
    ListBench bench;
    auto list = bench.open();
    const AccountInfo first = bench.stored("EVM", "Account 1");
    list->toggleHidden(first);
    ASSERT_TRUE(ListBench::idle(*list));
    // The model's list and the stored one must agree. The stored list is what a later start of the
    // application would read.
    EXPECT_EQ(list->hidden(), (std::vector<std::string>{first.publicKey}));
    EXPECT_EQ(bench.store().hiddenWallets(), (std::vector<std::string>{first.publicKey}));
    // The Ulvar account of the same key is hidden with it: the list holds keys.
    EXPECT_EQ(names(list->visible()), (std::vector<std::string>{"Savings", "Sol Main"}));
    // Hiding concerns the list alone: the hidden account stays the active one.
    EXPECT_EQ(bench.model->activeAccount().account()->publicKey, first.publicKey);
    list->toggleShowHidden();
    EXPECT_EQ(names(list->visible()), (std::vector<std::string>{"Account 1", "Ulvar Vault"}));
    // A second toggle of the same key takes it out of the list again. The filter still asks for
    // hidden accounts, so nothing is left to show.
    list->toggleHidden(first);
    ASSERT_TRUE(ListBench::idle(*list));
    EXPECT_TRUE(list->visible().empty());
    EXPECT_TRUE(bench.store().hiddenWallets().empty());
}

TEST(WalletList, DeletingTheActiveAccountActivatesTheFirstRemaining)
{
    ListBench bench;
    auto list = bench.open();
    const AccountInfo first = bench.stored("EVM", "Account 1");
    // startDelete() just opens the question and prepares its text. The account is removed by
    // confirmDelete().
    list->startDelete(first);
    EXPECT_EQ(list->deleteMessage(), "This removes \"Account 1\" from this device. Make sure you have backed up its private key or "
                                     "recovery phrase.");
    list->confirmDelete();
    ASSERT_TRUE(ListBench::idle(*list));
    EXPECT_FALSE(list->deleting());
    EXPECT_EQ(names(list->wallets()), (std::vector<std::string>{"Savings", "Ulvar Vault", "Sol Main"}));
    // The deleted account was the active one, so a new one has to take its place: the first that
    // remains, "Savings". Model, stored entry and engine must all name it, or the wallet would go
    // on working for an account that is gone.
    ASSERT_TRUE(bench.model->activeAccount().account());
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "Savings");
    EXPECT_EQ(bench.wallets().ACTIVE->accountName, "Savings");
    EXPECT_EQ(bench.model->activeAccount().engine()->publicKey(), bench.model->activeAccount().account()->publicKey);
}

TEST(WalletList, DeletingAHiddenAccountForgetsItsHiddenEntry)
{
    ListBench bench;
    auto list = bench.open();
    const AccountInfo solana = bench.stored("NON-EVM", "Sol Main");
    // The account is hidden first, so that there is an entry to clean up when it is deleted.
    list->toggleHidden(solana);
    ASSERT_TRUE(ListBench::idle(*list));
    list->startDelete(solana);
    list->confirmDelete();
    ASSERT_TRUE(ListBench::idle(*list));
    // The hidden list holds addresses, not accounts. An address left in it would hide the same
    // account again as soon as it was imported once more.
    EXPECT_TRUE(bench.store().hiddenWallets().empty());
    EXPECT_TRUE(list->hidden().empty());
    EXPECT_EQ(bench.model->activeAccount().account()->accountName, "Account 1"); // not the active one: nothing moves
}

// The rule is checked at each stage: the reason is given, startDelete() opens no confirmation, and
// confirmDelete() does nothing without one. Record, active entry and active account must come out
// unchanged.
TEST(WalletList, TheOnlyAccountCannotBeDeleted)
{
    AccountsBench bench; // "Account 1" alone
    bench.model->shell().go(QStringLiteral("/wallet/accounts"));
    WalletListModel list(*bench.host, &bench.pool);
    ASSERT_TRUE(until([&] { return !list.isLoading(); }));
    const AccountInfo only = list.wallets().at(0);
    // Refused before it is asked for: no confirmation that ends in a refusal.
    EXPECT_EQ(list.deleteRefusal(only), "This is the only account on this device, so it cannot be deleted.");
    list.startDelete(only);
    EXPECT_FALSE(list.deleting());
    // Called with no confirmation open, it must not start any work or raise an alert.
    list.confirmDelete();
    EXPECT_FALSE(list.isBusy());
    EXPECT_TRUE(bench.alertText().isEmpty());
    EXPECT_EQ(names(list.wallets()), (std::vector<std::string>{"Account 1"}));
    EXPECT_EQ(bench.wallets().ACTIVE->publicKey, only.publicKey);
    EXPECT_EQ(bench.model->activeAccount().account()->publicKey, only.publicKey);
}

TEST(WalletList, EveryAccountCanBeDeletedWhileAnotherRemains)
{
    ListBench bench;
    auto list = bench.open();
    // An empty text means that the account may be deleted. The active account is no exception
    // while others remain.
    for (const AccountInfo& account : list->wallets()) EXPECT_EQ(list->deleteRefusal(account), "") << account.accountName;
    // Down to one account, of any type: that one stays.
    for (const char* name : {"Account 1", "Savings", "Ulvar Vault"}) {
        // A copy of the list, because the deletion below changes the model's own list while the
        // iterator found here is still in use. Each round deletes the account that is active at
        // that moment, as the first remaining one takes over each time.
        const auto wallets = list->wallets();
        const auto found = std::find_if(wallets.begin(), wallets.end(), [&](const AccountInfo& a) { return a.accountName == name; });
        ASSERT_NE(found, wallets.end()) << name;
        list->startDelete(*found);
        list->confirmDelete();
        ASSERT_TRUE(ListBench::idle(*list)) << name;
    }
    ASSERT_EQ(names(list->wallets()), (std::vector<std::string>{"Sol Main"}));
    // The last account left is a Solana one, so the rule depends on the number of accounts and not
    // on their type.
    EXPECT_EQ(list->deleteRefusal(list->wallets()[0]), "This is the only account on this device, so it cannot be deleted.");
}

namespace {

// What the account rows tell a view after each change, one line per signal.
struct RowSignals {
    // The connected functions hold this, so the object has to stay where it was built and must
    // still exist whenever the rows change.
    explicit RowSignals(AccountListModel& rows)
    {
        QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) { add("insert", a, b); });
        QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) { add("remove", a, b); });
        // For a move just the source rows are noted, not the destination.
        QObject::connect(&rows, &QAbstractItemModel::rowsMoved, [this](const QModelIndex&, int a, int b, const QModelIndex&, int) { add("move", a, b); });
        QObject::connect(&rows, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) { add("change", a.row(), b.row()); });
        // A reset makes a view drop its selection and build its rows anew. It is noted so that a
        // model that resets instead of updating single rows fails the comparison.
        QObject::connect(&rows, &QAbstractItemModel::modelReset, [this] { lines.push_back("reset"); });
    }
    void add(const char* what, int a, int b) { lines.push_back(std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b)); }
    // Hands over the lines and leaves the list empty, so that each step sees its own signals and
    // none of an earlier step.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// Reads the names through index() and data(), the way a view does, so the test sees what would be
// drawn.
std::vector<std::string> rowNames(const AccountListModel& rows)
{
    std::vector<std::string> out;
    for (int i = 0; i < rows.rowCount(); ++i) out.push_back(rows.index(i).data().toString().toStdString());
    return out;
}

} // namespace

TEST(AccountListModel, EachChangeTouchesOnlyTheRowsItChanged)
{
    ListBench bench;
    auto list = bench.open();
    AccountListModel rows;
    // The first filling happens before the signals are watched, so its insertions do not count.
    rows.setAccounts(*list);
    ASSERT_EQ(rowNames(rows), (std::vector<std::string>{"Account 1", "Savings", "Ulvar Vault", "Sol Main"}));
    // The Ulvar account shares the address of "Account 1": two rows, and only the first is active.
    EXPECT_TRUE(rows.isActive(0));
    EXPECT_FALSE(rows.isActive(2));
    EXPECT_EQ(rows.account(2).type, "Ulvar");
    EXPECT_EQ(rows.index(1).data(AccountListModel::addressRole).toString(),
              WalletListModel::shortAddress(bench.stored("EVM", "Savings").publicKey));
    RowSignals told(rows);

    struct Step {
        const char* what;
        std::function<void()> act;
        // The expected signals in the order they are sent; an empty list means that no row may be
        // touched.
        std::vector<std::string> told;
        std::vector<std::string> names;
    };
    // The steps build on each other and must stay in this order. Hiding the shared address takes
    // rows 2 and 0 out of "Account 1", "Savings 2", "Ulvar Vault"; removing from the end keeps the
    // smaller row number valid. Showing the hidden ones then swaps the whole content: row 0,
    // "Savings 2", goes and the three hidden accounts arrive as rows 0 to 2.
    const std::vector<Step> steps{
        {"a fresh read of the same accounts",
         [&] {
             // The loop below waits for isBusy(), which covers actions and need not cover a read.
             // The step therefore waits for changed itself.
             bool read = false;
             const auto connection = QObject::connect(list.get(), &WalletListModel::changed, [&] { read = true; });
             list->load();
             EXPECT_TRUE(until([&] { return read; }));
             // The connected function refers to the local read, so the connection has to end
             // before this function returns. Later changes would otherwise write to a variable
             // that no longer exists.
             QObject::disconnect(connection);
         },
         {},
         {"Account 1", "Savings", "Ulvar Vault", "Sol Main"}},
        {"one rename",
         [&] {
             list->startRename(bench.stored("EVM", "Savings"));
             list->setRenameValue(QStringLiteral("Savings 2"));
             list->rename();
         },
         {"change 1-1"},
         {"Account 1", "Savings 2", "Ulvar Vault", "Sol Main"}},
        {"hiding one account", [&] { list->toggleHidden(bench.stored("NON-EVM", "Sol Main")); }, {"remove 3-3"},
         {"Account 1", "Savings 2", "Ulvar Vault"}},
        // The hidden list holds addresses: the Ulvar account of the same address goes with it.
        {"hiding an address two accounts share", [&] { list->toggleHidden(bench.stored("EVM", "Account 1")); },
         {"remove 2-2", "remove 0-0"}, {"Savings 2"}},
        {"showing the hidden ones", [&] { list->toggleShowHidden(); }, {"remove 0-0", "insert 0-2"},
         {"Account 1", "Ulvar Vault", "Sol Main"}},
        {"one deletion", [&] {
             // "Sol Main" is hidden by now and the list shows the hidden accounts, so the deletion
             // takes away its row 2.
             list->startDelete(bench.stored("NON-EVM", "Sol Main"));
             list->confirmDelete();
         },
         {"remove 2-2"}, {"Account 1", "Ulvar Vault"}},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_TRUE(ListBench::idle(*list)) << step.what;
        // The rows are filled after the action has finished, so the signals describe the
        // difference between two settled lists and no state in between.
        rows.setAccounts(*list);
        EXPECT_EQ(told.take(), step.told) << step.what;
        EXPECT_EQ(rowNames(rows), step.names) << step.what;
    }
}

// A record that cannot be read must not look like a wallet without accounts: the user would think
// the accounts were lost. The view shows an error with a retry button, and the stored data stays
// as it is.
TEST(WalletListView, AnUnreadableRecordIsNoEmptyWallet)
{
    ListBench bench;
    FrameModel frame(bench.model->shell());
    WalletListView view(new WalletListModel(*bench.host, &bench.pool), frame);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(until([&] { return view.rows().size() == 4; }));

    // A record of the wrong shape: stored, but not readable.
    const Wallets record = bench.wallets();
    // This is valid JSON of the wrong shape, a list of texts, so it can be stored and parsed and
    // fails only when it is read as accounts.
    const std::string_view broken = R"(["not", "wallets"])";
    bench.stack.storage->setJSON("wallets", BytesView(reinterpret_cast<const uint8_t*>(broken.data()), broken.size()));
    view.model().load();
    ASSERT_TRUE(until([&] { return !view.model().loadError().isEmpty(); }));
    EXPECT_EQ(view.model().loadError(), "Your saved accounts could not be read.");
    auto* retry = view.findChild<Button*>(QStringLiteral("retryLoad"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(view.rows().isEmpty());
    for (QLabel* label : view.findChildren<QLabel*>()) EXPECT_NE(label->text(), "No accounts found");
    // The failed read must not have replaced or repaired the record, since it may be all that is
    // left of the accounts.
    EXPECT_EQ(bench.stack.storage->object("wallets"), Json::parse(broken));

    bench.stack.storage->set("wallets", record);
    // The button is looked up again after the record is restored, so the test does not rely on the
    // view having kept the same widget.
    retry = view.findChild<Button*>(QStringLiteral("retryLoad"));
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(until([&] { return view.rows().size() == 4; }));
    // A successful read also clears the earlier error.
    EXPECT_TRUE(view.model().loadError().isEmpty());
}

// One long walk through the screen in a real window. Each part starts from the filter and the
// hidden accounts that the previous part left, so the parts cannot be reordered freely.
TEST(WalletListView, RowsFilterSheetsAndTheAddWalletDialog)
{
    ListBench bench;
    ModalHost* host = nullptr;
    QWidget window;
    host = new ModalHost(&window);
    FrameModel frame(bench.model->shell());
    auto* view = new WalletListView(new WalletListModel(*bench.host, &bench.pool), frame, &window);
    host->setArea(view);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window.resize(1000, 800);
    window.show();
    ASSERT_TRUE(until([&] { return view->rows().size() == 4; }));
    const auto rows = view->rows();
    EXPECT_TRUE(rows[0]->isActive());
    // One row is selected, not the Ulvar account of the same address too.
    int selected = 0;
    // The comparison with nullptr gives a bool, which adds 0 or 1 for each row. The total must be
    // 1 although rows 0 and 2 have the same address.
    for (AccountRow* row : rows) selected += row->findChild<QWidget*>(QStringLiteral("selectedBadge")) != nullptr;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(rows[0]->findChild<QWidget*>(QStringLiteral("selectedBadge")));
    // These pointers are used before the first search. From there on the rows are fetched anew
    // after each change, because the view may have replaced them.
    for (AccountRow* row : rows) {
        EXPECT_TRUE(row->deleteButton()->isEnabled()) << row->account().accountName;
        EXPECT_FALSE(row->refusalLabel()) << row->account().accountName;
    }

    // Search by address in capitals.
    view->searchField()->setText(QString::fromStdString(bench.stored("NON-EVM", "Sol Main").publicKey.substr(0, 6)).toUpper());
    ASSERT_TRUE(until([&] { return view->rows().size() == 1; }));
    EXPECT_EQ(view->rows()[0]->nameLabel()->fullText(), "Sol Main");
    view->searchField()->setText(QStringLiteral("no such account"));
    ASSERT_TRUE(until([&] { return view->rows().isEmpty(); }));
    // Unlike a failed read, a search without a match does show the empty card.
    EXPECT_TRUE(until([&] { return !view->findChildren<EmptyCard*>().isEmpty(); }));
    view->searchField()->setText(QString());
    ASSERT_TRUE(until([&] { return view->rows().size() == 4; }));

    // The row's own Hide button, and Unhide once hidden.
    EXPECT_EQ(view->rows()[3]->hideButton()->text(), "Hide");
    // The numbers of rows follow one account through the filter: hiding it leaves 3, asking for
    // hidden ones shows 1, unhiding it there leaves 0, and switching back shows all 4.
    view->rows()[3]->hideButton()->click();
    ASSERT_TRUE(until([&] { return view->rows().size() == 3; }));
    view->showHiddenButton()->click();
    ASSERT_TRUE(until([&] { return view->rows().size() == 1; }));
    EXPECT_EQ(view->rows()[0]->nameLabel()->fullText(), "Sol Main");
    EXPECT_EQ(view->rows()[0]->hideButton()->text(), "Unhide");
    view->rows()[0]->hideButton()->click();
    ASSERT_TRUE(until([&] { return view->rows().isEmpty(); }));
    view->showHiddenButton()->click();
    ASSERT_TRUE(until([&] { return view->rows().size() == 4; }));
    EXPECT_TRUE(bench.store().hiddenWallets().empty());

    // Hide through the context menu's action, then the filter's button.
    QAction* hide = view->rows()[1]->menu()->actions().at(2);
    // The menu's entries are taken by position. Checking the text first makes a reordered menu
    // fail here, before some other action is triggered.
    EXPECT_EQ(hide->text(), "Hide Wallet");
    hide->trigger();
    ASSERT_TRUE(until([&] { return view->rows().size() == 3; }));
    EXPECT_EQ(view->showHiddenButton()->text(), "Show Hidden");
    view->showHiddenButton()->click();
    // The row that remains is "Savings", hidden just above. The rename below works on this row
    // while the list still shows hidden accounts.
    ASSERT_TRUE(until([&] { return view->rows().size() == 1; }));
    EXPECT_EQ(view->showHiddenButton()->text(), "Hide Hidden");
    EXPECT_EQ(view->rows()[0]->menu()->actions().at(2)->text(), "Unhide Wallet");

    // The rename sheet: "Save" follows the field.
    view->rows()[0]->editButton()->click();
    ASSERT_TRUE(until([&] { return view->renameSheet()->isPresented(); }));
    // The field and the buttons are searched from the window, not from the view, so they are found
    // wherever in the window the sheet is placed.
    auto* field = window.findChild<InputField*>(QStringLiteral("renameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Savings");
    Button* save = nullptr;
    // The button is found by its text; it must be checked before use, because the loop may end
    // without a match.
    for (Button* button : window.findChildren<Button*>())
        if (button->text() == "Save") save = button;
    ASSERT_TRUE(save);
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    field->setText(QStringLiteral("Savings 2"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    // The sheet closes after the store has accepted the name, so the stored record can be read
    // right after this.
    ASSERT_TRUE(until([&] { return !view->renameSheet()->isPresented(); }));
    EXPECT_EQ(bench.stored("EVM", "Savings 2").accountName, "Savings 2");

    // The delete confirmation, cancelled.
    view->showHiddenButton()->click();
    // Back to the visible accounts: three rows, as the renamed "Savings 2" is still hidden. Row 2
    // is "Sol Main".
    ASSERT_TRUE(until([&] { return view->rows().size() == 3; }));
    view->rows()[2]->deleteButton()->click();
    ASSERT_TRUE(until([&] { return view->deleteSheet()->isPresented(); }));
    // More than one button in the window may read "Cancel". The visible one belongs to the sheet
    // that is open.
    for (Button* button : window.findChildren<Button*>())
        if (button->text() == "Cancel" && button->isVisible()) button->click();
    ASSERT_TRUE(until([&] { return !view->deleteSheet()->isPresented(); }));
    // All four accounts are still stored, the hidden one included, so cancelling removed nothing.
    EXPECT_EQ(bench.wallets().all().size(), 4u);

    // Add Wallet leads to the create-account page.
    view->addWalletButton()->click();
    ASSERT_TRUE(until([&] { return window.findChild<AddWalletDialog*>() != nullptr; }));
    window.findChild<AddWalletDialog*>()->createButton()->click();
    EXPECT_TRUE(until([&] { return bench.model->shell().path() == "/wallet/create-account"; }));
}

// The refusal has to show in both places from which a deletion can start, the row's button and its
// menu, with the reason written in the row.
TEST(WalletListView, TheOnlyAccountSaysWhyItCannotBeDeleted)
{
    AccountsBench bench; // "Account 1" alone
    FrameModel frame(bench.model->shell());
    WalletListView view(new WalletListModel(*bench.host, &bench.pool), frame);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(until([&] { return view.rows().size() == 1; }));
    AccountRow* row = view.rows()[0];
    EXPECT_FALSE(row->deleteButton()->isEnabled());
    ASSERT_TRUE(row->refusalLabel());
    EXPECT_TRUE(until([&] { return row->refusalLabel()->isVisible(); }));
    EXPECT_EQ(row->refusalLabel()->text(), "This is the only account on this device, so it cannot be deleted.");
    EXPECT_FALSE(row->menu()->actions().at(3)->isEnabled());
    // Qt ignores trigger() on a disabled action, so this stands for a user who tries the entry
    // anyway.
    row->menu()->actions().at(3)->trigger();
    // Lets pending events run, so that a sheet opened by mistake would have appeared before the
    // check.
    QApplication::processEvents();
    EXPECT_FALSE(view.deleteSheet()->isPresented());
}

TEST(WalletListView, ALongNameEndsInAnEllipsis)
{
    ListBench bench;
    const std::string longName = "Household savings for the winter holidays and the new roof";
    // Renamed directly in the store before the view exists, so the long name is there from the
    // first read on.
    bench.store().rename(bench.stored("EVM", "Savings"), longName);
    FrameModel frame(bench.model->shell());
    WalletListView view(new WalletListModel(*bench.host, &bench.pool), frame);
    view.resize(640, 600);
    view.show();
    ASSERT_TRUE(until([&] { return view.rows().size() == 4; }));
    // The width of the label is settled by the layout, and the shortening depends on it. Pending
    // events have to run before the text is measured.
    QApplication::processEvents();
    ElidedLabel* name = view.rows()[1]->nameLabel();
    EXPECT_EQ(name->fullText().toStdString(), longName);
    EXPECT_TRUE(name->isElided());
    // The ellipsis is the single character U+2026. Cutting off that one character must therefore
    // leave an exact beginning of the full name.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_TRUE(QString::fromStdString(longName).startsWith(name->text().chopped(1)));
    // The shortened text, ellipsis included, must fit the width inside the label, or it would be
    // cut off a second time when drawn.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    // The tooltip gives the full name, which the row itself cannot show.
    EXPECT_EQ(name->toolTip().toStdString(), longName);
    // A short name is shown whole.
    EXPECT_FALSE(view.rows()[0]->nameLabel()->isElided());
    EXPECT_EQ(view.rows()[0]->nameLabel()->text(), "Account 1");
    // A wider window shows more of it.
    const int shown = name->text().size();
    view.resize(1400, 600);
    // The label is fetched anew on each try, as the resize takes effect through later events. More
    // characters than before must fit at 1400 pixels than at 640.
    EXPECT_TRUE(until([&] { return view.rows()[1]->nameLabel()->text().size() > shown; }));
}

TEST(WalletListView, EachPageIsOnItsRoute)
{
    AccountsBench bench;
    // The routes are registered first, so that the route view finds a page for each path it is
    // sent to.
    WalletRoutes::install(*bench.host);
    FrameModel frame(bench.model->shell());
    RouteView routes(frame);
    const std::pair<const char*, const char*> pages[] = {
        {"/wallet/accounts", "kovra::WalletListView"},
        {"/wallet/create-account", "kovra::CreateAccountView"},
        {"/wallet/import-key", "kovra::ImportPrivateKeyView"},
        {"/wallet/import-token", "kovra::ImportTokenView"},
    };
    for (const auto& [path, type] : pages) {
        bench.model->shell().go(QString::fromLatin1(path));
        ASSERT_TRUE(routes.currentPage()) << path;
        // The class name comes from Qt's meta-object and includes the namespace. A view class
        // without Q_OBJECT would report the name of its base class here and fail.
        EXPECT_STREQ(routes.currentPage()->metaObject()->className(), type) << path;
    }
    // Leaves the last page, then waits for whatever the pages started on Qt's global pool, so that
    // no such job is still running when the bench is destroyed.
    bench.model->shell().go(QStringLiteral("/wallet"));
    QThreadPool::globalInstance()->waitForDone();
}
