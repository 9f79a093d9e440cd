// The import-token page over the real EVM engine and the anvil of the `anvil` fixture (behind a
// counting proxy, as the custom network "Anvil"), with freshly deployed test tokens: the network
// preselection, the debounced lookup on manual timers, the texts of a found token, the refusals,
// and the import into the account's token table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QThreadPool>

#include "Accounts/TokenTables.hpp"
#include "Anvil.hpp"
#include "AnvilTokens.hpp"
#include "App/AppModel.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Encoding/TextCase.hpp"
#include "EventuallyTrue.hpp"
#include "JsonFile.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "ManualTimers.hpp"
#include "Network/URLSession.hpp"
#include "QtTestApp.hpp"
#include "RPCProxy.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Views/Wallet/ImportTokenModel.hpp"
#include "Views/Wallet/ImportTokenView.hpp"
#include "Wallet/EVMWallet.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

std::string addressOf(const Json& row)
{
    const Json* address = row.find("tokenAddress");
    return address && address->string() ? *address->string() : std::string();
}

bool until(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 30'000);
}

// The page's lookup pause runs on `timers`, which a test advances by hand, while the reads run for
// real on `pool`. A test therefore moves the clock first and then waits for the read to end.
class ImportTokenChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        const std::string url = test::anvilURL();
        ASSERT_FALSE(url.empty()) << "no anvil: run the tests through ctest";
        // The repository's settings without any public endpoint: nothing leaves this machine.
        Json bundle = standin::readJsonFile(KOVRA_BUNDLE_FILE);
        bundle.set("networks", Json::emptyObject());
        for (const char* service : {"coingeckoBase", "makerApiOrigin", "vantriWebOrigin"}) bundle.set(service, "http://127.0.0.1:9");
        test::writeFile(dir / "bundle.json", bundle.dump());
        BundleSettings::useFile(dir / "bundle.json");

        // `node` reaches anvil directly, for the setup and the token gifts, while the custom
        // network points at `proxy`: only calls made through that network appear in
        // proxy->methods().
        node = std::make_unique<EVMClient>(url, 31337, std::make_shared<URLSession>());
        proxy = std::make_unique<test::RPCProxy>(url);
        static const std::string multicall = test::fixture("evm/multicall-contract.json")["deployedBytecode"].get<std::string>();
        // Puts the multicall code at the address the wallet calls, so batched reads find a
        // contract on this chain. The token list cache outlives a single wallet, so it is emptied
        // next, lest one test see what another read.
        test::anvilCall(*node, "anvil_setCode", {Json(std::string(EVMWallet::multicall3)), Json(multicall)});
        EVMWallet::clearListTokenCache();

        stack = test::openStack(dir / "data", std::make_shared<MemorySecretStore>());
        JsonArray networks{Json::parse(R"({"name": "Anvil", "symbol": "ETH", "chainId": 31337,
            "nativeToken": {"name": "Ether", "symbol": "ETH", "decimals": 18, "isNative": true}})")};
        // The proxy's address is known only once it exists, so it is put into the row here, before
        // the model is built over this storage.
        networks[0].object()->set("rpc", Json(proxy->url()));
        stack.storage->setObject("customNetworks", Json(networks));
        model = std::make_unique<AppModel>(stack.storage);
        host = std::make_unique<AppWalletHost>(model->parts());
        model->hub().session()->savePassword(SecretString(std::string_view("Wallet#2024")));
        model->hub().session()->finishSignUp(SecretString(std::string_view(
            "series shove kitchen someone wink donate access what above mixed enough clock")));
        ASSERT_TRUE(until([&] { return model->shell().state() == AuthSession::State::unlocked && model->activeAccount().account(); }));
        account = *model->hub().session()->activeAccount();
        model->activeAccount().activateAccount(account, "31337");
        // Starting on this path lets a test recognise a finished import by the change to
        // "/wallet".
        model->shell().go(QStringLiteral("/wallet/import-token"));
        pool.setMaxThreadCount(4);
        tokens = test::deployTestTokens(*node);
    }
    void TearDown() override
    {
        // The page goes first, so it starts no new read; then the running jobs end and their
        // posted events are delivered while the model and host still exist.
        page.reset();
        pool.waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        BundleSettings::reload();
    }

    ImportTokenModel& open()
    {
        page = std::make_unique<ImportTokenModel>(*host, ImportTokenModel::Environment{&timers, &pool});
        EXPECT_TRUE(until([&] { return !page->chains().empty(); }));
        return *page;
    }
    // Types the address one character at a time, 100 ms apart, then lets the pause end.
    void type(const std::string& address)
    {
        // Each prefix is a change that restarts the pause. The clock also moves after the last
        // character, so of a 500 ms pause 400 ms are left when this returns.
        for (std::size_t i = 1; i <= address.size(); ++i) {
            page->setAddress(QString::fromStdString(address.substr(0, i)));
            timers.advance(100ms);
        }
    }
    void settle()
    {
        // The full delay is enough wherever the pause stood. The ASSERT below leaves only this
        // helper, so callers go on after a timeout and need checks of their own.
        timers.advance(ImportTokenModel::lookupDelay);
        ASSERT_TRUE(until([&] { return !page->isLookupLoading(); }));
    }
    // Every read the page started has ended and what it posted has arrived.
    bool drained() { return pool.waitForDone(60'000) && test::poolDrained(); }
    // A new EVMWallet over the same storage reads what was stored, not what the page or the active
    // engine holds.
    JsonArray storedTokens() const { return EVMWallet(stack.storage, account.publicKey, "31337", nullptr, nullptr).storedTokens(); }

    test::TempDir dir;
    test::Stack stack;
    std::unique_ptr<EVMClient> node;
    std::unique_ptr<test::RPCProxy> proxy;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppWalletHost> host;
    AccountInfo account;
    std::vector<test::TestToken> tokens;
    ManualClock clock;
    test::ManualTimers timers{clock};
    QThreadPool pool;
    std::unique_ptr<ImportTokenModel> page;
};

} // namespace

TEST(ImportTokenTexts, BalanceAndDecimals)
{
    test::GroupingLocale english("en_US");
    struct Case {
        const char* token;
        const char* balance;
        const char* decimals;
    };
    // The worth is balance times rate: 12.5 at 2 is $25.00, and 0.001 at 1 falls below a cent,
    // hence "<$0.01". 1234.5678 is shown with two decimals, 12.5 with four. Numbers given as text
    // count, so "7" at "2" is $14.00; a list as balance, and decimals that are null, a word or
    // 1e300, are read as 0.
    const Case cases[] = {
        {R"({"balance":0.00005,"decimals":18})", "<0.0001", "18"},
        {R"({"balance":0,"usdRate":3})", "0 ($0.00)", "0"},
        // Held without a price: the worth is unknown, so no "$0.00" beside it.
        {R"({"balance":1234.5678,"usdRate":0,"decimals":6})", "1,234.57", "6"},
        {R"({"balance":12.5,"usdRate":2})", "12.5000 ($25.00)", "0"},
        {R"({"balance":0.001,"usdRate":1})", "0.0010 (<$0.01)", "0"},
        {R"({"balance":"7","usdRate":"2","decimals":"x"})", "7.0000 ($14.00)", "0"},
        {R"({"balance":[1],"decimals":null})", "0 ($0.00)", "0"},
        {R"({"decimals":1e300})", "0 ($0.00)", "0"},
    };
    for (const Case& c : cases) {
        const Json token = Json::parse(c.token);
        EXPECT_EQ(ImportTokenModel::balanceText(token), c.balance) << c.token;
        EXPECT_EQ(ImportTokenModel::decimalsText(token), c.decimals) << c.token;
    }
}

TEST(ImportTokenTexts, WhatTheContractNamesIsMadeSafeToShow)
{
    const QString longName = QString(60, QLatin1Char('W'));
    struct Case {
        QString answered;
        QString shown;
    };
    // Direction marks, line breaks, tabs and zero-width spaces are dropped. Sixty W become 47 and
    // an ellipsis, 48 in all. In the last case the 47th UTF-16 unit is the first half of an emoji,
    // so the cut moves back to 46 rather than leave half a character.
    const Case cases[] = {
        {QStringLiteral("USD Coin"), QStringLiteral("USD Coin")},
        {QString::fromUtf8("\u202Eevil\u202C\nline\u200B"), QStringLiteral("evilline")},
        {QStringLiteral("\tTab\r"), QStringLiteral("Tab")},
        {longName, QString(47, QLatin1Char('W')) + QChar(0x2026)},
        {QString(46, QLatin1Char('a')) + QString::fromUtf8("\U0001F600\U0001F600"), QString(46, QLatin1Char('a')) + QChar(0x2026)},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportTokenModel::chainText(c.answered), c.shown) << c.answered.toStdString();
}

TEST_F(ImportTokenChain, PreselectsTheActiveEnginesNetwork)
{
    open();
    EXPECT_EQ(page->chainId(), "31337");
    EXPECT_EQ(page->networkName(), "Anvil");
    // The custom network stands last in the list, which RefusalsAndANetworkChange relies on to
    // select it again.
    EXPECT_EQ(page->networkNames().back(), "Anvil");
    // An engine on a network the list does not hold: the first network.
    model->activeAccount().activateAccount(account, "424242");
    ImportTokenModel other(*host, ImportTokenModel::Environment{&timers, &pool});
    ASSERT_TRUE(until([&] { return !other.chains().empty(); }));
    EXPECT_EQ(other.selectedIndex(), 0);
    EXPECT_EQ(other.networkName(), other.networkNames().front());
}

TEST_F(ImportTokenChain, TypingMakesOneChainRead500msAfterTheLastKey)
{
    test::GroupingLocale english("en_US");
    test::giveTokens(*node, tokens[0], account.publicKey, UIntBytes(uint64_t{1'234'567'800})); // 1,234.5678 ALD
    open();
    proxy->clear();
    type(tokens[0].address);
    // Each key restarted the pause: nothing has reached the node yet.
    EXPECT_TRUE(page->isLookupLoading());
    EXPECT_FALSE(page->canImport());
    // type() has already used 100 ms, so 399 ms more make 499 ms, one short of the pause. Draining
    // the pool before the check rules out a read that was started but has not reached the proxy
    // yet.
    timers.advance(ImportTokenModel::lookupDelay - 100ms - 1ms);
    ASSERT_TRUE(drained());
    EXPECT_TRUE(proxy->methods().empty());
    settle();
    ASSERT_TRUE(page->details()) << page->lookupError().toStdString();
    const auto methods = proxy->methods();
    EXPECT_FALSE(methods.empty());
    EXPECT_EQ(page->symbolText(), "ALD");
    EXPECT_EQ(page->nameText(), "Alpha Dollar");
    EXPECT_EQ(page->decimalsText(), "6");
    EXPECT_EQ(page->balanceText(), "1,234.57");
    EXPECT_TRUE(page->canImport());

    // The same lookup again reads the same: one lookup's calls were all that was made.
    proxy->clear();
    // The space changes the text but not the address looked up, so the same lookup starts again.
    // Its number of calls is compared with the first one's, which extra reads for the typed
    // prefixes would have made larger.
    page->setAddress(QString::fromStdString(tokens[0].address + " "));
    settle();
    ASSERT_TRUE(page->details());
    EXPECT_EQ(proxy->methods().size(), methods.size());
}

TEST_F(ImportTokenChain, RefusalsAndANetworkChange)
{
    test::giveTokens(*node, tokens[2], account.publicKey, UIntBytes(uint64_t{50'000'000'000'000})); // 0.00005 GAM
    open();
    struct Case {
        std::string address;
        const char* error;
    };
    std::string wrongCase = tokens[2].address;
    // Flips the case of the first letter after "0x", for example 'a' to 'A', which breaks the
    // mixed-case checksum while the address value stays the same. The x is skipped so that the
    // prefix stays valid.
    for (char& c : wrongCase)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'x') {
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c));
            break;
        }
    // The first two fail on their form. The developer address is well formed, so only the chain
    // can tell that no token is there. Blanks count as no input, with neither an error nor
    // details.
    const Case cases[] = {
        {wrongCase, "Token address is invalid for the selected EVM network."},
        {"0x1234", "Token address is invalid for the selected EVM network."},
        {test::anvilDeveloper, "Token not found on this network."}, // no contract there
        {"   ", ""},
    };
    for (const Case& c : cases) {
        page->setAddress(QString::fromStdString(c.address));
        settle();
        EXPECT_EQ(page->lookupError(), c.error) << c.address;
        EXPECT_FALSE(page->details()) << c.address;
        EXPECT_FALSE(page->canImport()) << c.address;
    }

    // Forty lower-case digits without "0x" are looked up as typed.
    page->setAddress(QString::fromStdString(TextCase::lower(tokens[2].address.substr(2))));
    settle();
    // Letters of a single case carry no checksum to fail, unlike the altered spelling above.
    // 50,000,000,000,000 units at 18 decimals are 0.00005, below the smallest amount written out.
    ASSERT_TRUE(page->details());
    EXPECT_EQ(page->balanceText(), "<0.0001");

    // Another network: the rows go and the address is looked up there (no node behind it). Reads
    // of the earlier lookups still under way end first, so what the proxy sees next is this one's.
    ASSERT_TRUE(drained());
    proxy->clear();
    // The old details go within this call, before any timer runs, and a new pause begins. The
    // proxy record, still empty after the lookup, shows that the read was not sent to Anvil.
    page->selectChain(0);
    EXPECT_FALSE(page->details());
    EXPECT_TRUE(page->isLookupLoading());
    settle();
    EXPECT_EQ(page->lookupError(), "Token not found on this network.");
    EXPECT_TRUE(proxy->methods().empty()) << testing::PrintToString(proxy->methods());
    page->selectChain(static_cast<int>(page->chains().size()) - 1);
    settle();
    EXPECT_TRUE(page->details());
}

TEST_F(ImportTokenChain, ALateAnswerOfAnOlderKeyIsDropped)
{
    open();
    page->setAddress(QString::fromStdString(tokens[1].address));
    timers.advance(ImportTokenModel::lookupDelay); // the read of BTC2 is under way
    page->setAddress(QString::fromStdString(tokens[3].address));
    settle();
    // Without this wait the older answer might still be on its way, and the symbol check would
    // pass without showing that it is dropped.
    ASSERT_TRUE(drained()); // the older key's answer has come, and is dropped
    ASSERT_TRUE(page->details());
    EXPECT_EQ(page->symbolText(), "DLT");
}

TEST_F(ImportTokenChain, ImportsOnceWhateverTheLetterCase)
{
    open();
    const std::size_t before = storedTokens().size();
    // Lower case goes first and so is the spelling kept. The second pass imports the same contract
    // as deployTestTokens() spelled it, and must end normally without adding a row.
    for (const std::string& address : {TextCase::lower(tokens[4].address), tokens[4].address}) {
        // The pass before ended on "/wallet"; going back makes the path check below speak for this
        // import.
        model->shell().go(QStringLiteral("/wallet/import-token"));
        page->setAddress(QString::fromStdString("  " + address + "\n"));
        settle();
        ASSERT_TRUE(page->canImport()) << address;
        page->importToken();
        // The import is still under way when importToken() returns; canImport() is false
        // meanwhile, so the page does not offer a second one.
        EXPECT_EQ(page->buttonTitle(), "Importing Token...");
        EXPECT_FALSE(page->canImport());
        ASSERT_TRUE(until([&] { return !page->isImporting(); })) << address;
        EXPECT_EQ(model->shell().path(), "/wallet") << address;
    }
    const JsonArray rows = storedTokens();
    ASSERT_EQ(rows.size(), before + 1);
    // One row, in the first spelling.
    std::vector<std::string> found;
    for (const Json& row : rows)
        if (TextCase::lower(addressOf(row)) == TextCase::lower(tokens[4].address)) found.push_back(addressOf(row));
    EXPECT_EQ(found, (std::vector<std::string>{TextCase::lower(tokens[4].address)}));
    EXPECT_FALSE(model->shell().alert());
}

TEST_F(ImportTokenChain, TheViewDrivesTheLookupAndTheImport)
{
    ImportTokenView view(new ImportTokenModel(*host, ImportTokenModel::Environment{&timers, &pool}));
    page.reset();
    view.resize(800, 700);
    view.show();
    ASSERT_TRUE(until([&] { return view.model().networkName() == "Anvil"; }));
    EXPECT_FALSE(view.importButton()->isEnabled());
    QGuiApplication::clipboard()->setText(QString::fromStdString("\n " + tokens[5].address + " \n"));
    view.pasteButton()->click();
    EXPECT_EQ(view.addressField()->text().toStdString(), tokens[5].address);
    // The clock has not moved since the paste, so the lookup is still in its pause and the status
    // line is shown in place of the details.
    EXPECT_TRUE(view.statusLabel()->isVisible());
    timers.advance(ImportTokenModel::lookupDelay);
    ASSERT_TRUE(until([&] { return view.detailRows()->isVisible(); }));
    EXPECT_FALSE(view.statusLabel()->isVisible());
    EXPECT_TRUE(view.importButton()->isEnabled());
    view.importButton()->click();
    ASSERT_TRUE(until([&] { return model->shell().path() == "/wallet"; }));
    bool stored = false;
    for (const Json& row : storedTokens()) stored |= addressOf(row) == tokens[5].address;
    EXPECT_TRUE(stored);

    // Text that cannot be an address is refused at once: no timer is advanced before the error
    // shows, and the earlier token's details go with it.
    view.addressField()->setText(QStringLiteral("0xnot an address"));
    EXPECT_TRUE(view.errorLabel()->isVisible());
    EXPECT_EQ(view.errorLabel()->text(), "Token address is invalid for the selected EVM network.");
    EXPECT_FALSE(view.detailRows()->isVisible());
    EXPECT_FALSE(view.importButton()->isEnabled());
}
