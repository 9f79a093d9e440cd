#pragma once
// The application's test bench: a Qt application object for the model's queued calls, a
// temporary home (log, user defaults, bundle settings) and storage over an in-memory keychain, and
// an engine factory whose engines record what they are asked.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "App/AppModel.hpp"
#include "App/Log.hpp"
#include "App/ServiceHub.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "StubEngine.hpp"
#include "ProcessLog.hpp"
#include "TestSupport.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra::test {

// A private key of the tests' stored accounts, and an account record with whatever key text is given.
inline const std::string keyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";

inline WalletAccount account(std::string type, std::string publicKey, std::string privateKey)
{
    WalletAccount a;
    a.type = std::move(type);
    a.publicKey = std::move(publicKey);
    a.accountName = "Account " + a.publicKey;
    a.privateKey = SecretString(privateKey);
    return a;
}

// Engines of the factory below: they keep the chain id they were built with and can refuse a
// network switch.
class RecordingEngine final : public StubEngine {
public:
    RecordingEngine(std::string type, std::string publicKey, std::string chainId)
        : type_(std::move(type)), key_(std::move(publicKey)), chainId_(std::move(chainId))
    {
    }

    bool refuseSwitch = false;
    bool refuseCopy = false;
    std::vector<Json> switches;

    std::string networkType() const override { return type_; }
    std::string publicKey() const override { return key_; }
    JsonArray chains() const override { return {activeNetwork()}; }
    Json activeNetwork() const override
    {
        Json network = Json::emptyObject();
        network.set("chainId", Json(chainId_));
        return network;
    }
    JsonArray listToken() override { return {}; }
    void changeActiveNetwork(const Json& network) override
    {
        switches.push_back(network);
        if (refuseSwitch) throw WalletError("Unsupported network.");
        chainId_ = WalletEngine::chainIdText(network.find("chainId"));
    }
    std::shared_ptr<WalletEngine> clone() const override
    {
        if (refuseCopy) throw std::bad_alloc();
        auto copy = std::make_shared<RecordingEngine>(type_, key_, chainId_);
        copy->refuseSwitch = refuseSwitch;
        return copy;
    }
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override
    {
        return std::make_shared<RecordingEngine>(type_, key_, WalletEngine::chainIdText(network.find("chainId")));
    }

private:
    std::string type_;
    std::string key_;
    std::string chainId_;
};

struct EngineRequest {
    std::string type;
    std::string publicKey;
    std::string chainId;
    bool operator==(const EngineRequest&) const = default;
};

class ModelBench {
    // First: everything below lives in this home.
    TempDir home_;
    ScopedEnv config_;
    ScopedBundleFile bundle_;

public:
    ModelBench()
        : config_("XDG_CONFIG_HOME", (home_ / "config").c_str()),
          bundle_(writeBundle().c_str()),
          sharedDefaults(std::make_shared<UserDefaults>(home_ / "user-defaults.json")), defaults(*sharedDefaults)
    {
        BundleSettings::reload();
        logStart_ = readFile(logFile()).size();
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    ~ModelBench() { BundleSettings::reload(); }

    // Storage in a data folder of the home, over an in-memory keychain.
    std::shared_ptr<WalletStorage> openStorage()
    {
        if (!stack_.storage) stack_ = openStack(dataFolder(), keychain);
        return stack_.storage;
    }
    std::filesystem::path dataFolder() const { return home_ / "data"; }

    AppModel::Environment environment(bool recordingEngines = true)
    {
        AppModel::Environment environment;
        environment.defaults = sharedDefaults;
        if (recordingEngines) {
            environment.makeEngine = [this](std::string_view type, std::shared_ptr<WalletStorage>, std::string publicKey,
                                            std::string chainId, std::shared_ptr<URLSession>,
                                            std::shared_ptr<PriceCache>) -> std::shared_ptr<WalletEngine> {
                requests.push_back({std::string(type), publicKey, chainId});
                if (type == "NON-EVM") return nullptr;
                return std::make_shared<RecordingEngine>(std::string(type), publicKey, chainId);
            };
        }
        return environment;
    }

    std::unique_ptr<AppModel> model(bool withStorage = true)
    {
        return std::make_unique<AppModel>(withStorage ? openStorage() : nullptr, environment());
    }

    // A service hub of its own over the bench's defaults, with its storage when asked.
    std::unique_ptr<ServiceHub> hub(bool withStorage = true)
    {
        ServiceHub::Environment environment;
        environment.defaults = sharedDefaults;
        auto hub = std::make_unique<ServiceHub>(std::move(environment));
        if (withStorage) hub->attach(openStorage());
        return hub;
    }

    // Runs the calls the model queued for the event loop.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // The lines logged since the bench was set up.
    std::string log() const { return readFile(logFile()).substr(logStart_); }

    static const std::filesystem::path& logFile() { return processLog(); }

    static constexpr const char* makerOrigin = "https://maker.test/";

    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::shared_ptr<UserDefaults> sharedDefaults;
    UserDefaults& defaults;
    std::vector<EngineRequest> requests;

private:
    std::string writeBundle()
    {
        auto file = home_ / "bundle.json";
        std::ofstream(file) << R"({"version":"9.9.9","makerApiOrigin":")" << makerOrigin
                            << R"(","vantriWebOrigin":"https://portal.test","coingeckoBase":"https://prices.test"})";
        return file.string();
    }

    Stack stack_;
    std::size_t logStart_ = 0;
    std::unique_ptr<QCoreApplication> app_;
    static inline int argc_ = 1;
    static inline char name_[] = "app_shell_test";
    static inline char* argv_[] = {name_, nullptr};
};

} // namespace kovra::test
