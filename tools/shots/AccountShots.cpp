/*
 * Drives the account pages of a running app window and saves a picture of each state. The steps
 * form one chain: the list pass ends by opening the create-account page, the forms pass starts
 * there and ends with an imported key active, and the seed account is then made active again for
 * the import-token pass. A missing page or a failed wait for one ends a pass at once through fail,
 * while a picture that could not be saved only turns the result false and the pass goes on.
 */
#include "AccountShots.hpp"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Keys/Accounts.hpp"
#include "Kit/Fields.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/SidebarView.hpp"
#include "Session/AuthSession.hpp"
#include "ShotSteps.hpp"
#include "Views/Wallet/AccountRow.hpp"
#include "Views/Wallet/CreateAccountView.hpp"
#include "Views/Wallet/ImportPrivateKeyView.hpp"
#include "Views/Wallet/ImportTokenModel.hpp"
#include "Views/Wallet/ImportTokenView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"
#include "Views/Wallet/WalletListModel.hpp"
#include "Views/Wallet/WalletListView.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra::shots {
namespace {

// The account list, its filter, its sheets and the add-wallet dialog.
bool renderList(AppModel& model, QWidget& window, const QString& folder)
{
    bool ok = true;
    model.shell().go(QStringLiteral("/wallet/accounts"));
    WalletListView* list = nullptr;
    // The pointer is assigned inside the condition and tested before the model is touched, because
    // the page may not exist yet on the first polls.
    if (!waitFor([&] { return (list = shown<WalletListView>(window)) && !list->model().isLoading(); }, 20'000))
        return fail("the account list did not load");
    settle(300);
    ok &= save(window, folder + "/wallet-accounts.png");

    // The last account hidden through its menu, then the hidden ones shown.
    auto rows = list->rows();
    if (rows.size() < 2) return fail("the seed wallet has fewer than two accounts");
    // The menu entry is chosen by position: the third one hides an account and, further down,
    // shows it again. Inserting an entry above it would make both clicks do something else.
    rows.back()->menu()->actions().at(2)->trigger();
    waitFor([&] { return !list->model().isBusy(); }, 10'000);
    list->showHiddenButton()->click();
    settle(300);
    ok &= save(window, folder + "/wallet-accounts-hidden.png");
    // Unhiding has to happen while the hidden accounts are on screen, so it comes before the
    // second click on the toggle.
    if (!list->rows().isEmpty()) list->rows().front()->menu()->actions().at(2)->trigger(); // unhidden again
    waitFor([&] { return !list->model().isBusy(); }, 10'000);
    list->showHiddenButton()->click();

    // A long name ends in an ellipsis; the row of an account that cannot be deleted says why.
    {
        // A copy, so the old name survives the reload and can be put back afterwards.
        const AccountInfo renamed = list->model().visible().back();
        auto& store = model.hub().session()->accounts();
        // The rename goes straight to the store, past the list's model, so the list shows it only
        // after load().
        store.rename(renamed, "Household savings for the winter holidays and the new roof");
        list->model().load();
        settle(400);
        ok &= save(window, folder + "/wallet-accounts-long-name.png");
        store.rename(renamed, renamed.accountName);
        list->model().load();
        settle(300);
        // The seed wallet has several accounts: the row as the only one of a wallet draws it.
        const std::string_view reason = AccountError::onlyAccount;
        // The row is built on its own with no parent, so it is grabbed directly and not through
        // the window. The text is passed with its length because a string_view need not end in a
        // zero byte.
        AccountRow only(renamed, {true, false, QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()))});
        only.resize(760, only.sizeHint().height());
        only.show();
        settle(200);
        ok &= only.grab().save(folder + "/wallet-accounts-only-account-row.png");
    }

    // Matches nothing only because the long name, which contains this word, was undone above.
    list->searchField()->setText(QStringLiteral("savings"));
    settle(200);
    ok &= save(window, folder + "/wallet-accounts-no-match.png");
    // The filter is cleared before the next step, which takes the front row and needs the list to
    // have one.
    list->searchField()->setText(QString());
    settle(200);

    list->rows().front()->editButton()->click();
    settle(300);
    ok &= save(window, folder + "/wallet-accounts-rename.png");
    // Cancelled, as the deletion below is, so the stored accounts stay as they were and the next
    // picture starts from the plain list.
    list->model().cancelRename();
    settle(300);

    list->rows().back()->deleteButton()->click();
    settle(300);
    ok &= save(window, folder + "/wallet-accounts-delete.png");
    list->model().cancelDelete();
    settle(300);

    list->addWalletButton()->click();
    settle(300);
    ok &= save(window, folder + "/wallet-add-wallet.png");
    auto* dialog = shown<AddWalletDialog>(window);
    if (!dialog) return fail("no add-wallet dialog");
    // Leaves the window on the create-account page, where renderForms expects to find it.
    dialog->createButton()->click();
    settle(300);
    return ok;
}

// A new account from the phrase (the store's work drawn as it runs), then the import-key form.
bool renderForms(AppModel& model, QWidget& window, const QString& folder)
{
    bool ok = true;
    auto* create = shown<CreateAccountView>(window);
    if (!create) return fail("the add-wallet dialog did not open the create-account page");
    create->nameField()->edit()->setText(QStringLiteral("Savings"));
    settle(200);
    ok &= save(window, folder + "/wallet-create-account.png");
    create->typePicker()->segment(2)->click();
    settle(200);
    ok &= save(window, folder + "/wallet-create-account-solana.png");
    // Back to the first type before submitting: the Solana form is only pictured, and no such
    // account is created.
    create->typePicker()->segment(0)->click();
    create->submitButton()->click();
    // Saved right after the click with no settle between, since a pause could let the work finish
    // before the picture is taken.
    ok &= save(window, folder + "/wallet-create-account-busy.png");
    // Arriving at the wallet home is the sign that the account was created.
    if (!waitFor([&] { return model.shell().path() == QStringLiteral("/wallet"); }, 30'000)) return fail("the account was not created");
    settle(500);

    model.shell().go(QStringLiteral("/wallet/import-key"));
    settle(300);
    auto* import = shown<ImportPrivateKeyView>(window);
    if (!import) return fail("no import-key page");
    // A development key of the local chains (not derived here yet), which holds their coin.
    import->nameField()->edit()->setText(QStringLiteral("Local funded"));
    import->keyField()->edit()->setText(QStringLiteral("7c852118294e51e653712a81e05800f419141751be58f605c371e15141b007a6"));
    settle(200);
    ok &= save(window, folder + "/wallet-import-key.png");
    import->submitButton()->click();
    if (!waitFor([&] { return model.shell().path() == QStringLiteral("/wallet"); }, 30'000)) {
        // The page's own alert is printed first, so the log gives the reason along with the
        // general failure.
        if (model.shell().alert()) std::fprintf(stderr, "shots --local: %s\n", qPrintable(model.shell().alert()->message));
        return fail("the key was not imported");
    }
    // The home page alone proves little, as the account created before also led there. The name
    // shows that the imported account is the one about to be pictured.
    if (!model.activeAccount().account() || model.activeAccount().account()->accountName != "Local funded") return fail("the imported account is not active");
    settle(300);
    auto* home = shown<WalletHomeView>(window);
    if (!home || !waitFor([&] { return !home->model().isLoading(); }, 60'000)) return fail("the imported account's home did not load");
    // Its coins, on every network: the figures each node gave, or that a read failed.
    home->model().setTab(WalletHomeModel::Tab::tokens);
    settle(1500);
    ok &= save(window, folder + "/wallet-home-imported-key.png");
    return ok;
}

// The import-token page: empty, a token of the active network found, an address failing its
// checksum and an address without a contract.
bool renderImportToken(AppModel& model, QWidget& window, const QString& folder)
{
    bool ok = true;
    std::string token;
    if (model.activeAccount().engine() && model.activeAccount().publicKey()) {
        const EVMWallet wallet(model.hub().storage(), *model.activeAccount().publicKey(), model.activeAccount().engine()->chainId(), nullptr, nullptr);
        for (const Json& row : wallet.storedTokens()) {
            const Json* address = row.find("tokenAddress");
            // There is no break, so the last stored row with a non-empty address wins.
            if (address && address->string() && !address->string()->empty()) token = *address->string();
        }
    }
    if (token.empty()) return fail("the active network lists no token");

    model.shell().go(QStringLiteral("/wallet/import-token"));
    ImportTokenView* page = nullptr;
    waitFor([&] { return (page = shown<ImportTokenView>(window)) && !page->model().chains().empty(); }, 10'000);
    if (!page) return fail("no import-token page");
    settle(300);
    ok &= save(window, folder + "/wallet-import-token.png");

    // Setting the text is what starts the lookup. The helper returns once loading has ended and
    // the result has had time to be drawn.
    auto lookUp = [&](const std::string& address) {
        page->addressField()->setText(QString::fromStdString(address));
        waitFor([&] { return !page->model().isLookupLoading(); }, 20'000);
        settle(300);
    };
    lookUp(Accounts::checksum(token));
    ok &= save(window, folder + "/wallet-import-token-found.png");
    // Spoils the checksum while keeping the address the same: only the first lower-case letter
    // from a to f becomes a capital, so 0x70997970C51812dc... would turn into
    // 0x70997970C51812Dc... The x of the prefix lies outside that range and stays.
    std::string mixed = Accounts::checksum(token);
    for (char& c : mixed)
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
            break;
        }
    lookUp(mixed);
    ok &= save(window, folder + "/wallet-import-token-invalid.png");
    lookUp("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
    ok &= save(window, folder + "/wallet-import-token-not-found.png");
    return ok;
}

} // namespace

bool renderAccounts(AppModel& model, QWidget& window, const QString& folder)
{
    auto wallets = model.hub().session()->list();
    if (!wallets || wallets->EVM.empty()) return fail("the seed wallet has no EVM account");
    // Copied before the passes run, because they add accounts and change which one is active.
    const AccountInfo seedAccount = wallets->EVM.front();
    bool ok = renderList(model, window, folder);
    // The &= operator does not short-circuit, so this pass runs even after an earlier one failed.
    ok &= renderForms(model, window, folder);
    // The import left its own account active, and the next pass takes its token from the active
    // account's stored list.
    model.activeAccount().changeActiveAccount(seedAccount);
    settle(300);
    ok &= renderImportToken(model, window, folder);
    model.shell().go(QStringLiteral("/wallet"));
    settle(300);
    return ok;
}

} // namespace kovra::shots
