#include "NetworkShots.hpp"

#include <QLineEdit>

#include "App/AppModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "ShotSteps.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Settings/AddEditNetworkView.hpp"
#include "Views/Settings/ManageNetworksView.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/NetworkRecords.hpp"

namespace kovra::shots {
namespace {

// The RPC address the catalogue lists for a chain (the stand-in's node for a seeded one).
QString listedRPC(const WalletStorage& storage, std::string_view id)
{
    for (const Json& record : EVMWallet::allChains(storage))
        if (NetworkRecords::idOf(record) == id && record.find("rpc") && record.find("rpc")->string())
            return QString::fromStdString(*record.find("rpc")->string());
    return {};
}

bool tested(AddEditNetworkView& editor)
{
    editor.testButton()->click();
    return waitFor([&] { return editor.model().rpcStatus() != AddEditNetworkModel::RPCStatus::testing; }, 30'000);
}

} // namespace

bool renderNetworks(AppModel& model, QWidget& window, const QString& folder)
{
    bool ok = true;
    WalletStorage& storage = *model.hub().storage();
    const auto custom = storage.json(NetworkRecords::customKey);
    const auto overrides = storage.json(NetworkRecords::overridesKey);
    auto go = [&](const char* route, int settleMs = 500) {
        model.shell().go(QString::fromLatin1(route));
        settle(settleMs);
    };
    const QString localRPC = listedRPC(storage, "1");

    go("/settings/networks");
    ok &= save(window, folder + "/settings-networks.png");

    storage.setObject(NetworkRecords::customKey,
                      Json::parse(R"([{"name":"Gnosis","symbol":"XDAI","icon":"","rpc":"http://127.0.0.1:8545","chainId":100,
                        "exploreruri":"https://gnosisscan.io/tx/"}])"));
    storage.setObject(NetworkRecords::overridesKey,
                      Json::parse(R"({"137":{"rpc":"https://polygon.example","exploreruri":""}})"));
    go("/wallet", 300);
    go("/settings/networks");
    ok &= save(window, folder + "/settings-networks-custom.png");
    if (auto* list = shown<ManageNetworksView>(window)) {
        list->model().askRemove(0);
        settle(400);
        ok &= save(window, folder + "/settings-network-remove.png");
        list->model().cancelRemove();
        settle(300);
    } else {
        ok = fail("the networks list is not shown");
    }

    go("/settings/networks/edit");
    if (auto* editor = shown<AddEditNetworkView>(window)) {
        editor->nameField()->edit()->setText(QStringLiteral("Local Ethereum"));
        editor->symbolField()->edit()->setText(QStringLiteral("eth"));
        editor->explorerField()->edit()->setText(QStringLiteral("https://etherscan.io"));
        editor->rpcField()->edit()->setText(localRPC);
        settle(200);
        ok &= save(window, folder + "/settings-network-add.png");
        if (tested(*editor)) {
            settle(200);
            ok &= save(window, folder + "/settings-network-add-verified.png");
        } else {
            ok = fail("the endpoint test did not end");
        }
        editor->rpcField()->edit()->setText(QStringLiteral("ftp://127.0.0.1/rpc"));
        editor->testButton()->click();
        settle(200);
        ok &= save(window, folder + "/settings-network-add-refused-scheme.png");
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
        editor->rpcField()->edit()->setText(localRPC);
        tested(*editor);
        settle(200);
        ok &= save(window, folder + "/settings-network-mismatch.png");
    } else {
        ok = fail("the built-in network's editor is not shown");
    }

    if (custom) storage.setJSON(NetworkRecords::customKey, *custom);
    else storage.remove(NetworkRecords::customKey);
    if (overrides) storage.setJSON(NetworkRecords::overridesKey, *overrides);
    else storage.remove(NetworkRecords::overridesKey);
    go("/wallet", 300);
    return ok;
}

} // namespace kovra::shots
