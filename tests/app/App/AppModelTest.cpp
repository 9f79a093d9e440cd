// The application's assembly without a window: its parts' first state, storage that cannot open,
// the opening of the stores on a worker with the one-time import, its alert and its retry.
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
#include "Vantri/VantriPortal.hpp"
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
#include "Storage/SafeStorage.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/WalletStorage.hpp"
#include "Swap/SwapService.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "WalletImport/EarlierAppImport.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"
#include "EventuallyTrue.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ModelBench;
using test::account;
using test::keyHex;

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
        EXPECT_EQ(model->shell().path(), "/vantri");
        EXPECT_EQ(model->shell().basePath(), "/vantri");
        EXPECT_EQ(model->shell().hash(), "");
        EXPECT_TRUE(model->shell().history().isEmpty());
        EXPECT_TRUE(model->shell().routeState().isEmpty());
        EXPECT_EQ(model->shell().state(), AuthSession::State::loading);
        EXPECT_EQ(model->shell().authScreen(), AuthScreen::welcome());
        EXPECT_EQ(model->shell().zoom(), 1.0);
        EXPECT_FALSE(model->shell().alert());
        EXPECT_FALSE(model->activeAccount().account());
        EXPECT_FALSE(model->activeAccount().engine());
        EXPECT_FALSE(model->activeAccount().publicKey());
        EXPECT_FALSE(model->shell().announcementsOpen());
        EXPECT_TRUE(model->hub().portfolio());
        EXPECT_TRUE(model->hub().ulvar());
        EXPECT_EQ(model->hub().storage() != nullptr, withStorage);
        EXPECT_EQ(model->hub().session() != nullptr, withStorage);
        ASSERT_EQ(model->hub().vantri() != nullptr, withStorage);
        if (withStorage) {
            EXPECT_EQ(model->hub().vantri()->origin(), VantriEnv::origin());
            EXPECT_FALSE(model->hub().portal()->wallet());
        }
    }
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
        {"keyring without the keys of the folder's settings",
         [](const fs::path& folder, test::ScriptedSecretStore&) {
             fs::create_directories(folder);
             std::ofstream(folder / "kovra-desktop-store.json")
                 << R"({"lastWalletUnlocked":")" << SafeStorage(asBytes("another keyring's")).encodeValue(asBytes("1")) << "\"}";
         },
         "storage unavailable: ", KeysMissingError::sentence.data()},
        {"keyring without the items of the folder's wallet",
         [](const fs::path& folder, test::ScriptedSecretStore& keychain) {
             keychain.memory.write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes("pw"));
             fs::create_directories(folder);
             std::ofstream(folder / "kovra-wallet-stored");
         },
         "storage unavailable: ", KeysMissingError::sentence.data()},
    };
    for (const auto& c : cases) {
        ModelBench bench;
        auto keychain = std::make_shared<test::ScriptedSecretStore>();
        c.spoil(bench.dataFolder(), *keychain);
        const bool empty = !fs::exists(bench.dataFolder()) || fs::is_empty(bench.dataFolder());
        auto model = AppModel::open(bench.dataFolder(), keychain, bench.environment());
        const auto log = bench.log();
        EXPECT_EQ(count(log, c.logged), 1) << c.name << "\n" << log;
        EXPECT_EQ(count(log, "imported from Electron localStorage"), 0) << c.name;
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder())) << c.name;
        EXPECT_FALSE(model->hub().storage()) << c.name;
        EXPECT_FALSE(model->hub().session()) << c.name;
        EXPECT_FALSE(model->hub().vantri()) << c.name;
        EXPECT_FALSE(model->hub().vantriService()) << c.name;
        EXPECT_FALSE(model->hub().vantriService()) << c.name; // kept as none, not retried
        // A folder with the stored-wallet mark starts as its mark says, one that holds nothing on the
        // welcome screen; nothing read changed it.
        const bool marked = fs::exists(bench.dataFolder() / "kovra-wallet-stored");
        EXPECT_EQ(model->shell().state(), marked  ? AuthSession::State::locked
                                          : empty ? AuthSession::State::noAccount
                                                  : AuthSession::State::loading)
            << c.name;
        ASSERT_TRUE(model->storageError()) << c.name;
        if (c.reason) {
            EXPECT_EQ(*model->storageError(), c.reason);
        }
        EXPECT_EQ(model->storageKeysMissing(), c.reason == KeysMissingError::sentence.data()) << c.name;
        EXPECT_EQ(keychain->count("write"), 0u) << c.name << ": nothing created in the keychain";
        EXPECT_EQ(count(log, c.logged + *model->storageError()), 1) << c.name;

        // The market keeps pending payments in memory only.
        P2PPayment::Pending pending;
        pending.paymentUuid = "uuid-1";
        model->hub().p2p()->store().put(pending);
        EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1")) << c.name;
        EXPECT_FALSE(fs::exists(bench.dataFolder() / "kovra-desktop-store.json") &&
                     test::readFile(bench.dataFolder() / "kovra-desktop-store.json").find("p2p") != std::string::npos)
            << c.name;
        EXPECT_TRUE(model->hub().swap());
        EXPECT_FALSE(model->hub().swap()->storage());

        // Without a session nothing can activate an account.
        model->activeAccount().changeActiveNetwork(Json::emptyObject());
        model->activeAccount().activateAccount(account("EVM", "0xabc", "0x" + keyHex).info(), "");
        EXPECT_FALSE(model->activeAccount().engine()) << c.name;
        EXPECT_EQ(model->activeAccount().publicKey(), "0xabc") << c.name;
        EXPECT_TRUE(bench.requests.empty()) << c.name;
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
        ASSERT_TRUE(model->hub().storage());
        EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1"));
        EXPECT_TRUE(model->hub().p2p()->store().get("uuid-2"));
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
    const bool stillOpening = model->isOpeningStorage() && !model->hub().storage() && opened == 0;
    hold.release();
    ASSERT_TRUE(paymentsWritten);
    EXPECT_TRUE(stillOpening) << "the import ran on the main thread";

    ASSERT_TRUE(test::eventually([&] { return opened == 1; }));
    ASSERT_TRUE(model->hub().storage());
    EXPECT_FALSE(model->shell().alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"),
              (std::vector<std::string>{"x", "y", "x", "ann-\xC3\x9F"}));
    EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1"));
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
        ASSERT_TRUE(model->hub().storage());
        EXPECT_FALSE(model->storageError());
        ASSERT_TRUE(model->shell().alert());
        EXPECT_EQ(model->shell().alert()->title, "Earlier Data Not Imported");
        EXPECT_EQ(model->shell().alert()->message.toStdString(), expected);
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
        EXPECT_FALSE(model->hub().p2p()->store().get("uuid-1"));
    }
    EXPECT_EQ(count(bench.log(), "import from Electron localStorage failed: " + expected), 1) << bench.log();
    EXPECT_EQ(count(bench.log(), "imported from Electron localStorage"), 0);
    EXPECT_EQ(bench.defaults.stringList("vantri_announcement_seen_ids"), std::vector<std::string>{"y"});

    // Readable again: the next start imports it.
    earlier.restore();
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
    EXPECT_FALSE(model->shell().alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1"));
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
    ASSERT_TRUE(model->hub().storage());
    // What the window does with a press: the alert goes, then its action runs.
    auto press = [&] {
        ASSERT_TRUE(model->shell().alert());
        ASSERT_EQ(model->shell().alert()->actionTitle, "Try Again");
        ASSERT_TRUE(model->shell().alert()->action);
        const auto action = model->shell().alert()->action;
        model->shell().setAlert(std::nullopt);
        action();
    };

    const QString first = model->shell().alert() ? model->shell().alert()->id : QString();
    press();
    EXPECT_TRUE(model->isImporting());
    ASSERT_TRUE(test::eventually([&] { return !model->isImporting(); }));
    ASSERT_TRUE(model->shell().alert());
    EXPECT_NE(model->shell().alert()->id, first);
    EXPECT_EQ(model->shell().alert()->title, "Earlier Data Not Imported");
    EXPECT_EQ(model->shell().alert()->message.toStdString(), expected);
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
    EXPECT_FALSE(model->shell().alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1"));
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
        ASSERT_TRUE(model->hub().storage());
        ASSERT_TRUE(model->shell().alert());
        EXPECT_EQ(model->shell().alert()->title, "Earlier Data Not Imported");
        EXPECT_EQ(model->shell().alert()->message.toStdString(), EarlierAppImport::defaultsUnreadableMessage);
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
        EXPECT_FALSE(model->hub().p2p()->store().get("uuid-1"));
    }
    EXPECT_EQ(test::readFile(file), "{\"vantri_announcement_seen_ids\": [\"y\"");

    // Readable defaults: the next start imports.
    auto model = AppModel::open(bench.dataFolder(), bench.keychain, bench.environment());
    EXPECT_FALSE(model->shell().alert());
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(bench.dataFolder()));
    EXPECT_TRUE(model->hub().p2p()->store().get("uuid-1"));
}

// A reset forgets the wallet in the user defaults too: no entry names a removed address afterwards
// (the platform-touch times, in the lower case they are stored in); other entries stay.
TEST(AppModel, AResetForgetsTheRemovedAddressesInTheUserDefaults)
{
    ModelBench bench;
    auto model = bench.model();
    auto& session = *model->hub().session();
    session.load();
    session.savePassword(SecretString("Correct-Horse-9"));
    session.finishSignUp(SecretString(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
    const std::string address = session.activeAccount()->publicKey;
    std::string lowered = address;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bench.defaults.setNumber("platformTouch:lastSent:" + lowered, 1.7e12);
    bench.defaults.setNumber("platformTouch:lastSent:0x00000000000000000000000000000000000000aa", 1.6e12);
    bench.defaults.setStringList(VantriAnnouncements::seenKey, {"a1"});

    session.resetWallet();
    std::string file = test::readFile(bench.defaults.file());
    EXPECT_EQ(file.find(lowered), std::string::npos) << file;
    EXPECT_EQ(file.find(address), std::string::npos) << file;
    EXPECT_EQ(bench.defaults.number("platformTouch:lastSent:0x00000000000000000000000000000000000000aa"), 1.6e12)
        << "another wallet's entry (the defaults are shared by every data folder) stays";
    EXPECT_EQ(bench.defaults.stringList(VantriAnnouncements::seenKey), std::vector<std::string>{"a1"});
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

} // namespace
} // namespace kovra
