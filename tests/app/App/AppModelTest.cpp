// The application model without a window: its first state, storage that cannot open, the services
// it builds on first use, the one-time import, and the route navigation it publishes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <QTest>

#include "AppModelSupport.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Swap/ExtraChainBalances.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriService.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Session/SessionError.hpp"
#include "TestSupport.hpp"
#include "P2P/P2PService.hpp"
#include "Routing/Routes.hpp"
#include "ScriptedSecretStore.hpp"
#include "Signing/Ethereum.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/WalletStorage.hpp"
#include "Swap/SwapService.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"
#include "EventuallyTrue.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ModelBench;

const std::string keyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";

WalletAccount account(std::string type, std::string publicKey, std::string privateKey)
{
    WalletAccount a;
    a.type = std::move(type);
    a.publicKey = std::move(publicKey);
    a.accountName = "Account " + a.publicKey;
    a.privateKey = SecretString(privateKey);
    return a;
}

// Counts the emissions of one signal of the model.
class SignalCount {
public:
    template <typename Signal>
    SignalCount(AppModel* model, Signal signal)
    {
        QObject::connect(model, signal, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

int count(const std::string& text, const std::string& part)
{
    int found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST(AppModel, AFreshModelShowsThePortalAndWaitsForTheSession)
{
    ModelBench bench;
    for (bool withStorage : {false, true}) {
        auto model = bench.model(withStorage);
        EXPECT_EQ(model->path(), "/vantri");
        EXPECT_EQ(model->basePath(), "/vantri");
        EXPECT_EQ(model->hash(), "");
        EXPECT_TRUE(model->history().isEmpty());
        EXPECT_TRUE(model->routeState().isEmpty());
        EXPECT_EQ(model->state(), AuthSession::State::loading);
        EXPECT_EQ(model->authScreen(), AppModel::AuthScreen::welcome());
        EXPECT_EQ(model->zoom(), 1.0);
        EXPECT_FALSE(model->alert());
        EXPECT_FALSE(model->account());
        EXPECT_FALSE(model->engine());
        EXPECT_FALSE(model->publicKey());
        EXPECT_FALSE(model->announcementsOpen());
        EXPECT_TRUE(model->sessionStorage.empty());
        EXPECT_FALSE(model->syncPayload);
        EXPECT_TRUE(model->portfolio());
        EXPECT_TRUE(model->ulvar());
        EXPECT_EQ(model->storage() != nullptr, withStorage);
        EXPECT_EQ(model->session() != nullptr, withStorage);
        ASSERT_EQ(model->vantri() != nullptr, withStorage);
        if (withStorage) {
            EXPECT_EQ(model->vantri()->origin(), VantriEnv::origin());
            EXPECT_FALSE(model->vantri()->wallet());
        }
    }
}

TEST(AppModel, EveryAssignmentPublishesAlsoWhenTheValueStays)
{
    ModelBench bench;
    auto model = bench.model(false);
    SignalCount changed(model.get(), &AppModel::changed);
    SignalCount zoom(model.get(), &AppModel::zoomChanged);
    SignalCount screen(model.get(), &AppModel::authScreenChanged);
    SignalCount open(model.get(), &AppModel::announcementsOpenChanged);
    SignalCount state(model.get(), &AppModel::stateChanged);
    model->setZoom(1.0);
    model->setZoom(1.2);
    model->setAuthScreen(AppModel::AuthScreen::welcome());
    model->setAnnouncementsOpen(false);
    model->setState(AuthSession::State::noAccount);
    EXPECT_EQ(zoom.count(), 2);
    EXPECT_EQ(screen.count(), 1);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(model->zoom(), 1.2);
    EXPECT_EQ(model->state(), AuthSession::State::noAccount);
}

TEST(AppModel, AuthScreensCompareByCaseAndMode)
{
    using Screen = AppModel::AuthScreen;
    EXPECT_EQ(Screen::signUp(AppModel::SignUpMode::sync), Screen::signUp(AppModel::SignUpMode::sync));
    EXPECT_NE(Screen::signUp(AppModel::SignUpMode::create), Screen::signUp(AppModel::SignUpMode::importPhrase));
    EXPECT_NE(Screen::signUp(AppModel::SignUpMode::sync), Screen::syncScreen());
    EXPECT_NE(Screen::welcome(), Screen::syncScreen());
}

TEST(AppModel, RaisingTheSameAlertTwiceShowsItTwice)
{
    ModelBench bench;
    auto model = bench.model(false);
    SignalCount alerts(model.get(), &AppModel::alertChanged);
    model->raiseAlert("Incorrect Password", "The password you entered is not correct.");
    ASSERT_TRUE(model->alert());
    const auto first = *model->alert();
    model->raiseAlert("Incorrect Password", "The password you entered is not correct.");
    ASSERT_TRUE(model->alert());
    EXPECT_NE(model->alert()->id, first.id);
    EXPECT_EQ(model->alert()->title, first.title);
    EXPECT_EQ(model->alert()->message, "The password you entered is not correct.");
    model->setAlert(std::nullopt); // dismissed
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(alerts.count(), 3);
}

TEST(AppModel, StorageThatCannotOpenLeavesTheModelWithoutSessionOrPortal)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, test::ScriptedSecretStore& keychain)> spoil;
        const char* logged;
        const char* reason;
    };
    const Case cases[] = {
        {"keychain refuses reads",
         [](const fs::path&, test::ScriptedSecretStore& keychain) {
             keychain.always("read", test::ScriptedSecretStore::Answer::error);
         },
         "storage unavailable: ", "The keychain reported an error. (-36)"},
        {"settings file is not JSON",
         [](const fs::path& folder, test::ScriptedSecretStore&) {
             fs::create_directories(folder);
             std::ofstream(folder / "kovra-desktop-store.json") << "{not json";
         },
         "storage unavailable: ", nullptr},
    };
    for (const auto& c : cases) {
        ModelBench bench;
        auto keychain = std::make_shared<test::ScriptedSecretStore>();
        c.spoil(bench.dataFolder(), *keychain);
        auto model = AppModel::open(bench.dataFolder(), keychain, bench.environment());
        const auto log = bench.log();
        EXPECT_EQ(count(log, c.logged), 1) << c.name << "\n" << log;
        EXPECT_EQ(count(log, "imported from Electron localStorage"), 0) << c.name;
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder())) << c.name;
        EXPECT_FALSE(model->storage()) << c.name;
        EXPECT_FALSE(model->session()) << c.name;
        EXPECT_FALSE(model->vantri()) << c.name;
        EXPECT_FALSE(model->vantriService()) << c.name;
        EXPECT_FALSE(model->vantriService()) << c.name; // kept as none, not retried
        EXPECT_EQ(model->state(), AuthSession::State::loading) << c.name;
        ASSERT_TRUE(model->storageError()) << c.name;
        if (c.reason) {
            EXPECT_EQ(*model->storageError(), c.reason);
        }
        EXPECT_EQ(count(log, c.logged + *model->storageError()), 1) << c.name;

        // The market keeps pending payments in memory only.
        P2PPayment::Pending pending;
        pending.paymentUuid = "uuid-1";
        model->p2p()->store().put(pending);
        EXPECT_TRUE(model->p2p()->store().get("uuid-1")) << c.name;
        EXPECT_FALSE(fs::exists(bench.dataFolder() / "kovra-desktop-store.json") &&
                     test::readFile(bench.dataFolder() / "kovra-desktop-store.json").find("p2p") != std::string::npos)
            << c.name;
        EXPECT_TRUE(model->swap());
        EXPECT_FALSE(model->swap()->storage());

        // Without a session nothing can activate an account.
        model->changeActiveNetwork(Json::emptyObject());
        model->activateAccount(account("EVM", "0xabc", "0x" + keyHex), "");
        EXPECT_FALSE(model->engine()) << c.name;
        EXPECT_EQ(model->publicKey(), "0xabc") << c.name;
        EXPECT_TRUE(bench.requests.empty()) << c.name;
    }
}

TEST(AppModel, OpeningStorageReadsTheSafeStoragePasswordOnceForBothFiles)
{
    auto safeStorageCalls = [](const test::ScriptedSecretStore& keychain, const std::string& operation) {
        return std::count_if(keychain.calls.begin(), keychain.calls.end(), [&](const auto& call) {
            return call.operation == operation && call.service == LegacyStorage::safeStorageService;
        });
    };
    ModelBench bench;
    auto keychain = std::make_shared<test::ScriptedSecretStore>();
    {
        // A first run creates the password, and both files are written with it.
        auto model = AppModel::open(bench.dataFolder(), keychain, bench.environment());
        ASSERT_TRUE(model->storage());
        EXPECT_EQ(safeStorageCalls(*keychain, "read"), 1);
        EXPECT_EQ(safeStorageCalls(*keychain, "write"), 1);
        model->storage()->app().setObject("probe", Json(std::string("settings")));
        // A keychain that refuses the write: the value lands in the fallback file, encrypted.
        keychain->always("write", test::ScriptedSecretStore::Answer::error);
        model->storage()->secure().setObject("probe", Json(std::string("fallback")));
    }
    keychain->calls.clear();
    // Reopened, each file decrypts with the one password read.
    auto model = AppModel::open(bench.dataFolder(), keychain, bench.environment());
    ASSERT_TRUE(model->storage());
    EXPECT_EQ(safeStorageCalls(*keychain, "read"), 1);
    EXPECT_EQ(safeStorageCalls(*keychain, "write"), 0);
    EXPECT_EQ(model->storage()->app().object("probe"), Json(std::string("settings")));
    EXPECT_EQ(model->storage()->secure().object("probe"), Json(std::string("fallback")));

    // A settings file that cannot be read fails before the keychain is asked for anything.
    ModelBench spoiled;
    fs::create_directories(spoiled.dataFolder());
    std::ofstream(spoiled.dataFolder() / "kovra-desktop-store.json") << "{not json";
    auto untouched = std::make_shared<test::ScriptedSecretStore>();
    EXPECT_FALSE(AppModel::open(spoiled.dataFolder(), untouched, spoiled.environment())->storage());
    EXPECT_TRUE(untouched->calls.empty());
}

TEST(AppModel, LazyServicesAreBuiltOnceAndShareTheSwapSignIn)
{
    ModelBench bench;
    auto model = bench.model();
    auto tesmo = model->tesmo(); // before swap: builds swap first
    auto swap = model->swap();
    EXPECT_EQ(model->swap(), swap);
    EXPECT_EQ(tesmo->auth(), swap->auth());
    EXPECT_EQ(swap->auth()->origin(), ModelBench::makerOrigin);
    EXPECT_EQ(swap->storage(), model->storage());
    EXPECT_EQ(tesmo->ulvar(), model->ulvar());
    EXPECT_EQ(tesmo->baseURL(), "https://maker.test/api/v2/tesmo");
    EXPECT_EQ(model->tesmo(), tesmo);

    ModelBench other;
    auto second = other.model();
    auto extra = second->extraChains(); // before swap: builds swap first
    auto secondSwap = second->swap();
    EXPECT_EQ(second->extraChains(), extra);
    EXPECT_EQ(second->swap(), secondSwap);
    EXPECT_EQ(second->tesmo()->auth(), secondSwap->auth());

    auto p2p = model->p2p();
    EXPECT_EQ(model->p2p(), p2p);
    EXPECT_EQ(p2p->client().baseURL(), "https://maker.test/api/v2/tesmo-p2p");
    auto service = model->vantriService();
    ASSERT_TRUE(service);
    EXPECT_EQ(model->vantriService(), service);
    EXPECT_EQ(&service->client(), model->vantri().get());
}

// Signed up (so the session is unlocked), then the account lists replaced by the test's.
void unlockWith(AppModel& model, Wallets lists)
{
    model.session()->savePassword(SecretString("Bench-p4ss!"));
    model.session()->finishSignUp(SecretString(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    ASSERT_EQ(model.session()->state(), AuthSession::State::unlocked);
    model.storage()->set("wallets", lists);
}

TEST(AppModel, TesmoProvidersNameAnAccountOnlyWhileTheSessionSignsForIt)
{
    const std::string address = Accounts::evm(keyHex).address;
    struct Case {
        const char* name;
        std::string privateKey;
        bool gives;
    };
    const Case cases[] = {
        {"with 0x", "0x" + keyHex, true},
        {"without 0x", keyHex, true},
        {"31 bytes", "0x" + keyHex.substr(2), false},
        {"not hex", "0x" + std::string(64, 'g'), false},
        {"another address's key", "0x8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f", false},
    };
    for (const auto& c : cases) {
        ModelBench bench;
        auto model = bench.model();
        EXPECT_FALSE(model->tesmo()->authAccount()) << c.name; // no account lists yet
        Wallets lists;
        lists.EVM = {account("EVM", address, c.privateKey)};
        lists.ACTIVE = lists.EVM.front();
        unlockWith(*model, lists);
        auto signIn = model->tesmo()->authAccount();
        auto stake = model->tesmo()->stakeAccount();
        ASSERT_EQ(signIn.has_value(), c.gives) << c.name;
        ASSERT_EQ(stake.has_value(), c.gives) << c.name;
        if (!c.gives) continue;
        EXPECT_EQ(signIn->address, address);
        EXPECT_EQ(signIn->signer->withEVMKey(signIn->address, [](BytesView key) { return hex(key); }), keyHex);
        EXPECT_EQ(stake->signer->withEVMKey(stake->address, [](BytesView key) { return hex(key); }), keyHex);

        // Locked: no account, and an account named before signs nothing.
        model->session()->lock();
        EXPECT_FALSE(model->tesmo()->authAccount()) << c.name;
        EXPECT_FALSE(model->tesmo()->stakeAccount()) << c.name;
        EXPECT_EQ(test::errorOf([&] { signIn->signer->signMessage(signIn->address, "stake"); }), SessionError::locked);
    }
}

TEST(AppModel, ThePortalReconnectsWithTheChosenAccountAndHoldsTheModelWeakly)
{
    ModelBench bench;
    auto model = bench.model();
    auto client = model->vantri();
    EXPECT_FALSE(client->reconnect()(std::nullopt)); // no account lists

    const std::string otherKey = "8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f";
    const std::string first = Accounts::evm(keyHex).address, second = Accounts::evm(otherKey).address;
    Wallets lists;
    lists.EVM = {account("EVM", first, "0x" + keyHex), account("EVM", second, otherKey)};
    lists.ACTIVE = lists.EVM.front();
    unlockWith(*model, lists);

    auto signer = client->reconnect()(std::nullopt);
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->address, first);
    auto key = test::unhex(keyHex);
    EXPECT_EQ(signer->sign("sign in"), Ethereum::signMessage("sign in", key));

    // The wallet whose request was refused is preferred.
    signer = client->reconnect()(TextCase::lower(second));
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->address, second);
    EXPECT_EQ(signer->sign("m"), Ethereum::signMessage("m", test::unhex(otherKey)));

    // A locked session gives nothing, and a signer given before signs nothing.
    model->session()->lock();
    EXPECT_FALSE(client->reconnect()(std::nullopt));
    EXPECT_EQ(test::errorOf([&] { signer->sign("m"); }), SessionError::locked);
    ASSERT_TRUE(model->session()->unlock(SecretString("Bench-p4ss!")));

    // A key that is not hex gives nothing.
    lists.EVM = {account("EVM", first, "0xnothex")};
    lists.ACTIVE = lists.EVM.front();
    model->storage()->set("wallets", lists);
    EXPECT_FALSE(client->reconnect()(std::nullopt));

    // Once the model is gone, the provider gives nothing.
    lists.EVM = {account("EVM", first, keyHex)};
    lists.ACTIVE = lists.EVM.front();
    model->storage()->set("wallets", lists);
    ASSERT_TRUE(client->reconnect()(std::nullopt));
    model.reset();
    EXPECT_FALSE(client->reconnect()(std::nullopt));
}

TEST(AppModel, ImportMergeKeepsTheLastTwoHundredSeenIds)
{
    std::vector<std::string> stored, imported;
    for (int i = 0; i < 150; ++i) stored.push_back("s" + std::to_string(i));
    for (int i = 0; i < 80; ++i) imported.push_back("n" + std::to_string(i));
    auto merged = AppModel::mergeSeenAnnouncementIds(stored, imported);
    ASSERT_EQ(merged.size(), 200u);
    EXPECT_EQ(merged.front(), "s30");
    EXPECT_EQ(merged[119], "s149");
    EXPECT_EQ(merged[120], "n0");
    EXPECT_EQ(merged.back(), "n79");

    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> imported;
        std::vector<std::string> merged;
    };
    const Case cases[] = {
        {{"a", "b"}, {"a", "c", "b"}, {"a", "b", "c"}},
        {{}, {"x", "y", "x"}, {"x", "y", "x"}}, // repeats within the import are kept
        {{"x"}, {"x", "x"}, {"x"}},
        {{"a"}, {}, {"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AppModel::mergeSeenAnnouncementIds(c.stored, c.imported), c.merged);
}

TEST(AppModel, ImportMergeKeepsTheLaterTouchTime)
{
    ModelBench bench;
    bench.defaults.setNumber("platformTouch:lastSent:0xa", 1000);
    bench.defaults.setNumber("platformTouch:lastSent:0xb", 1000);
    bench.defaults.setNumber("platformTouch:lastSent:0xc", 1000);
    AppModel::mergeTouchTimes(bench.defaults, {{"platformTouch:lastSent:0xa", 999},
                                               {"platformTouch:lastSent:0xb", 1000},
                                               {"platformTouch:lastSent:0xc", 1000.5},
                                               {"platformTouch:lastSent:0xd", 5},
                                               {"platformTouch:lastSent:0xe", 0},
                                               {"platformTouch:lastSent:0xf", -5}});
    const std::pair<const char*, std::optional<double>> expected[] = {
        {"platformTouch:lastSent:0xa", 1000},  {"platformTouch:lastSent:0xb", 1000},
        {"platformTouch:lastSent:0xc", 1000.5}, {"platformTouch:lastSent:0xd", 5},
        {"platformTouch:lastSent:0xe", std::nullopt}, {"platformTouch:lastSent:0xf", std::nullopt},
    };
    for (const auto& [key, value] : expected) {
        auto stored = bench.defaults.value(key);
        EXPECT_EQ(stored ? stored->number() : std::nullopt, value) << key;
    }
}

TEST(AppModel, ImportsTheEarlierApplicationOnce)
{
    ModelBench bench;
    fs::create_directories(bench.dataFolder() / "Local Storage");
    fs::copy(fs::path(KOVRA_FIXTURES_DIR) / "leveldb" / "chromium-localstorage",
             ElectronLocalStorage::folder(bench.dataFolder()));
    // The fixture holds the ids x, y, x, "ann-ß" and the touch times 950 (0xaaaa) and 1500 (0xcccc).
    bench.defaults.setStringList("vantri_announcement_seen_ids", {"y"});
    bench.defaults.setNumber("platformTouch:lastSent:0xaaaa", 1000);

    {
        auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
        ASSERT_TRUE(model->storage());
        EXPECT_TRUE(model->p2p()->store().get("uuid-1"));
        EXPECT_TRUE(model->p2p()->store().get("uuid-2"));
    }
    EXPECT_EQ(count(bench.log(), "imported from Electron localStorage: 2 pending payments, 4 seen ids, 2 check-ins"), 1)
        << bench.log();
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"),
              (std::vector<std::string>{"y", "x", "x", "ann-\xC3\x9F"}));
    EXPECT_EQ(bench.defaults.number("platformTouch:lastSent:0xaaaa"), 1000);
    EXPECT_EQ(bench.defaults.number("platformTouch:lastSent:0xcccc"), 1500);
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));

    // The payments went to the settings file.
    auto stack = test::openStack(bench.dataFolder(), bench.keychain);
    EXPECT_TRUE(P2PPayment::Store(stack.app).get("uuid-1"));

    // A second start imports nothing and logs nothing about it.
    bench.defaults.remove("vantri_announcement_seen_ids");
    AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
    EXPECT_EQ(count(bench.log(), "imported from Electron localStorage"), 1);
    EXPECT_FALSE(bench.defaults.stringList("vantri_announcement_seen_ids"));

    // Nothing to import: the marker and the summary all the same.
    ModelBench empty;
    fs::create_directories(empty.dataFolder());
    AppModel::open(empty.dataFolder(), empty.keychain, empty.environment());
    EXPECT_EQ(count(empty.log(), "imported from Electron localStorage: 0 pending payments, 0 seen ids, 0 check-ins"), 1);
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(empty.dataFolder()));
    EXPECT_FALSE(empty.defaults.stringList("vantri_announcement_seen_ids"));
}

// Copies the earlier application's local storage (the fixture) into the bench's data folder.
void placeEarlierApplication(const ModelBench& bench)
{
    fs::create_directories(bench.dataFolder() / "Local Storage");
    fs::copy(fs::path(KOVRA_FIXTURES_DIR) / "leveldb" / "chromium-localstorage",
             ElectronLocalStorage::folder(bench.dataFolder()));
}

// A model whose stores opened on the worker, as at a start.
std::unique_ptr<AppModel> openedOnTheWorker(ModelBench& bench)
{
    auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
    bool opened = false;
    auto connection = QObject::connect(model.get(), &AppModel::storageOpened, [&] { opened = true; });
    model->openStorage();
    EXPECT_TRUE(test::eventually([&] { return opened; }));
    QObject::disconnect(connection);
    return model;
}

// The earlier application's data without its LevelDB "CURRENT" file: unreadable until restored.
class UnreadableEarlierApplication {
public:
    explicit UnreadableEarlierApplication(const ModelBench& bench)
        : current_(ElectronLocalStorage::folder(bench.dataFolder()) / "CURRENT")
    {
        placeEarlierApplication(bench);
        kept_ = test::readFile(current_);
        fs::remove(current_);
    }
    void restore() const { test::writeFile(current_, kept_); }
    // What the import says of it.
    static std::string failure()
    {
        return std::string(ElectronLocalStorage::unreadableMessage) + " (not a LevelDB database)";
    }

private:
    fs::path current_;
    std::string kept_;
};

// Holds the user defaults' lock on another thread (inside removeWhere) until released, so a worker
// that reaches them waits there. The thread keeps its own share of the defaults until it ends.
class DefaultsHold {
public:
    explicit DefaultsHold(std::shared_ptr<UserDefaults> defaults)
    {
        defaults->setNumber("held", 1);
        thread_ = std::thread([this, defaults = std::move(defaults)] {
            defaults->removeWhere([this](std::string_view) {
                std::unique_lock lock(mutex_);
                holding_ = true;
                changed_.notify_all();
                // Bounded, so that work on the main thread fails the test instead of hanging it.
                changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
                return false;
            });
        });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return holding_; });
    }
    ~DefaultsHold() { release(); }
    bool holding()
    {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    std::thread thread_;
};

// Whether the import has written the earlier application's payments into the settings file.
bool paymentsImported(const ModelBench& bench)
{
    const fs::path settings = bench.dataFolder() / "kovra-desktop-store.json";
    return test::eventually(
        [&] { return fs::exists(settings) && test::readFile(settings).find("p2p") != std::string::npos; });
}

// The import runs on the worker that opens the stores: while it waits (here on the user defaults,
// held by another thread) the main thread keeps turning and storage is not announced yet.
TEST(AppModel, TheImportRunsOnTheOpeningWorkerWhileTheMainThreadTurns)
{
    ModelBench bench;
    placeEarlierApplication(bench);
    DefaultsHold hold(bench.sharedDefaults);
    ASSERT_TRUE(hold.holding());

    auto model = AppModel::create(bench.dataFolder(), bench.keychain, bench.environment());
    int opened = 0;
    QObject::connect(model.get(), &AppModel::storageOpened, [&] { ++opened; });
    model->openStorage();
    // The payments are in the settings file: the import has gone on to the defaults and waits.
    const bool paymentsWritten = paymentsImported(bench);
    QCoreApplication::processEvents();
    const bool stillOpening = model->isOpeningStorage() && !model->storage() && opened == 0;
    hold.release();
    ASSERT_TRUE(paymentsWritten);
    EXPECT_TRUE(stillOpening) << "the import ran on the main thread";

    ASSERT_TRUE(test::eventually([&] { return opened == 1; }));
    ASSERT_TRUE(model->storage());
    EXPECT_FALSE(model->alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"),
              (std::vector<std::string>{"x", "y", "x", "ann-\xC3\x9F"}));
    EXPECT_TRUE(model->p2p()->store().get("uuid-1"));
}

// The storage worker holds its own share of the user defaults: with the model and every other
// holder gone while the import waits on them, the import still finishes into them.
TEST(AppModel, TheStorageWorkerKeepsTheUserDefaultsAfterTheModelIsGone)
{
    ModelBench bench;
    placeEarlierApplication(bench);
    const fs::path file = bench.dataFolder().parent_path() / "worker-defaults.json";
    auto defaults = std::make_shared<UserDefaults>(file);
    const std::weak_ptr<UserDefaults> watched = defaults;
    auto hold = std::make_unique<DefaultsHold>(defaults);
    ASSERT_TRUE(hold->holding());
    AppModel::Environment environment = bench.environment();
    environment.defaults = std::move(defaults);
    auto model = AppModel::create(bench.dataFolder(), bench.keychain, std::move(environment));
    model->openStorage();
    ASSERT_TRUE(paymentsImported(bench));

    model.reset();
    hold.reset();
    // Only the worker holds them now; they go once it has finished with them.
    ASSERT_TRUE(test::eventually([&] { return watched.expired(); }));
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    UserDefaults reread(file);
    EXPECT_EQ(reread.stringList("vantri_announcement_seen_ids"), (std::vector<std::string>{"x", "y", "x", "ann-\xC3\x9F"}));
}

// Data of the earlier application that cannot be read is said, not taken for "nothing": the wallet
// still opens, nothing is imported, no marker is written, and the next start tries again.
TEST(AppModel, AnEarlierApplicationThatCannotBeReadIsShownAndTriedAgainAtTheNextStart)
{
    ModelBench bench;
    const UnreadableEarlierApplication earlier(bench);
    bench.defaults.setStringList("vantri_announcement_seen_ids", {"y"});

    const std::string expected = UnreadableEarlierApplication::failure();
    {
        auto model = openedOnTheWorker(bench);
        ASSERT_TRUE(model->storage());
        EXPECT_FALSE(model->storageError());
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Earlier Data Not Imported");
        EXPECT_EQ(model->alert()->message.toStdString(), expected);
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
        EXPECT_FALSE(model->p2p()->store().get("uuid-1"));
    }
    EXPECT_EQ(count(bench.log(), "import from Electron localStorage failed: " + expected), 1) << bench.log();
    EXPECT_EQ(count(bench.log(), "imported from Electron localStorage"), 0);
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"), std::vector<std::string>{"y"});

    // Readable again: the next start imports it.
    earlier.restore();
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
    EXPECT_FALSE(model->alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->p2p()->store().get("uuid-1"));
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"),
              (std::vector<std::string>{"y", "x", "x", "ann-\xC3\x9F"}));
}

// The notice's "Try Again" runs the import again on the worker: still unreadable, the notice comes
// back; readable, the import runs once however often it is pressed meanwhile, and is marked done.
TEST(AppModel, TryAgainImportsTheEarlierApplicationOnTheWorker)
{
    ModelBench bench;
    const UnreadableEarlierApplication earlier(bench);
    const std::string expected = UnreadableEarlierApplication::failure();

    auto model = openedOnTheWorker(bench);
    ASSERT_TRUE(model->storage());
    // What the window does with a press: the alert goes, then its action runs.
    auto press = [&] {
        ASSERT_TRUE(model->alert());
        ASSERT_EQ(model->alert()->actionTitle, "Try Again");
        ASSERT_TRUE(model->alert()->action);
        const auto action = model->alert()->action;
        model->setAlert(std::nullopt);
        action();
    };

    const QUuid first = model->alert() ? model->alert()->id : QUuid();
    press();
    EXPECT_TRUE(model->isImporting());
    ASSERT_TRUE(test::eventually([&] { return !model->isImporting(); }));
    ASSERT_TRUE(model->alert());
    EXPECT_NE(model->alert()->id, first);
    EXPECT_EQ(model->alert()->title, "Earlier Data Not Imported");
    EXPECT_EQ(model->alert()->message.toStdString(), expected);
    EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));

    // Readable again, with the import held at the user defaults: the press returns at once and
    // the main thread turns; further presses while it runs do nothing.
    earlier.restore();
    {
        DefaultsHold hold(bench.sharedDefaults);
        ASSERT_TRUE(hold.holding());
        press();
        model->retryImport();
        ASSERT_TRUE(paymentsImported(bench));
        QCoreApplication::processEvents();
        EXPECT_TRUE(model->isImporting()) << "the import ran on the main thread";
        model->retryImport();
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    }
    ASSERT_TRUE(test::eventually([&] { return !model->isImporting(); }));
    EXPECT_FALSE(model->alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->p2p()->store().get("uuid-1"));
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"),
              (std::vector<std::string>{"x", "y", "x", "ann-\xC3\x9F"}));
    EXPECT_EQ(count(bench.log(), "imported from Electron localStorage: "), 1) << bench.log();
    EXPECT_EQ(count(bench.log(), "import from Electron localStorage failed: " + expected), 2) << bench.log();
}

// User defaults that cannot be read would take the import's merge in memory only, while the import
// was marked done: nothing is imported and no marker is written until a start can read them; the
// file stays as it was.
TEST(AppModel, TheEarlierApplicationWaitsForUserDefaultsThatCanBeRead)
{
    ModelBench bench;
    placeEarlierApplication(bench);
    const fs::path file = bench.dataFolder().parent_path() / "broken-defaults.json";
    test::writeFile(file, "{\"vantri_announcement_seen_ids\": [\"y\"");
    auto broken = std::make_shared<UserDefaults>(file);
    ASSERT_FALSE(broken->persists());
    AppModel::Environment environment = bench.environment();
    environment.defaults = broken;
    {
        auto model = AppModel::open(bench.dataFolder(), bench.keychain, environment);
        ASSERT_TRUE(model->storage());
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Earlier Data Not Imported");
        EXPECT_EQ(model->alert()->message.toStdString(), AppModel::defaultsUnreadableMessage);
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
        EXPECT_FALSE(model->p2p()->store().get("uuid-1"));
    }
    EXPECT_EQ(test::readFile(file), "{\"vantri_announcement_seen_ids\": [\"y\"");

    // Readable defaults: the next start imports.
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
    EXPECT_FALSE(model->alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->p2p()->store().get("uuid-1"));
}

// A reset forgets the wallet in the user defaults too: no entry names a removed address afterwards
// (the platform-touch times, in the lower case they are stored in); other entries stay.
TEST(AppModel, AResetForgetsTheRemovedAddressesInTheUserDefaults)
{
    ModelBench bench;
    auto model = bench.model();
    auto& session = *model->session();
    session.load();
    session.savePassword(SecretString("Correct-Horse-9"));
    session.finishSignUp(SecretString(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    const std::string address = session.activeAccount()->publicKey;
    std::string lowered = address;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bench.defaults.setNumber("platformTouch:lastSent:" + lowered, 1.7e12);
    bench.defaults.setNumber("platformTouch:lastSent:0x00000000000000000000000000000000000000aa", 1.6e12);
    bench.defaults.setStringList(AppModel::seenAnnouncementsKey, {"a1"});

    session.resetWallet();
    std::string file = test::readFile(bench.defaults.file());
    EXPECT_EQ(file.find(lowered), std::string::npos) << file;
    EXPECT_EQ(file.find(address), std::string::npos) << file;
    EXPECT_EQ(bench.defaults.number("platformTouch:lastSent:0x00000000000000000000000000000000000000aa"), 1.6e12)
        << "another wallet's entry (the defaults are shared by every data folder) stays";
    EXPECT_EQ(bench.defaults.stringList(AppModel::seenAnnouncementsKey), std::vector<std::string>{"a1"});
}

TEST(AppModel, UserDefaultsKeepKindsAcrossReopening)
{
    test::TempDir dir;
    const auto file = dir / "user-defaults.json";
    {
        UserDefaults defaults(file);
        defaults.setStringList("list", {"a", "b,c", "\"q\"", "\xC3\xA9"});
        defaults.setStringList("one", {"only"});
        defaults.setStringList("none", {});
        defaults.setNumber("platformTouch:lastSent:0xAbC", 1712000000123.5);
    }
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.stringList("list"), (std::vector<std::string>{"a", "b,c", "\"q\"", "\xC3\xA9"}));
    EXPECT_EQ(defaults.stringList("one"), (std::vector<std::string>{"only"}));
    EXPECT_EQ(defaults.stringList("none"), std::vector<std::string>{});
    EXPECT_EQ(defaults.number("platformTouch:lastSent:0xAbC"), 1712000000123.5);
    EXPECT_EQ(defaults.number("list"), 0); // not a number
    EXPECT_FALSE(defaults.stringList("platformTouch:lastSent:0xAbC"));
    EXPECT_FALSE(defaults.value("missing"));
}

TEST(AppModel, RoutesCoverTheWholeTable)
{
    ModelBench bench;
    auto model = bench.model(false);
    for (auto fixed : Routes::fixed()) {
        const auto path = QString::fromUtf8(fixed.data(), static_cast<qsizetype>(fixed.size()));
        model->go(path);
        EXPECT_EQ(model->path(), path);
        model->go(path + "#tab");
        EXPECT_EQ(model->path(), path + "#tab");
        EXPECT_EQ(model->basePath(), path);
        EXPECT_EQ(model->hash(), "#tab");
    }
    ASSERT_EQ(Routes::parameterized().size(), 7u);
    for (auto prefix : Routes::parameterized()) {
        const auto base = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size()));
        model->go(base + "id-1");
        EXPECT_EQ(model->path(), base + "id-1");
        model->go(base);
        EXPECT_EQ(model->path(), "/vantri") << base.toStdString();
        model->go(base + "id-1/more");
        EXPECT_EQ(model->path(), "/vantri") << base.toStdString();
    }
    const std::pair<const char*, const char*> cases[] = {
        {"", "/vantri"},
        {"/", "/vantri"},
        {"/settings", "/settings/address-book"},
        {"/vantri-support", "/vantri-support/support"},
        {"/vantri/feedback", "/vantri-support/feedback"},
        {"/settings/support", "/vantri-support/support"},
        {"/settings?x=1#y", "/settings/address-book"},
        {"/explorer#pools", "/explorer#pools"},
        {"/swap?from=ETH", "/swap?from=ETH"},
        {"/nowhere", "/vantri"},
        {"/wallet/", "/vantri"},
        {"vantri", "/vantri"},
        {"#pools", "/vantri"},
        {"/#pools", "/vantri"},
    };
    for (const auto& [request, shown] : cases) {
        EXPECT_EQ(AppModel::resolve(request), shown) << request;
        model->go(request);
        EXPECT_EQ(model->path(), shown) << request;
    }
    model->go("/swap?from=ETH");
    EXPECT_EQ(model->basePath(), "/swap?from=ETH");
}

TEST(AppModel, HistoryKeepsAHundredEntriesAndBackRestoresState)
{
    ModelBench bench;
    auto model = bench.model(false);
    SignalCount published(model.get(), &AppModel::pathChanged);
    model->back(); // empty history
    EXPECT_EQ(model->path(), "/vantri");
    EXPECT_EQ(published.count(), 0);

    model->go("/wallet", false, {{"from", "portal"}});
    model->back();
    EXPECT_EQ(model->path(), "/vantri");
    EXPECT_TRUE(model->routeState().isEmpty());
    EXPECT_EQ(published.count(), 2);

    for (int i = 0; i < 120; ++i) model->go(QStringLiteral("/p2p/payment/u%1").arg(i), false, {{"i", i}});
    ASSERT_EQ(model->history().size(), 100);
    EXPECT_EQ(model->history().first().path, "/p2p/payment/u19");
    EXPECT_EQ(model->history().last().path, "/p2p/payment/u118");
    EXPECT_EQ(model->history().last().state.value("i").toInt(), 118);

    model->go("/swap", true, {{"r", 1}});
    EXPECT_EQ(model->history().size(), 100);
    EXPECT_EQ(model->history().last().path, "/p2p/payment/u118");
    model->back();
    EXPECT_EQ(model->path(), "/p2p/payment/u118");
    EXPECT_EQ(model->routeState().value("i").toInt(), 118);
    EXPECT_EQ(published.count(), 2 + 120 + 2);
}

} // namespace
} // namespace kovra
