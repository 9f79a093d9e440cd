#pragma once
// The wallet screens' test bench: the maker's services of the stand-in for the whole process (the
// portal's and the maker's addresses are read once per process), an application model over real
// storage whose engines are scripted, and waiting for the pool's results on the event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include "Accounts/WalletAccount.hpp"
#include "App/AppModel.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Views/Wallet/AppWalletHost.hpp"
#include "Base/CancelToken.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/TextCase.hpp"
#include "EventuallyTrue.hpp"
#include "JsonFile.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "StandinServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "StubEngine.hpp"
#include "TestSupport.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra::test {

inline constexpr const char* demoWallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

// The portal, the maker's API and the price feed of the stand-in, and bundle settings pointing at
// them, for the whole process.
struct MakerServices {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer portal{state, "portal"};
    StandinServer maker{state, "maker"};
    StandinServer prices{state, "prices"};
    TempDir dir;

    MakerServices()
    {
        Json bundle = standin::readJsonFile(KOVRA_BUNDLE_FILE);
        bundle.set("vantriWebOrigin", portal.url());
        bundle.set("makerApiOrigin", maker.url());
        bundle.set("coingeckoBase", prices.url());
        // No public endpoint: every network's RPC address is empty, so nothing leaves this machine.
        bundle.set("networks", Json::emptyObject());
        const auto file = dir / "bundle.json";
        writeFile(file, bundle.dump());
        BundleSettings::useFile(file);
        VantriEnv::useAPIBaseURL(portal.url() + "/api");
        BundleSettings::reload();
    }

    // The portfolio list answers these assets (the backend's own shape) for every wallet.
    void portfolio(const std::string& assets)
    {
        const std::string body = R"({"success":true,"data":{"assets":)" + assets + "}}";
        portal.reply("GET", "/api/portfolio", 200, body);
    }
    int portfolioRequests() const
    {
        int n = 0;
        for (const auto& request : portal.requests()) n += request.path == "/api/portfolio";
        return n;
    }
    // Those that asked the backend to recompute the list (a refresh).
    int freshPortfolioRequests() const
    {
        int n = 0;
        for (const auto& request : portal.requests())
            n += request.path == "/api/portfolio" && request.target.find("refresh=true") != std::string::npos;
        return n;
    }
    int makerRequests() const { return static_cast<int>(maker.requests().size()); }
};

inline MakerServices& services()
{
    static MakerServices* shared = new MakerServices;
    return *shared;
}

// What the scripted engines answer, shared by an engine and every copy of it.
struct EngineScript {
    // Calls made while a gate is a network's current one wait until it opens.
    struct Gate {
        bool open = false;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, JsonArray> rows;                  // chain id → listToken rows
    std::map<std::string, int> listCalls;                   // chain id → listToken calls
    std::map<std::string, int> listAnswers;                 // chain id → listToken calls answered
    std::map<std::string, std::shared_ptr<Gate>> gates;     // chain id → the gate of new calls
    std::vector<std::shared_ptr<Gate>> allGates;
    bool refuseSwitch = false; // the engine refuses every change of network
    std::vector<std::string> copiesOn;                      // the chain ids cloneOn made copies for

    // Fees and transfers. A send answers through `send` (default: a hash per chain and count); the
    // key the signer lent for the engine's account is recorded with it.
    struct Sent {
        std::string chainId, publicKey, token, to, amount, privateKey;
        int decimals = 0;
    };
    std::function<std::optional<std::string>(const FeeRequest&)> estimate; // none: no figure
    std::vector<FeeRequest> estimates;
    std::optional<std::string> gasPrice;
    std::optional<std::string> coinBalance; // wei; none: the engine cannot tell
    std::function<SentTransfer(const Sent&)> send;
    std::vector<Sent> sends;
    // Lookups of pending transfers: the answer by chain id and record (default: still pending).
    std::function<TransferLookup(const std::string& chainId, const Json& record)> lookup;
    int lookups = 0;

    void setRows(const std::string& chainId, const std::string& json)
    {
        std::lock_guard lock(mutex);
        rows[chainId] = *Json::parse(json).array();
    }
    // From now on the network's calls wait for the gate.
    std::shared_ptr<Gate> hold(const std::string& chainId)
    {
        std::lock_guard lock(mutex);
        auto gate = std::make_shared<Gate>();
        gates[chainId] = gate;
        allGates.push_back(gate);
        return gate;
    }
    // New calls answer at once again; those already waiting keep waiting for their gate.
    void letThrough(const std::string& chainId)
    {
        std::lock_guard lock(mutex);
        gates.erase(chainId);
    }
    void open(const std::shared_ptr<Gate>& gate)
    {
        std::lock_guard lock(mutex);
        gate->open = true;
        wake.notify_all();
    }
    void openAll()
    {
        std::lock_guard lock(mutex);
        for (auto& gate : allGates) gate->open = true;
        gates.clear();
        wake.notify_all();
    }
    int calls(const std::string& chainId)
    {
        std::lock_guard lock(mutex);
        return listCalls[chainId];
    }
    int answers(const std::string& chainId)
    {
        std::lock_guard lock(mutex);
        return listAnswers[chainId];
    }
    int totalCalls()
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [chain, count] : listCalls) n += count;
        return n;
    }
    std::vector<std::string> copies()
    {
        std::lock_guard lock(mutex);
        return copiesOn;
    }
};

// A network record as the engines list them.
inline Json network(const std::string& chainId, const std::string& name, const std::string& symbol)
{
    Json record = Json::emptyObject();
    record.set("chainId", Json::parse(chainId, {.allowFragments = true}));
    record.set("name", name);
    record.set("symbol", symbol);
    record.set("rpc", "http://127.0.0.1:9/");
    record.set("exploreruri", "https://explorer.example/tx/");
    return record;
}

inline JsonArray threeNetworks()
{
    return {network("1", "Ethereum", "ETH"), network("56", "BNB Smart Chain", "BNB"), network("\"137\"", "Polygon", "MATIC")};
}

// An engine whose token rows come from the script. A held call answers, with the rows it read when
// asked, only once its gate opens: like a slow node, it does not stop for cancellation.
class ScriptedEngine final : public StubEngine {
public:
    ScriptedEngine(std::shared_ptr<EngineScript> script, std::string type, std::string key, JsonArray chains,
                   std::string chainId)
        : script_(std::move(script)), type_(std::move(type)), key_(std::move(key)), chains_(std::move(chains))
    {
        active_ = chains_.front();
        for (const Json& candidate : chains_)
            if (chainIdText(candidate.find("chainId")) == chainId) active_ = candidate;
    }

    std::string networkType() const override { return type_; }
    std::string publicKey() const override { return key_; }
    JsonArray chains() const override { return chains_; }
    Json activeNetwork() const override { return active_; }
    JsonArray listToken() override
    {
        const std::string chain = chainId();
        std::unique_lock lock(script_->mutex);
        ++script_->listCalls[chain];
        JsonArray answer = script_->rows[chain];
        auto gate = script_->gates.count(chain) ? script_->gates[chain] : nullptr;
        if (gate) script_->wake.wait(lock, [&] { return gate->open; });
        ++script_->listAnswers[chain];
        return answer;
    }
    std::optional<std::string> estimate(const std::optional<FeeRequest>& request) override
    {
        std::function<std::optional<std::string>(const FeeRequest&)> answer;
        {
            std::lock_guard lock(script_->mutex);
            if (request) script_->estimates.push_back(*request);
            answer = script_->estimate;
        }
        return answer && request ? answer(*request) : std::nullopt;
    }
    std::optional<std::string> feeGasPrice() override
    {
        std::lock_guard lock(script_->mutex);
        return script_->gasPrice;
    }
    TransferCost transferCost(const FeeRequest& request) override
    {
        TransferCost cost = StubEngine::transferCost(request);
        std::lock_guard lock(script_->mutex);
        cost.coinDecimals = 18;
        const auto gas = cost.estimate ? BigUInt::fromText(*cost.estimate) : std::nullopt;
        const auto price = cost.gasPrice ? BigUInt::fromText(*cost.gasPrice) : std::nullopt;
        if (gas && price) cost.networkFee = (*gas * *price).description();
        cost.coinBalance = script_->coinBalance;
        return cost;
    }
    SentTransfer sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer) override
    {
        return sent({chainId(), key_, "", to, amount.text, lentKey(signer), amount.decimals});
    }
    SentTransfer sendToken(const std::string& token, const std::string& to, const TransferAmount& amount,
                           const AccountSigner& signer) override
    {
        return sent({chainId(), key_, token, to, amount.text, lentKey(signer), amount.decimals});
    }
    TransferLookups startLookups(const JsonArray&) override
    {
        return [script = script_, chain = chainId()](const Json& record) {
            std::function<TransferLookup(const std::string&, const Json&)> answer;
            {
                std::unique_lock lock(script->mutex);
                ++script->lookups;
                auto gate = script->gates.count(chain) ? script->gates[chain] : nullptr;
                if (gate) script->wake.wait(lock, [&] { return gate->open; });
                answer = script->lookup;
            }
            return answer ? answer(chain, record) : TransferLookup{};
        };
    }
    void changeActiveNetwork(const Json& network) override
    {
        {
            std::lock_guard lock(script_->mutex);
            if (script_->refuseSwitch) throw WalletError("Unsupported network.");
        }
        active_ = *find(network);
    }
    std::shared_ptr<WalletEngine> clone() const override
    {
        return std::make_shared<ScriptedEngine>(script_, type_, key_, chains_, chainId());
    }
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override
    {
        const std::string chain = chainIdText(find(network)->find("chainId"));
        {
            std::lock_guard lock(script_->mutex);
            script_->copiesOn.push_back(chain);
        }
        return std::make_shared<ScriptedEngine>(script_, type_, key_, chains_, chain);
    }

private:
    // The key the signer lends for this engine's account, written as the store keeps it.
    std::string lentKey(const AccountSigner& signer) const
    {
        if (type_ == AccountTypes::nonEVM) return signer.withSolanaKey(key_, [](std::string_view key) { return std::string(key); });
        return signer.withEVMKey(key_, [](BytesView key) { return "0x" + hex(key); });
    }
    SentTransfer sent(EngineScript::Sent call)
    {
        std::function<SentTransfer(const EngineScript::Sent&)> answer;
        std::size_t count = 0;
        {
            std::lock_guard lock(script_->mutex);
            script_->sends.push_back(call);
            answer = script_->send;
            count = script_->sends.size();
        }
        if (answer) return answer(call);
        return SentTransfer{"0xhash-" + call.chainId + "-" + std::to_string(count), std::nullopt, false};
    }

    const Json* find(const Json& network) const
    {
        for (const Json& candidate : chains_)
            if (chainIdText(candidate.find("chainId")) == chainIdText(network.find("chainId"))) return &candidate;
        return &active_;
    }

    std::shared_ptr<EngineScript> script_;
    std::string type_;
    std::string key_;
    JsonArray chains_;
    Json active_;
};

// Runs the event loop until the condition holds (at most twenty seconds, for a busy machine).
inline bool until(const std::function<bool()>& condition, int limitMs = 20'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The application over real storage (an in-memory keychain) whose engines are scripted, and the
// wallet screens' host over it.
struct WalletBench {
    WalletBench()
    {
        qtApp();
        services();
        pool.setMaxThreadCount(8);
        stack = openStack(dir.path(), std::make_shared<MemorySecretStore>());
        AppModel::Environment environment;
        environment.clock = &clock;
        environment.timers = &timers;
        environment.makeEngine = [this](std::string_view type, std::shared_ptr<WalletStorage>, std::string publicKey,
                                        std::string chainId, std::shared_ptr<URLSession>,
                                        std::shared_ptr<PriceCache>) -> std::shared_ptr<WalletEngine> {
            return std::make_shared<ScriptedEngine>(script, std::string(type), publicKey, chains, chainId);
        };
        model = std::make_unique<AppModel>(stack.storage, std::move(environment));
        host = std::make_unique<AppWalletHost>(model->parts());
    }
    ~WalletBench()
    {
        // Held answers go, so no worker waits past the test.
        script->openAll();
        pool.waitForDone();
        QApplication::processEvents();
    }

    // Every load on the bench's pool and on the application's has ended, and what they posted has
    // reached the main thread (again while what arrived starts more).
    bool drained()
    {
        do {
            if (!pool.waitForDone(60'000) || !poolDrained()) return false;
        } while (pool.activeThreadCount() > 0);
        return true;
    }

    // A wallet home on the bench's clock, timers and pool, with the given prefetch tables.
    WalletHomeModel::Environment homeEnvironment(WarmTokens& warm)
    {
        WalletHomeModel::Environment environment;
        environment.clock = &clock;
        environment.timers = &timers;
        environment.pool = &pool;
        environment.warmTokens = &warm;
        return environment;
    }

    // Unlocked with an account of that address active on the chain id.
    void unlock(const std::string& address = demoWallet, const std::string& chainId = "1", const std::string& name = "Main")
    {
        WalletAccount account;
        account.type = "EVM";
        account.publicKey = address;
        account.accountName = name;
        model->shell().setState(AuthSession::State::unlocked);
        model->activeAccount().activateAccount(account.info(), chainId);
    }

    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(int64_t{1'797'117'402'123}))};
    ManualTimers timers{clock};
    TempDir dir;
    Stack stack;
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    JsonArray chains = threeNetworks();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppWalletHost> host;
    QThreadPool pool;
};

} // namespace kovra::test
