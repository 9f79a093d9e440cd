// kovra-standin: the maker's services and the local chains on this machine, from the seed.
//   kovra-standin [--seed FILE] [--bundle FILE] [--dir FOLDER] [--anvil FILE] [--fixtures FOLDER]
//                 [--solana-node FILE] [--quiet]
// Checks the seed and the settings it will write, starts one loopback server per service, one
// anvil per seeded chain and the local Solana node, prepares the chains, writes FOLDER/bundle.json
// (the bundle settings pointed at all of it) and prints one JSON "ready" line on standard output.
// Everything else goes to standard error. SIGINT, SIGTERM and SIGHUP stop the nodes by pid and end
// the program; the nodes also end when it is killed. Without --dir a temporary folder is made and
// removed.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "Base/Clock.hpp"
#include "JsonFile.hpp"
#include "LocalChains.hpp"
#include "LocalSettings.hpp"
#include "LocalSolana.hpp"
#include "Loopback.hpp"
#include "Router.hpp"
#include "Seed.hpp"
#include "State.hpp"
#include "Storage/AtomicFile.hpp"

using namespace kovra;
using namespace kovra::standin;

namespace {

struct Options {
    std::filesystem::path seed = KOVRA_STANDIN_DIR "/seed.json";
    std::filesystem::path bundle = KOVRA_SOURCE_DIR "/config/bundle.json";
    std::filesystem::path fixtures = KOVRA_SOURCE_DIR "/tests/fixtures/evm";
    std::filesystem::path anvil = KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil";
    std::filesystem::path solanaNode = KOVRA_SOURCE_DIR "/tests/peers/solana-node.mjs";
    // Left empty, it makes makeDir create a temporary folder that is deleted at the end.
    std::filesystem::path dir;
    bool quiet = false;
};

void say(const std::string& line)
{
    std::fprintf(stderr, "standin: %s\n", line.c_str());
}

// Throws on an unknown flag or a missing value, which main reports before anything has started. A
// flag given twice keeps its last value.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i on to the value, so the loop does not read it as a flag. It must be called once
        // per flag, and only in the branch that matched.
        auto value = [&]() -> std::filesystem::path {
            if (i + 1 >= argc) throw Error(flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--seed") options.seed = value();
        else if (flag == "--bundle") options.bundle = value();
        else if (flag == "--dir") options.dir = value();
        else if (flag == "--anvil") options.anvil = value();
        else if (flag == "--fixtures") options.fixtures = value();
        else if (flag == "--solana-node") options.solanaNode = value();
        else if (flag == "--quiet") options.quiet = true;
        else throw Error("unknown option " + flag);
    }
    return options;
}

// One service of the route table on its own loopback port.
class ServiceHost {
public:
    // Handlers are set first, then the port is bound, then the thread starts, so port() and
    // origin() are valid as soon as the constructor returns. The handler keeps this object's
    // address and a reference to the state: the host must stay where it was made, and the state
    // must outlive it.
    ServiceHost(State& state, std::string service, bool quiet) : service_(std::move(service))
    {
        auto handle = [this, &state](const httplib::Request& request, httplib::Response& response) {
            answer(RouteSet::standard(), state, service_, request, response);
        };
        // One handler takes every path of these methods, and the service name tells answer() which
        // routes apply.
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        server_.Put(".*", handle);
        server_.Patch(".*", handle);
        server_.Delete(".*", handle);
        server_.Options(".*", handle);
        if (!quiet)
            server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
                say(service_ + " " + request.method + " " + request.path + " " + std::to_string(response.status));
            });
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Thrown before the thread exists, so there is nothing to join. The destructor does not
        // run for a half-built host.
        if (port_ <= 0) throw Error("cannot bind the " + service_ + " service to a loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ServiceHost()
    {
        // stop() makes the listening call return. Joining first would wait forever.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    const std::string& service() const { return service_; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string service_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// What the signal watcher ends.
struct Running {
    // Guards the fields below, which the main thread and the signal watcher share. A null pointer
    // means there is nothing to stop, and ownDir is set only for a folder the program made itself.
    std::mutex mutex;
    LocalChains* chains = nullptr;
    LocalSolana* solana = nullptr;
    std::filesystem::path ownDir;
};

// Runs on its own detached thread and waits for a single signal. It ends the process itself, so no
// destructor of run() or main() can be counted on: the nodes and the folder must be dealt with
// here.
void watchSignals(sigset_t signals, Running& running)
{
    int received = 0;
    sigwait(&signals, &received);
    {
        // Held while the nodes stop, so that run(), if it is ending at the same moment, cannot
        // destroy them in the middle: the destructor of Watched waits for this lock.
        std::lock_guard lock(running.mutex);
        if (running.chains) running.chains->stop();
        if (running.solana) running.solana->stop();
        std::error_code ignored;
        if (!running.ownDir.empty()) std::filesystem::remove_all(running.ownDir, ignored);
    }
    say("stopped");
    // _Exit neither flushes streams nor runs destructors, so the last line is pushed out by hand.
    std::fflush(stderr);
    std::_Exit(0);
}

// A folder given by the user is made if needed, limited to its owner and not recorded in ownDir,
// so it outlives the program. Otherwise a fresh one is made under TMPDIR, or /tmp when that is
// unset or empty.
std::filesystem::path makeDir(const Options& options, Running& running)
{
    if (!options.dir.empty()) {
        std::filesystem::create_directories(options.dir);
        std::filesystem::permissions(options.dir, std::filesystem::perms::owner_all);
        return std::filesystem::absolute(options.dir);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovra-standin.XXXXXX";
    // mkdtemp writes the real name over the X letters, so from here on the pattern is the folder's
    // path.
    if (!::mkdtemp(pattern.data())) throw Error("cannot make a temporary folder");
    std::lock_guard lock(running.mutex);
    running.ownDir = pattern;
    return pattern;
}

Json readyLine(const std::vector<std::unique_ptr<ServiceHost>>& hosts, const LocalChains& chains, const LocalSolana& solana,
               const State& state, const std::filesystem::path& settings, const std::filesystem::path& dir)
{
    Json services = Json::emptyObject();
    Json ports = Json::emptyObject();
    for (const auto& host : hosts) {
        services.set(host->service(), host->origin());
        ports.set(host->service(), host->port());
    }
    JsonArray nodes;
    for (const auto& node : chains.nodes()) {
        Json entry = Json::emptyObject();
        entry.set("chainId", node.chainId);
        entry.set("rpc", node.url);
        entry.set("pid", static_cast<long long>(node.pid));
        // Chains marked unlisted are left out of the settings written by run(), so this line is
        // where a reader learns their address.
        if (auto chain = state.chain(node.chainId); chain && chain->unlisted) entry.set("unlisted", true);
        nodes.push_back(std::move(entry));
    }
    Json ready = Json::emptyObject();
    ready.set("ready", true);
    ready.set("pid", static_cast<long long>(::getpid()));
    ready.set("settings", settings.string());
    ready.set("dir", dir.string());
    ready.set("services", std::move(services));
    ready.set("ports", std::move(ports));
    ready.set("chains", Json(std::move(nodes)));
    Json solanaNode = Json::emptyObject();
    solanaNode.set("rpc", solana.url());
    solanaNode.set("pid", static_cast<long long>(solana.pid()));
    ready.set("solana", std::move(solanaNode));
    return ready;
}

// Works in a fixed order: dry run, folder, servers, nodes, settings, ready line. The order of the
// locals matters as well, since they are destroyed in reverse when something throws: the watcher's
// pointers are cleared first, then the nodes go, then the servers, and last the state those
// servers answer from.
int run(const Options& options, Running& running)
{
    // Everything is checked before anything is started.
    const Seed seed = Seed::load(options.seed);
    const Json bundle = readJsonFile(options.bundle);
    const ChainContracts contracts = ChainContracts::load(options.fixtures);
    // A rehearsal of the targets built after the start, with placeholder addresses in the same
    // slots. A new kind of target belongs in both places, or the check no longer covers what is
    // written later.
    LocalSettings::Targets planned;
    planned.nowhere = "http://127.0.0.1:1";
    for (const auto& name : RouteSet::standard().names()) planned.services[name] = "http://127.0.0.1:1";
    for (const auto& chain : seed.chains)
        if (!chain.unlisted) planned.chains[chain.chainId] = "http://127.0.0.1:1";
    planned.solana = "http://127.0.0.1:1";
    for (const auto& chain : seed.chains)
        for (const auto& token : chain.tokens)
            if (!token.setting.empty()) planned.settings[token.setting] = "0x0000000000000000000000000000000000000000";
    planned.vaults[seed.portalServices.vault.chainId] = seed.portalServices.vault.address;
    LocalSettings::addSeedSettings(seed, planned);
    // The result is dropped. What counts is that an error thrown here ends the run before a
    // folder, server or node exists.
    LocalSettings::make(bundle, planned);

    const std::filesystem::path dir = makeDir(options, running);
    State state(seed, Clock::system());
    // Without the key the state keeps its own default. A value that is no exact whole number sets
    // 0.
    if (const Json* id = bundle.find("ulvarChainId")) state.setUlvarChainId(id->exactUInt64().value_or(0));

    std::vector<std::unique_ptr<ServiceHost>> hosts;
    for (const auto& name : RouteSet::standard().names()) {
        // Each server answers from the moment it is made, before the chains are prepared. Its
        // origin can be stored only now, because the system picks the port.
        hosts.push_back(std::make_unique<ServiceHost>(state, name, options.quiet));
        state.setOrigin(name, hosts.back()->origin());
    }
    // A local of run(), so it lives as long as the servers do; its origin goes into the settings
    // below.
    Loopback::ReservedPort nowhere;

    std::vector<uint64_t> ids;
    // Unlisted chains are included: they get a node like the others and are left out only of the
    // settings.
    for (const auto& chain : seed.chains) ids.push_back(chain.chainId);
    LocalChains chains(options.anvil, ids);
    LocalSolana solana(options.solanaNode);
    // The watcher forgets the chains before they are gone, however run() ends.
    struct Watched {
        Running& running;
        Watched(Running& r, LocalChains& chains, LocalSolana& solana) : running(r)
        {
            std::lock_guard lock(running.mutex);
            running.chains = &chains;
            running.solana = &solana;
        }
        ~Watched()
        {
            std::lock_guard lock(running.mutex);
            running.chains = nullptr;
            running.solana = nullptr;
        }
    } watched(running, chains, solana);
    // Comes after the watcher knows both nodes, so a signal during the preparation still stops
    // them.
    chains.prepare(seed, contracts, state);
    solana.prepare(seed.solana, state);

    LocalSettings::Targets targets;
    targets.nowhere = nowhere.origin();
    for (const auto& host : hosts) targets.services[host->service()] = host->origin();
    // From the running chains, not the seed: only these know the rpc address of the node and the
    // address each token really has.
    for (const auto& chain : state.chains()) {
        if (chain.unlisted) continue;
        targets.chains[chain.chainId] = chain.rpc;
        for (const auto& token : chain.tokens)
            if (!token.seed.setting.empty()) targets.settings[token.seed.setting] = token.address;
    }
    targets.vaults[seed.portalServices.vault.chainId] = seed.portalServices.vault.address;
    LocalSettings::addSeedSettings(seed, targets);
    // If several chains have this value, the last one wins.
    for (const auto& chain : state.chains())
        if (chain.pyrin) targets.pyrin = chain.pyrin;
    targets.solana = solana.url();
    const std::filesystem::path settings = dir / "bundle.json";
    // Written before the ready line, so whoever waits for that line can open the file at once.
    // Mode 0600 lets only the owner read or write it.
    if (!AtomicFile::write(settings, LocalSettings::make(bundle, targets).dumpPretty() + "\n", 0600))
        throw Error("cannot write " + settings.string());

    std::printf("%s\n", readyLine(hosts, chains, solana, state, settings, dir).dump().c_str());
    // Output to a pipe is held in a buffer, and this function never returns to have it flushed, so
    // without this the waiting reader would see nothing.
    std::fflush(stdout);
    say("ready; settings in " + settings.string());
    // The signal watcher ends the process.
    for (;;) ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    // Writing to a connection the other side has closed then fails with an error instead of ending
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Only the watcher takes these signals, in every thread the program starts. A shell starts
    // background programs with SIGINT ignored, and an ignored signal never reaches sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(number, SIG_DFL);
        sigaddset(&signals, number);
    }
    // Must come before the first thread: new threads inherit the mask, and a thread without it
    // could take the signal and die by its default action before the watcher sees it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Outlives run(), because the detached watcher holds a reference to it and the handler below
    // still needs ownDir.
    Running running;
    std::thread watcher(watchSignals, signals, std::ref(running));
    watcher.detach();
    try {
        return run(parse(argc, argv), running);
    } catch (const std::exception& error) {
        say(error.what());
        // By now the locals of run() are gone, so the nodes no longer use the folder. If the
        // watcher holds the lock, this thread waits here until the watcher ends the process with
        // status 0.
        std::lock_guard lock(running.mutex);
        std::error_code ignored;
        if (!running.ownDir.empty()) std::filesystem::remove_all(running.ownDir, ignored);
        return 1;
    }
}
