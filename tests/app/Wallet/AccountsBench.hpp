/*
 * Builds a running application model for account tests and records what it asks for. The
 * constructor opens the storage, gives the model an engine factory that notes each request, signs
 * the fixture wallet up and waits until it is unlocked with an active account. Tests then act
 * through the model and host and check the outcome in the store, in `engines` and in `reported`.
 * The destructor drains background work and its posted events while the model and host still
 * exist.
 */
#pragma once
// The account screens' test bench: an application model over a real account store in a temporary
// data folder and the Secret Service of the private bus (each bench its own keychain service),
// signed up and unlocked with the fixture phrase, whose engines only record what they are asked.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include "../App/AppModelSupport.hpp"
#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Fixtures.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "QtTestApp.hpp"
#include "Session/AuthSession.hpp"
#include "StorageSupport.hpp"
#include "Storage/SystemKeychain.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

// The fixture phrase's keys and two keys of other wallets (EVM and Solana).
struct AccountKeys {
    // The accessors are const, so they use nlohmann's const operator[], which inserts nothing and
    // needs the key to be there.
    nlohmann::json file = fixture("keys/account-sequence.json");
    std::string phrase() const { return file["phrase"]; }
    std::string otherEVMKey() const { return file["otherEVM"]["privateKey"]; }
    std::string otherEVMAddress() const { return file["otherEVM"]["address"]; }
    std::string otherSolanaKey() const { return file["otherSolana"]["privateKey"]; }
    std::string otherSolanaAddress() const { return file["otherSolana"]["publicKey"]; }
};

struct AccountsBench {
    explicit AccountsBench(std::shared_ptr<SecretStore> keychain = std::make_shared<SystemKeychain>())
    {
        qtApp();
        Motion::setAnimated(false);
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        // Counts the benches of this process: the first is named "kovra-accounts-1", the second
        // "kovra-accounts-2", so no two share a name.
        static std::atomic<int> run{0};
        stack = openStack(dir.path(), std::move(keychain), "kovra-accounts-" + std::to_string(++run));
        AppModel::Environment environment;
        // The factory keeps a pointer to this bench, which must therefore stay where it was built.
        // A request is recorded with the chain id as asked, even "", while the engine made for it
        // then gets "1".
        environment.makeEngine = [this](std::string_view type, std::shared_ptr<WalletStorage>, std::string publicKey,
                                        std::string chainId, std::shared_ptr<URLSession>,
                                        std::shared_ptr<PriceCache>) -> std::shared_ptr<WalletEngine> {
            engines.push_back({std::string(type), publicKey, chainId});
            return std::make_shared<RecordingEngine>(std::string(type), publicKey, chainId.empty() ? "1" : chainId);
        };
        model = std::make_unique<AppModel>(stack.storage, std::move(environment));
        host = std::make_unique<AppWalletHost>(model->parts());
        model->hub().session()->savePassword(SecretString(std::string_view("Wallet#2024")));
        model->hub().session()->finishSignUp(SecretString(keys.phrase()));
        // gtest's ASSERT macros cannot be used in a constructor, so a timeout only records a
        // failure and construction goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->shell().state() == AuthSession::State::unlocked && model->activeAccount().account(); }, 30'000));
        QObject::connect(&model->activeAccount(), &ActiveAccount::accountActivated,
                         [this](const std::string& publicKey) { reported.push_back(publicKey); });
        pool.setMaxThreadCount(4);
    }
    ~AccountsBench()
    {
        pool.waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }

    const AccountStore& store() const { return model->hub().session()->accounts(); }
    Wallets wallets() const { return store().wallets().value_or(Wallets{}); }
    // The stored account of that type and name, as screens are given it.
    AccountInfo stored(std::string_view type, const std::string& name) const
    {
        // A store that gives no infos counts as empty and ends in the same failure as an unknown
        // name.
        const AccountInfos all = store().infos().value_or(AccountInfos{});
        for (const AccountInfo& account : all.list(type))
            if (account.accountName == name) return account;
        ADD_FAILURE() << "no account " << name;
        return {};
    }
    QString alertText() const { return model->shell().alert() ? model->shell().alert()->title + ": " + model->shell().alert()->message : QString(); }

    AccountKeys keys;
    TempDir dir;
    Stack stack;
    // Members are destroyed from the last up: the host goes before the model whose parts it was
    // built from, and the folder goes after the stack opened in it.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppWalletHost> host;
    std::vector<EngineRequest> engines;
    std::vector<std::string> reported; // ActiveAccount::accountActivated
    QThreadPool pool;
};

inline bool until(const std::function<bool()>& condition, int timeoutMs = 30'000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace kovra::test
