#include "LocalShots.hpp"

#include "AccountShots.hpp"
#include "ShotSteps.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

#include "Accounts/AccountStore.hpp"
#include "Accounts/TokenTables.hpp"
#include "App/AppModel.hpp"
#include "App/RouteState.hpp"
#include "BriselShots.hpp"
#include "ExplorerShots.hpp"
#include "FeedbackShots.hpp"
#include "JsonFile.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/GlassCard.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Portal/VantriEmptyCopy.hpp"
#include "Kit/Portal/VantriHero.hpp"
#include "Kit/Portal/VantriLoadingScreen.hpp"
#include "Kit/Portal/VantriLogo.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"
#include "MarketAccountShots.hpp"
#include "MarketShots.hpp"
#include "MyStakesShots.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/URLSession.hpp"
#include "NetworkShots.hpp"
#include "NewPositionShots.hpp"
#include "PortfolioShots.hpp"
#include "PositionShots.hpp"
#include "PurchaseShots.hpp"
#include "ReleasePoolShots.hpp"
#include "RewardsShots.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "SettingsShots.hpp"
#include "Shell/WindowContent.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Storage/WalletStorage.hpp"
#include "SupportShots.hpp"
#include "SwapShots.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Portal/AnnouncementsPanel.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/VantriAnnouncementBell.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"
#include "Views/Swap/SwapConfirmModel.hpp"
#include "Views/Swap/SwapConfirmView.hpp"
#include "Views/Swap/SwapView.hpp"
#include "Views/Swap/SwapViewModel.hpp"
#include "Views/Wallet/ActivityRow.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Views/Wallet/ReceiveModel.hpp"
#include "Views/Wallet/ReceiveView.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/SelectTokenModel.hpp"
#include "Views/Wallet/SelectTokenView.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/SendTokenView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"
#include "Wallet/WalletEngine.hpp"
#include "WelcomeShots.hpp"
#include "WithdrawShots.hpp"

namespace kovra::shots {
namespace {

// A picture of a route after unlocking, with the first account of a type made active first when
// one is named. `settle` gives its loads (workers, the stand-in, the chains) time to arrive; a
// screen issue adds its routes here.
struct LocalShot {
    const char* route;
    const char* file;
    int settleMs;
    const char* accountType = nullptr;
};
const std::vector<LocalShot>& localShots()
{
    static const std::vector<LocalShot> shots{
        {"/vantri", "local-frame.png", 1500},
        // The seed's Solana account on the local Solana node.
        {"/wallet", "local-solana-home.png", 1500, "NON-EVM"},
        {"/vantri-support/feedback", "local-feedback.png", 1500, "EVM"},
        {"/vantri-support/support", "local-support.png", 1500, "EVM"},
        {"/release-pool", "local-release-pool.png", 2000},
        {"/release-pool/my-stakes", "local-release-pool-my-stakes.png", 2500},
        {"/p2p", "local-p2p.png", 2000},
        {"/swap", "local-swap.png", 2500, "EVM"},
        {"/swap/history", "local-swap-history.png", 2500, "EVM"},
        {"/explorer", "local-explorer.png", 2500, "EVM"},
        {"/settings/rewards", "settings-rewards.png", 800, "EVM"},
        {"/settings/rewards/eligibility", "settings-airdrop.png", 1500, "EVM"},
        {"/settings/rewards/dadi", "settings-dadi-eligible.png", 1500, "EVM"},
        {"/settings/live-fee-counter", "settings-live-fee-on.png", 1500, "EVM"},
    };
    return shots;
}

// Makes the first account of the type the active one, as the account switcher does.
bool activate(AppModel& model, const char* type)
{
    auto wallets = model.hub().session()->list();
    if (!wallets || wallets->list(type).empty()) return false;
    model.activeAccount().changeActiveAccount(wallets->list(type).front());
    return true;
}

// The stand-in's ready line.
Json readyLine()
{
    const char* ready = std::getenv("KOVRA_STANDIN_READY");
    if (!ready) throw std::runtime_error("KOVRA_STANDIN_READY is not set: run through tools/shots/local");
    return standin::readJsonFile(ready);
}

// The address of one of the stand-in's services, from its ready line.
std::string service(const char* name)
{
    const Json line = readyLine();
    const Json* origin = line.find("services") ? line.find("services")->find(name) : nullptr;
    if (!origin || !origin->string()) throw std::runtime_error(std::string("the stand-in's ready line names no ") + name + " service");
    return *origin->string();
}

// The node of the first local chain the settings leave out, from the stand-in's ready line.
QString unlistedChainRPC()
{
    const Json line = readyLine();
    if (const Json* nodes = line.find("chains"); nodes && nodes->array())
        for (const Json& node : *nodes->array())
            if (const Json* mark = node.find("unlisted"); mark && *mark == Json(true) && node.find("rpc") && node.find("rpc")->string())
                return QString::fromStdString(*node.find("rpc")->string());
    throw std::runtime_error("the stand-in's ready line names no unlisted chain");
}

// Asks the stand-in's control service to change its state.
void control(const std::string& route, const Json& body)
{
    HTTPClient http(service("control"), URLSession::shared());
    http.send(HTTPClient::Method::post, "/_standin/" + route, {}, body);
}

WalletHomeView* walletHome(QWidget& window)
{
    return shown<WalletHomeView>(window);
}

// The window with an open popup drawn over it where it pops up (offscreen, a popup is a window
// of its own).
bool saveWithMenu(QWidget& window, QWidget& menu, const QString& path)
{
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(menu.geometry().topLeft() - window.geometry().topLeft(), menu.grab());
    painter.end();
    bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The wallet home of the seed's EVM account as a person meets it: loading (the portfolio service
// made slow), its tokens from the engine, the portfolio and the extra chains, the network menu
// and a chosen network, the Activity tab before and after a transfer sent through the engine on
// the local chain, the export, a transaction's details and a missing one; last, a network the
// user added, where the account holds nothing.
bool renderWallet(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed)
{
    bool ok = true;
    // The first load waits three seconds for the portfolio list, which then arrives as it is.
    HTTPClient portal(service("portal"), URLSession::shared());
    const Bytes list = portal.send(HTTPClient::Method::get, "/api/portfolio", {{"wallet", seed.demoWallet.address}});
    control("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", "/api/portfolio"}, {"status", 200},
                                      {"body", std::string(list.begin(), list.end())}, {"delay_ms", 3000}}));
    model.shell().go(QStringLiteral("/wallet"));
    waitFor([] { return false; }, 800);
    ok &= save(window, folder + "/wallet-home-loading.png");
    WalletHomeView* home = walletHome(window);
    if (!home) return fail("the wallet home is not shown");
    if (!waitFor([&] { return !home->model().isLoading(); }, 90'000)) return fail("the wallet home did not load");
    settle(1500);
    ok &= save(window, folder + "/wallet-home-tokens.png");

    auto* networks = shown<MenuButton>(window);
    if (!networks) return fail("no network menu");
    networks->click();
    settle(300);
    if (!networks->openList()) return fail("the network menu did not open");
    ok &= saveWithMenu(window, *networks->openList(), folder + "/wallet-home-network-menu.png");
    QAction* ethereum = nullptr;
    for (QAction* action : networks->menu()->actions())
        if (action->text() == QStringLiteral("Ethereum")) ethereum = action;
    networks->openList()->close();
    if (!ethereum) return fail("no Ethereum in the network menu");
    ethereum->trigger();
    home = walletHome(window);
    waitFor([&] { return !home->model().isLoading(); }, 30'000);
    settle(1500);
    ok &= save(window, folder + "/wallet-home-filtered.png");

    // A token whose balance the node cannot give: its row at an address that holds no contract,
    // whose balance call answers nothing. The row says so, and the total leaves it out.
    if (auto engine = model.activeAccount().engine()) {
        const Json network = engine->activeNetwork();
        const std::string table = TokenTables::key(engine->publicKey(), RecordText::text(network, "symbol"),
                                                   RecordText::text(network, "rpc"));
        const std::string nowhere = "0x000000000000000000000000000000000000dead";
        const Json lost = TokenTables::row({.name = "Lost Token", .symbol = "LOST", .decimals = 18, .tokenAddress = nowhere});
        auto withLost = [&](bool present) {
            TokenTables::update(*model.hub().storage(), table, [&](JsonArray& rows) {
                const auto before = rows.size();
                std::erase_if(rows, [&](const Json& row) { return TokenTables::balanceKey(row) == nowhere; });
                if (present) rows.push_back(lost);
                return present || rows.size() != before;
            });
        };
        withLost(true);
        home->model().refresh();
        waitFor([&] { return !home->model().isRefreshing(); }, 30'000);
        settle(1200);
        // Its row is the last (it is worth nothing known): scrolled to, under the total that names it.
        for (auto* area : window.findChildren<QScrollArea*>())
            if (area->isVisible()) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(300);
        ok &= save(window, folder + "/wallet-home-unread-balance.png");
        withLost(false);
        home->model().refresh();
        waitFor([&] { return !home->model().isRefreshing(); }, 30'000);
        settle(800);
    }

    auto* tabs = shown<SegmentedPicker>(window);
    tabs->segment(1)->click();
    waitFor([&] { return !home->model().isTransactionsLoading(); }, 10'000);
    settle(300);
    ok &= save(window, folder + "/wallet-home-activity-empty.png");

    // A transfer through the engine, as the send flow makes it: the unlocked session signs.
    auto wallets = model.hub().session()->list();
    if (!wallets || !wallets->ACTIVE || !model.activeAccount().engine()) return fail("no active account");
    const SentTransfer sent = model.activeAccount().engine()->sendNative("0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
                                                                         TransferAmount{"0.05", 18}, *model.hub().session());
    std::printf("sent %s%s\n", sent.hash.c_str(), sent.pending ? " (pending)" : "");
    tabs->segment(0)->click();
    tabs->segment(1)->click();
    waitFor([&] { return !home->model().transactions().empty(); }, 10'000);
    settle(300);
    ok &= save(window, folder + "/wallet-home-activity.png");

    const QString exported = folder + "/transaction-history.csv";
    home->model().chooseExportFile = [exported](const QString&) -> std::optional<QString> { return exported; };
    if (auto* button = buttonTitled(window, QStringLiteral("Export CSV"))) button->click();
    waitFor([&] { return model.shell().alert().has_value(); }, 10'000);
    settle(400);
    ok &= save(window, folder + "/wallet-export-complete.png");
    model.shell().setAlert(std::nullopt);
    settle(300);

    auto* row = shown<ActivityRow>(window);
    if (!row) return fail("no activity row");
    row->click();
    settle(800);
    ok &= save(window, folder + "/wallet-tx-details.png");
    // Its back arrow returns to the Activity tab it was opened from.
    if (auto* back = shown<ArrowBackButton>(window)) back->click();
    settle(800);
    ok &= save(window, folder + "/wallet-tx-back-to-activity.png");
    model.shell().go(QStringLiteral("/wallet/tx/0x9d1b0e7bd7c0c0ffee0000000000000000000000000000000000000000000000"));
    settle(800);
    ok &= save(window, folder + "/wallet-tx-missing.png");

    // A network the user added, where the account holds nothing yet: the list is empty.
    model.hub().storage()->setObject("customNetworks", Json::parse(R"([{"name": "Kestrel Testnet", "chainId": 777001,
        "symbol": "KST", "rpc": "http://127.0.0.1:9/", "exploreruri": "https://scan.kestrel.example/tx/"}])"));
    model.activeAccount().changeActiveAccount(wallets->EVM.front()); // its engine lists the new network
    model.shell().go(QStringLiteral("/wallet"));
    settle(500); // the page shown before is gone
    home = walletHome(window);
    networks = shown<MenuButton>(window);
    QAction* added = nullptr;
    for (QAction* action : networks->menu()->actions())
        if (action->text() == QStringLiteral("Kestrel Testnet")) added = action;
    if (!added) return fail("the added network is not in the menu");
    added->trigger();
    home = walletHome(window);
    waitFor([&] { return home && !home->model().isLoading(); }, 30'000);
    settle(800);
    ok &= save(window, folder + "/wallet-home-empty.png");
    // Back to the network the wallet started on.
    if (const Json chains = Json(model.activeAccount().engine()->chains()); chains.size() > 0) model.activeAccount().changeActiveNetwork(*chains.at(0));
    return ok;
}

// The send flow and the receive page of the seed's wallet on the local chains, as a person goes
// through them: the picker loading (an account never listed, the portfolio slow), its tokens and
// an empty network; the form with a saved contact, dollars and an error; the review, the sending
// block and the result of a real transfer; then a pending and a missing result, and the receive
// page with and without an account.
bool renderSend(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed)
{
    bool ok = true;
    auto wallets = model.hub().session()->list();
    if (!wallets || wallets->EVM.empty() || wallets->nonEVM.empty()) return fail("the seed wallet lacks an EVM or Solana account");
    HTTPClient portal(service("portal"), URLSession::shared());
    const Bytes list = portal.send(HTTPClient::Method::get, "/api/portfolio", {{"wallet", seed.demoWallet.address}});
    control("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", "/api/portfolio"}, {"status", 200},
                                      {"body", std::string(list.begin(), list.end())}, {"delay_ms", 3000}}));
    // On the picker, so no other page lists the account first.
    model.shell().go(QStringLiteral("/wallet/select-token"));
    settle(300);
    model.activeAccount().changeActiveAccount(wallets->nonEVM.front());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ok &= save(window, folder + "/wallet-select-token-loading.png");

    model.activeAccount().changeActiveAccount(wallets->EVM.front());
    const auto openPicker = [&](const QVariantMap& state = {}) -> SelectTokenView* {
        model.shell().go(QStringLiteral("/wallet"));
        settle(200);
        model.shell().go(QStringLiteral("/wallet/select-token"), false, state);
        settle(200);
        auto* picker = shown<SelectTokenView>(window);
        if (picker) waitFor([&] { return !picker->model().isLoading(); }, 60'000);
        settle(1200);
        return picker;
    };
    const JsonArray chains = model.activeAccount().engine()->chains();
    const auto network = [&chains](const char* wanted) -> std::optional<Json> {
        for (const Json& chain : chains)
            if (const Json* name = chain.find("name"); name && name->string() && *name->string() == wanted) return chain;
        return std::nullopt;
    };
    if (const auto kestrel = network("Kestrel Testnet")) {
        model.activeAccount().changeActiveNetwork(*kestrel);
        if (!openPicker()) return fail("the token picker is not shown");
        ok &= save(window, folder + "/wallet-select-token-empty.png");
    }
    const auto ethereum = network("Ethereum");
    if (!ethereum) return fail("no Ethereum network");
    model.activeAccount().changeActiveNetwork(*ethereum);
    // As the wallet home opens it on "All popular networks": every network's tokens, grouped.
    if (!openPicker({{QLatin1String(SelectTokenModel::networkKey), QStringLiteral("__all__")}}))
        return fail("the token picker is not shown");
    ok &= save(window, folder + "/wallet-select-token-all-networks.png");
    SelectTokenView* picker = openPicker();
    if (!picker) return fail("the token picker is not shown");
    ok &= save(window, folder + "/wallet-select-token.png");

    std::optional<Json> coin;
    for (const Json& token : picker->model().tokens())
        if (const Json* native = token.find("isNative"); native && native->boolean() == std::optional<bool>(true)) coin = token;
    if (!coin) return fail("the picker lists no coin");
    picker->model().pick(*coin);
    settle(300);
    auto* send = shown<SendTokenView>(window);
    if (!send) return fail("the send form is not shown");
    auto* contacts = send->findChild<Button*>(QStringLiteral("contacts"));
    contacts->click();
    settle(400);
    ok &= save(window, folder + "/wallet-send-contacts.png");
    if (send->model().contacts().empty()) return fail("the seed wallet has no saved contacts");
    send->model().pickContact(0);
    send->amountField()->edit()->setText(QStringLiteral("0.123456789012345678"));
    emit send->amountField()->edit()->textEdited(send->amountField()->text());
    settle(300);
    ok &= save(window, folder + "/wallet-send-form.png");
    const auto press = [&window](const QString& title) {
        Button* button = buttonTitled(window, title);
        if (button) button->click();
        else fail(qPrintable(QStringLiteral("no button ") + title));
        return button != nullptr;
    };
    if (!press(QStringLiteral("USD"))) return false;
    settle(300);
    ok &= save(window, folder + "/wallet-send-form-usd.png");
    if (!press(send->model().symbol())) return false;
    const QString contact = send->model().recipient();
    send->model().setRecipient(contact.left(contact.size() - 1));
    if (!press(QStringLiteral("Continue"))) return false;
    settle(300);
    ok &= save(window, folder + "/wallet-send-form-error.png");
    send->model().setRecipient(contact);
    if (!press(QStringLiteral("Continue"))) return false;
    waitFor([&] { return send->model().step() == SendTokenModel::Step::review; }, 30'000);
    settle(300);
    ok &= save(window, folder + "/wallet-send-review.png");
    if (!press(QStringLiteral("Send"))) return false;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ok &= save(window, folder + "/wallet-send-sending.png");
    if (!waitFor([&] { return model.shell().path() == QStringLiteral("/wallet/transfer-complete"); }, 60'000))
        return fail("the transfer did not reach its result");
    settle(500);
    ok &= save(window, folder + "/wallet-transfer-complete.png");

    // The same hand-off as the network would leave it unconfirmed, and none at all.
    QVariantMap pending = model.shell().routeState();
    pending.insert(QStringLiteral("pending"), true);
    model.shell().go(QStringLiteral("/wallet"));
    settle(200);
    model.shell().go(QStringLiteral("/wallet/transfer-complete"), true, pending);
    settle(300);
    ok &= save(window, folder + "/wallet-transfer-pending.png");
    model.shell().go(QStringLiteral("/wallet"));
    settle(200);
    model.shell().go(QStringLiteral("/wallet/transfer-complete"), true);
    settle(300);
    ok &= save(window, folder + "/wallet-transfer-missing.png");

    // An amount over the balance, and a coin that cannot pay amount and fee: each says why.
    const auto openSend = [&](const Json& token) -> SendTokenView* {
        model.shell().go(QStringLiteral("/wallet"));
        settle(200);
        model.shell().go(QStringLiteral("/wallet/send"), false, {{QStringLiteral("token"), RouteState::record(token)}});
        settle(300);
        return shown<SendTokenView>(window);
    };
    const auto fill = [](SendTokenView* form, const QString& recipient, const QString& amount) {
        form->model().setRecipient(recipient);
        form->model().setAmount(amount);
        form->recipientField()->edit()->setText(recipient);
        form->amountField()->edit()->setText(amount);
    };
    if (auto* over = openSend(*coin)) {
        fill(over, contact, QStringLiteral("1000000"));
        settle(300);
        ok &= save(window, folder + "/wallet-send-form-over.png");
        // The whole of the coin as the chain holds it.
        const std::string held =
            model.activeAccount().engine()->transferCost(FeeRequest::transfer(contact.toStdString(), "1")).coinBalance.value_or("0");
        Json whole = *coin;
        whole.set("balance", 1e9);
        if (auto* all = openSend(whole)) {
            fill(all, contact, QString::fromStdString(WalletEngine::formatDecimals(held, 18)));
            all->model().reviewStep();
            waitFor([&] { return all->model().step() == SendTokenModel::Step::review; }, 30'000);
            settle(300);
            ok &= save(window, folder + "/wallet-send-review-short.png");
        }
    }
    // A token to an owner without a token account: its creation is part of the cost.
    model.activeAccount().changeActiveAccount(wallets->nonEVM.front());
    settle(300);
    Json bonk = Json::parse(R"({"name":"Bonk","symbol":"BONK","isNative":false,"decimals":5,"networkSymbol":"SOL",
        "tokenAddress":"bonkLoca1MintKovra1Standin1Seed1Token111111","balance":2450000,"usdRate":0.0000231})");
    if (auto* rent = openSend(bonk)) {
        fill(rent, QStringLiteral("GsbwXfJraMomNxBcjYLcG3mxkBUiyWXAB32fGbSMQRdW"), QStringLiteral("1000"));
        rent->model().reviewStep();
        waitFor([&] { return rent->model().step() == SendTokenModel::Step::review; }, 30'000);
        settle(300);
        ok &= save(window, folder + "/wallet-send-review-rent.png");
        rent->model().send();
        if (waitFor([&] { return model.shell().path() == QStringLiteral("/wallet/transfer-complete"); }, 60'000)) {
            settle(500);
            ok &= save(window, folder + "/wallet-transfer-complete-rent.png");
        } else {
            ok = fail("the token transfer did not reach its result");
        }
    }
    model.activeAccount().changeActiveAccount(wallets->EVM.front());
    settle(300);

    model.shell().go(QStringLiteral("/wallet/receive"));
    settle(500);
    ok &= save(window, folder + "/wallet-receive.png");
    // An application with no account: the page alone, at the window's size.
    AppModel bare(nullptr);
    AppWalletHost bareHost(bare.parts());
    QWidget page;
    page.resize(window.size());
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ReceiveView(new ReceiveModel(bareHost)));
    page.show();
    settle(300);
    ok &= save(page, folder + "/wallet-receive-no-account.png");
    model.activeAccount().changeActiveNetwork(chains.front());
    model.shell().go(QStringLiteral("/wallet"));
    return ok;
}

// The portal access gate's loading screen, error, invitation and no-wallet notices, each reached
// as a person would: the stand-in made slow or failing, the wallet taken off its allow-list, the
// saved portal sessions made unreadable (then put back), and last (the data folder is a throwaway)
// the wallet left without an EVM account.
bool reviewSwap(AppModel& model, QWidget& window, const QString& path, const std::optional<SwapSelection>& dest);

// The swap review over the stand-in's deBridge and the local chains: the form's default swap (a
// transfer to the deposit address), then an order from the Ethereum coin to BNB Chain's, with
// what the engine read from the order it will sign: each address with its role, the destination
// and the least delivered in its token's units.
bool renderSwapReview(AppModel& model, QWidget& window, const QString& folder)
{
    if (!activate(model, "EVM")) return fail("the seed wallet has no EVM account");
    bool ok = reviewSwap(model, window, folder + "/local-swap-review.png", std::nullopt);
    const SwapSelection bnb{SwapNetwork{56, "", std::nullopt, "BNB Chain", "", "BNB"},
                            SwapToken{18, true, std::nullopt, "BNB", "BNB", ""}};
    ok &= reviewSwap(model, window, folder + "/local-swap-review-order.png", bnb);
    return ok;
}

bool reviewSwap(AppModel& model, QWidget& window, const QString& path, const std::optional<SwapSelection>& dest)
{
    model.shell().go(QStringLiteral("/wallet"));
    settle(300);
    model.shell().go(QStringLiteral("/swap"));
    settle(1500);
    auto* form = shown<SwapView>(window);
    if (!form) return fail("the swap form is not shown");
    if (dest) form->model().choose(SwapViewModel::PickerSide::dest, dest->network, dest->token);
    form->model().setAmount(QStringLiteral("0.1"));
    if (!waitFor([&] { return form->model().canSwap(); }, 60'000)) return fail("the swap form got no quote");
    form->model().review();
    settle(300);
    auto* confirm = shown<SwapConfirmView>(window);
    if (!confirm) return fail("the swap confirmation is not shown");
    waitFor([&] { return !confirm->model().reviewing(); }, 60'000);
    settle(500);
    return save(window, path);
}

bool renderGate(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed)
{
    auto gateStatus = [&window] {
        auto* gate = window.findChild<PortalGateModel*>();
        return gate ? std::optional(gate->status()) : std::nullopt;
    };
    auto reenter = [&model] {
        model.shell().go(QStringLiteral("/wallet"));
        QApplication::processEvents();
        model.shell().go(QStringLiteral("/vantri"));
    };
    bool ok = true;
    control("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", "/api/v2/portal/access-status"},
                                      {"status", 503}, {"body", ""}, {"delay_ms", 2500}}));
    reenter();
    waitFor([] { return false; }, 900);
    ok &= save(window, folder + "/portal-gate-loading.png");
    waitFor([&] { return gateStatus() == PortalGateModel::Status::error; }, 10'000);
    settle(200);
    ok &= save(window, folder + "/portal-gate-error.png");

    control("allow-list", Json::objectOf({{"wallet", seed.demoWallet.address}, {"allowed", false}}));
    reenter();
    waitFor([&] { return gateStatus() == PortalGateModel::Status::denied; }, 10'000);
    settle(300);
    ok &= save(window, folder + "/portal-gate-denied.png");
    control("allow-list", Json::objectOf({{"wallet", seed.demoWallet.address}, {"allowed", true}}));

    AppStore& settings = model.hub().storage()->app();
    const std::optional<SecretBytes> sessions = settings.json(AppStoreVantriSessions::key);
    settings.setJSON(AppStoreVantriSessions::key, asBytes("{"));
    reenter();
    waitFor([&] { return gateStatus() == PortalGateModel::Status::error; }, 10'000);
    settle(200);
    ok &= save(window, folder + "/portal-gate-sessions-unreadable.png");
    if (sessions) settings.setJSON(AppStoreVantriSessions::key, *sessions);
    else settings.remove(AppStoreVantriSessions::key);

    // Only the seed's Ulvar account stays, and it becomes the active one.
    auto wallets = model.hub().session()->accounts().wallets();
    if (!wallets || wallets->Ulvar.empty()) return fail("the seed wallet has no Ulvar account");
    wallets->EVM.clear();
    wallets->ACTIVE = wallets->Ulvar.front();
    model.hub().storage()->set("wallets", *wallets);
    model.shell().go(QStringLiteral("/wallet"));
    model.activeAccount().changeActiveAccount(wallets->Ulvar.front().info());
    model.shell().go(QStringLiteral("/vantri"));
    waitFor([&] { return gateStatus() == PortalGateModel::Status::denied; }, 10'000);
    settle(300);
    ok &= save(window, folder + "/portal-gate-denied-no-wallet.png");
    return ok;
}

// A window of its own for one portal piece: the window background, an in-window modal host, and
// the piece filling it.
class Stage : public QWidget {
public:
    Stage(QSize size)
    {
        resize(size);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::background());
        setPalette(palette);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        new ModalHost(this);
        show();
    }
    template <typename T>
    T* put(T* piece, Qt::Alignment alignment = {})
    {
        layout_->addWidget(piece, 1, alignment);
        return piece;
    }

private:
    QVBoxLayout* layout_;
};

// The stage with the wallet menu's popup (a window of its own) drawn where it opens.
bool saveWithPopup(QWidget& stage, QWidget* popup, const QString& path)
{
    QImage image = stage.grab().toImage();
    if (popup) {
        QPainter painter(&image);
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - stage.mapToGlobal(QPoint(0, 0)), popup->grab());
    }
    bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The portal's next answers of a route replaced (the stand-in's fault script).
void portalAnswer(const std::string& path, const std::string& body, int count = 3)
{
    control("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", path}, {"count", count},
                                      {"status", 200}, {"body", body}}));
}

// The piece with room around it.
QWidget* framed(QWidget* piece, int margin = 16)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(piece);
    return frame;
}

// A bell over the stand-in's answers, settled.
VantriAnnouncementBell* settledBell(PortalHost& host, QWidget& stage, const QString& address)
{
    auto* bell = new VantriAnnouncementBell(host, address, {}, &stage);
    bell->setContentsMargins(0, 0, 0, 0);
    waitFor([&] { return bell->feed().seeded(); }, 10'000);
    settle(300);
    return bell;
}

// The portal page kit and chrome over the stand-in: the backdrop, the logo, the top bar on each
// tab and its wallet menu, the loading screen, hero and page header; the bell with no, one and
// more than 99 unread items; the announcements panel empty, with the seed's cards (read, unread,
// a picture, a link) and with support replies waiting.
bool renderPortal(AppModel& model, const QString& folder)
{
    bool ok = true;
    AppPortalHost host(model.parts());
    const QString address = model.activeAccount().publicKey() ? QString::fromStdString(*model.activeAccount().publicKey()) : QString();
    Motion::setAnimated(false);
    {
        Stage stage({1100, 640});
        auto* atmosphere = stage.put(new VantriAtmosphere);
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QWidget;
        auto* barLayout = new QVBoxLayout(bar);
        barLayout->setContentsMargins(32, 0, 32, 0);
        barLayout->addWidget(new VantriTopNav(host, "nova", address));
        column->addWidget(bar);
        auto* page = new VantriPage(760, false, true);
        column->addWidget(page, 1);
        atmosphere->setContent(inner);
        page->content()->addWidget(new VantriHero("Vantri", "Your liquidity, managed", QStringLiteral("Agents place and rebalance your capital across pools.")));
        auto* card = new GlassCard(20, 10);
        card->stack()->addWidget(new VantriEmptyCopy("No positions yet. Deposit to start your agent."));
        page->content()->addWidget(card);
        settle(200);
        ok &= save(stage, folder + "/portal-atmosphere.png");
    }
    for (int side : {28, 84}) {
        Stage stage({side + 40, side + 40});
        stage.put(new VantriLogo(side), Qt::AlignCenter);
        settle(100);
        ok &= save(stage, folder + QStringLiteral("/portal-logo-%1.png").arg(side));
    }
    model.shell().setAnnouncementsOpen(false);
    {
        Stage stage({1100, 140});
        auto* atmosphere = stage.put(new VantriAtmosphere);
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(32, 0, 32, 0);
        auto* nav = new VantriTopNav(host, "nova", address);
        column->addWidget(nav);
        column->addStretch(1);
        atmosphere->setContent(inner);
        waitFor([&] { return nav->bell()->feed().seeded(); }, 10'000);
        for (const char* route : {"/vantri", "/explorer#overview", "/explorer#pools"}) {
            model.shell().go(QString::fromLatin1(route));
            settle(200);
            const QString name = VantriTopNav::activeTab(model.shell().basePath(), model.shell().hash());
            ok &= save(stage, folder + "/portal-topnav-" + name + ".png");
        }
        model.shell().go(QStringLiteral("/vantri"));
        stage.resize(1100, 300);
        nav->walletMenu()->setOpen(true);
        settle(200);
        ok &= saveWithPopup(stage, nav->walletMenu()->popup(), folder + "/portal-wallet-menu.png");
        nav->walletMenu()->copyAddress();
        settle(100);
        ok &= saveWithPopup(stage, nav->walletMenu()->popup(), folder + "/portal-wallet-menu-copied.png");
        nav->walletMenu()->setOpen(false);
    }
    {
        Stage stage({1000, 560});
        auto* screen = stage.put(new VantriLoadingScreen("Loading portfolio", true, nullptr));
        screen->setDots(2);
        settle(100);
        ok &= save(stage, folder + "/portal-loading.png");
    }
    {
        Stage stage({900, 200});
        auto* page = stage.put(framed(new VantriPage(760, false, true), 24))->findChild<VantriPage*>();
        page->content()->addWidget(new VantriHero("Portfolio", "Good evening", QStringLiteral("Three strategies are working for you.")));
        settle(100);
        ok &= save(stage, folder + "/portal-hero.png");
    }
    {
        Stage stage({900, 140});
        auto* page = stage.put(framed(new VantriPage(760, false, true), 24))->findChild<VantriPage*>();
        page->content()->addWidget(new VantriPageHeader(host, std::nullopt, "Strategy details"));
        settle(100);
        ok &= save(stage, folder + "/portal-page-header.png");
    }
    const std::string list = "/api/v2/portal/announcements";
    const std::string support = "/api/v2/portal/support/unread-count";
    const struct {
        const char* file;
        int unread;
    } bells[] = {{"bell-none", 0}, {"bell-1", 1}, {"bell-99plus", 120}};
    for (const auto& b : bells) {
        portalAnswer(list, R"({"ok":true,"data":{"announcements":[],"unread_count":)" + std::to_string(b.unread) + "}}", 1);
        Stage stage({120, 80});
        auto* bell = settledBell(host, stage, address);
        stage.put(bell, Qt::AlignCenter);
        settle(100);
        ok &= save(stage, folder + "/" + b.file + ".png");
    }
    // The panel over a bell, after what the portal answers (replaced beforehand) has arrived.
    auto panelShot = [&](const char* file, int settleMs) {
        Stage stage({1000, 720});
        auto* bell = settledBell(host, stage, address);
        stage.put(framed(bell), Qt::AlignTop | Qt::AlignRight);
        model.shell().setAnnouncementsOpen(true);
        settle(settleMs);
        ok &= save(stage, folder + "/" + file + ".png");
        model.shell().setAnnouncementsOpen(false);
    };
    portalAnswer(list, R"({"ok":true,"data":{"announcements":[],"unread_count":0}})", 1);
    panelShot("announcements-empty", 300);
    WebImageLoader::shared().clearCache();
    panelShot("announcements-cards", 1500); // the card's picture
    portalAnswer(support, R"({"ok":true,"data":2})", 1);
    panelShot("announcements-support", 1000);
    Motion::setAnimated(true);
    return ok;
}

} // namespace

bool renderLocal(const QString& folder)
{
    const standin::Seed seed = standin::Seed::load(KOVRA_STANDIN_SEED);
    std::unique_ptr<AppModel> model = AppModel::open(LegacyStorage::dataFolder(), std::make_shared<SystemKeychain>());
    if (!model->hub().session()) return fail("storage unavailable: run through tools/shots/local");

    QMainWindow window;
    window.resize(1280, 820);
    WindowContent::install(*model, window);
    window.show();
    model->hub().session()->load();
    if (!waitFor([&] { return model->shell().state() == AuthSession::State::locked; }, 10'000))
        return fail("the seed wallet is not there: run through tools/shots/local");
    settle(300);
    bool ok = save(window, folder + "/local-unlock.png");

    // Unlocked as a person does it: the password typed into the unlock screen and submitted.
    auto* field = window.findChild<AuthPasswordField*>();
    if (!field) return fail("no password field on the unlock screen");
    field->edit()->setText(QString::fromUtf8(seed.demoWallet.password.reveal().data(),
                                             static_cast<qsizetype>(seed.demoWallet.password.size())));
    emit field->submitted();
    if (!waitFor([&] { return model->shell().state() == AuthSession::State::unlocked; }, 30'000))
        return fail("the seed password did not unlock the wallet");
    field = nullptr;

    try {
        ok &= renderWallet(*model, window, folder, seed);
        ok &= renderSend(*model, window, folder, seed);
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    try {
        ok &= renderSettings(*model, window, folder, seed);
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    try {
        ok &= renderNetworks(*model, window, folder, unlistedChainRPC());
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    try {
        ok &= renderAccounts(*model, window, folder);
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    try {
        ok &= renderSwapReview(*model, window, folder);
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    for (const LocalShot& shot : localShots()) {
        if (shot.accountType && !activate(*model, shot.accountType)) {
            ok = fail("the seed wallet has no account of the shot's type");
            continue;
        }
        model->shell().go(QString::fromLatin1(shot.route));
        settle(shot.settleMs);
        ok &= save(window, folder + "/" + QString::fromLatin1(shot.file));
    }
    try {
        // The portal's pieces for the seed's EVM account, which holds the portal session.
        if (!activate(*model, "EVM")) ok = fail("the seed wallet has no EVM account");
        model->shell().go(QStringLiteral("/vantri"));
        settle(1500);
        ok &= renderPortal(*model, folder);
    } catch (const std::exception& error) {
        ok = fail(error.what());
    }
    try {
        ok &= renderBrisel(*model, folder, {save, waitFor, settle, control});
        ok &= renderPortfolio(*model, folder, {save, waitFor, settle, control});
        ok &= renderNewPosition(*model, folder, {save, waitFor, settle, control});
        ok &= renderRewards(*model, folder, {save, waitFor, settle, control});
        ok &= renderWithdraw(*model, folder, {save, waitFor, settle, control});
        ok &= renderPositions(*model, folder, {save, waitFor, settle, control});
        ok &= renderWelcome(*model, folder, {save, waitFor, settle, control});
        ok &= renderFeedback(*model, folder, {save, waitFor, settle, control});
        ok &= renderSupport(*model, folder, {save, waitFor, settle, control});
        ok &= renderExplorer(*model, folder, {save, waitFor, settle, control});
        ok &= renderReleasePool(*model, folder, {save, waitFor, settle, control});
        ok &= renderMyStakes(*model, folder, {save, waitFor, settle, control});
        ok &= renderMarket(*model, folder, {save, waitFor, settle, control});
        ok &= renderSwap(*model, folder, {save, waitFor, settle, control});
        ok &= renderPurchase(*model, folder, {save, waitFor, settle, control});
        ok &= renderMarketAccount(*model, folder, {save, waitFor, settle, control});
        ok &= renderGate(*model, window, folder, seed);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return ok;
}

} // namespace kovra::shots
