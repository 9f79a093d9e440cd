#include "LocalShots.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "Accounts/AccountStore.hpp"
#include "App/PortalGateModel.hpp"
#include "App/WindowContent.hpp"
#include "JsonFile.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/URLSession.hpp"
#include "Seed.hpp"
#include "Storage/WalletStorage.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Views/Onboarding/AuthStyles.hpp"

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
    };
    return shots;
}

// Makes the first account of the type the active one, as the account switcher does.
bool activate(AppModel& model, const char* type)
{
    auto wallets = model.session()->accounts().wallets();
    if (!wallets || wallets->list(type).empty()) return false;
    model.changeActiveAccount(wallets->list(type).front());
    return true;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

bool save(QWidget& window, const QString& path)
{
    bool ok = window.grab().toImage().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool fail(const char* message)
{
    std::fprintf(stderr, "shots --local: %s\n", message);
    return false;
}

// Asks the stand-in's control service (named in its ready line) to change its state.
void control(const std::string& route, const Json& body)
{
    const char* ready = std::getenv("KOVRA_STANDIN_READY");
    if (!ready) throw std::runtime_error("KOVRA_STANDIN_READY is not set: run through tools/shots/local");
    const Json line = standin::readJsonFile(ready);
    const Json* origin = line.find("services") ? line.find("services")->find("control") : nullptr;
    if (!origin || !origin->string()) throw std::runtime_error("the stand-in's ready line names no control service");
    HTTPClient http(*origin->string(), URLSession::shared());
    http.send(HTTPClient::Method::post, "/_standin/" + route, {}, body);
}

Json object(std::initializer_list<std::pair<const char*, Json>> members)
{
    Json out = Json::emptyObject();
    for (const auto& [name, value] : members) out.set(name, value);
    return out;
}

// The portal access gate's loading screen, error, invitation and no-wallet notices, each reached
// as a person would: the stand-in made slow or failing, the wallet taken off its allow-list, and
// last (the data folder is a throwaway) the wallet left without an EVM account.
bool renderGate(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed)
{
    auto gateStatus = [&window] {
        auto* gate = window.findChild<PortalGateModel*>();
        return gate ? std::optional(gate->status()) : std::nullopt;
    };
    auto reenter = [&model] {
        model.go(QStringLiteral("/wallet"));
        QApplication::processEvents();
        model.go(QStringLiteral("/vantri"));
    };
    bool ok = true;
    control("faults", object({{"service", "portal"}, {"method", "GET"}, {"path", "/api/v2/portal/access-status"},
                              {"status", 503}, {"body", ""}, {"delay_ms", 2500}}));
    reenter();
    waitFor([] { return false; }, 900);
    ok &= save(window, folder + "/portal-gate-loading.png");
    waitFor([&] { return gateStatus() == PortalGateModel::Status::error; }, 10'000);
    settle(200);
    ok &= save(window, folder + "/portal-gate-error.png");

    control("allow-list", object({{"wallet", seed.demoWallet.address}, {"allowed", false}}));
    reenter();
    waitFor([&] { return gateStatus() == PortalGateModel::Status::denied; }, 10'000);
    settle(300);
    ok &= save(window, folder + "/portal-gate-denied.png");
    control("allow-list", object({{"wallet", seed.demoWallet.address}, {"allowed", true}}));

    // Only the seed's Ulvar account stays, and it becomes the active one.
    auto wallets = model.session()->accounts().wallets();
    if (!wallets || wallets->Ulvar.empty()) return fail("the seed wallet has no Ulvar account");
    wallets->EVM.clear();
    wallets->ACTIVE = wallets->Ulvar.front();
    model.storage()->set("wallets", *wallets);
    model.go(QStringLiteral("/wallet"));
    model.changeActiveAccount(wallets->Ulvar.front());
    model.go(QStringLiteral("/vantri"));
    waitFor([&] { return gateStatus() == PortalGateModel::Status::denied; }, 10'000);
    settle(300);
    ok &= save(window, folder + "/portal-gate-denied-no-wallet.png");
    return ok;
}

} // namespace

bool renderLocal(const QString& folder)
{
    const standin::Seed seed = standin::Seed::load(KOVRA_STANDIN_SEED);
    std::unique_ptr<AppModel> model = AppModel::open(LegacyStorage::dataFolder(), std::make_shared<SystemKeychain>());
    if (!model->session()) return fail("storage unavailable: run through tools/shots/local");

    QMainWindow window;
    window.resize(1280, 820);
    WindowContent::install(*model, window);
    window.show();
    model->session()->load();
    if (!waitFor([&] { return model->state() == AuthSession::State::locked; }, 10'000))
        return fail("the seed wallet is not there: run through tools/shots/local");
    settle(300);
    bool ok = save(window, folder + "/local-unlock.png");

    // Unlocked as a person does it: the password typed into the unlock screen and submitted.
    auto* field = window.findChild<AuthPasswordField*>();
    if (!field) return fail("no password field on the unlock screen");
    field->edit()->setText(QString::fromUtf8(seed.demoWallet.password.reveal().data(),
                                             static_cast<qsizetype>(seed.demoWallet.password.size())));
    emit field->submitted();
    if (!waitFor([&] { return model->state() == AuthSession::State::unlocked; }, 30'000))
        return fail("the seed password did not unlock the wallet");
    field = nullptr;

    for (const LocalShot& shot : localShots()) {
        if (shot.accountType && !activate(*model, shot.accountType)) {
            ok = fail("the seed wallet has no account of the shot's type");
            continue;
        }
        model->go(QString::fromLatin1(shot.route));
        settle(shot.settleMs);
        ok &= save(window, folder + "/" + QString::fromLatin1(shot.file));
    }
    try {
        ok &= renderGate(*model, window, folder, seed);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return ok;
}

} // namespace kovra::shots
