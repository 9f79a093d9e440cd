// The networks list and the network editor over a real storage stack, their endpoint tests
// against scripted nodes (hostile chain ids and answers, addresses that must never be asked), and
// their real widgets offscreen.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QLineEdit>

#include "Accounts/ChainCatalog.hpp"
#include "FakeNode.hpp"
#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Network/URLSession.hpp"
#include "SettingsBench.hpp"
#include "StandinServer.hpp"
#include "Views/Settings/AddEditNetworkView.hpp"
#include "Views/Settings/ManageNetworksView.hpp"
#include "Wallet/NetworkRecords.hpp"

using namespace kovra;
using test::SettingsBench;
using Status = AddEditNetworkModel::RPCStatus;

namespace {

// Records every navigation, whatever the lock state: the pages themselves must hold back.
class NetworksHost : public test::FakeSettingsHost {
public:
    // A replaced page is kept as "replace " plus its path, so the tests can tell it from a pushed
    // one: "replace /settings/networks" against "/settings/networks".
    void go(const QString& path, bool replace = false) override
    {
        paths.push_back((replace ? "replace " : "") + path.toStdString());
    }
    std::string activeChainId() const override { return active; }
    void changeActiveNetwork(const Json& network) override { switched.push_back(network); }
    void refreshNetworks() override { ++refreshes; }
    std::shared_ptr<URLSession> urlSession() const override { return session; }

    // Empty until a test sets it, so by default no chain id matches the active network.
    std::string active;
    std::vector<Json> switched;
    int refreshes = 0;
    // Each host has a session of its own, so no connection is shared between one bench and the
    // next.
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
};

// Puts a NetworksHost on the storage and the auth session that SettingsBench has already built.
// Both hosts then see the same stored records and the same session object, while navigation,
// switches and refreshes are recorded on net.
struct NetworksBench : SettingsBench {
    NetworksBench()
    {
        net.storage_ = stack.storage;
        net.session_ = host.session_;
    }
    // The destructor's body runs before net and the base class are destroyed, so connection tests
    // still on the pool finish while the storage and the sessions they may use exist.
    ~NetworksBench() { QThreadPool::globalInstance()->waitForDone(); }

    // The whole settings file as text. Comparing it before and after a step shows that nothing at
    // all was written, which a check of single keys could not.
    std::string settingsText() const { return test::readFile(dir.path() / "kovra-desktop-store.json"); }
    // Reads the list back from storage on each call, so a check sees what was saved and not what a
    // model still holds in memory.
    JsonArray custom() const { return ChainCatalog::customNetworks(*stack.storage); }

    NetworksHost net;
};

// Runs the editor's test and waits for its end.
bool tested(AddEditNetworkModel& model)
{
    // Leaving the testing state covers success and error alike, and a test refused at once ends
    // the wait at once. The return value says only that the test ended, so callers check the
    // status themselves.
    model.testConnection();
    return test::until([&] { return model.rpcStatus() != Status::testing; });
}

const std::string failed = AddEditNetworkModel::failedText;

TEST(NetworkEditor, HostileChainIdsAndAnswers)
{
    // The first three answers are well-formed 64-bit numbers, so the message can name them:
    // 0x8000000000000000 is 9223372036854775808, one above the largest signed 64-bit value. The
    // other four yield no number to name and get the general text; 0x10000000000000000 is 2^64,
    // one more than an unsigned 64-bit integer can hold.
    struct Case {
        const char* name;
        std::string answer; // after "id":N,
        std::string message;
    } cases[] = {
        {"2^63", R"("result":"0x8000000000000000")",
         "The endpoint reports chain ID 9223372036854775808, which no network can use."},
        {"2^64-1", R"("result":"0xffffffffffffffff")",
         "The endpoint reports chain ID 18446744073709551615, which no network can use."},
        {"zero", R"("result":"0x0")", "The endpoint reports chain ID 0, which no network can use."},
        {"wider than 64 bits", R"("result":"0x10000000000000000")", failed},
        {"not hex", R"("result":"0xzz")", failed},
        {"a number", R"("result":100)", failed},
        {"an error", R"("error":{"code":-32000,"message":"nope"})", failed},
    };
    for (const Case& c : cases) {
        // The node outlives the bench, whose session would hold its connection open.
        test::FakeNode node;
        NetworksBench bench;
        // The handler holds its own copy of the answer, so it does not depend on the loop's
        // current case while it serves requests.
        node.on("eth_chainId", [answer = c.answer](const nlohmann::json&) { return answer; });
        AddEditNetworkModel model(bench.net, std::nullopt);
        model.setRPCURL(QString::fromStdString(node.url()));
        ASSERT_TRUE(tested(model)) << c.name;
        EXPECT_EQ(model.rpcStatus(), Status::error) << c.name;
        EXPECT_EQ(model.rpcMessage().toStdString(), c.message) << c.name;
        EXPECT_TRUE(model.detectedChainId().isEmpty()) << c.name;
        EXPECT_TRUE(model.validatedRPC().isEmpty()) << c.name;
        // Nothing can be added without an accepted chain id, and nothing is written.
        const std::string before = bench.settingsText();
        // With the name and the symbol filled in, the chain id is the required value still
        // missing, so the alert below can be put down to the refused answer.
        model.setName(QStringLiteral("N"));
        model.setSymbol(QStringLiteral("N"));
        model.save();
        EXPECT_EQ(bench.net.lastAlert(), "Missing Fields: Please complete all required network fields.") << c.name;
        EXPECT_EQ(bench.settingsText(), before) << c.name;
    }

    // The stand-in kit's hostile bodies: an HTML page, bad JSON, an empty body.
    for (const char* name : {"HTML error page", "bad JSON", "empty body", "top-level array"}) {
        test::FakeServer server;
        NetworksBench bench;
        // These bodies replace the whole HTTP answer, while the cases above vary only the result
        // or error inside a well-formed reply.
        test::answerWith(server, "POST", "/", test::hostile(name));
        AddEditNetworkModel model(bench.net, std::nullopt);
        model.setRPCURL(QString::fromStdString(server.url("/")));
        ASSERT_TRUE(tested(model)) << name;
        EXPECT_EQ(model.rpcMessage().toStdString(), failed) << name;
    }
}

TEST(NetworkEditor, OnlyWebAddressesAreEverAsked)
{
    test::FakeNode node;
    NetworksBench bench;
    node.result("eth_chainId", R"("0x64")");
    const std::string port = node.url().substr(node.url().rfind(':'));
    // Three addresses have another scheme, one is http without a host and one has no scheme at
    // all. The ftp, gopher and bare ones carry the live node's port, so a request that did go out
    // would have somewhere to arrive.
    for (const std::string& address : std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1" + port, "gopher://127.0.0.1" + port,
                                std::string("http:///x"), std::string("127.0.0.1") + port}) {
        AddEditNetworkModel model(bench.net, std::nullopt);
        model.setRPCURL(QString::fromStdString(address));
        // Called without waiting: the refusal is decided inside the call, and the status is
        // already error when it returns.
        model.testConnection();
        EXPECT_EQ(model.rpcStatus(), Status::error) << address;
        EXPECT_EQ(model.rpcMessage(), QString::fromLatin1(AddEditNetworkModel::schemeText)) << address;
        // Saving goes through the same test first.
        model.setName(QStringLiteral("N"));
        model.setSymbol(QStringLiteral("N"));
        model.save();
        EXPECT_EQ(model.rpcMessage(), QString::fromLatin1(AddEditNetworkModel::schemeText)) << address;
    }
    // Lets any work left on the pool run out first. Without this, the empty call list could merely
    // mean that a request had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(node.calls().empty());
    EXPECT_TRUE(bench.custom().empty());

    // An empty address asks for one, and nothing else happens.
    AddEditNetworkModel model(bench.net, std::nullopt);
    // Blanks and tabs count as no address. This case raises an alert and leaves the status idle,
    // unlike a wrong scheme, which sets the error status and its message.
    model.setRPCURL(QStringLiteral(" \t"));
    model.testConnection();
    EXPECT_EQ(bench.net.lastAlert(), "Missing RPC URL: Enter an RPC URL before testing the connection.");
    EXPECT_EQ(model.rpcStatus(), Status::idle);
}

TEST(NetworkEditor, PlainHTTPOnlyToThisComputer)
{
    test::FakeNode node;
    NetworksBench bench;
    node.result("eth_chainId", R"("0x64")");
    const std::string port = node.url().substr(node.url().rfind(':')); // ":PORT/"
    const QString refused = QString::fromStdString(std::string(NetworkRecords::plainHTTPText));
    // Other hosts, even those named after this computer: the chain id is never asked in the clear.
    for (const std::string& address : {"http://rpc.example.invalid" + port, "http://127.0.0.1.example.invalid" + port,
                                       "http://127.0.0.1@rpc.example.invalid" + port}) {
        AddEditNetworkModel model(bench.net, std::nullopt);
        model.setRPCURL(QString::fromStdString(address));
        model.testConnection();
        EXPECT_EQ(model.rpcStatus(), Status::error) << address;
        EXPECT_EQ(model.rpcMessage(), refused) << address;
        model.setName(QStringLiteral("N"));
        model.setSymbol(QStringLiteral("N"));
        // A save with an untested address goes through the same check, so pressing save without
        // testing first does not get past the refusal.
        model.save();
        EXPECT_EQ(model.rpcMessage(), refused) << address;
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(bench.custom().empty());

    // This computer's own addresses are tested as before.
    AddEditNetworkModel model(bench.net, std::nullopt);
    model.setName(QStringLiteral("Local"));
    model.setSymbol(QStringLiteral("loc"));
    for (const char* host : {"http://localhost", "http://127.0.0.1"}) {
        model.setRPCURL(QString::fromLatin1(host) + QString::fromStdString(port));
        ASSERT_TRUE(tested(model)) << host;
        EXPECT_EQ(model.rpcStatus(), Status::success) << host;
    }
    // The explorer field says why before the save is refused.
    const std::string before = bench.settingsText();
    model.setExplorerURL(QStringLiteral("http://scan.example"));
    EXPECT_EQ(model.explorerMessage(), refused);
    // The RPC address has just passed its test, so the explorer alone stops this save, and the
    // file stays as it was.
    model.save();
    EXPECT_EQ(bench.net.lastAlert(), "Unencrypted Explorer URL: " + refused.toStdString());
    EXPECT_EQ(bench.settingsText(), before);
    // https may go to any host, plain http may go to the IPv6 loopback address, and an empty
    // explorer is allowed because the field is optional.
    for (const char* fine : {"https://scan.example", "http://[::1]:4000", ""}) {
        model.setExplorerURL(QString::fromLatin1(fine));
        EXPECT_TRUE(model.explorerMessage().isEmpty()) << fine;
    }
    model.setExplorerURL(QStringLiteral("http://localhost:4000"));
    // The address is already verified, so the save writes before it returns and the record can be
    // read on the next line.
    model.save();
    ASSERT_EQ(bench.custom().size(), 1u);
    EXPECT_EQ(*bench.custom()[0].find("rpc")->string(), "http://127.0.0.1" + port);
}

TEST(NetworkEditor, AStoredPlainHTTPNetworkLoadsSavesAndIsMarked)
{
    NetworksBench bench;
    bench.stack.storage->setObject(NetworkRecords::customKey, Json::parse(R"([
        {"name":"Lan","symbol":"L","chainId":100,"rpc":"http://node.lan:8545","exploreruri":"http://scan.lan/tx/"},
        {"name":"Local","symbol":"C","chainId":200,"rpc":"http://127.0.0.1:8545","exploreruri":""}])"));
    bench.stack.storage->setObject(NetworkRecords::overridesKey,
                                   Json::parse(R"({"137":{"rpc":"http://polygon.lan:8545","exploreruri":""}})"));
    ManageNetworksModel list(bench.net);
    list.load();
    ASSERT_EQ(list.customRows().size(), 2u);
    EXPECT_TRUE(list.customRows()[0].unencrypted);
    EXPECT_FALSE(list.customRows()[1].unencrypted);
    // The mark on a built-in row comes from its stored override. Only 137 has one here, so every
    // other row must be unmarked.
    for (const auto& row : list.builtInRows()) EXPECT_EQ(row.unencrypted, row.id == "137") << row.id.toStdString();

    // Its addresses as stored keep working: renamed without a test, with no sentence on either field.
    AddEditNetworkModel model(bench.net, std::string("100"));
    model.load();
    EXPECT_EQ(model.rpcURL(), "http://node.lan:8545");
    // The explorer is plain http to another host, which is refused when typed in afresh, but an
    // address that was already stored raises no message.
    EXPECT_TRUE(model.explorerMessage().isEmpty());
    model.setName(QStringLiteral("Lan node"));
    model.save();
    EXPECT_EQ(bench.net.paths.back(), "/settings/networks");
    EXPECT_EQ(*bench.custom()[0].find("name")->string(), "Lan node");
    // The rename leaves the rest of the record alone: the same http address is written back,
    // though a new network could not be saved with it.
    EXPECT_EQ(*bench.custom()[0].find("rpc")->string(), "http://node.lan:8545");
}

TEST(NetworkEditor, TheNewestTestWinsAndTheSaveWaitsForIt)
{
    // The first node answers only once the second test has finished.
    std::mutex mutex;
    // The mutex, the condition variable and the flag are declared before the node, so they are
    // destroyed after it and its handler never waits on dead objects.
    std::condition_variable released;
    bool open = false;
    test::FakeNode slow;
    slow.on("eth_chainId", [&](const nlohmann::json&) {
        std::unique_lock lock(mutex);
        // The wait has a limit, so a failed assertion further down cannot leave the handler
        // blocked for good.
        released.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        // Chain 1, where the quick node reports 0x64, which is 100. A late answer that got through
        // would show in the detected id.
        return std::string(R"("result":"0x1")");
    });
    test::FakeNode quick;
    quick.result("eth_chainId", R"("0x64")");
    NetworksBench bench;

    AddEditNetworkModel model(bench.net, std::nullopt);
    model.setRPCURL(QString::fromStdString(slow.url()));
    model.testConnection();
    EXPECT_EQ(model.rpcStatus(), Status::testing);
    EXPECT_EQ(model.testTitle(), "Testing...");
    EXPECT_FALSE(model.canSave());
    // Goes on only when the request has reached the slow node, so the first test is really under
    // way when it is overtaken.
    ASSERT_TRUE(test::until([&] { return slow.calls().size() == 1; }));
    model.testConnection(); // a second test of the same address takes over
    model.setRPCURL(QString::fromStdString(quick.url()));
    // Changing the address abandons the running test at once; the status does not wait for the old
    // answer.
    EXPECT_EQ(model.rpcStatus(), Status::idle);
    ASSERT_TRUE(tested(model));
    EXPECT_EQ(model.rpcMessage(), "RPC connection verified. Chain ID 100 detected.");
    {
        // The flag is changed under the mutex the handler waits with, so the handler cannot check
        // it, miss the change and then sleep through the notification.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    // Both steps are needed before the last checks. The pool must finish the released tests, and
    // the event loop must then deliver whatever they queued for the model. Otherwise the checks
    // could pass simply because the old answer had not arrived.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(model.detectedChainId(), "100");
    EXPECT_EQ(model.rpcMessage(), "RPC connection verified. Chain ID 100 detected.");
}

TEST(NetworkEditor, AnEndpointThatNeverAnswersIsLeftWhenTheScreenGoes)
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    test::FakeNode silent;
    silent.on("eth_chainId", [&](const nlohmann::json&) {
        std::unique_lock lock(mutex);
        // Far longer than the five seconds the pool is given below, so the pool cannot become free
        // in time just because the node answered.
        released.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
        return std::string(R"("result":"0x64")");
    });
    NetworksBench bench;
    {
        auto* view = new AddEditNetworkView(new AddEditNetworkModel(bench.net, std::nullopt), true);
        view->model().setRPCURL(QString::fromStdString(silent.url()));
        view->model().testConnection();
        // Without this wait the view could be deleted before the request was sent, and no transfer
        // would be there to cancel.
        ASSERT_TRUE(test::until([&] { return silent.calls().size() == 1; }));
        delete view;
    }
    // The transfer is cancelled with the screen: the pool is free long before the node would answer.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5'000));
    {
        // Lets the handler go at once, so it does not sit out the rest of its 20 seconds.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
}

TEST(NetworkEditor, LoadResetAndTheExplorerCheck)
{
    NetworksBench bench;
    bench.stack.storage->setObject(NetworkRecords::overridesKey,
                                   Json::parse(R"({"137":{"rpc":"https://mine.example","exploreruri":"https://scan.example/tx/"}})"));
    AddEditNetworkModel model(bench.net, std::string("137"));
    model.load();
    EXPECT_TRUE(model.isBuiltIn());
    EXPECT_EQ(model.title(), "Edit Network");
    EXPECT_EQ(model.rpcURL(), "https://mine.example");
    // The default is the address found at load, here the stored override. Reset therefore goes
    // back to what was saved last.
    EXPECT_EQ(model.defaultRPC(), "https://mine.example");
    // The stored value ends in "/tx/", but the field shows only the base address.
    EXPECT_EQ(model.explorerURL(), "https://scan.example");
    // For an existing network the chain id is filled in from the start, without asking the
    // endpoint.
    EXPECT_EQ(model.detectedChainId(), "137");
    EXPECT_FALSE(model.showsReset());
    model.setRPCURL(QStringLiteral("https://other.example"));
    EXPECT_TRUE(model.showsReset());
    model.resetRPC();
    EXPECT_EQ(model.rpcURL(), "https://mine.example");
    // The restored address counts as validated again, so it can be saved without a new connection
    // test.
    EXPECT_EQ(model.validatedRPC(), "https://mine.example");
    EXPECT_FALSE(model.showsReset());

    // An explorer that is no web address is refused before anything is tested or written.
    const std::string before = bench.settingsText();
    // Two values have a scheme other than http or https. The third has the right scheme but no
    // host, only a path.
    for (const char* explorer : {"javascript:alert(1)", "file:///tmp", "https:///tx"}) {
        model.setExplorerURL(QString::fromLatin1(explorer));
        model.save();
        EXPECT_EQ(bench.net.lastAlert(), "Invalid Explorer URL: Enter an http or https block explorer address, or leave it empty.")
            << explorer;
    }
    EXPECT_EQ(bench.settingsText(), before);
    // Saved unchanged with the explorer cleared, the override goes.
    model.setExplorerURL(QString());
    model.save();
    // The whole list is compared: it also shows that the three refused saves above did not leave
    // the page.
    EXPECT_EQ(bench.net.paths, (std::vector<std::string>{"/settings/networks"}));
    EXPECT_TRUE(NetworkRecords::overrideKeys(bench.stack.storage.get()).empty());
    EXPECT_TRUE(bench.net.switched.empty());

    // An id no listed network has goes back to the list.
    AddEditNetworkModel unknown(bench.net, std::string("424242"));
    unknown.load();
    EXPECT_EQ(bench.net.paths.back(), "replace /settings/networks");
}

TEST(NetworkEditor, AWrongShapedStoredListIsLeftByteForByte)
{
    test::FakeNode node;
    NetworksBench bench;
    node.result("eth_chainId", R"("0x64")");
    // Stores an object where a list of records belongs. The save must refuse to add to it, since
    // writing a new list would destroy whatever is there.
    bench.stack.storage->setJSON(NetworkRecords::customKey, asBytes(R"({"not":"a list"})"));
    const std::string before = bench.settingsText();
    AddEditNetworkModel model(bench.net, std::nullopt);
    model.setName(QStringLiteral("Gnosis"));
    model.setSymbol(QStringLiteral("xdai"));
    model.setRPCURL(QString::fromStdString(node.url()));
    // The name, symbol and endpoint are all in order, so the stored value is the only thing left
    // that can make the save fail.
    ASSERT_TRUE(tested(model));
    model.save();
    EXPECT_EQ(bench.net.lastAlert(), "Save Failed: Failed to save network.");
    EXPECT_EQ(bench.settingsText(), before);
    // A failed save ends the saving state and stays on the page, so the typed values are still
    // there for another try.
    EXPECT_FALSE(model.isSaving());
    EXPECT_TRUE(bench.net.paths.empty());
}

TEST(NetworksList, GroupsBadgesAndRemoval)
{
    NetworksBench bench;
    auto& storage = *bench.stack.storage;
    // The id comes both as a number and as text: 100 and "100" each make a custom row. The record
    // with id "1" has no name and an empty symbol, and is listed with the built-in networks, which
    // leaves two custom rows.
    storage.setObject(NetworkRecords::customKey, Json::parse(R"([{"name":"Gnosis","symbol":"XDAI","chainId":100},
        {"symbol":"","chainId":"1"},{"name":"Again","symbol":"X","chainId":"100"}])"));
    storage.setObject(NetworkRecords::overridesKey, Json::parse(R"({"137":{"rpc":"https://mine","exploreruri":""},
        "100":{"rpc":"https://x","exploreruri":""},"56":{"rpc":1}})"));
    ManageNetworksModel model(bench.net);
    EXPECT_TRUE(model.isLoading());
    model.load();
    ASSERT_EQ(model.customRows().size(), 2u);
    EXPECT_EQ(model.customRows()[0].detail, QStringLiteral("XDAI \u00b7 Chain ID 100"));
    EXPECT_TRUE(model.customRows()[0].deletable);
    EXPECT_FALSE(model.customRows()[0].customRPC); // custom rows never carry the badge
    const auto& builtIn = model.builtInRows();
    // Returns the first row with that id and is dereferenced unchecked, so it may be asked only
    // for ids that are listed. For "1" it finds the built-in row, since the custom record with the
    // same id comes last.
    auto row = [&](const char* id) {
        return std::find_if(builtIn.begin(), builtIn.end(), [&](const auto& r) { return r.id == id; });
    };
    // One wrongly shaped entry drops every override from the list, yet the badge follows the keys.
    EXPECT_TRUE(row("137")->customRPC);
    EXPECT_TRUE(row("56")->customRPC);
    EXPECT_FALSE(row("1")->customRPC);
    EXPECT_FALSE(row("1")->deletable);
    // The custom record with a built-in id comes last in the built-in group, with an empty disc.
    EXPECT_EQ(builtIn.back().id, "1");
    EXPECT_EQ(builtIn.back().initial, "");
    // The text is the symbol, a separator and the id. With an empty symbol it begins with the
    // space before the dot.
    EXPECT_EQ(builtIn.back().detail, QStringLiteral(" \u00b7 Chain ID 1"));

    // The id is percent-encoded into a single path segment: "/" becomes %2F and "?" becomes %3F,
    // while the dots stay. Left raw, it could lead to another route or start a query.
    model.edit(QStringLiteral("1/../x?y"));
    EXPECT_EQ(bench.net.paths.back(), "/settings/networks/edit/1%2F..%2Fx%3Fy");
    // The argument is an index into customRows(). Asking only opens the question; nothing is
    // removed until confirmRemove().
    model.askRemove(0);
    EXPECT_EQ(model.removeMessage(), "This will remove Gnosis from your wallet.");
    model.cancelRemove();
    EXPECT_FALSE(model.isRemoving());
    // Removing the active network leaves the engine on it; any other removal refreshes its list.
    bench.net.active = "100";
    model.askRemove(0);
    model.confirmRemove();
    EXPECT_EQ(bench.net.refreshes, 0);
    // Both records for chain 100 go, the numeric one and the text one, because removal matches the
    // id and not the single row. The record with id "1" stays.
    EXPECT_EQ(Json(bench.custom()), Json::parse(R"([{"symbol":"","chainId":"1"}])"));
    EXPECT_TRUE(model.customRows().empty());
    // The override stored under "100" outlives the removed network; only the custom list is
    // changed.
    EXPECT_EQ(NetworkRecords::overrideKeys(&storage).count("100"), 1u);

    // A removal that cannot be written says so.
    storage.setObject(NetworkRecords::customKey, Json::parse(R"([{"name":"G","chainId":100},{"name":"H","chainId":200}])"));
    model.load();
    // Row 1 is H with id 200, while the active id is still "100", so this removal brings the
    // refresh count to 1.
    model.askRemove(1);
    model.confirmRemove();
    EXPECT_EQ(bench.net.refreshes, 1);
    const auto settings = bench.dir.path() / "kovra-desktop-store.json";
    model.askRemove(0);
    // With a directory in the file's place the settings cannot be written. The question is opened
    // beforehand, so only the confirmed removal meets the failure.
    std::filesystem::remove(settings);
    std::filesystem::create_directory(settings);
    model.confirmRemove();
    EXPECT_EQ(bench.net.lastAlert(), "Save Failed: Failed to save network.");
    std::filesystem::remove(settings);
}

TEST(NetworksView, RowsConfirmationAndNoNavigationWhileLocked)
{
    NetworksBench bench;
    bench.stack.storage->setObject(NetworkRecords::customKey, Json::parse(R"([{"name":"Gnosis","symbol":"XDAI","chainId":100}])"));
    bench.stack.storage->setObject(NetworkRecords::overridesKey, Json::parse(R"({"137":{"rpc":"https://m","exploreruri":""}})"));
    QWidget window;
    window.resize(1000, 800);
    // Parented to the window, which deletes it. The host is in place before the view, whose remove
    // sheet is presented further down.
    new ModalHost(&window);
    auto* view = new ManageNetworksView(new ManageNetworksModel(bench.net), true, &window);
    window.show();
    // The test never calls load() before this point: the view has filled its rows itself.
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("custom-network")).size(), 1);
    EXPECT_EQ(view->findChildren<Badge*>(QStringLiteral("custom-rpc")).size(), 1);
    EXPECT_EQ(view->findChildren<Badge*>(QStringLiteral("unencrypted")).size(), 0);
    auto deletes = view->findChildren<Button*>(QStringLiteral("delete"));
    ASSERT_EQ(deletes.size(), 1);
    QTest::mouseClick(deletes[0], Qt::LeftButton);
    EXPECT_TRUE(view->removeSheet()->isPresented());
    // Builds the contents of the sheet directly from the model, whose pending removal supplies the
    // message. It gets no parent here, so the test deletes it.
    auto* sheet = ManageNetworksView::buildRemoveConfirmation(view->model());
    auto labels = sheet->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Remove Network"; }));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("message"))->text(), "This will remove Gnosis from your wallet.");
    EXPECT_EQ(sheet->findChild<Button*>(QStringLiteral("cancel"))->text(), "Cancel");
    EXPECT_EQ(sheet->findChild<Button*>(QStringLiteral("confirm"))->text(), "Remove");
    delete sheet;
    // The sheet follows the model: cancelling there closes it without a click on its button.
    view->model().cancelRemove();
    EXPECT_FALSE(view->removeSheet()->isPresented());

    // A stored plain-http address to another host is marked on its row.
    bench.stack.storage->setObject(NetworkRecords::customKey,
                                   Json::parse(R"([{"name":"Lan","symbol":"L","chainId":100,"rpc":"http://node.lan"}])"));
    view->model().load();
    // Looked up again after load(), since the earlier search ran on the rows of the previous list.
    auto marks = view->findChildren<Badge*>(QStringLiteral("unencrypted"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->text(), "Unencrypted");
    EXPECT_EQ(marks[0]->parentWidget()->objectName(), "custom-network");

    // NetworksHost records navigation in any lock state, so an empty list after these clicks shows
    // that the page itself held them back.
    bench.net.setState(AuthSession::State::locked);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    for (Button* edit : view->findChildren<Button*>(QStringLiteral("edit"))) edit->click();
    view->model().back();
    EXPECT_TRUE(bench.net.paths.empty());
    // The same click works once unlocked, which shows that the lock stopped it before and not a
    // dead button.
    bench.net.setState(AuthSession::State::unlocked);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_EQ(bench.net.paths, (std::vector<std::string>{"/settings/networks/edit"}));
}

TEST(NetworkEditorView, FieldsFollowTheNetworkAndTheTest)
{
    NetworksBench bench;
    QWidget window;
    window.resize(1000, 900);
    auto* view = new AddEditNetworkView(new AddEditNetworkModel(bench.net, std::string("137")), true, &window);
    window.show();
    EXPECT_FALSE(view->nameField()->isEnabled());
    EXPECT_FALSE(view->symbolField()->isEnabled());
    EXPECT_TRUE(view->rpcField()->isEnabled());
    EXPECT_TRUE(view->explorerField()->isEnabled());
    EXPECT_FALSE(view->chainIdField()->isEnabled());
    EXPECT_EQ(view->chainIdField()->text(), "137");
    EXPECT_EQ(view->saveButton()->text(), "Save Changes");
    // No override is stored in this test, so this is the network's own address. It is remembered
    // instead of spelled out, and the check after the reset does not depend on its value.
    const QString loaded = view->rpcField()->text();
    EXPECT_TRUE(view->resetButton()->isHidden());
    view->rpcField()->edit()->setText(QStringLiteral("https://changed.example"));
    EXPECT_FALSE(view->resetButton()->isHidden());
    QTest::mouseClick(view->resetButton(), Qt::LeftButton);
    EXPECT_EQ(view->rpcField()->text(), loaded);
    EXPECT_TRUE(view->resetButton()->isHidden());
    view->rpcField()->edit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(view->saveButton()->isEnabled());
    view->rpcField()->edit()->setText(QStringLiteral("gopher://x"));
    EXPECT_TRUE(view->saveButton()->isEnabled());
    QTest::mouseClick(view->testButton(), Qt::LeftButton);
    EXPECT_FALSE(view->statusLine()->isHidden());
    // Read straight after the click, without waiting: a wrong scheme is refused before any request
    // starts.
    EXPECT_EQ(view->statusLine()->text(), AddEditNetworkModel::schemeText);

    auto* add = new AddEditNetworkView(new AddEditNetworkModel(bench.net, std::nullopt), true, &window);
    // isHidden() reads the widget's own state and not that of its parents, so it can be checked on
    // this second view, which the test never shows.
    EXPECT_TRUE(add->explorerNote()->isHidden());
    add->explorerField()->edit()->setText(QStringLiteral("http://scan.example"));
    EXPECT_FALSE(add->explorerNote()->isHidden());
    EXPECT_EQ(add->explorerNote()->text().toStdString(), NetworkRecords::plainHTTPText);
    add->explorerField()->edit()->setText(QStringLiteral("https://scan.example"));
    EXPECT_TRUE(add->explorerNote()->isHidden());
    // A new network has its name open for editing and its own button text, where the built-in one
    // above has both name and symbol locked.
    EXPECT_TRUE(add->nameField()->isEnabled());
    EXPECT_EQ(add->saveButton()->text(), "Add Network");
    EXPECT_TRUE(add->statusLine()->isHidden());
    EXPECT_TRUE(add->resetButton()->isHidden());
}

} // namespace
