/*
 * Walks the real window through the network pages by route, saving a picture at each stop. The
 * list and the editor are first shown over sample records written straight to storage; those are
 * then undone, and a network is added through the editor and used in the wallet. The stored
 * records are shared by the list, the editor and the wallet, so they are copied at the start and
 * put back twice: before the network is added by hand, and at the end. A missing page or a failed
 * save makes the result false without stopping the rest.
 */
#include "NetworkShots.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "App/AppModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "ShotSteps.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Settings/AddEditNetworkView.hpp"
#include "Views/Settings/ManageNetworksView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"
#include "Wallet/NetworkRecords.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra::shots {
namespace {

// Presses the test button and waits for the status to leave testing. True means only that the test
// ended, with success or failure; false means it was still running after 30 seconds. Callers look
// at the picture for the outcome.
bool tested(AddEditNetworkView& editor)
{
    editor.testButton()->click();
    return waitFor([&] { return editor.model().rpcStatus() != AddEditNetworkModel::RPCStatus::testing; }, 30'000);
}

} // namespace

bool renderNetworks(AppModel& model, QWidget& window, const QString& folder, const QString& unlistedRPC)
{
    bool ok = true;
    WalletStorage& storage = *model.hub().storage();
    // Copied before anything is written. An empty optional records that there was no entry, which
    // restore() must tell apart from an empty list.
    const auto custom = storage.json(NetworkRecords::customKey);
    const auto overrides = storage.json(NetworkRecords::overridesKey);
    auto go = [&](const char* route, int settleMs = 500) {
        model.shell().go(QString::fromLatin1(route));
        settle(settleMs);
    };

    go("/settings/networks");
    ok &= save(window, folder + "/settings-networks.png");

    Json gnosis = Json::parse(R"({"name":"Gnosis","symbol":"XDAI","icon":"","chainId":100,"exploreruri":"https://gnosisscan.io/tx/"})");
    // The node's address is known only at run time, so it is put in after parsing.
    gnosis.set("rpc", unlistedRPC.toStdString());
    // Stored before plain http to other hosts was refused: still listed, and marked.
    Json homeNode = Json::parse(R"({"name":"Home Node","symbol":"ETH","icon":"","chainId":31337,
        "rpc":"http://192.168.1.20:8545","exploreruri":""})");
    // Replaces the whole custom record rather than adding to it, so the list shows exactly these
    // two custom networks whatever was stored before.
    storage.setObject(NetworkRecords::customKey, Json(JsonArray{gnosis, homeNode}));
    // Overrides are keyed by chain id as text: 137 is a built-in network, the same one whose
    // editor is opened further down.
    storage.setObject(NetworkRecords::overridesKey,
                      Json::parse(R"({"137":{"rpc":"https://polygon.example","exploreruri":""}})"));
    // Storage was changed without the open list being told, so the run leaves for the wallet and
    // comes back to visit the list afresh.
    go("/wallet", 300);
    go("/settings/networks");
    ok &= save(window, folder + "/settings-networks-custom.png");
    if (auto* list = shown<ManageNetworksView>(window)) {
        list->model().askRemove(0);
        settle(400);
        ok &= save(window, folder + "/settings-network-remove.png");
        // The removal is only asked about, never confirmed; cancelling also clears the question
        // from the pages drawn next.
        list->model().cancelRemove();
        settle(300);
    } else {
        ok = fail("the networks list is not shown");
    }

    // The unlisted chain as a person types it into the editor.
    const auto fillLocalGnosis = [&unlistedRPC](AddEditNetworkView& editor) {
        editor.nameField()->edit()->setText(QStringLiteral("Local Gnosis"));
        editor.symbolField()->edit()->setText(QStringLiteral("xdai"));
        editor.explorerField()->edit()->setText(QStringLiteral("https://gnosisscan.io"));
        editor.rpcField()->edit()->setText(unlistedRPC);
    };
    go("/settings/networks/edit");
    if (auto* editor = shown<AddEditNetworkView>(window)) {
        fillLocalGnosis(*editor);
        settle(200);
        ok &= save(window, folder + "/settings-network-add.png");
        if (tested(*editor)) {
            settle(200);
            ok &= save(window, folder + "/settings-network-add-verified.png");
        } else {
            ok = fail("the endpoint test did not end");
        }
        editor->rpcField()->edit()->setText(QStringLiteral("ftp://127.0.0.1/rpc"));
        // Clicked directly rather than through tested(): an address refused for its scheme needs
        // no answer from a node, so a short settle is enough.
        editor->testButton()->click();
        settle(200);
        ok &= save(window, folder + "/settings-network-add-refused-scheme.png");
        // Plain http to another computer: the test says why, and so does the explorer field.
        editor->rpcField()->edit()->setText(QStringLiteral("http://rpc.example.org"));
        editor->explorerField()->edit()->setText(QStringLiteral("http://scan.example.org"));
        editor->testButton()->click();
        settle(200);
        ok &= save(window, folder + "/settings-network-add-refused-http.png");
        // The explorer goes back to an accepted address so its refusal doesn't show in the next
        // picture, which is about the endpoint alone.
        editor->explorerField()->edit()->setText(QStringLiteral("https://gnosisscan.io"));
        // Plain http is accepted for this computer itself, and port 9 normally has no listener, so
        // the test gets as far as connecting and fails there.
        editor->rpcField()->edit()->setText(QStringLiteral("http://127.0.0.1:9/"));
        tested(*editor);
        settle(200);
        ok &= save(window, folder + "/settings-network-failed.png");
    } else {
        ok = fail("the network editor is not shown");
    }

    go("/settings/networks/edit/137");
    if (auto* editor = shown<AddEditNetworkView>(window)) {
        ok &= save(window, folder + "/settings-network-edit-builtin.png");
        // The node answers with the id of the unlisted chain, not 137, so the test reaches it and
        // still reports a mismatch.
        editor->rpcField()->edit()->setText(unlistedRPC);
        tested(*editor);
        settle(200);
        ok &= save(window, folder + "/settings-network-mismatch.png");
    } else {
        ok = fail("the built-in network's editor is not shown");
    }

    // Writes back the stored text as it was, or removes the entry where none existed. It is safe
    // to run more than once, since the copies stay untouched.
    const auto restore = [&] {
        if (custom) storage.setJSON(NetworkRecords::customKey, *custom);
        else storage.remove(NetworkRecords::customKey);
        if (overrides) storage.setJSON(NetworkRecords::overridesKey, *overrides);
        else storage.remove(NetworkRecords::overridesKey);
    };
    // Clears the sample Gnosis entry first, so the network added below is new to the wallet and
    // not a second entry for the same chain.
    restore();

    // As a person adds the unlisted chain and switches the wallet to it: the seed wallet's coins
    // there, read from its node.
    go("/settings/networks/edit");
    if (auto* editor = shown<AddEditNetworkView>(window)) {
        fillLocalGnosis(*editor);
        if (!tested(*editor)) ok = fail("the endpoint test did not end");
        editor->saveButton()->click();
        // The editor going away is the sign that the save went through; only then is the wallet's
        // menu worth searching.
        waitFor([&] { return !shown<AddEditNetworkView>(window); }, 30'000);
        go("/wallet");
        // Found by the name typed into the editor, so this text and the one in fillLocalGnosis
        // have to stay the same.
        QAction* added = nullptr;
        if (auto* networks = shown<MenuButton>(window))
            for (QAction* action : networks->menu()->actions())
                if (action->text() == QStringLiteral("Local Gnosis")) added = action;
        if (added) {
            added->trigger();
            settle(300);
            if (auto* tabs = shown<SegmentedPicker>(window)) tabs->segment(0)->click(); // its coins, not its activity
            auto* home = shown<WalletHomeView>(window);
            // Asks for coins as well as for the end of loading, because the flag alone could also
            // be clear before the load for the new network has begun.
            waitFor([&] { return home && !home->model().isLoading() && !home->model().tokens().empty(); }, 30'000);
            settle(800);
            ok &= save(window, folder + "/wallet-home-added-network.png");
        } else {
            ok = fail("the network just added is not in the wallet's network menu");
        }
    } else {
        ok = fail("the network editor is not shown");
    }

    // Takes the hand-added network out of storage again. The wallet was switched to it, so the
    // active network is set back separately below, to the first of the engine's chains.
    restore();
    go("/wallet", 300);
    // Back to the network the wallet started on.
    if (auto engine = model.activeAccount().engine())
        if (const Json chains = Json(engine->chains()); chains.size() > 0) model.activeAccount().changeActiveNetwork(*chains.at(0));
    return ok;
}

} // namespace kovra::shots
