#pragma once
// The settings pages' test bench: a host of the test's own over a real storage stack in a
// temporary data folder (an in-memory keychain, or the Secret Service of the private bus) and a
// real session, recording navigation, alerts and opened links.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include "Backend/RewardsClient.hpp"
#include "Base/Clock.hpp"
#include "Crypto/PasswordHash.hpp"
#include "Kit/Motion.hpp"
#include "QtTestApp.hpp"
#include "Session/AuthSession.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra::test {

class FakeSettingsHost : public SettingsHost {
public:
    AuthSession::State state() const override { return state_; }
    void go(const QString& path, bool replace = false) override
    {
        if (state_ == AuthSession::State::unlocked) paths.push_back((replace ? "replace " : "") + path.toStdString());
    }
    void raiseAlert(const QString& title, const QString& message) override
    {
        alerts.push_back(title.toStdString() + ": " + message.toStdString());
    }
    const std::optional<std::string>& publicKey() const override { return publicKey_; }
    // The ports and typed stores over the bench's session and storage.
    std::shared_ptr<const AccountsPort> accounts() const override { return session_; }
    std::shared_ptr<const AccountSigner> signer() const override { return session_; }
    std::shared_ptr<VantriPortal> portal() const override
    {
        return session_ ? std::make_shared<VantriPortal>(vantri_, session_) : nullptr;
    }
    std::shared_ptr<SecretReveal> reveal() const override { return session_; }
    ContactStore contacts() const override { return ContactStore(storage_); }
    NetworkStore networks() const override { return NetworkStore(storage_); }
    void openLink(const QString& url) override { links.push_back(url.toStdString()); }
    QString webWalletOrigin() const override { return origin; }
    int64_t nowMs() const override { return 1700000000123; }
    std::shared_ptr<RewardsClient> rewards() override { return rewards_; }
    std::shared_ptr<VantriClient> vantri() const override { return vantri_; }

    void setState(AuthSession::State state)
    {
        state_ = state;
        emit stateChanged();
    }
    void setPublicKey(std::optional<std::string> key)
    {
        publicKey_ = std::move(key);
        emit publicKeyChanged();
    }
    std::string lastAlert() const { return alerts.empty() ? std::string() : alerts.back(); }

    std::shared_ptr<WalletStorage> storage_;
    std::shared_ptr<AuthSession> session_;
    std::shared_ptr<RewardsClient> rewards_;
    std::shared_ptr<VantriClient> vantri_;
    std::vector<std::string> paths;
    std::vector<std::string> alerts;
    std::vector<std::string> links;
    QString origin = QStringLiteral("https://wallet.example");

private:
    AuthSession::State state_ = AuthSession::State::unlocked;
    std::optional<std::string> publicKey_;
};

inline constexpr std::string_view kWalletPassword = "Wallet#2024";

struct SettingsBench {
    explicit SettingsBench(std::shared_ptr<SecretStore> keychain = std::make_shared<MemorySecretStore>())
        : keychain_(std::move(keychain))
    {
        qtApp();
        Motion::setAnimated(false);
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
        static std::atomic<int> run{0};
        service_ = "kovra-settings-" + std::to_string(::getpid()) + "-" + std::to_string(++run);
        restart();
    }
    ~SettingsBench()
    {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }

    // Opens the stores and a new session over the same folder and keychain (a restart).
    void restart()
    {
        stack = openStack(dir.path(), keychain_, service_);
        host.storage_ = stack.storage;
        host.session_ = std::make_shared<AuthSession>(stack.storage, clock);
        host.session_->load();
    }

    // The password, accounts (each public key with its key; the last one active) and a phrase.
    void storeWallet(const std::vector<std::pair<std::string, std::string>>& accounts, std::string_view phraseJson)
    {
        Json login = Json::emptyObject();
        login.set("password", Json(PasswordHash::hash(SecretString(kWalletPassword), asBytes("0123456789abcdef"))));
        stack.secure->setObject("login", login);
        Wallets wallets;
        for (const auto& [publicKey, key] : accounts) {
            WalletAccount account;
            account.type = "EVM";
            account.publicKey = publicKey;
            account.accountName = "Account " + std::to_string(wallets.EVM.size() + 1);
            account.privateKey = SecretString(key);
            wallets.EVM.push_back(account);
        }
        if (!wallets.EVM.empty()) wallets.ACTIVE = wallets.EVM.back();
        stack.storage->set("wallets", wallets);
        if (!phraseJson.empty()) stack.secure->setJSON("mnemonic", asBytes(phraseJson));
    }

    // The session's clock stands still: a lockout's length is read after keychain work and a
    // restart, whose time a busy machine stretches.
    ManualClock clock{Clock::system().now()};
    TempDir dir;
    std::shared_ptr<SecretStore> keychain_;
    std::string service_;
    Stack stack;
    FakeSettingsHost host;
};

// Waits (events running) until the condition holds; false after 30 s.
template <typename Condition>
bool until(Condition condition)
{
    return QTest::qWaitFor(condition, 30'000);
}

} // namespace kovra::test
